// Coordinate changes between intake and device units.
#pragma once

#include <vector>

#include "config.h"
#include "geometry_types.h"

namespace vexplot {

PathList apply_pre_transform(PathList paths, const CutConfig& config);
PathList apply_force_winding(PathList paths, const CutConfig& config);
std::vector<Point> device_transform(std::vector<Point> points, const CutConfig& config);

// One path in device units, paired with the index of the CutPath it came from.
struct DevicePath {
    std::vector<Point> points;
    std::size_t source = 0;
};

// Paths with fewer than two points are left out; origin rule and unit factor applied.
std::vector<DevicePath> to_device_units(const PathList& paths, const CutConfig& config);

}  // namespace vexplot
