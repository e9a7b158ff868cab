// Flattening of intake curves into CutPath polylines in millimetres.
#pragma once

#include <vector>

#include "config.h"
#include "geometry_types.h"
#include "svg_intake.h"

namespace vexplot {

PathList flatten_paths(const SvgIntake& intake, const CutConfig& config);
void flatten_quad(Point p0, Point c, Point p2, double tolerance, std::vector<Point>& out);
void flatten_cubic(Point p0, Point c1, Point c2, Point p3, double tolerance, std::vector<Point>& out);

}  // namespace vexplot
