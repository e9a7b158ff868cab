// SPDX-License-Identifier: MIT
#include "core/leads/lead_inout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/geometry/geometry.h"
#include "core/leads/lead_ring_inside.h"
#include "core/leads/seam.h"
#include "core/model/parallel.h"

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
    return Dir::Top;
}

struct Selected {
    SeamSelection sel;
    std::vector<Point> ring;
    int side = 1;
};

bool same_bits(const std::vector<Point>& a, const std::vector<Point>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Point)) == 0);
}

Selected select_for(const CutPath& path, const CutConfig& config, SeamScratch* scratch) {
    Selected s{select_seam_candidates(path, config, std::nullopt, scratch), {}, 1};
    s.ring = ring_of(s.sel.path.points);
    // A selection that put no seam point in has the scratch's ring, whose
    // turn angles are known already.
    const bool known = scratch != nullptr && scratch->shared_ready && scratch->angles.size() == s.ring.size() &&
                       same_bits(scratch->shared_ring, s.ring);
    s.sel.candidates =
        shift_smooth_ring_candidates(s.ring, std::move(s.sel.candidates), config.lead_seam_length,
                                     config.lead_seam_length_ratio, known ? &scratch->angles : nullptr);
    s.side = lead_side(s.sel.path);
    return s;
}

// A lead switched off by a length of 0 or less stays off in every reduced
// attempt; the reductions only shrink leads the user asked for.
void keep_disabled_off(LeadParams& p, const CutConfig& config) {
    if (!(config.lead_in_length > 0.0)) p.in_length = 0.0;
    if (!(config.lead_out_length > 0.0)) p.out_length = 0.0;
}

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

// How a path serves as an obstacle: its points as they are; its points with
// the closing segment back to the first point (a closed path whose ring is
// all its points); or, when the last point only nearly repeats the first, a
// copy of the ring with its first vertex again.
enum class ObstacleForm { AsIs, Closing, Copy };

ObstacleForm obstacle_form(const CutPath& path) {
    const std::vector<Point>& pts = path.points;
    if (pts.size() < 2 || !path.is_closed()) return ObstacleForm::AsIs;
    const bool drops_last = distance(pts.front(), pts.back()) <= 1e-12;  // as ring_of does
    const std::size_t ring_size = drops_last ? pts.size() - 1 : pts.size();
    if (ring_size < 3) return ObstacleForm::AsIs;
    if (drops_last && pts.back() == pts.front()) return ObstacleForm::AsIs;
    return drops_last ? ObstacleForm::Copy : ObstacleForm::Closing;
}

