// SPDX-License-Identifier: MIT
// Device coordinates of a whole job at once. The engine maps each point as
// the writer prints it (DeviceMap); tests check it against these.
#pragma once

#include <vector>

#include "core/geometry/transform.h"

namespace vexplot {

// Scale, swap, mirrors and rotation of each point, without origin or unit factor.
std::vector<Point> device_transform(std::vector<Point> points, const CutConfig& config);

// Paths with fewer than two points are left out; origin rule and unit factor applied.
std::vector<DevicePath> to_device_units(const PathList& paths, const CutConfig& config);

}  // namespace vexplot
