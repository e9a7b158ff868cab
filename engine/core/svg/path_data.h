// Path data ("d" attribute) to absolute move/line/quad/cubic/close commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "svg/svg_types.h"

namespace vexplot::svg {

struct PathDataResult {
    std::vector<CommandD> commands;  // everything up to the first error
    bool ok = true;
    std::size_t error_offset = 0;   // byte offset of the first error in the text
    std::string error;
};

// H/V become lines, S/T get their reflected control points, arcs become
// cubic Béziers. A close followed by a drawing command gets the implied move
// to the subpath start. On an error the commands before it are kept, as SVG
// asks renderers to do; numbers too large for a double are such an error.
PathDataResult parse_path_data(std::string_view d);

// Elliptical arc from `from` to `to` (endpoint parameterisation, radii
// corrected when too small) appended as cubic Béziers of at most 90 degrees.
// Equal endpoints add nothing; a zero radius adds a line.
void append_arc(std::vector<CommandD>& out, PointD from, double rx, double ry, double x_axis_rotation_deg,
                bool large_arc, bool sweep, PointD to);

}  // namespace vexplot::svg
