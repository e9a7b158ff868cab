// SPDX-License-Identifier: MIT
#include "reference/order_plain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vexplot {
namespace {

double distance(Point a, Point b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A non-number sorts after every number; equal values keep the earlier candidate.
bool shorter(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// Drops a last point within 1e-12 of the first, so a square written as five points with its corner
// repeated counts 4 vertices.
std::size_t ring_size(const std::vector<Point>& pts) {
    std::size_t n = pts.size();
    if (n >= 2 && distance(pts.back(), pts.front()) <= 1e-12) --n;
    return n;
}

struct Box {
    bool valid = false;  // false for no points or any non-number coordinate
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box bounding_box(const std::vector<Point>& pts) {
    Box b;
    if (pts.empty()) return b;
    b.x0 = b.x1 = pts[0].x;
    b.y0 = b.y1 = pts[0].y;
    for (const Point& p : pts) {
        // One NaN coordinate voids the whole box, which makes box_within false both ways, so such
        // a path neither contains nor is contained.
        if (std::isnan(p.x) || std::isnan(p.y)) return Box{};
        b.x0 = std::min(b.x0, p.x);
        b.x1 = std::max(b.x1, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.y1 = std::max(b.y1, p.y);
    }
    b.valid = true;
    return b;
}

// The comparisons are inclusive: a box equal to the outer box counts as within it.
bool box_within(const Box& inner, const Box& outer) {
    return inner.valid && outer.valid && inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

// Even-odd rule with a ray towards +x over the first `count` points.
bool inside_ring(Point pt, const std::vector<Point>& ring, std::size_t count) {
    bool inside = false;
    // j starts at the last of the count points and then trails i, so the edge from the last point
    // back to the first is tested as well.
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        // Edges with both ends on the same side of pt.y are skipped, horizontal ones included, so
        // the division below never has b.y equal to a.y.
        if ((pt.y < a.y) != (pt.y < b.y)) {
            const double x = (b.x - a.x) * (pt.y - a.y) / (b.y - a.y) + a.x;
            if (pt.x < x) inside = !inside;
        }
    }
    return inside;
}

struct Nearest {
    std::size_t index = 0;
    double distance = 0.0;
};

Nearest nearest_variant(const std::vector<PathVariant>& variants, Point from) {
    // The first variant is always taken (v == 0), even at a NaN distance; later ones replace it
    // only when strictly shorter, so ties keep the lower index. No variants gives index 0 with a
    // NaN distance.
    Nearest best{0, std::numeric_limits<double>::quiet_NaN()};
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const double d = distance(from, variants[v].entry);
        if (v == 0 || shorter(d, best.distance)) best = {v, d};
    }
    return best;
}

}  // namespace

Containment compute_containment_plain(const PathList& paths) {
    const std::size_t n = paths.size();
    Containment out;
    // depth counts every ring that contains a path, while children lists only direct containment.
    out.depth.assign(n, 0);
    out.children.assign(n, {});

    // Path y can contain others when it is a ring of at least 3 vertices.
    std::vector<Box> boxes(n);
    std::vector<std::size_t> rings(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        boxes[i] = bounding_box(paths[i].points);
        // rings stays 0 for open paths and for rings under three distinct vertices, and a 0 bars
        // the path from containing anything.
        if (paths[i].ends_meet && paths[i].points.size() > 2 && ring_size(paths[i].points) >= 3)
            rings[i] = ring_size(paths[i].points);
    }
    const auto contains = [&](std::size_t y, std::size_t x) {
        // The box is checked first and then only the first point of x, so a path whose box fits
        // and whose first point lies in y counts as inside even if other points leave y.
        return x != y && rings[y] != 0 && box_within(boxes[x], boxes[y]) &&
               inside_ring(paths[x].points.front(), paths[y].points, rings[y]);
    };
    // Two passes instead of a stored relation: deep nesting would make the
    // relation quadratic in memory.
    for (std::size_t x = 0; x < n; ++x)
        for (std::size_t y = 0; y < n; ++y)
            if (contains(y, x)) ++out.depth[x];
    // A parent is a container exactly one level shallower: with rings A around B around C, C has
    // depth 2 and is listed only under B, depth 1, not under A.
    for (std::size_t x = 0; x < n; ++x) {
        if (out.depth[x] == 0) continue;
        for (std::size_t y = 0; y < n; ++y)
            if (out.depth[x] == out.depth[y] + 1 && contains(y, x)) out.children[y].push_back(x);
    }
    return out;
}

std::vector<RouteStep> greedy_route_plain(const std::vector<std::vector<PathVariant>>& variants,
                                          const std::vector<std::vector<std::size_t>>& children, Point start) {
    const std::size_t n = variants.size();
    // A path becomes eligible only when this count reaches 0, so inner paths are routed before the
    // rings around them.
    std::vector<std::size_t> waiting(n, 0);  // children not cut yet
    std::vector<std::vector<std::size_t>> parents(n);
    // Child indices at or past n and children lists beyond the variants are ignored; a child
    // listed twice is counted and released twice, so the counts stay balanced.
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
            if (done[i] || waiting[i] != 0 || variants[i].empty()) continue;
            const Nearest nv = nearest_variant(variants[i], position);
            // chosen == n admits the first eligible path even at a NaN distance; later paths win
            // only when strictly nearer, so ties favour the lower index.
            if (chosen == n || shorter(nv.distance, best.distance)) {
                chosen = i;
                best = nv;
            }
        }
        if (chosen == n) {
            // Only reachable with children lists that form a cycle: take the
            // lowest remaining path so the search still ends.
            for (std::size_t i = 0; i < n && chosen == n; ++i)
                if (!done[i] && !variants[i].empty()) chosen = i;
            // Reached only when every remaining path has no variants, so the route can hold fewer
            // than n steps.
            if (chosen == n) break;
            best = nearest_variant(variants[chosen], position);
        }
        route.push_back({chosen, best.index});
        // The next search measures from the exit of the variant just cut, not from its entry.
        position = variants[chosen][best.index].exit;
        done[chosen] = 1;
        for (std::size_t parent : parents[chosen]) --waiting[parent];
    }
    return route;
}

PathList order_paths_plain(PathList paths, std::optional<Point> start, const CutConfig& config) {
    if (paths.empty()) return paths;
    const Containment containment = compute_containment_plain(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Depth and nesting are stored even when ordering is switched off below.
        paths[i].containment_depth = containment.depth[i];
        paths[i].is_nested = containment.depth[i] > 0;
    }
    if (!config.optimize_path_order) return paths;

    const Point origin = start.value_or(Point{0.0, 0.0});
    const std::size_t n = paths.size();
    std::vector<std::vector<PathVariant>> variants(n);
    // The paths are moved into their variants, so the output is built from the variants, not from
    // paths.
    for (std::size_t i = 0; i < n; ++i) variants[i] = path_variants(std::move(paths[i]), config);

    std::vector<RouteStep> route;
    // A single path needs no search, only the variant whose entry is nearest the start.
    if (n == 1) {
        route.push_back({0, nearest_variant(variants[0], origin).index});
    } else if (n <= kExactOrderMaxPaths) {
        std::optional<std::vector<RouteStep>> exact = exact_route(variants, containment.children, origin);
        if (exact) route = std::move(*exact);
    }
    // The greedy search runs when there are too many paths for exact_route or when it gave nothing
    // or an empty route.
    if (route.empty() && n > 1) route = greedy_route_plain(variants, containment.children, origin);

    PathList out;
    out.reserve(route.size());
    // Only paths in the route are returned; one the route leaves out, as greedy does with a path
    // that has no variants, is dropped.
    for (const RouteStep& s : route) out.push_back(std::move(variants[s.path][s.variant].path));
    return out;
}

}  // namespace vexplot
