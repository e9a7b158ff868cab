// SPDX-License-Identifier: MIT
// CSS colour values as SVG uses them for fill and color.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexplot::svg {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    float alpha = 1.0f;  // 0..1; only rgba(), #rgba/#rrggbbaa and "transparent" set it below 1
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() with numbers or percentages,
// and every CSS named colour (case-insensitive). "currentColor" and "none"
// are not colours here; the paint parser handles them.
std::optional<Rgba> parse_color(std::string_view text);

}  // namespace vexplot::svg
