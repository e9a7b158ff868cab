// SPDX-License-Identifier: MIT
// SVG lengths with units, resolved to user units at a given resolution.
#pragma once

#include <optional>
#include <string_view>

namespace vexplot::svg {

enum class LengthUnit : unsigned char { None, Px, Mm, Cm, In, Pt, Pc, Percent, Em, Ex };

struct Length {
    double value = 0.0;
    LengthUnit unit = LengthUnit::None;
};

// A number with an optional unit (case-insensitive), white space around it
// allowed. Anything else, or a number out of range, gives nullopt.
std::optional<Length> parse_length(std::string_view text);

enum class Axis : unsigned char { X, Y, Diagonal };

struct LengthContext {
    double dpi = 96.0;          // user units (px) per inch
    double font_size = 16.0;    // user units, for em/ex
    double viewport_w = 100.0;  // for percentages
    double viewport_h = 100.0;
};

// Absolute units use dpi (1in = dpi px, 1mm = dpi/25.4 px, 1pt = dpi/72 px,
// 1pc = dpi/6 px); % refers to the viewport width, height, or its
// normalised diagonal sqrt((w*w + h*h)/2); em is the font size, ex half of it.
double to_user(const Length& length, const LengthContext& ctx, Axis axis);

}  // namespace vexplot::svg
