// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/leads/lead_shapes.h"
#include "core/leads/seam.h"

namespace {

using vexplot::Closed;
using vexplot::CutPath;
using vexplot::LeadParams;
using vexplot::LeadPlan;
using vexplot::LeadType;
using vexplot::Point;

constexpr double kPi = 3.141592653589793;

double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Corners counterclockwise from the origin with no repeated closing point, so the perimeter is 2(w
// + h).
std::vector<Point> rect(double w, double h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }

// Only a last point equal to the first is dropped; one 1e-6 away keeps all four points, and two
// equal points collapse to one.
TEST(LeadRing, DropsOnlyARepeatedClosingPoint) {
    EXPECT_EQ(vexplot::ring_of({{0, 0}, {1, 0}, {1, 1}, {0, 0}}).size(), 3u);
    EXPECT_EQ(vexplot::ring_of({{0, 0}, {1, 0}, {1, 1}, {1e-6, 0}}).size(), 4u);
    EXPECT_EQ(vexplot::ring_of({{2, 2}, {2, 2}}).size(), 1u);
    EXPECT_EQ(vexplot::ring_of({{2, 2}}).size(), 1u);
    EXPECT_DOUBLE_EQ(vexplot::ring_perimeter(rect(100, 50)), 300.0);
}

TEST(LeadRing, SeamOverlapLengthIsCappedByShareAndPerimeter) {
    // 6 mm on a 300 mm perimeter: the share (30) is larger, so 6 holds.
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length(rect(100, 50), 6.0, 0.1), 6.0);
    // A 1 x 1 square: 10 % of 4 mm.
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length(rect(1, 1), 6.0, 0.1), 0.4);
    // A share above the seam length does not lengthen it; the perimeter caps it.
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length(rect(1, 1), 6.0, 10.0), 4.0 - 0.001);
    // Zero and negative seam lengths both give no overlap.
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length(rect(1, 1), 0.0, 0.1), 0.0);
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length(rect(1, 1), -3.0, 0.1), 0.0);
    // A share of 0 is ignored rather than giving no overlap.
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length(rect(100, 50), 6.0, 0.0), 6.0);
    // A ring with no length, a single point or all vertices equal, has nothing to overlap.
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length({{1, 1}}, 6.0, 0.1), 0.0);
    EXPECT_DOUBLE_EQ(vexplot::seam_overlap_length({{1, 1}, {1, 1}, {1, 1}}, 6.0, 0.1), 0.0);
}

// From vertex 0 the 100 mm first edge ends at (100, 0); the remaining 30 mm run up the second edge
// to (100, 30). The polyline holds the start, each vertex passed and the stop point, and direction
// is the unit vector of the edge the walk stops on.
TEST(LeadRing, WalkFollowsEdgesAndStopsInsideOne) {
    const auto w = vexplot::walk_ring(rect(100, 50), 130.0);
    ASSERT_EQ(w.polyline.size(), 3u);
    EXPECT_EQ(w.polyline[1], (Point{100, 0}));
    EXPECT_EQ(w.polyline[2], (Point{100, 30}));
    EXPECT_EQ(w.end, (Point{100, 30}));
    EXPECT_EQ(w.direction, (Point{0, 1}));

    // Exactly to a vertex: the vertex is appended once and ends the walk.
    const auto v = vexplot::walk_ring(rect(100, 50), 100.0);
    // The walk ends exactly on vertex 1, so the stop point is not appended a second time and the
    // direction is that of the first edge.
    ASSERT_EQ(v.polyline.size(), 2u);
    EXPECT_EQ(v.end, (Point{100, 0}));
    EXPECT_EQ(v.direction, (Point{1, 0}));
}

TEST(LeadRing, WalkNeverGoesRoundTwice) {
    // The 4 mm ring would be circled twelve times by 50 mm; the walk stops at the last vertex (0,
    // 1) instead.
    const auto w = vexplot::walk_ring(rect(1, 1), 50.0);
    ASSERT_EQ(w.polyline.size(), 4u);  // vertex 0 is not reached again
    EXPECT_EQ(w.end, (Point{0, 1}));
}

