// SPDX-License-Identifier: MIT
// Seam (start vertex) selection on closed paths.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

struct SeamSelection {
    CutPath path;                        // possibly with an inserted seam vertex or midpoints
    std::vector<std::size_t> candidates;  // ring vertex indices, best first
};

// Work that selections of one path share when only the start direction
// changes between them. Empty until the first selection fills it; use one
// per path and configuration.
struct SeamScratch {
    bool ring_ready = false;
    std::vector<Point> ring;  // ring of the path as given
    bool shared_ready = false;
    CutPath path;             // the path after any midpoints were added
    std::vector<Point> shared_ring;
    std::vector<double> angles;
    std::vector<std::size_t> filtered;
};

SeamSelection select_seam_candidates(const CutPath& path, const CutConfig& config,
                                     std::optional<std::size_t> limit_override);
// The same taking the path over, so that a long one is not copied.
SeamSelection select_seam_candidates(CutPath&& path, const CutConfig& config,
                                     std::optional<std::size_t> limit_override);
SeamSelection select_seam_candidates(const CutPath& path, const CutConfig& config,
                                     std::optional<std::size_t> limit_override, SeamScratch* scratch);
// Moves a candidate on a smooth, unevenly sampled curve back by one vertex, so
// that the seam overlap does not start on the long side of a sampling step.
std::vector<std::size_t> shift_smooth_candidates(const CutPath& path, std::vector<std::size_t> candidates,
                                                 double seam_length, double seam_length_ratio);
// The same on the path's ring, ring_of(path.points). `angles`, when given,
// are turn_angle of each vertex of that ring, so they are not worked out again.
std::vector<std::size_t> shift_smooth_ring_candidates(const std::vector<Point>& ring,
                                                      std::vector<std::size_t> candidates, double seam_length,
                                                      double seam_length_ratio, const std::vector<double>* angles);
// Points start at the given ring vertex; a repeated closing point is kept repeated.
CutPath rotate_to_vertex(const CutPath& path, std::size_t vertex);
// The same rotation done on the path itself, without a copy.
void rotate_to_vertex_in_place(CutPath& path, std::size_t vertex);
// Where the knife really enters and leaves the path once leads are added.
std::pair<Point, Point> estimate_lead_endpoints(const CutPath& path, const CutConfig& config);

}  // namespace vexplot
