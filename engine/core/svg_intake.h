// SVG intake: the document's subpaths as curve segments in user units.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "error.h"
#include "geometry_types.h"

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

}  // namespace vexplot
