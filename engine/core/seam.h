// Seam (start vertex) selection on closed paths.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "config.h"
#include "geometry_types.h"

namespace vexplot {

struct SeamSelection {
    CutPath path;                        // possibly with an inserted seam vertex or midpoints
    std::vector<std::size_t> candidates;  // ring vertex indices, best first
};

SeamSelection select_seam_candidates(const CutPath& path, const CutConfig& config,
                                     std::optional<std::size_t> limit_override);
// Moves a candidate on a smooth, unevenly sampled curve back by one vertex, so
// that the seam overlap does not start on the long side of a sampling step.
std::vector<std::size_t> shift_smooth_candidates(const CutPath& path, std::vector<std::size_t> candidates,
                                                 double seam_length, double seam_length_ratio);
// Points start at the given ring vertex; a repeated closing point is kept repeated.
CutPath rotate_to_vertex(const CutPath& path, std::size_t vertex);
// The same rotation done on the path itself, without a copy.
void rotate_to_vertex_in_place(CutPath& path, std::size_t vertex);
// Where the knife really enters and leaves the path once leads are added.
std::pair<Point, Point> estimate_lead_endpoints(const CutPath& path, const CutConfig& config);

}  // namespace vexplot
