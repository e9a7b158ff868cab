// SPDX-License-Identifier: MIT
// Path ordering: containment depth, inner-before-outer, variant choice and the
// two searches (exact for short lists, greedy for long ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "core/order/path_optimizer.h"

namespace vexplot {
namespace {

// Builds an axis-aligned closed square with five points, repeating the first at the end. Because
// the last point equals the first, ends_meet is set, which lets the square act as a container in
// compute_containment.
CutPath square(double x0, double y0, double size) {
    CutPath p;
    p.points = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}};
    p.closed = Closed::Yes;
    p.ends_meet = true;
    return p;
}

// Builds a two-point open path. reversible defaults to true, so the optimizer may cut it from
// either end unless a test passes false.
CutPath line(Point a, Point b, bool reversible = true) {
    CutPath p;
    p.points = {a, b};
    p.reversible = reversible;
    return p;
}

// Gives the extent of a path along x, so tests can tell squares apart in the output. For example,
// square(40, 40, 20) yields 20. It reads points[0], so the path needs at least one point.
double width(const CutPath& p) {
    double lo = p.points[0].x, hi = lo;
    for (const Point& q : p.points) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
    return hi - lo;
}

// The outer vector lines up with the input list, so RouteStep::path indexes it and
// RouteStep::variant indexes the inner vector.
std::vector<std::vector<PathVariant>> all_variants(const PathList& paths, const CutConfig& cfg) {
    std::vector<std::vector<PathVariant>> out;
    for (const CutPath& p : paths) out.push_back(path_variants(p, cfg));
    return out;
}

// Turns a route back into the paths it cuts, in route order, so a route can be compared with the
// output of order_paths.
PathList apply(std::vector<std::vector<PathVariant>> variants, const std::vector<RouteStep>& route) {
    PathList out;
    for (const RouteStep& s : route) out.push_back(variants[s.path][s.variant].path);
    return out;
}

// Compares only the point lists, so flags such as containment_depth or is_nested do not affect the
// result. Lists of different lengths are never equal.
bool same_points(const PathList& a, const PathList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].points != b[i].points) return false;
    return true;
}

// Deterministic scatter of small separate closed squares.
PathList scattered_squares(std::size_t count, std::uint32_t seed) {
    PathList out;
    std::uint32_t s = seed;
    // The unsigned multiply and add wrap modulo 2^32. Shifting off the low 8 bits leaves 24 bits,
    // and dividing by 2^24 maps them into [0, 1).
    const auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 16777216.0;
    };
    // Each square is 1 unit wide with its corner somewhere in [0, 200), so squares rarely nest and
    // the ordering is mostly about travel.
    for (std::size_t i = 0; i < count; ++i) out.push_back(square(next() * 200.0, next() * 200.0, 1.0));
    return out;
}

TEST(OrderPaths, InnerSquareIsCutBeforeOuterWhateverTheInputOrder) {
    const CutConfig cfg;
    // Both input orders are tried, so the result cannot come from the inner square simply being
    // listed first.
    for (bool inner_first : {false, true}) {
        PathList in = inner_first ? PathList{square(40, 40, 20), square(0, 0, 100)}
                                  : PathList{square(0, 0, 100), square(40, 40, 20)};
        const PathList out = order_paths(in, std::nullopt, cfg);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_DOUBLE_EQ(width(out[0]), 20.0) << "inner_first=" << inner_first;
        EXPECT_EQ(out[0].containment_depth, 1u);
        EXPECT_TRUE(out[0].is_nested);
        EXPECT_DOUBLE_EQ(width(out[1]), 100.0);
        EXPECT_EQ(out[1].containment_depth, 0u);
        EXPECT_FALSE(out[1].is_nested);
    }
}

