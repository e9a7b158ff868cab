// Per-path cutting speed, lowered for corners, tight curves and short segments.
#pragma once

#include "config.h"
#include "geometry_types.h"

namespace vexplot {

PathList plan_speeds(PathList paths, const CutConfig& config);

}  // namespace vexplot
