// SPDX-License-Identifier: MIT
// Basic shapes as path commands, in the element's user space.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/svg/svg_types.h"

namespace vexplot::svg {

// rx/ry: absent (or negative) means "auto", i.e. the other radius; both are
// then clamped to half the width and height. Width or height <= 0 draws nothing.
std::vector<CommandD> rect_path(double x, double y, double w, double h, std::optional<double> rx,
                                std::optional<double> ry);
// Starts at the rightmost point and runs clockwise (as seen with y down) in
// four quarter arcs. A radius <= 0 draws nothing.
std::vector<CommandD> ellipse_path(double cx, double cy, double rx, double ry);
std::vector<CommandD> line_path(double x1, double y1, double x2, double y2);
// The points attribute; an odd trailing coordinate or a parse error keeps
// the pairs read before it. polygon closes the outline.
std::vector<CommandD> poly_path(std::string_view points, bool polygon);

// The same shapes appended to a list the caller keeps, so reading many
// elements reuses one buffer.
void append_rect(std::vector<CommandD>& out, double x, double y, double w, double h, std::optional<double> rx,
                 std::optional<double> ry);
void append_ellipse(std::vector<CommandD>& out, double cx, double cy, double rx, double ry);
void append_line(std::vector<CommandD>& out, double x1, double y1, double x2, double y2);
void append_poly(std::vector<CommandD>& out, std::string_view points, bool polygon);

}  // namespace vexplot::svg
