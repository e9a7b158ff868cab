// Plain pen-up/pen-down path text (format 3), read by the preview.
#pragma once

#include <string>

#include "../config.h"
#include "../geometry_types.h"

namespace vexplot {

std::string write_path_text(const PathList& paths, const CutConfig& config);

}  // namespace vexplot