// Whether some segment pair of `chain` and the obstacle (closing segment
// included) lies within the clearance: closer than 1e-9 (contact), or closer
// than a positive clearance. This is the smallest-distance test decided pair
// by pair, so it stops at the first pair that decides it and skips pairs
// whose boxes are clearly farther apart than the clearance. Non-finite
// coordinates make box gaps meaningless; then every pair is measured.
bool chain_near_impl(const std::vector<Point>& chain, const LeadObstacle& o, double clearance) {
    if (chain.empty()) return false;
    const std::vector<Point>& b = *o.points;
    const auto hit = [&](double d) { return d <= 1e-9 || (clearance > 0.0 && d < clearance); };
    const std::size_t na = chain.size() == 1 ? 1 : chain.size() - 1;
    const std::size_t nb = b.size() == 1 ? 1 : b.size() - 1;
    const auto chain_segment = [&](std::size_t i) {
        return std::pair<const Point&, const Point&>(chain[i], chain[std::min(i + 1, chain.size() - 1)]);
    };
    const auto obstacle_segment = [&](std::size_t j) {
        if (j == nb) return std::pair<const Point&, const Point&>(b.back(), b.front());  // the closing segment
        return std::pair<const Point&, const Point&>(b[j], b[std::min(j + 1, b.size() - 1)]);
    };
    const std::size_t nb_all = o.closes ? nb + 1 : nb;

    double cx0 = chain[0].x, cx1 = cx0, cy0 = chain[0].y, cy1 = cy0;
    double magnitude = 0.0;
    bool finite = true;
    for (const Point& p : chain) {
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        cx0 = std::min(cx0, p.x), cx1 = std::max(cx1, p.x), cy0 = std::min(cy0, p.y), cy1 = std::max(cy1, p.y);
    }
    for (const Point& p : b) {
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y)});
    }
    if (!finite) {
        for (std::size_t j = 0; j < nb_all; ++j) {
            const auto [r, s] = obstacle_segment(j);
            for (std::size_t i = 0; i < na; ++i) {
                const auto [p, q] = chain_segment(i);
                if (hit(segment_distance(p, q, r, s))) return true;
            }
        }
        return false;
    }
    magnitude = std::max({magnitude, std::fabs(cx0), std::fabs(cx1), std::fabs(cy0), std::fabs(cy1)});
    // Beyond this gap no pair can decide: the clearance (or the contact
    // distance) plus far more than the rounding of any distance computed here.
    const double reach = std::max(clearance, 1e-9) + 1e-9 + 1e-12 * magnitude;
    const auto apart = [reach](double lo_a, double hi_a, double lo_b, double hi_b) {
        return lo_b - hi_a > reach || lo_a - hi_b > reach;
    };
    for (std::size_t j = 0; j < nb_all; ++j) {
        const auto [r, s] = obstacle_segment(j);
        const double rx0 = std::min(r.x, s.x), rx1 = std::max(r.x, s.x);
        const double ry0 = std::min(r.y, s.y), ry1 = std::max(r.y, s.y);
        if (apart(cx0, cx1, rx0, rx1) || apart(cy0, cy1, ry0, ry1)) continue;
        for (std::size_t i = 0; i < na; ++i) {
            const auto [p, q] = chain_segment(i);
            if (apart(std::min(p.x, q.x), std::max(p.x, q.x), rx0, rx1) ||
                apart(std::min(p.y, q.y), std::max(p.y, q.y), ry0, ry1))
                continue;
            if (hit(segment_distance(p, q, r, s))) return true;
        }
    }
    return false;
}

bool boxes_apart(const LeadObstacle& q, const LeadObstacle& o, double clearance) {
    return q.x1 + clearance < o.x0 || o.x1 < q.x0 - clearance || q.y1 + clearance < o.y0 || o.y1 < q.y0 - clearance;
}

// The clearance decision for one obstacle whose box may be near the leads.
bool too_close(const std::vector<Point>& chain, const LeadObstacle& q, const LeadObstacle& o, double clearance) {
    if (o.points == nullptr || o.points->size() < 2) return false;
    if (boxes_apart(q, o, clearance)) return false;
    return chain_near_impl(chain, o, clearance);
}

bool finite_box(const LeadObstacle& o) {
    return std::isfinite(o.x0) && std::isfinite(o.y0) && std::isfinite(o.x1) && std::isfinite(o.y1);
}

// The plain scan: every obstacle, in order.
struct AllPairs {
    const std::vector<LeadObstacle>* obstacles;
    bool operator()(const std::vector<Point>& chain, const LeadObstacle& q, double clearance) const {
        for (const LeadObstacle& o : *obstacles)
            if (too_close(chain, q, o, clearance)) return true;
        return false;
    }
};