TEST(LeadRing, ShortWalkUsesTheFirstDistinctVertex) {
    // The first edge has zero length, so the direction comes from the first edge that moves, (5,
    // 5) to (5, 9).
    const auto w = vexplot::walk_ring({{5, 5}, {5, 5}, {5, 9}, {0, 9}}, 0.0);
    ASSERT_EQ(w.polyline.size(), 1u);
    EXPECT_EQ(w.end, (Point{5, 5}));
    EXPECT_EQ(w.direction, (Point{0, 1}));
    // Skips the zero-length first edge when walking too.
    const auto v = vexplot::walk_ring({{5, 5}, {5, 5}, {5, 9}, {0, 9}}, 2.0);
    EXPECT_EQ(v.end, (Point{5, 7}));
    // The repeated start vertex is not copied into the polyline, leaving only (5, 5) and (5, 7).
    EXPECT_EQ(v.polyline.size(), 2u);

    // An empty ring gives an empty polyline, an end at the origin and a default direction of (1,
    // 0).
    const auto e = vexplot::walk_ring({}, 3.0);
    EXPECT_TRUE(e.polyline.empty());
    EXPECT_EQ(e.end, (Point{0, 0}));
    EXPECT_EQ(e.direction, (Point{1, 0}));
    // A ring with no two distinct vertices also falls back to (1, 0).
    EXPECT_EQ(vexplot::ring_start_direction({{1, 1}, {1, 1}}), (Point{1, 0}));
}

// The side is the sign of the shoelace area, flipped when the path has no fill; a zero area, as
// with too few points or a ring folded back on itself, counts as positive.
TEST(LeadSide, DependsOnOrientationAndFill) {
    struct Case {
        std::vector<Point> pts;
        bool fill;
        int side;
    };
    const std::vector<Point> pos = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};  // positive shoelace
    const std::vector<Point> neg = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Case cases[] = {
        {pos, true, 1},
        {pos, false, -1},
        {neg, true, -1},
        {neg, false, 1},
        {{{0, 0}, {1, 1}}, false, -1},          // too few points: non-negative
        {{{0, 0}, {0, 5}, {0, 0}}, true, 1},    // 3 points repeating the first
    };
    for (const auto& c : cases) {
        CutPath p;
        p.points = c.pts;
        p.has_fill_color = c.fill;
        EXPECT_EQ(vexplot::lead_side(p), c.side);
    }
}

TEST(LeadClamp, KeepsLeadsInProportionToTheShape) {
    // The in-radius is 8 and both lengths are 4; the out-lead is a line with no radius.
    const LeadParams in{8.0, std::nullopt, 4.0, 4.0, LeadType::Arc, LeadType::Line};
    // On a 10 x 4 box the lengths come down from 4 to 1.6 and the in-radius from 8 to 0.8, while
    // the missing out-radius stays missing.
    const LeadParams c = vexplot::clamp_to_shape(in, rect(10, 4), 0.4, 0.8);
    EXPECT_DOUBLE_EQ(c.in_length, 1.6);
    EXPECT_DOUBLE_EQ(c.out_length, 1.6);
    ASSERT_TRUE(c.in_radius);
    EXPECT_DOUBLE_EQ(*c.in_radius, 0.8);
    EXPECT_FALSE(c.out_radius);
    EXPECT_EQ(c.out_type, LeadType::Line);

    // Large shapes leave the sizes alone.
    const LeadParams big = vexplot::clamp_to_shape(in, rect(100, 100), 0.4, 0.8);
    EXPECT_DOUBLE_EQ(big.in_length, 4.0);
    EXPECT_DOUBLE_EQ(*big.in_radius, 8.0);

    // A flat shape leaves no room for leads at all.
    const LeadParams flat = vexplot::clamp_to_shape(in, {{0, 0}, {10, 0}, {20, 0}}, 0.4, 0.8);
    EXPECT_EQ(flat.in_length, 0.0);
    EXPECT_EQ(flat.out_length, 0.0);
    EXPECT_EQ(*flat.in_radius, 0.0);
    EXPECT_TRUE(vexplot::lead_in_points({0, 0}, {1, 0}, flat.in_length, LeadType::Arc, flat.in_radius, 1).empty());
}

