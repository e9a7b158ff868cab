// SPDX-License-Identifier: MIT
// Geometry helpers judged by invariants and hand-checked figures.
#include "core/geometry/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vexplot {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<Point> Square(double side) { return {{0, 0}, {side, 0}, {side, side}, {0, side}}; }

TEST(TurnAngle, RightAngleCornerIsHalfPiEitherWay) {
    const std::vector<Point> left = {{0, 0}, {10, 0}, {10, 10}};
    const std::vector<Point> right = {{0, 0}, {10, 0}, {10, -10}};
    EXPECT_DOUBLE_EQ(turn_angle(left, 1), kPi / 2);
    EXPECT_DOUBLE_EQ(turn_angle(right, 1), kPi / 2);
    // Every corner of a square, the wrapping ones included.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(turn_angle(Square(3), i), kPi / 2) << i;
}

TEST(TurnAngle, StraightReversedAndDegenerate) {
    EXPECT_DOUBLE_EQ(turn_angle({{0, 0}, {5, 0}, {9, 0}}, 1), 0.0);
    EXPECT_DOUBLE_EQ(turn_angle({{0, 0}, {5, 0}, {2, 0}}, 1), kPi);
    // Rings of two points or fewer have no corners.
    EXPECT_EQ(turn_angle({{0, 0}, {5, 5}}, 0), 0.0);
    EXPECT_EQ(turn_angle({}, 0), 0.0);
    // A zero-length edge into or out of the vertex gives 0.
    EXPECT_EQ(turn_angle({{0, 0}, {5, 0}, {5, 0}, {5, 5}}, 1), 0.0);
    EXPECT_EQ(turn_angle({{0, 0}, {5, 0}, {5, 0}, {5, 5}}, 2), 0.0);
    // Not-a-number neighbours never give a value outside [0, pi].
    const double t = turn_angle({{0, 0}, {kNaN, 0}, {5, 5}}, 1);
    EXPECT_FALSE(t > kPi || t < 0.0);
}

TEST(SegmentDistance, HandCheckedCases) {
    struct Case {
        Point p, q, r, s;
        double expected;
    };
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0.0},   // crossing
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 1.0},     // parallel 1 mm apart
        {{0, 0}, {10, 0}, {5, 0}, {5, 7}, 0.0},      // T contact
        {{0, 0}, {10, 0}, {13, 4}, {20, 4}, 5.0},    // end to end, 3-4-5
        {{0, 0}, {10, 0}, {2, 3}, {2, 3}, 3.0},      // degenerate second segment
        {{4, 4}, {4, 4}, {0, 0}, {0, 0}, std::sqrt(32.0)},
        {{0, 0}, {10, 0}, {12, 0}, {20, 0}, 2.0},    // collinear, disjoint
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, 0.0},     // collinear, overlapping
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(segment_distance(c.p, c.q, c.r, c.s), c.expected);
        // Symmetric in both the order of the segments and their directions.
        EXPECT_DOUBLE_EQ(segment_distance(c.r, c.s, c.p, c.q), c.expected);
        EXPECT_DOUBLE_EQ(segment_distance(c.q, c.p, c.s, c.r), c.expected);
    }
}

TEST(PolylineDistance, EmptyChainsAreInfinitelyFar) {
    EXPECT_EQ(polyline_distance({}, {{0, 0}, {1, 1}}), kInf);
    EXPECT_EQ(polyline_distance({{0, 0}}, {}), kInf);
}

TEST(PolylineDistance, SmallestOverAllSegmentPairs) {
    const std::vector<Point> zig = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    // The closest segment is the middle one of zig, 2 mm to its right.
    EXPECT_DOUBLE_EQ(polyline_distance(zig, {{12, 2}, {12, 8}}), 2.0);
    // One-point chains count as a segment from the point to itself.
    EXPECT_DOUBLE_EQ(polyline_distance(zig, {{5, -4}}), 4.0);
    EXPECT_DOUBLE_EQ(polyline_distance({{3, 4}}, {{0, 0}}), 5.0);
    // Crossing anywhere gives exactly 0.
    EXPECT_EQ(polyline_distance(zig, {{100, 100}, {90, 90}, {15, 15}, {15, 5}}), 0.0);
}

TEST(PolylineDistance, ContactWithinOneNanometreCountsAsTouching) {
    const std::vector<Point> base = {{0, 0}, {10, 0}};
    EXPECT_EQ(polyline_distance(base, {{5, 5e-10}, {5, 3}}), 0.0);
    EXPECT_NEAR(polyline_distance(base, {{5, 1e-6}, {5, 3}}), 1e-6, 1e-15);
}