TEST(OrderPaths, ThreeNestedSquaresGoInnermostToOutermost) {
    const CutConfig cfg;
    // The outer squares sit close to the origin, so short travel alone would
    // pick them first.
    const PathList in = {square(10, 10, 60), square(0, 0, 100), square(30, 30, 20)};
    // Depth counts every container. Square 1 (0..100) holds squares 0 and 2, and square 0 (10..70)
    // holds square 2 (30..50), giving depths 1, 0 and 2. children lists only direct containers:
    // square 1 holds square 0, not square 2.
    const Containment c = compute_containment(in);
    EXPECT_EQ(c.depth, (std::vector<std::uint32_t>{1, 0, 2}));
    EXPECT_EQ(c.children[1], std::vector<std::size_t>{0});
    EXPECT_EQ(c.children[0], std::vector<std::size_t>{2});
    EXPECT_TRUE(c.children[2].empty());

    const PathList out = order_paths(in, std::nullopt, cfg);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(width(out[0]), 20.0);
    EXPECT_DOUBLE_EQ(width(out[1]), 60.0);
    EXPECT_DOUBLE_EQ(width(out[2]), 100.0);
    EXPECT_EQ(out[0].containment_depth, 2u);
    EXPECT_EQ(out[1].containment_depth, 1u);
    EXPECT_EQ(out[2].containment_depth, 0u);
}

TEST(OrderPaths, OpenSegmentIsReversedWhenItsEndIsNearer) {
    const CutConfig cfg;
    // The first segment runs from (10,0) to (0,0). Cutting it reversed starts at (0,0) and ends at
    // (10,0), which is 10 from the second segment's start, so the second keeps its direction.
    const PathList out = order_paths({line({10, 0}, {0, 0}), line({20, 0}, {30, 0})}, std::nullopt, cfg);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].points, (std::vector<Point>{{0, 0}, {10, 0}}));
    EXPECT_EQ(out[1].points, (std::vector<Point>{{20, 0}, {30, 0}}));
    EXPECT_TRUE(out[0].reversible);
}

TEST(OrderPaths, NonReversibleSegmentKeepsItsDirection) {
    const CutConfig cfg;
    // A non-reversible path offers only its given direction, even though the other end is nearer
    // the origin.
    const PathList out = order_paths({line({10, 0}, {0, 0}, false)}, std::nullopt, cfg);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].points, (std::vector<Point>{{10, 0}, {0, 0}}));
}

TEST(OrderPaths, SinglePathOnlyChoosesItsVariant) {
    const CutConfig cfg;
    const PathList out = order_paths({line({10, 0}, {0, 0})}, std::nullopt, cfg);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].points, (std::vector<Point>{{0, 0}, {10, 0}}));
    // A start position of the caller's choosing picks the other end.
    const PathList from_right = order_paths({line({10, 0}, {0, 0})}, Point{12, 0}, cfg);
    EXPECT_EQ(from_right[0].points, (std::vector<Point>{{10, 0}, {0, 0}}));
}

TEST(OrderPaths, SwitchedOffKeepsOrderDirectionAndStartButSetsDepth) {
    CutConfig cfg;
    cfg.optimize_path_order = false;
    // The open line from (90,50) to (50,50) lies inside the 100-unit square, as does the 20-unit
    // square. Both get depth 1 even though the order is left alone.
    const PathList in = {square(0, 0, 100), line({90, 50}, {50, 50}), square(40, 40, 20)};
    const PathList out = order_paths(in, std::nullopt, cfg);
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i].points, in[i].points) << i;
    EXPECT_EQ(out[0].containment_depth, 0u);
    EXPECT_EQ(out[1].containment_depth, 1u);  // an open path can be inside, it just contains nothing
    EXPECT_EQ(out[2].containment_depth, 1u);
    EXPECT_FALSE(out[0].is_nested);
    EXPECT_TRUE(out[1].is_nested);
    EXPECT_TRUE(out[2].is_nested);
}