// The point count grows with the swept angle, length over radius or a quarter turn without a
// radius: 8 for a quarter turn, 16 for a half turn, 10 for 2 rad and never fewer than 4.
TEST(LeadShape, ArcStepCounts) {
    struct Case {
        double length;
        std::optional<double> radius;
        std::size_t points;
    };
    const Case cases[] = {
        {4.0, std::nullopt, 8},  // quarter turn
        {4.0, 8.0, 4},           // 0.5 rad -> 2.55 steps -> at least 4
        {30.0, 8.0, 16},         // sweep capped at a half circle
        {4.0, 0.0, 16},          // radius 0 becomes 1e-6 -> half circle
        {4.0, 2.0, 10},          // 2 rad -> 10.19 steps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vexplot::lead_in_points({0, 0}, {1, 0}, c.length, LeadType::Arc, c.radius, 1).size(), c.points)
            << c.length;
        // Lead-outs on the opposite side give the same counts as lead-ins.
        EXPECT_EQ(vexplot::lead_out_points({0, 0}, {1, 0}, c.length, LeadType::Arc, c.radius, -1).size(), c.points)
            << c.length;
    }
    // A zero length gives no lead-in, and a negative length gives no lead-out even for a line.
    EXPECT_TRUE(vexplot::lead_in_points({0, 0}, {1, 0}, 0.0, LeadType::Arc, 8.0, 1).empty());
    EXPECT_TRUE(vexplot::lead_out_points({0, 0}, {1, 0}, -1.0, LeadType::Line, 8.0, 1).empty());
}

TEST(LeadShape, ArcsAreTangentAndBendAwayFromTheSideNormal) {
    const Point p{10, 20};
    const Point t{1, 0};
    for (int s : {1, -1}) {
        // m is the tangent turned a quarter counterclockwise and flipped by side: for t = (1, 0)
        // it is (0, 1) when s is 1 and (0, -1) when s is -1.
        const Point m{s * -t.y, s * t.x};
        const auto in = vexplot::lead_in_points(p, t, 4.0, LeadType::Arc, 8.0, s);
        // The lead-in circle is centred one radius from p against m, so every point bends away
        // from the side normal.
        const Point c_in{p.x - 8 * m.x, p.y - 8 * m.y};
        ASSERT_EQ(in.size(), 4u);
        for (const Point& q : in) {
            EXPECT_NEAR(dist(q, c_in), 8.0, 1e-12);
            EXPECT_LT((q.x - p.x) * m.x + (q.y - p.y) * m.y, 0.0);  // on the -m side
            EXPECT_LT(q.x, p.x);                                     // approaches from behind
        }
        // First point: the full 0.5 rad back along the circle.
        EXPECT_NEAR(in[0].x, p.x - 8 * std::sin(0.5), 1e-12);
        EXPECT_NEAR(in[0].y, p.y - s * 8 * (1 - std::cos(0.5)), 1e-12);

        // The lead-out mirrors the lead-in forward along the tangent and ends at the far end of
        // its 0.5 rad sweep.
        const auto out = vexplot::lead_out_points(p, t, 4.0, LeadType::Arc, 8.0, s);
        ASSERT_EQ(out.size(), 4u);
        EXPECT_NEAR(out.back().x, p.x + 8 * std::sin(0.5), 1e-12);
        EXPECT_NEAR(out.back().y, p.y - s * 8 * (1 - std::cos(0.5)), 1e-12);
        for (const Point& q : out) EXPECT_GT(q.x, p.x);
    }

    // A half-circle lead-in starts a diameter away on the -m side.
    const auto half = vexplot::lead_in_points({0, 0}, {0, 1}, 30.0, LeadType::Arc, 8.0, 1);
    EXPECT_NEAR(half[0].x, 16.0, 1e-12);  // m = (-1, 0)
    EXPECT_NEAR(half[0].y, 0.0, 1e-12);

    // Without a radius: a quarter circle whose radius is the length.
    const auto quarter = vexplot::lead_out_points({0, 0}, {1, 0}, 5.0, LeadType::Arc, std::nullopt, 1);
    EXPECT_NEAR(quarter.back().x, 5.0, 1e-12);
    EXPECT_NEAR(quarter.back().y, -5.0, 1e-12);
}

