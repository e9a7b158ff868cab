// SPDX-License-Identifier: MIT
#include "reference/leads_plain.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"

namespace vexplot {

PathList place_leads_plain(PathList paths, const CutConfig& config) {
    // NaN lengths fail both > 0.0 tests, so leads stay off unless at least one length is a
    // positive number.
    if (!config.use_lead_in_out || !(config.lead_in_length > 0.0 || config.lead_out_length > 0.0)) return paths;
    const auto eligible = [](const CutPath& p) { return p.is_closed() && p.points.size() >= 3; };

    // The shapes as they were before any lead: a closed ring runs back to
    // its first vertex, anything else is its points as they are.
    std::vector<std::vector<Point>> shapes(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const CutPath& p = paths[i];
        std::vector<Point> ring = ring_of(p.points);
        // A closed path whose ring has three or more vertices is stored with its first vertex
        // repeated at the end, e.g. a four-vertex ring becomes five points, so its closing edge is
        // part of the obstacle.
        if (p.points.size() >= 2 && p.is_closed() && ring.size() >= 3) {
            ring.push_back(ring.front());
            shapes[i] = std::move(ring);
        } else {
            shapes[i] = p.points;
        }
    }

    std::deque<std::vector<Point>> placed;  // stable addresses for the borrowed obstacle views
    std::vector<std::optional<CutPath>> assembled(paths.size());
    std::vector<LeadObstacle> obstacles;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!eligible(paths[i])) continue;
        obstacles.clear();
        // Every other shape of two or more points blocks the candidate, open ones included; these
        // are the shapes before any lead, never the assembled results.
        for (std::size_t j = 0; j < paths.size(); ++j)
            if (j != i && shapes[j].size() >= 2) obstacles.push_back(make_lead_obstacle(shapes[j]));
        // Leads of earlier paths block later ones, so the outcome depends on the order of the
        // list.
        for (const std::vector<Point>& lead : placed) obstacles.push_back(make_lead_obstacle(lead));
        LeadPlan plan = plan_leads(paths[i], config, obstacles);
        assembled[i] = assemble_leads(plan, config.lead_seam_length, config.lead_seam_length_ratio);
        // The leads are moved out only after assemble_leads has read the plan, so each is kept
        // once, in placed.
        for (std::vector<Point>* lead : {&plan.lead_in, &plan.lead_out})
            if (!lead->empty()) placed.push_back(std::move(*lead));
    }
    // Writing back only at the end keeps paths[i] the lead-free original while later paths are
    // planned.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (assembled[i]) paths[i] = std::move(*assembled[i]);
    return paths;
}

}  // namespace vexplot