// Uniform grid over obstacle boxes. A query visits only the cells the grown
// lead box touches and then applies the same box and distance test as the
// all-pairs scan, so it rejects exactly the same candidates; obstacles it can
// not place (boxes with NaN or infinity, or boxes spanning many cells) are
// checked on every query.
class ObstacleGrid {
public:
    explicit ObstacleGrid(const std::vector<LeadObstacle>& shapes) : objs_(shapes) {
        double gx0 = 0.0, gy0 = 0.0, gx1 = 0.0, gy1 = 0.0;
        std::vector<double> extents;
        extents.reserve(shapes.size());
        for (const LeadObstacle& o : shapes) {
            if (!usable(o) || !finite_box(o)) continue;
            if (extents.empty()) {
                gx0 = o.x0, gy0 = o.y0, gx1 = o.x1, gy1 = o.y1;
            } else {
                gx0 = std::min(gx0, o.x0), gy0 = std::min(gy0, o.y0);
                gx1 = std::max(gx1, o.x1), gy1 = std::max(gy1, o.y1);
            }
            extents.push_back(std::max(o.x1 - o.x0, o.y1 - o.y0));
        }
        gx0_ = gx0;
        gy0_ = gy0;
        const double w = gx1 - gx0, h = gy1 - gy0;
        if (!extents.empty() && std::isfinite(w) && std::isfinite(h)) {
            // Cells about the size of a typical shape, but never more cells than
            // a few per obstacle.
            auto mid = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
            std::nth_element(extents.begin(), mid, extents.end());
            double cell = *mid;
            if (!(cell > 0.0) || !std::isfinite(cell)) cell = std::max(w, h) / std::sqrt(double(extents.size()));
            if (!(cell > 0.0) || !std::isfinite(cell)) cell = 1.0;
            const double limit = 4.0 * double(extents.size()) + 64.0;
            while ((std::floor(w / cell) + 1.0) * (std::floor(h / cell) + 1.0) > limit) cell *= 2.0;
            cell_ = cell;
            nx_ = static_cast<std::size_t>(std::floor(w / cell)) + 1;
            ny_ = static_cast<std::size_t>(std::floor(h / cell)) + 1;
        }
        // Static cells of the shapes in one flat array.
        std::vector<std::uint32_t> count(nx_ * ny_ + 1, 0);
        std::vector<CellRange> ranges(objs_.size());
        for (std::size_t i = 0; i < objs_.size(); ++i) {
            if (!usable(objs_[i])) continue;
            if (!place(objs_[i], ranges[i])) {
                always_.push_back(static_cast<std::uint32_t>(i));
                continue;
            }
            for_cells(ranges[i], [&](std::size_t c) { ++count[c + 1]; });
        }
        for (std::size_t c = 0; c < nx_ * ny_; ++c) count[c + 1] += count[c];
        start_ = count;
        ids_.resize(count.back());
        for (std::size_t i = 0; i < objs_.size(); ++i) {
            if (!usable(objs_[i]) || !ranges[i].placed) continue;
            for_cells(ranges[i], [&](std::size_t c) { ids_[count[c]++] = static_cast<std::uint32_t>(i); });
        }
        added_.resize(nx_ * ny_);
        static_count_ = objs_.size();
    }

    // Obstacles added after construction (placed leads); their points are borrowed.
    void add(const LeadObstacle& o) {
        const auto id = static_cast<std::uint32_t>(objs_.size());
        objs_.push_back(o);
        if (!usable(o)) return;
        CellRange r;
        if (!place(o, r)) {
            always_added_.push_back(id);
            return;
        }
        for_cells(r, [&](std::size_t c) { added_[c].push_back(id); });
    }

    // Which obstacles one query has already measured. Each thread that asks
    // the grid keeps its own.
    struct Visits {
        std::vector<std::uint32_t> stamp;
        std::uint32_t epoch = 0;
    };

    // Whether any obstacle other than `excluded` is too close to the chain.
    // With added_only, only the obstacles added after construction count.
    bool rejects(const std::vector<Point>& chain, const LeadObstacle& q, double clearance, std::size_t excluded,
                 Visits& v, bool added_only = false) const {
        const double lx = q.x0 - clearance, hx = q.x1 + clearance;
        const double ly = q.y0 - clearance, hy = q.y1 + clearance;
        auto check = [&](std::uint32_t id) { return id != excluded && too_close(chain, q, objs_[id], clearance); };
        const std::size_t first_id = added_only ? static_count_ : 0;
        if (!(std::isfinite(lx) && std::isfinite(hx) && std::isfinite(ly) && std::isfinite(hy))) {
            for (std::size_t id = first_id; id < objs_.size(); ++id)
                if (check(static_cast<std::uint32_t>(id))) return true;
            return false;
        }
        if (!added_only) {
            for (std::uint32_t id : always_)
                if (check(id)) return true;
        }
        for (std::uint32_t id : always_added_)
            if (check(id)) return true;
        if (v.stamp.size() < objs_.size()) v.stamp.resize(objs_.size(), 0);
        if (++v.epoch == 0) {
            std::fill(v.stamp.begin(), v.stamp.end(), 0);
            v.epoch = 1;
        }
        const auto visit = [&v](std::uint32_t id) {
            if (v.stamp[id] == v.epoch) return false;
            v.stamp[id] = v.epoch;
            return true;
        };
        const std::size_t cx0 = cell_x(lx), cx1 = cell_x(hx), cy0 = cell_y(ly), cy1 = cell_y(hy);
        for (std::size_t cy = cy0; cy <= cy1; ++cy) {
            for (std::size_t cx = cx0; cx <= cx1; ++cx) {
                const std::size_t c = cy * nx_ + cx;
                if (!added_only) {
                    for (std::size_t k = start_[c]; k < start_[c + 1]; ++k)
                        if (visit(ids_[k]) && check(ids_[k])) return true;
                }
                for (std::uint32_t id : added_[c])
                    if (visit(id) && check(id)) return true;
            }
        }
        return false;
    }

private:
    struct CellRange {
        bool placed = false;
        std::size_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    static constexpr std::size_t kMaxCellsPerObstacle = 64;

