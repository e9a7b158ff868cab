// SPDX-License-Identifier: MIT
// Path data ("d" attribute) to absolute move/line/quad/cubic/close commands.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/svg/svg_types.h"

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

// Narrowing a double beyond the float range is not defined behaviour in
// C++, so range is checked before any cast (NaN does not fit either).
inline bool fits_float(double v) { return std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()); }

// The single-precision command of the tree; false when a coordinate does not fit.
inline bool to_single(const CommandD& in, Command& out) {
    for (const PointD& p : in.p) {
        if (!fits_float(p.x) || !fits_float(p.y)) return false;
    }
    out.kind = in.kind;
    for (int i = 0; i < 3; ++i) out.p[i] = {static_cast<float>(in.p[i].x), static_cast<float>(in.p[i].y)};
    return true;
}

// parse_path_data straight into single precision, appended to out: the
// commands read before the first error and before the first command with a
// coordinate beyond float range. Needs no double-precision copy of a long path.
void parse_path_data_single(std::string_view d, std::vector<Command>& out);

// Elliptical arc from `from` to `to` (endpoint parameterisation, radii
// corrected when too small) appended as cubic Béziers of at most 90 degrees.
// Equal endpoints add nothing; a zero radius adds a line.
void append_arc(std::vector<CommandD>& out, PointD from, double rx, double ry, double x_axis_rotation_deg,
                bool large_arc, bool sweep, PointD to);

}  // namespace vexplot::svg
