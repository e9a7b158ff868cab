// Placeholder until flattening lands.
#include "path_flattener.h"

namespace vexplot {

PathList flatten_paths(const SvgIntake&, const CutConfig&) { return {}; }
void flatten_quad(Point, Point, Point p2, double, std::vector<Point>& out) { out.push_back(p2); }
void flatten_cubic(Point, Point, Point, Point p3, double, std::vector<Point>& out) { out.push_back(p3); }

}  // namespace vexplot