    static bool usable(const LeadObstacle& o) { return o.points != nullptr && o.points->size() >= 2; }

    // Monotone in the coordinate, so overlapping intervals share a cell;
    // coordinates outside the grid fall into its border cells.
    static std::size_t cell_of(double v, double origin, double cell, std::size_t n) {
        const double t = (v - origin) / cell;
        if (!(t > 0.0)) return 0;
        if (t >= double(n - 1)) return n - 1;
        return static_cast<std::size_t>(t);
    }
    std::size_t cell_x(double x) const { return cell_of(x, gx0_, cell_, nx_); }
    std::size_t cell_y(double y) const { return cell_of(y, gy0_, cell_, ny_); }

    bool place(const LeadObstacle& o, CellRange& r) const {
        if (!finite_box(o)) return false;
        r.x0 = cell_x(o.x0), r.x1 = cell_x(o.x1), r.y0 = cell_y(o.y0), r.y1 = cell_y(o.y1);
        if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > kMaxCellsPerObstacle) return false;
        r.placed = true;
        return true;
    }

    template <class F>
    void for_cells(const CellRange& r, F&& f) const {
        for (std::size_t cy = r.y0; cy <= r.y1; ++cy)
            for (std::size_t cx = r.x0; cx <= r.x1; ++cx) f(cy * nx_ + cx);
    }

    std::vector<LeadObstacle> objs_;
    double gx0_ = 0.0, gy0_ = 0.0, cell_ = 1.0;
    std::size_t nx_ = 1, ny_ = 1;
    std::vector<std::uint32_t> start_, ids_, always_, always_added_;
    std::vector<std::vector<std::uint32_t>> added_;
    std::size_t static_count_ = 0;
};

// Candidates already turned down for the same selected path and lead sizes;
// trying them again would reach the same verdict.
struct RejectedSeams {
    std::vector<char> marks;
    bool has(std::size_t k) const { return k < marks.size() && marks[k] != 0; }
    void mark(std::size_t k) {
        if (k >= marks.size()) marks.resize(k + 1, 0);
        marks[k] = 1;
    }
};

// The ring of the path rotated to start at `vertex`, as
// ring_of(rotate_to_vertex(path, vertex).points), into a reused buffer.
void rotated_ring(const std::vector<Point>& pts, std::size_t vertex, std::vector<Point>& out) {
    const std::size_t n = repeats_first_point(pts) ? pts.size() - 1 : pts.size();
    out.clear();
    if (vertex == 0 || vertex >= n) {
        out.assign(pts.begin(), pts.end());
    } else {
        const auto first = pts.begin();
        out.insert(out.end(), first + static_cast<std::ptrdiff_t>(vertex), first + static_cast<std::ptrdiff_t>(n));
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(vertex));
        if (n < pts.size()) out.push_back(out.front());
    }
    if (out.size() >= 2 && distance(out.front(), out.back()) <= 1e-12) out.pop_back();
}

