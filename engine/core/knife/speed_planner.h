// Per-path cutting speed, lowered for corners, tight curves and short segments.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

PathList plan_speeds(PathList paths, const CutConfig& config);

// The speed plan_speeds gives a path of these points: none unless
// adaptive_speed is on.
std::optional<std::int32_t> plan_speed(const std::vector<Point>& points, const CutConfig& config);

}  // namespace vexplot
