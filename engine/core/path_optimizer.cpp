/*
 * Orders a job's cut paths so that every path nested inside another is cut before its container,
 * and pen-up travel between paths stays short. order_paths first finds each path's containment
 * depth and direct children, using a bounding-box check and then an even-odd test of one point,
 * and stores the depth on the paths. If ordering is enabled, it turns each path into one or more
 * cutting variants: a seam-rotated start for a closed ring, or both directions for a reversible
 * open path. It then routes through them with an exact subset search for up to kExactOrderMaxPaths
 * paths, or a greedy nearest-entry search otherwise. Both searches take a path only once all its
 * children are cut, and both settle ties and non-numbers through shorter.
 */
#include "path_optimizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "seam.h"

namespace vexplot {
namespace {

// Distance up to which a last point counts as repeating the first, so a ring closed by a duplicate
// point is not counted one vertex too many.
constexpr double kCoincident = 1e-12;

// A non-number coordinate gives a non-number distance, which shorter ranks after every real one.
double distance(Point a, Point b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Ordering of travel costs: a non-number sorts after every number, so a
// single bad coordinate can neither win a comparison nor make the choice
// depend on the order of evaluation; equal values (two non-numbers included)
// keep the earlier candidate.
bool shorter(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// Vertices of the path's ring: its points without a repeated closing point.
std::size_t ring_size(const std::vector<Point>& pts) {
    std::size_t n = pts.size();
    // A square given as five points, the fifth equal to the first, gives 4. A single point stays 1
    // because the check needs at least two points.
    if (n >= 2 && distance(pts.back(), pts.front()) <= kCoincident) --n;
    return n;
}

struct Box {
    bool valid = false;  // false for no points or any non-number coordinate
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Any non-number coordinate discards the whole box, so box_within rejects that path both as
// container and as contained, and it takes no part in nesting.
Box bounding_box(const std::vector<Point>& pts) {
    Box b;
    if (pts.empty()) return b;
    b.x0 = b.x1 = pts[0].x;
    b.y0 = b.y1 = pts[0].y;
    for (const Point& p : pts) {
        if (std::isnan(p.x) || std::isnan(p.y)) return Box{};
        b.x0 = std::min(b.x0, p.x);
        b.x1 = std::max(b.x1, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.y1 = std::max(b.y1, p.y);
    }
    b.valid = true;
    return b;
}

// Equal or touching boxes count as nested; the ring test decides those cases.
bool box_within(const Box& inner, const Box& outer) {
    return inner.valid && outer.valid && inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

// Even-odd rule with a ray towards +x over the first `count` points.
bool inside_ring(Point pt, const std::vector<Point>& ring, std::size_t count) {
    bool inside = false;
    // j trails i by one and starts at the last vertex, so each edge is visited once, including the
    // closing edge from count-1 to 0. Callers pass a count of 3 or more.
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        // Only edges that straddle the horizontal line through pt are counted. The half-open test
        // counts a vertex on that line for just one of its two edges, and it skips horizontal
        // edges, so b.y - a.y is never zero in the division.
        if ((pt.y < a.y) != (pt.y < b.y)) {
            const double x = (b.x - a.x) * (pt.y - a.y) / (b.y - a.y) + a.x;
            // Only a crossing strictly to the right of pt toggles the state.
            if (pt.x < x) inside = !inside;
        }
    }
    return inside;
}

// An empty path reports the origin as both ends, so it still has a defined position for travel
// sums.
Point entry_of(const CutPath& p) { return p.points.empty() ? Point{} : p.points.front(); }
Point exit_of(const CutPath& p) { return p.points.empty() ? Point{} : p.points.back(); }

// With leads enabled, a closed path of three or more points, and some lead length, entry and exit
// are the estimated lead endpoints. Travel is then measured to where cutting really starts.
// Otherwise they are the path's first and last points.
PathVariant make_variant(CutPath path, const CutConfig& config) {
    const bool leads = config.use_lead_in_out && path.is_closed() && path.points.size() > 2 &&
                       (config.lead_in_length > 0 || config.lead_out_length > 0);
    if (leads) {
        const auto [entry, exit] = estimate_lead_endpoints(path, config);
        return {std::move(path), entry, exit};
    }
    const Point entry = entry_of(path);
    const Point exit = exit_of(path);
    return {std::move(path), entry, exit};
}

struct Nearest {
    std::size_t index = 0;
    double distance = 0.0;
};

// Nearest entry among the variants; earlier variant on equal distance.
Nearest nearest_variant(const std::vector<PathVariant>& variants, Point from) {
    // The non-number start value never survives, because v == 0 always takes the first variant. An
    // empty list returns index 0 with a non-number distance.
    Nearest best{0, std::numeric_limits<double>::quiet_NaN()};
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const double d = distance(from, variants[v].entry);
        if (v == 0 || shorter(d, best.distance)) best = {v, d};
    }
    return best;
}

}  // namespace

// y contains x when y is a ring of at least three vertices, x's box lies within y's, and x's first
// point is inside y. Depth counts containers. Two passes recompute contains instead of storing the
// relation.
Containment compute_containment(const PathList& paths) {
    const std::size_t n = paths.size();
    Containment out;
    out.depth.assign(n, 0);
    out.children.assign(n, {});

    std::vector<Box> boxes(n);
    std::vector<std::size_t> rings(n, 0);  // 0: cannot contain others
    for (std::size_t i = 0; i < n; ++i) {
        boxes[i] = bounding_box(paths[i].points);
        // A path whose ends don't meet, or that has fewer than three vertices once the repeated
        // closing point is dropped, keeps rings at 0.
        if (paths[i].ends_meet && paths[i].points.size() > 2) {
            const std::size_t r = ring_size(paths[i].points);
            if (r >= 3) rings[i] = r;
        }
    }
    // The box check runs before the ring test. It also guards paths[x].points.front(), because an
    // empty path's box is never valid.
    const auto contains = [&](std::size_t y, std::size_t x) {
        return x != y && rings[y] != 0 && box_within(boxes[x], boxes[y]) &&
               inside_ring(paths[x].points.front(), paths[y].points, rings[y]);
    };

    // Two passes instead of a stored relation: deep nesting would make the
    // relation quadratic in memory.
    for (std::size_t x = 0; x < n; ++x)
        for (std::size_t y = 0; y < n; ++y)
            if (contains(y, x)) ++out.depth[x];
    for (std::size_t x = 0; x < n; ++x) {
        if (out.depth[x] == 0) continue;
        // Only containers exactly one level shallower count. With A around B around C, C becomes a
        // child of B but not of A, because its depth 2 is not A's depth 0 plus 1. x ascends in the
        // outer loop, so each children list comes out ascending.
        for (std::size_t y = 0; y < n; ++y)
            if (out.depth[x] == out.depth[y] + 1 && contains(y, x)) out.children[y].push_back(x);
    }
    return out;
}

// A closed ring of three or more vertices gets one variant, started at the first seam candidate,
// or the selection's own path if there is none. A reversible open path of two or more points gets
// both directions, forward first so ties keep it. Anything else is cut as given. Every branch
// pushes at least once, so the list is never empty.
std::vector<PathVariant> path_variants(const CutPath& path, const CutConfig& config) {
    std::vector<PathVariant> out;
    if (path.is_closed() && ring_size(path.points) > 2) {
        SeamSelection sel = select_seam_candidates(path, config, std::size_t{1});
        // rotate_to_vertex keeps a repeated closing point repeated itself.
        CutPath start = sel.candidates.empty() ? std::move(sel.path) : rotate_to_vertex(sel.path, sel.candidates[0]);
        out.push_back(make_variant(std::move(start), config));
    } else if (!path.is_closed() && path.reversible && path.points.size() >= 2) {
        out.push_back(make_variant(path, config));
        CutPath reversed = path;
        std::reverse(reversed.points.begin(), reversed.points.end());
        reversed.reversible = true;
        out.push_back(make_variant(std::move(reversed), config));
    } else {
        out.push_back(make_variant(path, config));
    }
    return out;
}

// index refers to the list path_variants builds for this path and config.
BestVariant best_variant_from(const CutPath& path, Point position, const CutConfig& config) {
    std::vector<PathVariant> variants = path_variants(path, config);
    const Nearest best = nearest_variant(variants, position);
    return {best.index, std::move(variants[best.index]), best.distance};
}

// State (mask, p) is the cheapest way to cut exactly the paths in mask, ending with p. A path may
// be added only after all its children. With 15 paths there are 2^15 × 15 = 491,520 states.
std::optional<std::vector<RouteStep>> exact_route(const std::vector<std::vector<PathVariant>>& variants,
                                                  const std::vector<std::vector<std::size_t>>& children,
                                                  Point start) {
    const std::size_t n = variants.size();
    if (n > kExactOrderMaxPaths) return std::nullopt;
    if (n == 0) return std::vector<RouteStep>{};
    // The state keeps the variant in one byte.
    for (const auto& v : variants)
        if (v.empty() || v.size() > 255) return std::nullopt;

    // Bit c set in child_mask[p] means c must be cut before p. Child indices of n or more are
    // ignored.
    std::vector<std::uint32_t> child_mask(n, 0);
    for (std::size_t p = 0; p < n && p < children.size(); ++p)
        for (std::size_t c : children[p])
            if (c < n) child_mask[p] |= std::uint32_t{1} << c;

    // Every distance the programme needs, computed once: from the start and
    // from each variant's exit to the nearest entry of every path.
    std::vector<Nearest> from_start(n);
    // from_start[p].index is the variant used when p is cut first.
    for (std::size_t p = 0; p < n; ++p) from_start[p] = nearest_variant(variants[p], start);
    // hop[(first_hop[q] + vq) * n + p]: from the exit of variant vq of q to path p.
    std::vector<std::size_t> first_hop(n + 1, 0);
    // Prefix sums of the variant counts give each (q, vq) its own hop row. With counts 1, 2, 1,
    // the rows of paths 0, 1, 2 start at 0, 1, 3, and there are 4 rows.
    for (std::size_t q = 0; q < n; ++q) first_hop[q + 1] = first_hop[q] + variants[q].size();
    // Each row holds, for every target p, p's entry nearest that exit. The programme therefore
    // picks p's variant from the previous exit alone rather than searching over p's variants.
    std::vector<Nearest> hop(first_hop[n] * n);
    for (std::size_t q = 0; q < n; ++q)
        for (std::size_t vq = 0; vq < variants[q].size(); ++vq)
            for (std::size_t p = 0; p < n; ++p)
                hop[(first_hop[q] + vq) * n + p] = nearest_variant(variants[p], variants[q][vq].exit);

    // n is at most 15, so the shift stays well inside 32 bits. For n = 3, full is 0b111 and masks
    // is 8.
    const std::uint32_t full = (std::uint32_t{1} << n) - 1;
    const std::size_t masks = std::size_t{full} + 1;
    // A set is usable when it holds the children of each of its paths.
    std::vector<char> usable(masks, 0);
    // A set lacking a child of one of its members cannot be the done part of any valid order, so
    // its states are never filled.
    for (std::uint32_t mask = 1; mask <= full; ++mask) {
        bool ok = true;
        for (std::size_t p = 0; p < n && ok; ++p)
            if ((mask >> p & 1u) && (child_mask[p] & ~mask)) ok = false;
        usable[mask] = ok;
    }

    // pred fits int8 because n ≤ 15; variant fits uint8 because lists of more than 255 variants
    // were refused.
    struct State {
        double cost = 0.0;
        std::int8_t pred = -1;
        std::uint8_t variant = 0;
        bool exists = false;
    };
    std::vector<State> states(masks * n);
    const auto at = [&](std::uint32_t mask, std::size_t p) -> State& { return states[std::size_t{mask} * n + p]; };

    // Masks ascend numerically, so every set without one of its paths is done first.
    for (std::uint32_t mask = 1; mask <= full; ++mask) {
        if (!usable[mask]) continue;
        for (std::size_t p = 0; p < n; ++p) {
            if (!(mask >> p & 1u)) continue;
            const std::uint32_t prev = mask & ~(std::uint32_t{1} << p);
            // p can come last only if every one of its children is already in prev.
            if (child_mask[p] & ~prev) continue;
            State& s = at(mask, p);
            // p alone costs the travel from start to its nearest entry.
            if (prev == 0) {
                s = {from_start[p].distance, -1, static_cast<std::uint8_t>(from_start[p].index), true};
                continue;
            }
            if (!usable[prev]) continue;
            // rest &= rest - 1 clears the lowest bit, so q visits prev's members in ascending
            // order. Because shorter keeps the first of equal costs, ties go to the lowest
            // predecessor.
            for (std::uint32_t rest = prev; rest != 0; rest &= rest - 1) {
                const auto q = static_cast<std::size_t>(std::countr_zero(rest));  // ascending
                const State& before = at(prev, q);
                if (!before.exists) continue;
                // The hop starts from the exit of the variant q was cut as in that state.
                const Nearest& h = hop[(first_hop[q] + before.variant) * n + p];
                const double cost = before.cost + h.distance;
                if (!s.exists || shorter(cost, s.cost))
                    s = {cost, static_cast<std::int8_t>(q), static_cast<std::uint8_t>(h.index), true};
            }
        }
    }

    // n stands for no last path yet. Over equal final costs, the lowest index wins.
    std::size_t last = n;
    for (std::size_t j = 0; j < n; ++j) {
        const State& s = at(full, j);
        if (s.exists && (last == n || shorter(s.cost, at(full, last).cost))) last = j;
    }
    // No full-set state exists when the children lists form a cycle, because no path in the cycle
    // can ever be added after all the others.
    if (last == n) return std::nullopt;

    std::vector<RouteStep> route;
    route.reserve(n);
    std::uint32_t mask = full;
    std::size_t p = last;
    // Follows pred links back from the full set, clearing each path's bit, until the first path
    // with pred -1. The steps come out last-first, hence the reverse.
    while (mask != 0) {
        const State& s = at(mask, p);
        route.push_back({p, s.variant});
        mask &= ~(std::uint32_t{1} << p);
        if (s.pred < 0) break;
        p = static_cast<std::size_t>(s.pred);
    }
    std::reverse(route.begin(), route.end());
    return route;
}

// Each step takes, among uncut paths whose children are all cut, the one whose nearest entry is
// closest to the current position. Ties and non-numbers fall to the lower index through shorter.
// The position then moves to that variant's exit.
std::vector<RouteStep> greedy_route(const std::vector<std::vector<PathVariant>>& variants,
                                    const std::vector<std::vector<std::size_t>>& children, Point start) {
    const std::size_t n = variants.size();
    // waiting counts uncut children and parents lists each child's containers, so cutting a path
    // releases its parents in time proportional to their number.
    std::vector<std::size_t> waiting(n, 0);  // children not cut yet
    std::vector<std::vector<std::size_t>> parents(n);
    for (std::size_t p = 0; p < n && p < children.size(); ++p)
        for (std::size_t c : children[p])
            if (c < n) {
                ++waiting[p];
                parents[c].push_back(p);
            }

    std::vector<char> done(n, 0);
    std::vector<RouteStep> route;
    route.reserve(n);
    Point position = start;
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t chosen = n;
        Nearest best;
        for (std::size_t i = 0; i < n; ++i) {
            // Paths with no variants are never chosen and never appear in the route.
            if (done[i] || waiting[i] != 0 || variants[i].empty()) continue;
            const Nearest nv = nearest_variant(variants[i], position);
            if (chosen == n || shorter(nv.distance, best.distance)) {
                chosen = i;
                best = nv;
            }
        }
        if (chosen == n) {
            // Only reachable with children lists that form a cycle (never from
            // compute_containment): take the lowest remaining path so the
            // search still ends.
            for (std::size_t i = 0; i < n && chosen == n; ++i)
                if (!done[i] && !variants[i].empty()) chosen = i;
            // Only paths without variants remain.
            if (chosen == n) break;
            best = nearest_variant(variants[chosen], position);
        }
        route.push_back({chosen, best.index});
        position = variants[chosen][best.index].exit;
        done[chosen] = 1;
        for (std::size_t parent : parents[chosen]) --waiting[parent];
    }
    return route;
}

// Example: start (0,0), first step entry (3,4) exit (3,0), second entry (3,2). The travel is 5 + 2
// = 7.
double route_travel(const std::vector<std::vector<PathVariant>>& variants, const std::vector<RouteStep>& route,
                    Point start) {
    double total = 0.0;
    Point position = start;
    for (const RouteStep& s : route) {
        const PathVariant& v = variants[s.path][s.variant];
        total += distance(position, v.entry);
        position = v.exit;
    }
    return total;
}

// Containment is computed even when ordering is off, so every path gets its depth and nested flag.
PathList order_paths(PathList paths, std::optional<Point> start, const CutConfig& config) {
    if (paths.empty()) return paths;

    Containment containment = compute_containment(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        paths[i].containment_depth = containment.depth[i];
        paths[i].is_nested = containment.depth[i] > 0;
    }
    // Without ordering, the paths keep their input order and shape, and no variants are built.
    if (!config.optimize_path_order) return paths;

    // With no start given, travel is measured from the origin.
    const Point origin = start.value_or(Point{0.0, 0.0});
    const std::size_t n = paths.size();
    std::vector<std::vector<PathVariant>> variants(n);
    for (std::size_t i = 0; i < n; ++i) {
        variants[i] = path_variants(paths[i], config);
        paths[i] = CutPath{};  // the variants hold everything from here on
    }

    std::vector<RouteStep> route;
    // A single path needs no search, only its nearest variant from the origin.
    if (n == 1) {
        route.push_back({0, nearest_variant(variants[0], origin).index});
    } else if (n <= kExactOrderMaxPaths) {
        auto exact = exact_route(variants, containment.children, origin);
        // The exact search gives nothing for a list over 255 variants or for children that allow
        // no order; greedy then takes over.
        route = exact ? std::move(*exact) : greedy_route(variants, containment.children, origin);
    } else {
        route = greedy_route(variants, containment.children, origin);
    }

    PathList out;
    out.reserve(route.size());
    // Each path is emitted in route order, in the seam or direction of its chosen variant.
    for (const RouteStep& s : route) out.push_back(std::move(variants[s.path][s.variant].path));
    return out;
}

}  // namespace vexplot
