/*
 * Adds lead-ins and lead-outs to the closed paths of a job, so that each cut starts and ends off
 * the shape's outline. place_leads plans one path at a time with plan_leads, which tries seam
 * candidates through try_candidates under a ladder of start directions and then ever smaller lead
 * sizes. Each accepted pair of leads is checked against the other shapes and against every lead
 * placed before it, and then becomes an obstacle for later paths. Obstacles borrow their point
 * buffers, so those buffers must not move or change until the last path is planned.
 */
#include "lead_inout.h"

#include <algorithm>
#include <deque>

#include "geometry.h"
#include "seam.h"

namespace vexplot {

namespace {

using Dir = StartDirectionPreference;

Dir opposite(Dir d) {
    switch (d) {
        case Dir::Top: return Dir::Bottom;
        case Dir::Bottom: return Dir::Top;
        case Dir::Left: return Dir::Right;
        case Dir::Right: return Dir::Left;
        case Dir::TopLeft: return Dir::BottomRight;
        case Dir::BottomRight: return Dir::TopLeft;
        case Dir::TopRight: return Dir::BottomLeft;
        case Dir::BottomLeft: return Dir::TopRight;
    }
    // Reached only for a value outside the listed enumerators.
    return Dir::Top;
}

struct Selected {
    SeamSelection sel;
    std::vector<Point> ring;
    int side = 1;
};

// Seam candidates come from the trial config's start direction. The ring and the lead side are
// taken from the selected, rotated path, not from the input path.
Selected select_for(const CutPath& path, const CutConfig& config) {
    Selected s{select_seam_candidates(path, config, std::nullopt), {}, 1};
    s.sel.candidates = shift_smooth_candidates(s.sel.path, std::move(s.sel.candidates), config.lead_seam_length,
                                               config.lead_seam_length_ratio);
    s.ring = ring_of(s.sel.path.points);
    s.side = lead_side(s.sel.path);
    return s;
}

// A lead switched off by a length of 0 or less stays off in every reduced
// attempt; the reductions only shrink leads the user asked for.
void keep_disabled_off(LeadParams& p, const CutConfig& config) {
    if (!(config.lead_in_length > 0.0)) p.in_length = 0.0;
    if (!(config.lead_out_length > 0.0)) p.out_length = 0.0;
}

// Sets come in order of preference. The first three scale the configured leads by 0.6, 0.4 and
// 0.25, each floored at the minimum length and radius. For example, lin 5 and ml 1 give 3, 2 and
// 1.25, while lin 2 gives 1 at 0.25 rather than 0.5. After those come minimal arcs, half-length
// lines, and minimal lines.
std::vector<LeadParams> fallback_sets(const CutConfig& config) {
    const double lin = config.lead_in_length;
    const double lout = config.lead_out_length;
    const double ml = config.lead_fallback_min_length;
    const double mr = config.lead_fallback_min_radius;
    auto scaled_radius = [&](const std::optional<double>& r, double f) -> std::optional<double> {
        if (!r) return std::nullopt;
        return std::max(f * *r, mr);
    };
    std::vector<LeadParams> sets;
    for (double f : {0.6, 0.4, 0.25}) {
        LeadParams p;
        p.in_radius = scaled_radius(config.lead_in_radius, f);
        p.out_radius = scaled_radius(config.lead_out_radius, f);
        p.in_length = std::max(f * lin, ml);
        p.out_length = std::max(f * lout, ml);
        p.in_type = config.lead_in_type;
        p.out_type = config.lead_out_type;
        sets.push_back(p);
    }
    sets.push_back({mr, mr, ml, ml, LeadType::Arc, LeadType::Arc});
    sets.push_back({std::nullopt, std::nullopt, std::max(0.5 * lin, ml), std::max(0.5 * lout, ml), LeadType::Line,
                    LeadType::Line});
    sets.push_back({std::nullopt, std::nullopt, ml, ml, LeadType::Line, LeadType::Line});
    for (LeadParams& p : sets) keep_disabled_off(p, config);
    return sets;
}

// Obstacle polyline of a closed path whose points do not already end on an
// exact copy of their first point: the ring with its first vertex again.
// Everything else is its own obstacle polyline and is borrowed as it is.
std::optional<std::vector<Point>> own_obstacle_polyline(const CutPath& path) {
    // Open paths, paths of fewer than 2 points, rings of fewer than 3 vertices and paths already
    // closed by a copy of their first point all borrow their own points.
    if (path.points.size() < 2 || !path.is_closed()) return std::nullopt;
    std::vector<Point> ring = ring_of(path.points);
    if (ring.size() < 3) return std::nullopt;
    if (path.points.size() == ring.size() + 1 && path.points.back() == path.points.front()) return std::nullopt;
    ring.push_back(ring.front());
    return ring;
}

}  // namespace

// Only the address of `points` is stored, so the vector must outlive the obstacle and must not
// reallocate. With no points, the box keeps its default values.
LeadObstacle make_lead_obstacle(const std::vector<Point>& points) {
    LeadObstacle o;
    o.points = &points;
    if (points.empty()) return o;
    o.x0 = o.x1 = points[0].x;
    o.y0 = o.y1 = points[0].y;
    for (const Point& p : points) {
        o.x0 = std::min(o.x0, p.x);
        o.y0 = std::min(o.y0, p.y);
        o.x1 = std::max(o.x1, p.x);
        o.y1 = std::max(o.y1, p.y);
    }
    return o;
}

// Duplicates are skipped. Left gives Left, Right, Bottom, Top; Top gives Top, Bottom, Left, Right;
// TopLeft gives TopLeft, BottomRight, Bottom, Top, Left, Right.
std::vector<Dir> lead_direction_ladder(Dir preferred) {
    std::vector<Dir> ladder{preferred};
    auto add = [&](Dir d) {
        if (std::find(ladder.begin(), ladder.end(), d) == ladder.end()) ladder.push_back(d);
    };
    add(opposite(preferred));
    if (preferred != Dir::Top && preferred != Dir::Bottom) add(Dir::Bottom);
    add(Dir::Top);
    add(Dir::Left);
    add(Dir::Right);
    return ladder;
}

// Returns the first candidate, in the given order, whose leads pass every check, or nothing when
// none does.
std::optional<LeadPlan> try_candidates(const CutPath& selected, const std::vector<std::size_t>& candidates, int side,
                                       const LeadParams& params, const std::vector<Point>& ring,
                                       const std::vector<LeadObstacle>& obstacles, const CutConfig& config,
                                       double clearance) {
    // A path without a fill colour must keep both of its leads inside its ring, within the
    // tolerance.
    const bool inward = !selected.has_fill_color;
    std::vector<Point> chain;
    for (std::size_t k : candidates) {
        CutPath rotated = rotate_to_vertex(selected, k);
        const std::vector<Point> rk = ring_of(rotated.points);
        const Point t = ring_start_direction(rk);
        const double v = seam_overlap_length(rk, config.lead_seam_length, config.lead_seam_length_ratio);
        const RingWalk walk = walk_ring(rk, v);
        const Point start = rk.empty() ? Point{} : rk.front();
        std::vector<Point> lead_in =
            lead_in_points(start, t, params.in_length, params.in_type, params.in_radius, side);
        std::vector<Point> lead_out =
            lead_out_points(walk.end, walk.direction, params.out_length, params.out_type, params.out_radius, side);

        if (inward) {
            const double tol = config.lead_inward_validate_tolerance;
            auto outside = [&](const Point& p) { return !inside_or_near(p, ring, tol); };
            if (std::any_of(lead_in.begin(), lead_in.end(), outside) ||
                std::any_of(lead_out.begin(), lead_out.end(), outside))
                continue;
        }

        // When both leads are empty there is nothing to collide, so the candidate is accepted
        // unchecked.
        if (!lead_in.empty() || !lead_out.empty()) {
            chain.clear();
            chain.insert(chain.end(), lead_in.begin(), lead_in.end());
            chain.insert(chain.end(), lead_out.begin(), lead_out.end());
            const LeadObstacle q = make_lead_obstacle(chain);
            bool rejected = false;
            for (const LeadObstacle& o : obstacles) {
                if (o.points == nullptr || o.points->size() < 2) continue;
                // Bounding boxes grown by the clearance are compared first, so the exact polyline
                // distance is computed only for obstacles that could come close.
                const bool apart = q.x1 + clearance < o.x0 || o.x1 < q.x0 - clearance ||
                                   q.y1 + clearance < o.y0 || o.y1 < q.y0 - clearance;
                if (apart) continue;
                const double d = polyline_distance(chain, *o.points);
                // Touching counts as a collision even when the clearance is zero.
                if (d <= 1e-9 || (clearance > 0.0 && d < clearance)) {
                    rejected = true;
                    break;
                }
            }
            if (rejected) continue;
        }
        return LeadPlan{std::move(rotated), std::move(lead_in), std::move(lead_out)};
    }
    return std::nullopt;
}

LeadPlan plan_leads(const CutPath& path, const CutConfig& config, const std::vector<LeadObstacle>& obstacles) {
    // A negative clearance is treated as zero.
    const double clearance = std::max(config.lead_clearance, 0.0);
    const LeadParams configured = configured_lead_params(config);
    const double rr = config.lead_radius_shape_ratio;
    const double lr = config.lead_length_shape_ratio;

    // Only the start direction differs between attempts. The candidate checks still get the
    // original config.
    CutConfig trial = config;
    for (Dir d : lead_direction_ladder(config.start_direction_preference)) {
        trial.start_direction_preference = d;
        const Selected s = select_for(path, trial);
        const LeadParams params = clamp_to_shape(configured, s.ring, rr, lr);
        if (auto plan = try_candidates(s.sel.path, s.sel.candidates, s.side, params, s.ring, obstacles, config,
                                       clearance))
            return std::move(*plan);
    }

    // The fallback sizes are tried at the configured start direction only.
    const Selected s = select_for(path, config);
    for (const LeadParams& set : fallback_sets(config)) {
        const LeadParams params = clamp_to_shape(set, s.ring, rr, lr);
        if (auto plan = try_candidates(s.sel.path, s.sel.candidates, s.side, params, s.ring, obstacles, config,
                                       clearance))
            return std::move(*plan);
    }

    // Last resort: the smallest leads at the best seam, unchecked.
    LeadPlan plan;
    plan.path = rotate_to_vertex(s.sel.path, s.sel.candidates.empty() ? 0 : s.sel.candidates.front());
    const std::vector<Point> seam_ring = ring_of(plan.path.points);
    // A ring with no points gets the rotated path with no leads.
    if (seam_ring.empty()) return plan;
    const Point t = ring_start_direction(seam_ring);
    const RingWalk walk =
        walk_ring(seam_ring, seam_overlap_length(seam_ring, config.lead_seam_length, config.lead_seam_length_ratio));
    const double h = ring_half_min_side(s.ring);
    const double length_cap = lr * h;
    const double radius_cap = rr * h;
    // Leads are capped by the ratio times half the ring's smallest side. For example, h 2 and lr
    // 0.5 give a cap of 1, so a fallback minimum of 1.5 becomes 1. A cap below 1e-6 is used as it
    // is.
    const double length = length_cap < 1e-6 ? length_cap : std::min(config.lead_fallback_min_length, length_cap);
    const double radius = radius_cap < 1e-6 ? radius_cap : std::min(config.lead_fallback_min_radius, radius_cap);
    // Even here, a lead the user switched off stays off.
    const double in_length = config.lead_in_length > 0.0 ? length : 0.0;
    const double out_length = config.lead_out_length > 0.0 ? length : 0.0;
    plan.lead_in = lead_in_points(seam_ring.front(), t, in_length, LeadType::Arc, radius, s.side);
    plan.lead_out = lead_out_points(walk.end, walk.direction, out_length, LeadType::Arc, radius, s.side);
    return plan;
}

PathList place_leads(PathList paths, const CutConfig& config) {
    if (!config.use_lead_in_out) return paths;
    const bool wanted = config.lead_in_length > 0.0 || config.lead_out_length > 0.0;
    if (!wanted) return paths;

    // Obstacles are the shapes as they were before any lead was added, so the
    // input stays untouched until every path is planned.
    std::vector<std::vector<Point>> owned;
    owned.reserve(paths.size());  // no reallocation: obstacles point into it
    std::vector<LeadObstacle> shape_obstacles;
    shape_obstacles.reserve(paths.size());
    for (const CutPath& p : paths) {
        if (auto poly = own_obstacle_polyline(p)) {
            owned.push_back(std::move(*poly));
            shape_obstacles.push_back(make_lead_obstacle(owned.back()));
        } else {
            shape_obstacles.push_back(make_lead_obstacle(p.points));
        }
    }

    std::deque<std::vector<Point>> placed;  // stable addresses for the borrowed obstacle views
    std::vector<LeadObstacle> placed_obstacles;
    std::vector<std::optional<CutPath>> assembled(paths.size());
    std::vector<LeadObstacle> obstacles;

    for (std::size_t i = 0; i < paths.size(); ++i) {
        const CutPath& path = paths[i];
        // Open paths and closed paths of fewer than 3 points keep no leads, but their shapes still
        // count as obstacles for the others.
        if (!path.is_closed() || path.points.size() < 3) continue;
        obstacles.clear();
        for (std::size_t j = 0; j < paths.size(); ++j) {
            // The path being planned is left out of its own obstacles, and so is any obstacle of
            // fewer than 2 points.
            if (j != i && shape_obstacles[j].points->size() >= 2) obstacles.push_back(shape_obstacles[j]);
        }
        obstacles.insert(obstacles.end(), placed_obstacles.begin(), placed_obstacles.end());

        LeadPlan plan = plan_leads(path, config, obstacles);
        // Assembly runs before the leads are moved out of the plan below; in the other order it
        // would see empty leads.
        assembled[i] = assemble_leads(plan, config.lead_seam_length, config.lead_seam_length_ratio);
        for (std::vector<Point>* lead : {&plan.lead_in, &plan.lead_out}) {
            if (lead->empty()) continue;
            // Once moved into the deque, each lead keeps its address while later paths are planned
            // against it.
            placed.push_back(std::move(*lead));
            placed_obstacles.push_back(make_lead_obstacle(placed.back()));
        }
    }

    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Shape obstacles may point into these paths' points, so the paths are only replaced after
        // the loop above has finished with them.
        if (assembled[i]) paths[i] = std::move(*assembled[i]);
    }
    return paths;
}

}  // namespace vexplot
