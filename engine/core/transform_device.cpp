// Placeholder until the device transform lands.
#include "transform.h"

namespace vexplot {

std::vector<Point> device_transform(std::vector<Point> points, const CutConfig&) { return points; }
std::vector<DevicePath> to_device_units(const PathList&, const CutConfig&) { return {}; }

}  // namespace vexplot
