// SPDX-License-Identifier: MIT
// The ordering stage without its grids: every pair of paths tested for
// containment and every remaining path looked at for the nearest entry.
// Tests and benchmarks check the engine's ordering against these.
#pragma once

#include <optional>
#include <vector>

#include "core/order/path_optimizer.h"

namespace vexplot {

Containment compute_containment_plain(const PathList& paths);
std::vector<RouteStep> greedy_route_plain(const std::vector<std::vector<PathVariant>>& variants,
                                          const std::vector<std::vector<std::size_t>>& children, Point start);
// order_paths with the two searches above.
PathList order_paths_plain(PathList paths, std::optional<Point> start, const CutConfig& config);

}  // namespace vexplot
