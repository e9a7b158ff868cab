// SPDX-License-Identifier: MIT
// The scan-and-cut text helpers: path data moved and measured, device text
// clipped, the feed move and the placeholder filled. The last bytes give the
// numbers; the rest is the text every helper reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "conversion/scan_and_cut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const double dx = in.ConsumeFloatingPoint<double>();
    const double dy = in.ConsumeFloatingPoint<double>();
    const std::int32_t limit = in.ConsumeIntegral<std::int32_t>();
    const std::int64_t value = in.ConsumeIntegral<std::int64_t>();
    // The placeholders the plugin configuration's templates use.
    static constexpr const char* kPlaceholders[] = {"{XLENGTH}", "{YLENGTH}", "{OFFSETX}", "{OFFSETY}", "{", "}}"};
    const char* placeholder = kPlaceholders[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
    const std::string text = in.ConsumeRemainingBytesAsString();

    const std::string moved = cut_core::TranslatePathData(text, dx, dy);
    (void)cut_core::VerticalExtent(text);
    (void)cut_core::VerticalExtent(moved);
    const std::string clipped = cut_core::ClipX(text, limit);
    (void)cut_core::AddFeedMove(clipped, limit);
    (void)cut_core::FillPlaceholder(text, placeholder, value);
    return 0;
}