TEST(OrderPaths, PathWhoseEndsDoNotMeetContainsNothing) {
    CutPath outer = square(0, 0, 100);
    outer.points.back() = {0, 1};  // declared closed, but the ends miss each other
    outer.ends_meet = false;
    // With ends_meet false, the outer path is not used as a container, so the square inside its
    // box stays at depth 0.
    const Containment c = compute_containment({outer, square(40, 40, 20)});
    EXPECT_EQ(c.depth, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_TRUE(c.children[0].empty());
}

TEST(Containment, NeedsBoxInsideAndFirstPointInside) {
    struct Case {
        const char* name;
        CutPath inner;
        std::uint32_t depth;
    };
    CutPath l_shape;  // concave outer: its box covers (60,60) but its area does not
    l_shape.points = {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}, {0, 0}};
    l_shape.closed = Closed::Yes;
    l_shape.ends_meet = true;
    // Inside the box alone is not enough. The notch square's box lies within the L's box, but its
    // first point (60,60) falls outside the L's area. The square at 90 reaches x = 110, past the
    // L's box.
    const std::vector<Case> cases = {
        {"inside", square(10, 10, 20), 1},
        {"in the notch", square(60, 60, 10), 0},
        {"sticking out", square(90, 10, 20), 0},
        {"open line inside", line({5, 5}, {20, 20}), 1},
    };
    for (const Case& c : cases) {
        const Containment got = compute_containment({l_shape, c.inner});
        EXPECT_EQ(got.depth[1], c.depth) << c.name;
        // None of the small inner shapes can hold the L, so the L's depth is 0 in every case.
        EXPECT_EQ(got.depth[0], 0u) << c.name;
    }
}

TEST(Containment, ParentIsOnlyTheContainerOneLevelUp) {
    // Two overlapping squares both contain the small one, neither contains the
    // other: the small one has depth 2 but no parent at depth 1.
    const PathList in = {square(0, 0, 60), square(30, 0, 60), square(40, 10, 10)};
    const Containment c = compute_containment(in);
    EXPECT_EQ(c.depth, (std::vector<std::uint32_t>{0, 0, 2}));
    // Both containers have depth 0 and the small square has depth 2, so neither sits one level
    // above it and neither lists it as a child.
    EXPECT_TRUE(c.children[0].empty());
    EXPECT_TRUE(c.children[1].empty());
}

TEST(GreedyRoute, EqualDistanceTakesTheSmallerIndex) {
    const CutConfig cfg;
    // From (0,0), each start point, (0,5), (5,0) and (3,4), is exactly 5 away, so only the index
    // can break the tie.
    const PathList in = {line({0, 5}, {0, 6}, false), line({5, 0}, {6, 0}, false), line({3, 4}, {3, 3}, false)};
    const auto v = all_variants(in, cfg);
    // Empty children lists mean no nesting constraints at all.
    const auto route = greedy_route(v, {{}, {}, {}}, {0, 0});
    ASSERT_EQ(route.size(), 3u);
    EXPECT_EQ(route[0].path, 0u);
}

TEST(GreedyRoute, WaitsForChildren) {
    const CutConfig cfg;
    const PathList in = {square(0, 0, 100), square(80, 80, 10)};
    // The outer square starts at the origin, zero travel away, but it must wait until its child at
    // (80,80) has been cut.
    const auto route = greedy_route(all_variants(in, cfg), compute_containment(in).children, {0, 0});
    ASSERT_EQ(route.size(), 2u);
    EXPECT_EQ(route[0].path, 1u);
    EXPECT_EQ(route[1].path, 0u);
}

TEST(GreedyRoute, ChildrenThatFormACycleStillEnd) {
    const CutConfig cfg;
    const PathList in = {line({0, 0}, {1, 0}), line({5, 0}, {6, 0})};
    // Each path is listed as the other's child. Greedy still places both, beginning with path 0,
    // while the exact search finds no valid order and returns no value.
    const auto route = greedy_route(all_variants(in, cfg), {{1}, {0}}, {0, 0});
    ASSERT_EQ(route.size(), 2u);
    EXPECT_EQ(route[0].path, 0u);
    EXPECT_FALSE(exact_route(all_variants(in, cfg), {{1}, {0}}, {0, 0}).has_value());
}