TEST(LeadShape, LinesContinueTheEdge) {
    // A line lead-in is one point, length behind p along the tangent; radius and side play no
    // part.
    const auto in = vexplot::lead_in_points({10, 10}, {0, 1}, 3.0, LeadType::Line, 8.0, 1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0], (Point{10, 7}));
    const auto out = vexplot::lead_out_points({10, 10}, {0, 1}, 3.0, LeadType::Line, std::nullopt, -1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Point{10, 13}));
}

TEST(LeadShape, BadNumbersGiveBoundedOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN radius still yields 4 points and an infinite length is capped at a half circle of 16,
    // while a NaN length yields nothing, like a zero one.
    EXPECT_EQ(vexplot::lead_in_points({0, 0}, {1, 0}, 4.0, LeadType::Arc, nan, 1).size(), 4u);
    EXPECT_EQ(vexplot::lead_in_points({0, 0}, {1, 0}, inf, LeadType::Arc, 8.0, 1).size(), 16u);
    EXPECT_EQ(vexplot::lead_out_points({nan, 0}, {nan, nan}, 4.0, LeadType::Arc, std::nullopt, 1).size(), 8u);
    EXPECT_TRUE(vexplot::lead_in_points({0, 0}, {1, 0}, nan, LeadType::Arc, 8.0, 1).empty());
    // A NaN vertex or a length past any perimeter never makes the walk longer than the ring.
    const auto w = vexplot::walk_ring({{0, 0}, {nan, 1}, {5, 5}}, 3.0);
    EXPECT_LE(w.polyline.size(), 3u);
    EXPECT_LE(vexplot::walk_ring({{0, 0}, {1e308, 0}, {1e308, 1e308}}, inf).polyline.size(), 3u);
}

TEST(LeadAssembly, LeadInContourOverlapLeadOut) {
    LeadPlan plan;
    plan.path.points = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
    plan.path.closed = Closed::Unknown;
    plan.path.ends_meet = true;
    plan.path.reversible = true;
    plan.path.fill_color = "#FF0000";
    plan.path.has_fill_color = true;
    plan.path.containment_depth = 2;
    plan.path.is_nested = true;
    plan.lead_in = {{-1, -1}, {-0.5, -0.2}};
    plan.lead_out = {{7, -1}};

    // A 6 mm seam with a 0.1 share of the 300 mm perimeter keeps 6, so the overlap walks from (0,
    // 0) to (6, 0) before the lead-out.
    const CutPath out = vexplot::assemble_leads(plan, 6.0, 0.1);
    const std::vector<Point> expected = {{-1, -1}, {-0.5, -0.2}, {0, 0}, {100, 0}, {100, 50},
                                         {0, 50},  {0, 0},       {6, 0}, {7, -1}};
    EXPECT_EQ(out.points, expected);
    // An unknown closed state becomes Yes, ends_meet and reversible are cleared, and fill, depth
    // and nesting carry over.
    EXPECT_EQ(out.closed, Closed::Yes);
    EXPECT_FALSE(out.ends_meet);
    EXPECT_FALSE(out.reversible);
    EXPECT_EQ(out.fill_color, "#FF0000");
    EXPECT_TRUE(out.has_fill_color);
    EXPECT_EQ(out.containment_depth, 2u);
    EXPECT_TRUE(out.is_nested);
}

TEST(LeadAssembly, OverlapStopsShortOfTheSeamAndCanBeOff) {
    LeadPlan plan;
    plan.path.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    plan.path.closed = Closed::Yes;
    // Overlap longer than the perimeter: capped 0.001 short of the seam.
    CutPath out = vexplot::assemble_leads(plan, 6.0, 5.0);
    // Four contour points, the closing (0, 0), then the walk's (1, 0), (1, 1), (0, 1) and a stop
    // 0.999 down the last edge at (0, 0.001).
    ASSERT_EQ(out.points.size(), 4u + 1u + 4u);
    EXPECT_EQ(out.points[5], (Point{1, 0}));
    EXPECT_NEAR(out.points.back().x, 0.0, 1e-12);
    EXPECT_NEAR(out.points.back().y, 0.001, 1e-12);

    // With no seam length only the closing point is added to the four vertices.
    out = vexplot::assemble_leads(plan, 0.0, 0.1);
    EXPECT_EQ(out.points.size(), 5u);
    EXPECT_EQ(out.points.back(), (Point{0, 0}));

    plan.path.closed = Closed::No;  // a declared value stays as it is
    EXPECT_EQ(vexplot::assemble_leads(plan, 6.0, 0.1).closed, Closed::No);

    plan.path.points.clear();
    EXPECT_TRUE(vexplot::assemble_leads(plan, 6.0, 0.1).points.empty());
}

