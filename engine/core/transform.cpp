// Placeholder until the transforms land.
#include "transform.h"

namespace vexplot {

PathList apply_pre_transform(PathList paths, const CutConfig&) { return paths; }
PathList apply_force_winding(PathList paths, const CutConfig&) { return paths; }
std::vector<Point> device_transform(std::vector<Point> points, const CutConfig&) { return points; }
std::vector<DevicePath> to_device_units(const PathList&, const CutConfig&) { return {}; }

}  // namespace vexplot
