// SVG intake: the document's subpaths as curve segments in user units.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "error.h"
#include "geometry_types.h"
#include "svg/svg_types.h"

namespace vexplot {

struct SvgSubpath {
    std::vector<Segment> segments;
    std::optional<std::string> fill_color;  // "#RRGGBB", upper-case hex
    bool closed = false;
};

struct SvgIntake {
    std::vector<SvgSubpath> subpaths;
    double mm_per_unit = 25.4 / 96.0;
};

// InvalidConfig when svg_dpi <= 0, SvgParse when the reader rejects the text.
Result<SvgIntake> read_svg(std::string_view svg, const CutConfig& config);

// The subpaths of an already normalised document, in document order (the
// path-node half of read_svg).
std::vector<SvgSubpath> collect_subpaths(const svg::Document& document);

// "#RRGGBB" for a plain colour fill that is not fully transparent.
std::optional<std::string> fill_color_of(const std::optional<svg::Fill>& fill);

// Shortest decimal text that reads back to the same double ("0", "-96", "0.5").
std::string shortest_number(double v);

}  // namespace vexplot
