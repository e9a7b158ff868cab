// Lead-in and lead-out placement on closed paths.
#pragma once

#include "config.h"
#include "geometry_types.h"

namespace vexplot {

PathList place_leads(PathList paths, const CutConfig& config);

}  // namespace vexplot