template <class Rejects>
std::optional<LeadPlan> try_candidates_with(const CutPath& selected, const std::vector<std::size_t>& candidates,
                                            int side, const LeadParams& params, const std::vector<Point>& ring,
                                            Rejects&& rejects, const CutConfig& config, double clearance,
                                            RejectedSeams* rejected = nullptr, const RingInside* ring_inside = nullptr) {
    const bool inward = !selected.has_fill_color;
    std::optional<RingInside> own;
    if (inward && ring_inside == nullptr) ring_inside = &own.emplace(ring, config.lead_inward_validate_tolerance);
    auto outside = [&](const Point& p) { return !ring_inside->inside_or_near(p); };
    std::vector<Point> chain;
    std::vector<Point> rk;
    for (std::size_t k : candidates) {
        if (rejected != nullptr && rejected->has(k)) continue;
        // Most candidates that fail do so on the first lead-in point (the
        // far end of the lead) leaving the ring: that point is tested before
        // the ring is rotated and the other points are made.
        if (inward) {
            const auto [first_vertex, direction] = rotated_ring_start(selected.points, k);
            const std::optional<Point> far_end = lead_in_first_point(first_vertex, direction, params.in_length,
                                                                     params.in_type, params.in_radius, side);
            if (far_end && outside(*far_end)) {
                if (rejected != nullptr) rejected->mark(k);
                continue;
            }
        }
        rotated_ring(selected.points, k, rk);
        const Point t = ring_start_direction(rk);
        const Point start = rk.empty() ? Point{} : rk.front();
        std::vector<Point> lead_in =
            lead_in_points(start, t, params.in_length, params.in_type, params.in_radius, side);
        // A lead-in that leaves the ring settles the candidate before the
        // lead-out is drawn.
        if (inward && std::any_of(lead_in.begin(), lead_in.end(), outside)) {
            if (rejected != nullptr) rejected->mark(k);
            continue;
        }
        const double v = seam_overlap_length(rk, config.lead_seam_length, config.lead_seam_length_ratio);
        const RingWalk walk = walk_ring(rk, v);
        std::vector<Point> lead_out =
            lead_out_points(walk.end, walk.direction, params.out_length, params.out_type, params.out_radius, side);
        if (inward && std::any_of(lead_out.begin(), lead_out.end(), outside)) {
            if (rejected != nullptr) rejected->mark(k);
            continue;
        }

        if (!lead_in.empty() || !lead_out.empty()) {
            chain.clear();
            chain.insert(chain.end(), lead_in.begin(), lead_in.end());
            chain.insert(chain.end(), lead_out.begin(), lead_out.end());
            if (rejects(chain, make_lead_obstacle(chain), clearance)) {
                if (rejected != nullptr) rejected->mark(k);
                continue;
            }
        }
        return LeadPlan{rotate_to_vertex(selected, k), std::move(lead_in), std::move(lead_out)};
    }
    return std::nullopt;
}