// The exact search against every permutation, nesting respected. Only paths
// with a single variant: the subset state does not record which way its last
// path was cut, so with two-way paths the search is a close heuristic rather
// than a guaranteed optimum.
TEST(ExactRoute, MatchesExhaustiveSearchOnSingleVariantPaths) {
    const CutConfig cfg;
    const PathList in = {line({30, 5}, {2, 40}, false),  square(50, 50, 30),     line({-10, 3}, {20, 20}, false),
                         square(60, 60, 5),             line({7, 7}, {8, -9}, false), line({44, 1}, {45, 30}, false),
                         square(52, 70, 4)};
    const auto v = all_variants(in, cfg);
    const auto children = compute_containment(in).children;
    const auto exact = exact_route(v, children, {0, 0});
    ASSERT_TRUE(exact.has_value());
    ASSERT_EQ(exact->size(), in.size());

    // Brute force over all 5040 orders of the seven paths.
    std::vector<std::size_t> perm(in.size());
    std::iota(perm.begin(), perm.end(), 0);
    double best = std::numeric_limits<double>::infinity();
    do {
        std::vector<std::size_t> pos(in.size());
        // pos is the inverse permutation: the position at which each path is cut in this order.
        for (std::size_t i = 0; i < perm.size(); ++i) pos[perm[i]] = i;
        bool ok = true;
        for (std::size_t p = 0; p < children.size(); ++p)
            for (std::size_t c : children[p]) ok = ok && pos[c] < pos[p];
        if (!ok) continue;
        std::vector<RouteStep> r;
        // Variant 0 is used for every path, since each path here has only one.
        for (std::size_t p : perm) r.push_back({p, 0});
        best = std::min(best, route_travel(v, r, {0, 0}));
    } while (std::next_permutation(perm.begin(), perm.end()));

    EXPECT_NEAR(route_travel(v, *exact, {0, 0}), best, 1e-9);
    const auto greedy = greedy_route(v, children, {0, 0});
    // The exact route may never be longer than the greedy one (a tolerance absorbs rounding).
    EXPECT_LE(route_travel(v, *exact, {0, 0}), route_travel(v, greedy, {0, 0}) + 1e-9);
}

TEST(OrderPaths, FifteenShapesTakeTheExactRouteSixteenAndMoreTheGreedyOne) {
    const CutConfig cfg;
    for (std::size_t count : {15u, 16u, 17u}) {
        // The fixed seed makes the layout the same on every run.
        const PathList in = scattered_squares(count, 7);
        const auto v = all_variants(in, cfg);
        const auto children = compute_containment(in).children;
        const auto greedy = greedy_route(v, children, {0, 0});
        const auto exact = exact_route(v, children, {0, 0});
        const PathList out = order_paths(in, std::nullopt, cfg);
        // Up to kExactOrderMaxPaths, order_paths must follow the exact route, which here is
        // strictly shorter than greedy. Above the limit, exact_route returns no value and
        // order_paths follows greedy.
        if (count <= kExactOrderMaxPaths) {
            ASSERT_TRUE(exact.has_value());
            // This layout is one where looking one step ahead is not enough.
            EXPECT_LT(route_travel(v, *exact, {0, 0}), route_travel(v, greedy, {0, 0}));
            EXPECT_TRUE(same_points(out, apply(v, *exact)));
            EXPECT_FALSE(same_points(out, apply(v, greedy)));
        } else {
            EXPECT_FALSE(exact.has_value());
            EXPECT_TRUE(same_points(out, apply(v, greedy))) << count;
        }
    }
}

TEST(OrderPaths, ExactTieEndsOnTheSmallerIndex) {
    const CutConfig cfg;
    // Mirror images across the diagonal: both orders cost the same, and among
    // equal totals the route whose last path has the smaller index wins.
    const PathList in = {line({0, 5}, {0, 6}, false), line({5, 0}, {6, 0}, false)};
    const PathList out = order_paths(in, std::nullopt, cfg);
    EXPECT_EQ(out[0].points, in[1].points);
    EXPECT_EQ(out[1].points, in[0].points);
    // After swapping, the old in[1] has index 0 and goes last, so the old in[0] comes first.
    const PathList swapped = order_paths({in[1], in[0]}, std::nullopt, cfg);
    EXPECT_EQ(swapped[0].points, in[0].points);
}

