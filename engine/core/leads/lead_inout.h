// SPDX-License-Identifier: MIT
// Lead-in and lead-out placement on closed paths.
#pragma once

#include <optional>
#include <vector>

#include "core/leads/lead_shapes.h"
#include "core/model/config.h"
#include "core/model/geometry_types.h"
#include "core/model/parallel.h"

namespace vexplot {

// A polyline the leads must keep clear of, with its bounding box so that far
// obstacles are skipped cheaply. The points are borrowed, not owned.
struct LeadObstacle {
    const std::vector<Point>* points = nullptr;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    // The polyline runs on from the last point back to the first, so a
    // closed shape is an obstacle without a copy of its points.
    bool closes = false;
};
LeadObstacle make_lead_obstacle(const std::vector<Point>& points);
// Whether the chain comes within the clearance of the obstacle: some
// segment pair closer than 1e-9, or closer than a positive clearance (the
// obstacle's closing segment included). Same decision as comparing the
// smallest polyline_distance, without measuring every pair.
bool lead_chain_near(const std::vector<Point>& chain, const LeadObstacle& obstacle, double clearance);

// Sides tried in order, starting with the preferred one.
std::vector<StartDirectionPreference> lead_direction_ladder(StartDirectionPreference preferred);

// Always yields a plan for a closed path of at least 3 points.
LeadPlan plan_leads(const CutPath& path, const CutConfig& config, const std::vector<LeadObstacle>& obstacles);

std::optional<LeadPlan> try_candidates(const CutPath& selected, const std::vector<std::size_t>& candidates, int side,
                                       const LeadParams& params, const std::vector<Point>& ring,
                                       const std::vector<LeadObstacle>& obstacles, const CutConfig& config,
                                       double clearance);

// The stage: one output path per input path, in the same order. Obstacles
// near a lead are found through a grid over their bounding boxes.
PathList place_leads(PathList paths, const CutConfig& config, const Threading& threading = {});

}  // namespace vexplot