TEST(InsertEdgeMidpoints, MidpointsAfterLongEdgesIncludingTheClosingOne) {
    const std::vector<Point> ring = {{0, 0}, {10, 0}, {10, 2}, {0, 2}};
    const auto [points, sources] = insert_edge_midpoints(ring, 5.0);
    const std::vector<Point> want = {{0, 0}, {5, 0}, {10, 0}, {10, 2}, {5, 2}, {0, 2}};
    const std::vector<std::size_t> want_src = {0, kNoSourceIndex, 1, 2, kNoSourceIndex, 3};
    EXPECT_EQ(points, want);
    EXPECT_EQ(sources, want_src);

    // The edge length limit is inclusive; the closing edge gets its midpoint.
    const auto [tri, tri_src] = insert_edge_midpoints({{0, 0}, {4, 0}, {4, 3}}, 5.0);
    EXPECT_EQ(tri, (std::vector<Point>{{0, 0}, {4, 0}, {4, 3}, {2, 1.5}}));
    EXPECT_EQ(tri_src, (std::vector<std::size_t>{0, 1, 2, kNoSourceIndex}));
}

TEST(InsertEdgeMidpoints, ShortRingsPassThrough) {
    for (const std::vector<Point>& ring : {std::vector<Point>{}, std::vector<Point>{{1, 1}},
                                           std::vector<Point>{{1, 1}, {9, 9}}}) {
        const auto [points, sources] = insert_edge_midpoints(ring, 0.0);
        EXPECT_EQ(points, ring);
        ASSERT_EQ(sources.size(), ring.size());
        for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(sources[i], i);
    }
    // A non-number minimum inserts nothing.
    const auto [points, sources] = insert_edge_midpoints(Square(10), kNaN);
    EXPECT_EQ(points, Square(10));
}

TEST(InsideOrNear, EvenOddInteriorOfBothOrientations) {
    std::vector<Point> cw = Square(10);
    std::vector<Point> ccw(cw.rbegin(), cw.rend());
    for (const auto& poly : {cw, ccw}) {
        EXPECT_TRUE(inside_or_near({5, 5}, poly, 0.0));
        EXPECT_FALSE(inside_or_near({15, 5}, poly, 0.0));
        EXPECT_FALSE(inside_or_near({-0.5, 5}, poly, 0.0));
    }
    // Even-odd: the hole of a self-overlapping figure-eight style outline.
    const std::vector<Point> twice = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                                      {10, 0}, {10, 10}, {0, 10}};
    EXPECT_FALSE(inside_or_near({5, 5}, twice, 0.0));
}

TEST(InsideOrNear, MarginReachesOnlyOutward) {
    std::vector<Point> cw = Square(10);
    std::vector<Point> ccw(cw.rbegin(), cw.rend());
    for (const auto& poly : {cw, ccw}) {
        EXPECT_TRUE(inside_or_near({-0.5, 5}, poly, 1.0));
        EXPECT_TRUE(inside_or_near({5, 10.9}, poly, 1.0));
        EXPECT_TRUE(inside_or_near({10.5, 10.5}, poly, 1.0));  // near a corner
        EXPECT_FALSE(inside_or_near({-1.5, 5}, poly, 1.0));
        EXPECT_FALSE(inside_or_near({-0.5, 5}, poly, 0.0));
        EXPECT_FALSE(inside_or_near({-0.5, 5}, poly, -1.0));
        EXPECT_FALSE(inside_or_near({-0.5, 5}, poly, kNaN));
    }
    // Closed with the start repeated at the end: the zero-length closing
    // edge adds nothing.
    std::vector<Point> closed = cw;
    closed.push_back(cw.front());
    EXPECT_TRUE(inside_or_near({5, -0.5}, closed, 1.0));
    EXPECT_FALSE(inside_or_near({5, -1.5}, closed, 1.0));
}

TEST(InsideOrNear, DegenerateInputsAreFalseNotErrors) {
    EXPECT_FALSE(inside_or_near({0, 0}, {}, 1.0));
    EXPECT_FALSE(inside_or_near({0, 0}, {{0, 0}, {1, 0}}, 1.0));
    EXPECT_FALSE(inside_or_near({kNaN, 0}, Square(10), 1.0));
    EXPECT_FALSE(inside_or_near({5, 5}, {{kNaN, 0}, {kNaN, 1}, {kNaN, 2}}, 1.0));
}

TEST(SharedHelpers, SignedAreaAndRing) {
    // y points down: this square runs clockwise on the drawing.
    EXPECT_DOUBLE_EQ(signed_area(Square(10)), 100.0);
    std::vector<Point> ccw = Square(10);
    std::reverse(ccw.begin(), ccw.end());
    EXPECT_DOUBLE_EQ(signed_area(ccw), -100.0);

    std::vector<Point> closed = Square(2);
    closed.push_back({0, 5e-13});
    EXPECT_EQ(ring_of(closed), Square(2));
    closed.back() = {0, 1e-9};
    EXPECT_EQ(ring_of(closed).size(), 5u);
    EXPECT_EQ(ring_of({{1, 1}}).size(), 1u);
}

}  // namespace
}  // namespace vexplot
