// SPDX-License-Identifier: MIT
// The message a second start sends to the running window: the job path and
// the folder it was started in, so a relative path means what the user meant.
// Qt-free so the decoder can be fuzzed on its own.
//
// Layout (all lengths little-endian uint32):
//   "OCHO" | version 1 | length of folder | folder bytes | length of path | path bytes
// The answer is one byte: '1' job loaded, '0' refused, 'B' not taken because
// the window is cutting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cut_ui {

struct HandoverRequest {
    // Absolute folder of the sender; may be empty when `jobPath` is absolute.
    std::string workingFolder;
    // The job path as given on the sender's command line; never empty.
    std::string jobPath;
};

// Longest folder or path accepted (bytes); a message is at most
// kHandoverHeaderSize + 2 * kHandoverMaxField bytes.
inline constexpr std::size_t kHandoverMaxField = 16384;
inline constexpr std::size_t kHandoverHeaderSize = 4 + 1 + 4 + 4;
inline constexpr std::size_t kHandoverMaxMessage = kHandoverHeaderSize + 2 * kHandoverMaxField;

inline constexpr char kHandoverAccepted = '1';
inline constexpr char kHandoverRefused = '0';
inline constexpr char kHandoverBusy = 'B';

enum class HandoverDecode {
    Complete,  // one whole message; `consumed` bytes of the input were used
    NeedMore,  // a valid beginning; wait for more bytes
    Invalid,   // never becomes a valid message: drop the connection
};

// Empty string when the request cannot be sent (empty path, a field over the
// cap or with a NUL, a relative path without an absolute folder).
std::string EncodeHandover(const HandoverRequest& request);

// Decodes one message from the start of `bytes`. Bytes after a complete
// message are left for the caller (`consumed` tells where it ended).
HandoverDecode DecodeHandover(std::string_view bytes, HandoverRequest& out, std::size_t& consumed);

// The path the receiver loads: `jobPath` itself when absolute, else joined to
// the sender's folder.
std::string ResolveHandoverPath(const HandoverRequest& request);

}  // namespace cut_ui
