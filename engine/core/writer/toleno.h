// Toleno cutter dialects: full with tool selection (format 1) and bare
// pen-up/pen-down (format 5).
#pragma once

#include <string>

#include "../config.h"
#include "../geometry_types.h"

namespace vexplot {

std::string write_toleno(const PathList& paths, const CutConfig& config);
std::string write_toleno_plain(const PathList& paths, const CutConfig& config);

}  // namespace vexplot