// `unchecked`, when given, tells whether the plan is the unchecked last resort.
template <class Rejects>
LeadPlan plan_leads_with(const CutPath& path, const CutConfig& config, Rejects&& rejects, bool* unchecked = nullptr) {
    if (unchecked != nullptr) *unchecked = false;
    const double clearance = std::max(config.lead_clearance, 0.0);
    const LeadParams configured = configured_lead_params(config);
    const double rr = config.lead_radius_shape_ratio;
    const double lr = config.lead_length_shape_ratio;

    // The preferred side comes first in the ladder, and its selection is the
    // one the reduced leads use below. Directions that select the very same
    // path skip the seams an earlier direction already turned down.
    CutConfig trial = config;
    std::optional<Selected> preferred;
    Selected other;
    RejectedSeams rejected;
    std::optional<RingInside> preferred_inside;  // reads preferred->ring
    SeamScratch scratch;
    for (Dir d : lead_direction_ladder(config.start_direction_preference)) {
        trial.start_direction_preference = d;
        const bool first = !preferred;
        if (first) {
            preferred = select_for(path, trial, &scratch);
        } else {
            other = select_for(path, trial, &scratch);
        }
        const Selected& s = first ? *preferred : other;
        const bool same = first || same_bits(preferred->sel.path.points, other.sel.path.points);
        if (first && !s.sel.path.has_fill_color) preferred_inside.emplace(s.ring, config.lead_inward_validate_tolerance);
        const LeadParams params = clamp_to_shape(configured, s.ring, rr, lr);
        if (auto plan = try_candidates_with(s.sel.path, s.sel.candidates, s.side, params, s.ring, rejects, config,
                                            clearance, same ? &rejected : nullptr,
                                            same && preferred_inside ? &*preferred_inside : nullptr))
            return std::move(*plan);
    }

    const Selected& s = *preferred;
    for (const LeadParams& set : fallback_sets(config)) {
        const LeadParams params = clamp_to_shape(set, s.ring, rr, lr);
        if (auto plan = try_candidates_with(s.sel.path, s.sel.candidates, s.side, params, s.ring, rejects, config,
                                            clearance, nullptr, preferred_inside ? &*preferred_inside : nullptr))
            return std::move(*plan);
    }

    // Last resort: the smallest leads at the best seam, unchecked.
    if (unchecked != nullptr) *unchecked = true;
    LeadPlan plan;
    plan.path = rotate_to_vertex(s.sel.path, s.sel.candidates.empty() ? 0 : s.sel.candidates.front());
    const std::vector<Point> seam_ring = ring_of(plan.path.points);
    if (seam_ring.empty()) return plan;
    const Point t = ring_start_direction(seam_ring);
    const RingWalk walk =
        walk_ring(seam_ring, seam_overlap_length(seam_ring, config.lead_seam_length, config.lead_seam_length_ratio));
    const double h = ring_half_min_side(s.ring);
    const double length_cap = lr * h;
    const double radius_cap = rr * h;
    const double length = length_cap < 1e-6 ? length_cap : std::min(config.lead_fallback_min_length, length_cap);
    const double radius = radius_cap < 1e-6 ? radius_cap : std::min(config.lead_fallback_min_radius, radius_cap);
    const double in_length = config.lead_in_length > 0.0 ? length : 0.0;
    const double out_length = config.lead_out_length > 0.0 ? length : 0.0;
    plan.lead_in = lead_in_points(seam_ring.front(), t, in_length, LeadType::Arc, radius, s.side);
    plan.lead_out = lead_out_points(walk.end, walk.direction, out_length, LeadType::Arc, radius, s.side);
    return plan;
}

}  // namespace

bool lead_chain_near(const std::vector<Point>& chain, const LeadObstacle& obstacle, double clearance) {
    return obstacle.points != nullptr && !obstacle.points->empty() && chain_near_impl(chain, obstacle, clearance);
}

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

std::optional<LeadPlan> try_candidates(const CutPath& selected, const std::vector<std::size_t>& candidates, int side,
                                       const LeadParams& params, const std::vector<Point>& ring,
                                       const std::vector<LeadObstacle>& obstacles, const CutConfig& config,
                                       double clearance) {
    return try_candidates_with(selected, candidates, side, params, ring, AllPairs{&obstacles}, config, clearance);
}

LeadPlan plan_leads(const CutPath& path, const CutConfig& config, const std::vector<LeadObstacle>& obstacles) {
    return plan_leads_with(path, config, AllPairs{&obstacles});
}

