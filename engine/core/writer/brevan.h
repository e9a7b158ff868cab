// Brevan cutter dialects: full (format 0) and plain move/draw (format 4).
#pragma once

#include <string>

#include "../config.h"
#include "../geometry_types.h"

namespace vexplot {

std::string write_brevan(const PathList& paths, const CutConfig& config);
std::string write_brevan_plain(const PathList& paths, const CutConfig& config);

}  // namespace vexplot
