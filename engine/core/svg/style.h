// SPDX-License-Identifier: MIT
// The properties the engine reads (fill, fill-opacity, stroke,
// stroke-dasharray, color, display, visibility, transform, transform-origin,
// clip-path, clip-rule and font-size for em units),
// computed per element from presentation
// attributes, style sheets and style="" with the CSS cascade and inheritance.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/svg/color.h"
#include "core/svg/css.h"
#include "core/svg/length.h"
#include "core/svg/matrix.h"

namespace vexplot::svg {

struct Paint {
    enum class Kind : unsigned char { None, Color, CurrentColor, Url };
    Kind kind = Kind::Color;
    Rgba color;               // Color
    std::string url_id;       // Url: the id after '#'
    Kind fallback = Kind::None;  // Url: None, Color or CurrentColor
    Rgba fallback_color;
};

struct ComputedStyle {
    Paint fill;                 // initial: black
    float fill_opacity = 1.0f;
    Paint stroke{Paint::Kind::None};  // initial: none
    std::vector<Length> stroke_dasharray;  // inherited; empty for none (solid)
    Rgba color;                 // initial: black
    double font_size = 16.0;    // user units
    bool display_none = false;  // not inherited
    bool hidden = false;        // visibility hidden or collapse; inherited, a child may be visible again
    // The element's own transform (not inherited): the transform attribute,
    // or the CSS transform property that overrides it, about its
    // transform-origin. Identity when there is none.
    Matrix transform;
    std::string clip_path;      // not inherited: the id a clip-path url(#id) refers to, empty for none
    bool clip_evenodd = false;  // clip-rule, inherited
};

// Parses a fill value; false for text that is not a paint.
bool parse_paint(std::string_view text, Paint& out);

// Cascade for one element. `ctx` gives dpi and the parent's font size.
ComputedStyle compute_style(const pugi::xml_node& element, std::string_view local_name, const StyleSheet& sheet,
                            const ComputedStyle& parent, const LengthContext& ctx);

}  // namespace vexplot::svg
