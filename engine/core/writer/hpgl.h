// Generic HPGL (format 2).
#pragma once

#include <string>

#include "../config.h"
#include "../geometry_types.h"

namespace vexplot {

std::string write_hpgl(const PathList& paths, const CutConfig& config);

}  // namespace vexplot