// Compares raw bytes, so a NaN matches only the same NaN bits and -0 differs from +0.
bool same_bits(Point a, Point b) { return std::memcmp(&a, &b, sizeof(Point)) == 0; }

// The shortcuts the lead search takes to turn a candidate down early give
// the very values of the full construction they stand for.
TEST(LeadShortcuts, RotatedRingStartAndLeadEndsMatchTheFullConstruction) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-5.0, 5.0);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int round = 0; round < 400; ++round) {
        CutPath path;
        // pick % 8 runs 0 to 7, so paths have 1 to 8 points before any closing point.
        const int n = 1 + pick(rng) % 8;
        for (int i = 0; i < n; ++i) {
            const int kind = pick(rng);
            // Repeats, near repeats and tiny steps, besides ordinary vertices.
            if (i > 0 && kind == 0) path.points.push_back(path.points.back());
            else if (i > 0 && kind == 1) path.points.push_back({path.points.back().x + 1e-13, path.points.back().y});
            else if (i > 0 && kind == 2) path.points.push_back({path.points.back().x, path.points.back().y + 5e-10});
            else path.points.push_back({coord(rng), coord(rng)});
        }
        // Four times in ten the first point is repeated at the end, which ring_of then drops.
        if (pick(rng) < 4) path.points.push_back(path.points.front());
        // A closing point 1e-13 off the first is kept by ring_of, so the ring keeps that
        // near-duplicate.
        if (pick(rng) == 0) path.points.push_back({path.points.front().x + 1e-13, path.points.front().y});
        // k runs two past the point count, so rotation indices at and past the end are tried too.
        for (std::size_t k = 0; k < path.points.size() + 2; ++k) {
            const std::vector<Point> ring = vexplot::ring_of(vexplot::rotate_to_vertex(path, k).points);
            const auto [first, direction] = vexplot::rotated_ring_start(path.points, k);
            ASSERT_TRUE(same_bits(first, ring.front())) << round << " " << k;
            ASSERT_TRUE(same_bits(direction, vexplot::ring_start_direction(ring))) << round << " " << k;

            for (LeadType type : {LeadType::Arc, LeadType::Line}) {
                // Both the missing radius, which gives a quarter turn, and a radius that grows
                // with k.
                for (std::optional<double> radius : {std::optional<double>(), std::optional<double>(0.7 + k)}) {
                    // Lengths from 0.1 to 8.2, so some sweeps reach the half-circle cap.
                    const double length = 0.1 + pick(rng) * 0.9;
                    const int side = pick(rng) < 5 ? 1 : -1;
                    const auto all = vexplot::lead_in_points(first, direction, length, type, radius, side);
                    const auto one = vexplot::lead_in_first_point(first, direction, length, type, radius, side);
                    ASSERT_FALSE(all.empty());
                    ASSERT_TRUE(one.has_value());
                    ASSERT_TRUE(same_bits(*one, all.front()));
                    const auto outs = vexplot::lead_out_points(first, direction, length, type, radius, side);
                    const auto last = vexplot::lead_out_last_point(first, direction, length, type, radius, side);
                    ASSERT_FALSE(outs.empty());
                    ASSERT_TRUE(last.has_value());
                    ASSERT_TRUE(same_bits(*last, outs.back()));
                }
            }
        }
    }
    // Zero and negative lengths give no first or last point, matching the empty full
    // constructions.
    EXPECT_FALSE(vexplot::lead_in_first_point({0, 0}, {1, 0}, 0.0, LeadType::Arc, 1.0, 1).has_value());
    EXPECT_FALSE(vexplot::lead_in_first_point({0, 0}, {1, 0}, -1.0, LeadType::Line, std::nullopt, 1).has_value());
    EXPECT_FALSE(vexplot::lead_out_last_point({0, 0}, {1, 0}, 0.0, LeadType::Arc, 1.0, 1).has_value());
}

}  // namespace
