// Cutting order: inner paths before the paths that contain them, short travel.
#pragma once

#include <optional>
#include <vector>

#include "config.h"
#include "geometry_types.h"

namespace vexplot {

struct PathVariant {
    CutPath path;
    Point entry;
    Point exit;
};

PathList order_paths(PathList paths, std::optional<Point> start, const CutConfig& config);

}  // namespace vexplot