namespace {

// Below this many paths the drafts are made on the calling thread.
constexpr std::size_t kThreadedLeadsFrom = 512;

bool leads_wanted(const CutConfig& config) {
    return config.use_lead_in_out && (config.lead_in_length > 0.0 || config.lead_out_length > 0.0);
}

bool eligible(const CutPath& path) { return path.is_closed() && path.points.size() >= 3; }

// Obstacles are the shapes as they were before any lead was added, so the
// input stays untouched until every path is planned. They borrow the paths'
// points (moving the list keeps them where they are) or, for a ring whose
// last point only nearly repeats the first, a copy.
struct ShapeObstacles {
    std::vector<std::vector<Point>> owned;
    std::vector<LeadObstacle> list;
};

ShapeObstacles shape_obstacles_of(const PathList& paths) {
    ShapeObstacles s;
    s.owned.reserve(paths.size());  // no reallocation: obstacles point into it
    s.list.reserve(paths.size());
    for (const CutPath& p : paths) {
        switch (obstacle_form(p)) {
            case ObstacleForm::AsIs: s.list.push_back(make_lead_obstacle(p.points)); break;
            case ObstacleForm::Closing:
                s.list.push_back(make_lead_obstacle(p.points));
                s.list.back().closes = true;
                break;
            case ObstacleForm::Copy: {
                std::vector<Point> ring = ring_of(p.points);
                ring.push_back(ring.front());
                s.owned.push_back(std::move(ring));
                s.list.push_back(make_lead_obstacle(s.owned.back()));
                break;
            }
        }
    }
    return s;
}

PathList place_leads_indexed(PathList paths, const CutConfig& config,
                             const std::vector<LeadObstacle>& shape_obstacles, const Threading& threading) {
    // Leads placed earlier are obstacles too, which makes the stage
    // sequential. But they can only turn down more candidates: a path
    // planned against the shapes alone either ends in the unchecked last
    // resort (which more obstacles cannot change) or gets the first
    // candidate that clears the shapes. Every candidate before that one
    // fails in the sequential order as well, so when the earlier leads
    // leave that candidate clear it is the sequential plan. So paths
    // are first planned against the shapes only, independently and on
    // two threads for large jobs, and then, in cutting order, each plan
    // is checked against the leads placed so far; only a plan they turn
    // down is made again against everything.
    ObstacleGrid grid(shape_obstacles);
    const double clearance = std::max(config.lead_clearance, 0.0);
    struct Draft {
        LeadPlan plan;
        bool unchecked = false;
        bool ready = false;
    };
    std::vector<Draft> drafts(paths.size());
    const auto draft_range = [&](std::size_t from, std::size_t to, ObstacleGrid::Visits& visits) {
        for (std::size_t i = from; i < to; ++i) {
            if (!eligible(paths[i])) continue;
            Draft& d = drafts[i];
            d.plan = plan_leads_with(
                paths[i], config,
                [&](const std::vector<Point>& chain, const LeadObstacle& q, double c) {
                    return grid.rejects(chain, q, c, i, visits);
                },
                &d.unchecked);
            d.ready = true;
        }
    };
    for_blocks(paths.size(), kThreadedLeadsFrom, threading, [] { return ObstacleGrid::Visits{}; }, draft_range);

    ObstacleGrid::Visits visits;
    std::vector<Point> chain;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!drafts[i].ready) continue;
        LeadPlan& plan = drafts[i].plan;
        if (!drafts[i].unchecked && (!plan.lead_in.empty() || !plan.lead_out.empty())) {
            chain.assign(plan.lead_in.begin(), plan.lead_in.end());
            chain.insert(chain.end(), plan.lead_out.begin(), plan.lead_out.end());
            if (grid.rejects(chain, make_lead_obstacle(chain), clearance, i, visits, true)) {
                plan = plan_leads_with(paths[i], config,
                                       [&](const std::vector<Point>& ch, const LeadObstacle& q, double c) {
                                           return grid.rejects(ch, q, c, i, visits);
                                       });
            }
        }
        // The drafts stay where they are until the end, so the grid can
        // borrow their leads.
        for (const std::vector<Point>* lead : {&plan.lead_in, &plan.lead_out})
            if (!lead->empty()) grid.add(make_lead_obstacle(*lead));
    }
    // Every plan is final and the shapes are no longer needed as
    // obstacles. The points of the paths that get leads go back to the
    // allocator first, so the cuts reuse that memory instead of touching
    // new pages. The cuts are assembled on two threads, and put in place
    // and the plans freed on this one: glibc makes two threads freeing
    // blocks that either of them allocated take turns on its locks,
    // which cost several times the assembly itself.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (drafts[i].ready) std::vector<Point>().swap(paths[i].points);
    }
    std::vector<CutPath> assembled(paths.size());
    for_blocks(
        paths.size(), kThreadedLeadsFrom, threading, [] { return 0; },
        [&](std::size_t from, std::size_t to, int) {
            for (std::size_t i = from; i < to; ++i) {
                if (drafts[i].ready)
                    assembled[i] =
                        assemble_leads(drafts[i].plan, config.lead_seam_length, config.lead_seam_length_ratio);
            }
        });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (drafts[i].ready) paths[i] = std::move(assembled[i]);
    }
    return paths;
}

}  // namespace

PathList place_leads(PathList paths, const CutConfig& config, const Threading& threading) {
    if (!leads_wanted(config)) return paths;
    const ShapeObstacles shapes = shape_obstacles_of(paths);
    return place_leads_indexed(std::move(paths), config, shapes.list, threading);
}

}  // namespace vexplot