TEST(OrderPaths, TwoHundredNestedSquaresGoInsideOut) {
    const CutConfig cfg;
    PathList in;
    // Square i starts at (i,i) with size 1000 - 2i, so it sits inside square i-1. The innermost,
    // number 199, spans 199..801. Its depth is i, so the output runs from 199 down to 0.
    for (int i = 0; i < 200; ++i) in.push_back(square(i, i, 1000 - 2.0 * i));
    const PathList out = order_paths(in, std::nullopt, cfg);
    ASSERT_EQ(out.size(), 200u);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].containment_depth, 199u - i);
}

TEST(OrderPaths, DegenerateInputNeverBreaks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CutPath nan_square = square(0, 0, 10);
    // A non-number in the middle of a closed path.
    nan_square.points[2] = {nan, nan};
    CutPath nan_start = square(0, 0, 10);
    // A non-number start, which is also the end, so distances from and to it are not numbers.
    nan_start.points.front() = nan_start.points.back() = {nan, 3};
    CutPath repeated;
    repeated.points = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    repeated.closed = Closed::Yes;
    repeated.ends_meet = true;
    CutPath zero_edges = square(5, 5, 2);
    // Duplicating point 1 leaves a zero-length edge in the square.
    zero_edges.points.insert(zero_edges.points.begin() + 2, zero_edges.points[1]);
    CutPath single;
    single.points = {{4, 4}};
    const CutPath empty;

    const PathList in = {nan_square, nan_start, repeated, zero_edges, single, empty,
                         square(1e300, -1e300, 1e300), line({-1e300, 1e300}, {1e300, -1e300}),
                         line({inf, 0}, {-inf, 0}), line({nan, nan}, {nan, nan}), square(-1e300, -1e300, 2e300)};
    for (bool optimize : {true, false}) {
        CutConfig cfg;
        cfg.optimize_path_order = optimize;
        // The whole list, then its first three and first two paths, so the exact search and each
        // mode see the bad paths.
        for (std::size_t count : {in.size(), std::size_t{3}, std::size_t{2}}) {
            PathList part(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(count));
            const PathList a = order_paths(part, std::nullopt, cfg);
            // Running twice checks that the result is the same each time. Non-numbers never
            // compare equal, so the check below accepts two NaNs in the same place.
            const PathList b = order_paths(part, std::nullopt, cfg);
            ASSERT_EQ(a.size(), count);
            // Non-numbers sort after every distance, so the result is the same every time.
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i].points.size(), b[i].points.size());
                for (std::size_t k = 0; k < a[i].points.size(); ++k) {
                    const Point p = a[i].points[k], q = b[i].points[k];
                    EXPECT_TRUE((p.x == q.x || (std::isnan(p.x) && std::isnan(q.x))) &&
                                (p.y == q.y || (std::isnan(p.y) && std::isnan(q.y))));
                }
            }
        }
    }
    // Seventeen copies of the bad list push it onto the greedy route too.
    PathList many;
    // Two copies give 22 paths. Only the size of the result is checked.
    for (int i = 0; i < 2; ++i) many.insert(many.end(), in.begin(), in.end());
    EXPECT_EQ(order_paths(many, std::nullopt, CutConfig{}).size(), many.size());
    // An empty list gives an empty result.
    EXPECT_TRUE(order_paths({}, std::nullopt, CutConfig{}).empty());
}

TEST(GreedyRoute, PathWithNonNumberEntryComesLast) {
    const CutConfig cfg;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Path 0 cannot be reversed, so its only start, (nan, 0), has a distance from anywhere that is
    // not a number.
    const PathList in = {line({nan, 0}, {1, 0}, false), line({50, 0}, {60, 0}, false), line({5, 0}, {6, 0}, false)};
    // From (0,0), path 2 is 5 away. From its end (6,0), path 1 is 44 away. Path 0's non-number
    // distance sorts after both, so it goes last.
    const auto route = greedy_route(all_variants(in, cfg), {{}, {}, {}}, {0, 0});
    ASSERT_EQ(route.size(), 3u);
    EXPECT_EQ(route[0].path, 2u);
    EXPECT_EQ(route[1].path, 1u);
    EXPECT_EQ(route[2].path, 0u);
}

}  // namespace
}  // namespace vexplot
