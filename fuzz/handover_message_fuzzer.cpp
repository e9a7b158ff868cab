// SPDX-License-Identifier: MIT
// The hand-over message a second start sends to the running window: whatever
// arrives on the socket must decode to a whole message, a valid beginning or
// a refusal, and a decoded message must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/instance/handover_message.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cut_ui;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    HandoverRequest request;
    std::size_t consumed = 0;
    const HandoverDecode status = DecodeHandover(bytes, request, consumed);
    if (status == HandoverDecode::Complete) {
        Check(consumed > 0 && consumed <= size && consumed <= kHandoverMaxMessage);
        Check(EncodeHandover(request) == bytes.substr(0, consumed));
        const std::string resolved = ResolveHandoverPath(request);
        Check(!resolved.empty() && resolved.front() == '/');
        // Bytes arrive in pieces: every beginning of a message must wait for more.
        for (std::size_t cut : {consumed - 1, consumed / 2}) {
            HandoverRequest part;
            std::size_t used = 0;
            Check(DecodeHandover(bytes.substr(0, cut), part, used) == HandoverDecode::NeedMore);
        }
    } else if (status == HandoverDecode::NeedMore) {
        Check(size < kHandoverMaxMessage);
    }

    // The input as a request of its own: whatever encodes must decode to itself.
    const std::size_t half = size / 2;
    HandoverRequest mine{std::string(bytes.substr(0, half)), std::string(bytes.substr(half))};
    const std::string encoded = EncodeHandover(mine);
    if (!encoded.empty()) {
        HandoverRequest back;
        std::size_t used = 0;
        Check(DecodeHandover(encoded, back, used) == HandoverDecode::Complete);
        Check(used == encoded.size() && back.workingFolder == mine.workingFolder && back.jobPath == mine.jobPath);
    }
    return 0;
}
