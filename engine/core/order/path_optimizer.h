// SPDX-License-Identifier: MIT
// Cutting order: inner paths before the paths that contain them, short travel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/config.h"
#include "core/model/geometry_types.h"
#include "core/model/parallel.h"

namespace vexplot {

// One way of cutting a path: where the knife goes down and where it comes up.
struct PathVariant {
    CutPath path;
    Point entry;
    Point exit;
};

// The variant nearest to a position, with the distance to its entry.
struct BestVariant {
    std::size_t index = 0;  // into the path's variant list
    PathVariant variant;
    double distance = 0.0;
};

// Depth of every path and, per path, the paths directly inside it (ascending).
struct Containment {
    std::vector<std::uint32_t> depth;
    std::vector<std::vector<std::size_t>> children;
};

// One step of a route: which path, cut as which of its variants.
struct RouteStep {
    std::size_t path = 0;
    std::size_t variant = 0;
};

// Largest list the exact subset search takes on; longer lists go greedy.
inline constexpr std::size_t kExactOrderMaxPaths = 15;

PathList order_paths(PathList paths, std::optional<Point> start, const CutConfig& config,
                     const Threading& threading = {});

// Containment through a grid over the containers' boxes: only pairs whose
// boxes nest are tested by the even-odd rule (the same answer as testing
// every pair).
Containment compute_containment(const PathList& paths, const Threading& threading = {});
std::vector<PathVariant> path_variants(const CutPath& path, const CutConfig& config);
std::vector<PathVariant> path_variants(CutPath&& path, const CutConfig& config);
BestVariant best_variant_from(const CutPath& path, Point position, const CutConfig& config);

// The two searches over precomputed variants (one list per path, never empty)
// and children. The exact search answers nothing for more than
// kExactOrderMaxPaths paths or when no order covers every path.
std::optional<std::vector<RouteStep>> exact_route(const std::vector<std::vector<PathVariant>>& variants,
                                                  const std::vector<std::vector<std::size_t>>& children,
                                                  Point start);
// The greedy search finds the nearest entry through a grid over the variants'
// entries; its choices, ties and non-numbers included, are those of a plain
// search over every remaining path.
std::vector<RouteStep> greedy_route(const std::vector<std::vector<PathVariant>>& variants,
                                    const std::vector<std::vector<std::size_t>>& children, Point start);
// Pen-up travel of a route: start to the first entry, then every exit to the next entry.
double route_travel(const std::vector<std::vector<PathVariant>>& variants, const std::vector<RouteStep>& route,
                    Point start);

}  // namespace vexplot
