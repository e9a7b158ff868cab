// Drag-knife compensation: the holder path that makes the trailing tip cut the given path.
#pragma once

#include "config.h"
#include "geometry_types.h"

namespace vexplot {

PathList compensate_blade_offset(PathList paths, const CutConfig& config);

}  // namespace vexplot
