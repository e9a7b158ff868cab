// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/geometry/geometry.h"
#include "core/leads/lead_inout.h"
#include "core/leads/seam.h"

namespace {

using vexplot::Closed;
using vexplot::CutConfig;
using vexplot::CutPath;
using vexplot::LeadType;
using vexplot::PathList;
using vexplot::Point;
using Dir = vexplot::StartDirectionPreference;

CutPath square(double x0, double y0, double side, bool fill) {
    CutPath p;
    p.points = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
    p.closed = Closed::Yes;
    p.ends_meet = true;
    p.has_fill_color = fill;
    if (fill) p.fill_color = "#000000";
    return p;
}

CutConfig leads_on() {
    CutConfig c;
    c.use_lead_in_out = true;
    return c;
}

void expect_same(const CutPath& a, const CutPath& b) {
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.closed, b.closed);
    EXPECT_EQ(a.ends_meet, b.ends_meet);
    EXPECT_EQ(a.reversible, b.reversible);
    EXPECT_EQ(a.has_fill_color, b.has_fill_color);
    EXPECT_EQ(a.fill_color, b.fill_color);
}

// Lead points of an assembled square path: everything before the seam and
// after the overlap end.
struct Split {
    std::vector<Point> lead_in;
    std::vector<Point> lead_out;
};

Split split_leads(const CutPath& out, std::size_t lead_in_count, std::size_t lead_out_count) {
    Split s;
    s.lead_in.assign(out.points.begin(), out.points.begin() + static_cast<std::ptrdiff_t>(lead_in_count));
    s.lead_out.assign(out.points.end() - static_cast<std::ptrdiff_t>(lead_out_count), out.points.end());
    return s;
}

TEST(LeadPlacement, OffOrZeroLengthPassesEverythingUnchanged) {
    PathList in = {square(0, 0, 20, false), square(40, 0, 20, true)};
    in[1].closed = Closed::Unknown;
    CutConfig cfg;  // use_lead_in_out false
    PathList out = vexplot::place_leads(in, cfg);
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) expect_same(out[i], in[i]);

    cfg.use_lead_in_out = true;
    cfg.lead_in_length = 0;
    cfg.lead_out_length = -1;
    out = vexplot::place_leads(in, cfg);
    for (std::size_t i = 0; i < 2; ++i) expect_same(out[i], in[i]);
}

TEST(LeadPlacement, OpenAndTwoPointPathsPassAndAddNoObstacle) {
    CutPath open;
    open.points = {{0, 0}, {20, 0}, {20, 20}};
    CutPath two;
    two.points = {{0, 30}, {10, 30}};
    two.closed = Closed::Yes;
    const PathList in = {open, two, square(100, 100, 20, true)};
    const PathList out = vexplot::place_leads(in, leads_on());
    ASSERT_EQ(out.size(), 3u);
    expect_same(out[0], open);
    expect_same(out[1], two);
    EXPECT_GT(out[2].points.size(), in[2].points.size());
}

TEST(LeadPlacement, FilledSquareGetsArcLeadsOutsideUnfilledInside) {
    for (bool fill : {true, false}) {
        const CutPath sq = square(0, 0, 20, fill);
        const PathList out = vexplot::place_leads({sq}, leads_on());
        ASSERT_EQ(out.size(), 1u);
        const CutPath& p = out[0];
        // Radius clamped to 0.4 x 10 = 4, length 4: 1 rad in 5 steps per lead;
        // the seam vertex is inserted mid-bottom; 6 mm overlap stays on the edge.
        ASSERT_EQ(p.points.size(), 5u + 5u + 1u + 1u + 5u);
        EXPECT_EQ(p.points[5], (Point{10, 20}));
        EXPECT_EQ(p.points[10], (Point{10, 20}));
        EXPECT_EQ(p.closed, Closed::Yes);
        EXPECT_FALSE(p.ends_meet);
        EXPECT_FALSE(p.reversible);

        const std::vector<Point> ring(sq.points.begin(), sq.points.end() - 1);
        const Split s = split_leads(p, 5, 5);
        for (const auto* lead : {&s.lead_in, &s.lead_out}) {
            for (const Point& q : *lead) {
                if (fill) {
                    EXPECT_GT(q.y, 20.0);
                    EXPECT_FALSE(vexplot::inside_or_near(q, ring, 0.0));
                } else {
                    EXPECT_LT(q.y, 20.0);
                    EXPECT_TRUE(vexplot::inside_or_near(q, ring, 0.15));
                    EXPECT_TRUE(vexplot::inside_or_near(q, ring, 0.0));
                }
            }
        }
    }
}

TEST(LeadPlacement, LeadsKeepClearOfANeighbour) {
    // B lies 2.5 mm below A. A bottom lead bulges 4 (1 - cos 1) = 1.84 mm
    // out, so it comes 0.66 mm from B: too close for 1 mm, fine for 0.
    const CutPath a = square(0, 0, 20, true);
    const CutPath b = square(0, 22.5, 20, true);
    CutConfig cfg = leads_on();
    PathList out = vexplot::place_leads({a, b}, cfg);
    EXPECT_LT(out[0].points.front().y, 0.0);  // moved to the top side
    EXPECT_GT(out[1].points.front().y, 42.5);  // B's own bottom is free

    cfg.lead_clearance = 0;
    out = vexplot::place_leads({a, b}, cfg);
    EXPECT_GT(out[0].points.front().y, 20.0);
    EXPECT_LT(out[0].points.front().y, 22.5);

    // 1 mm gap: the bottom lead would cross B, so even clearance 0 refuses it
    // and the leads go elsewhere without touching B.
    const CutPath near_b = square(0, 21, 20, true);
    out = vexplot::place_leads({a, near_b}, cfg);
    const auto plan = vexplot::plan_leads(a, cfg, {vexplot::make_lead_obstacle(near_b.points)});
    EXPECT_NE(plan.path.points.front(), (Point{10, 20}));
    EXPECT_GT(vexplot::polyline_distance(plan.lead_in, near_b.points), 1e-9);
    EXPECT_GT(vexplot::polyline_distance(plan.lead_out, near_b.points), 1e-9);
    EXPECT_EQ(out[0].points.front(), plan.lead_in.front());
}

TEST(LeadPlacement, LaterLeadsAvoidEarlierLeads) {
    // One candidate per side. A's bottom leads reach 1.84 mm below A; B sits
    // 2.88 mm below A, so B's top leads keep 1.04 mm from A itself but come
    // within 0.96 mm of A's leads. A wall 0.5 mm under B rules out B's bottom.
    CutConfig cfg = leads_on();
    cfg.lead_position_candidates = 1;
    const CutPath a = square(0, 0, 20, true);
    const CutPath b = square(0, 22.88, 20, true);
    CutPath wall;
    wall.points = {{-100, 43.38}, {100, 43.38}};
    const PathList out = vexplot::place_leads({a, b, wall}, cfg);
    ASSERT_EQ(out[0].points.size(), 17u);
    EXPECT_EQ(out[0].points[5], (Point{10, 20}));  // A keeps its bottom seam

    // Without A's leads B would take its top seam...
    const auto alone =
        vexplot::plan_leads(b, cfg, {vexplot::make_lead_obstacle(a.points), vexplot::make_lead_obstacle(wall.points)});
    EXPECT_EQ(alone.path.points.front(), (Point{10, 22.88}));
    std::vector<Point> a_leads(out[0].points.begin(), out[0].points.begin() + 5);
    a_leads.insert(a_leads.end(), out[0].points.end() - 5, out[0].points.end());
    std::vector<Point> q = alone.lead_in;
    q.insert(q.end(), alone.lead_out.begin(), alone.lead_out.end());
    EXPECT_LT(vexplot::polyline_distance(q, std::vector<Point>(a_leads.begin(), a_leads.begin() + 5)), 1.0);
    // ...with them it moves on to the left side.
    ASSERT_GT(out[1].points.size(), 5u);
    EXPECT_EQ(out[1].points[5].x, 0.0);
    EXPECT_NEAR(out[1].points[5].y, 32.88, 1e-12);
    expect_same(out[2], wall);
}

TEST(LeadPlacement, LastResortWhenEveryCandidateFails) {
    // Two identical squares: every lead of the first lies within the
    // clearance of the second, whatever the side or size.
    const PathList out = vexplot::place_leads({square(0, 0, 20, true), square(0, 0, 20, true)}, leads_on());
    ASSERT_EQ(out.size(), 2u);
    for (const CutPath& p : out) {
        // Length 0.3 on radius 0.5: 0.6 rad in 4 steps per lead.
        ASSERT_EQ(p.points.size(), 4u + 5u + 1u + 1u + 4u);
        const Point seam = p.points[4];
        EXPECT_EQ(seam, (Point{10, 20}));
        EXPECT_NEAR(std::hypot(p.points[0].x - seam.x, p.points[0].y - seam.y), 2 * 0.5 * std::sin(0.3), 1e-12);
    }
}

TEST(LeadPlacement, ASwitchedOffLeadStaysOffInTheFallbacks) {
    CutConfig cfg = leads_on();
    cfg.lead_in_length = 0;
    const PathList out = vexplot::place_leads({square(0, 0, 20, true), square(0, 0, 20, true)}, cfg);
    for (const CutPath& p : out) {
        ASSERT_EQ(p.points.size(), 5u + 1u + 1u + 4u);
        EXPECT_EQ(p.points.front(), (Point{10, 20}));
    }
}

TEST(LeadPlacement, LineLeads) {
    CutConfig cfg = leads_on();
    cfg.lead_in_type = LeadType::Line;
    cfg.lead_out_type = LeadType::Line;
    cfg.lead_in_radius.reset();
    const PathList out = vexplot::place_leads({square(0, 0, 20, true)}, cfg);
    ASSERT_EQ(out[0].points.size(), 1u + 5u + 1u + 1u + 1u);
    // Line leads continue the edge, so they sit on the contour's line; for a
    // filled shape the inward test does not apply.
    EXPECT_EQ(out[0].points.front().y, 20.0);
    EXPECT_EQ(out[0].points.back().y, 20.0);
}

TEST(LeadPlanner, DirectionLadder) {
    using L = std::vector<Dir>;
    EXPECT_EQ(vexplot::lead_direction_ladder(Dir::Bottom), (L{Dir::Bottom, Dir::Top, Dir::Left, Dir::Right}));
    EXPECT_EQ(vexplot::lead_direction_ladder(Dir::Top), (L{Dir::Top, Dir::Bottom, Dir::Left, Dir::Right}));
    EXPECT_EQ(vexplot::lead_direction_ladder(Dir::Left), (L{Dir::Left, Dir::Right, Dir::Bottom, Dir::Top}));
    EXPECT_EQ(vexplot::lead_direction_ladder(Dir::TopLeft),
              (L{Dir::TopLeft, Dir::BottomRight, Dir::Bottom, Dir::Top, Dir::Left, Dir::Right}));
    EXPECT_EQ(vexplot::lead_direction_ladder(Dir::BottomLeft),
              (L{Dir::BottomLeft, Dir::TopRight, Dir::Bottom, Dir::Top, Dir::Left, Dir::Right}));
}

TEST(LeadPlanner, TryCandidatesTakesTheFirstAcceptedInListOrder) {
    const CutPath sq = square(0, 0, 20, true);
    const std::vector<Point> ring(sq.points.begin(), sq.points.end() - 1);
    const vexplot::LeadParams params = vexplot::configured_lead_params(CutConfig{});
    // An obstacle strip hugging the bottom edge rules out vertex 2 and 3 starts.
    const std::vector<Point> strip = {{-5, 20.5}, {25, 20.5}};
    const std::vector<vexplot::LeadObstacle> obstacles = {vexplot::make_lead_obstacle(strip)};
    const auto plan = vexplot::try_candidates(sq, {2, 3, 0}, vexplot::lead_side(sq), params, ring, obstacles,
                                              CutConfig{}, 1.0);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->path.points.front(), (Point{0, 0}));

    const auto none = vexplot::try_candidates(sq, {2, 3}, vexplot::lead_side(sq), params, ring, obstacles,
                                              CutConfig{}, 1.0);
    EXPECT_FALSE(none);
    // No leads at all: accepted at once.
    vexplot::LeadParams off = params;
    off.in_length = off.out_length = 0;
    EXPECT_TRUE(vexplot::try_candidates(sq, {2}, 1, off, ring, obstacles, CutConfig{}, 1.0));
}

TEST(LeadPlacement, TwoHundredNestedSquaresWithLeads) {
    PathList in;
    for (int i = 0; i < 200; ++i) {
        const double half = 3.0 * (i + 1);
        in.push_back(square(-half, -half, 2 * half, false));
    }
    const PathList out = vexplot::place_leads(in, leads_on());
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_GT(out[i].points.size(), in[i].points.size() + 1);
        for (const Point& q : out[i].points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    }
}

TEST(LeadPlacement, DegenerateInputNeverFails) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto closed = [](std::vector<Point> pts) {
        CutPath p;
        p.points = std::move(pts);
        p.closed = Closed::Yes;
        return p;
    };
    PathList in = {
        closed({{1, 1}, {1, 1}, {1, 1}, {1, 1}}),
        closed({{0, 0}, {10, 0}, {20, 0}, {0, 0}}),
        closed({{0, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}),
        closed({{0, 0}, {nan, 0}, {10, 10}, {0, 0}}),
        closed({{nan, nan}, {nan, nan}, {nan, nan}}),
        closed({{0, 0}, {inf, 0}, {inf, inf}, {0, 0}}),
        closed({{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}, {-1e300, -1e300}}),
        closed({{0, 0}, {1e-13, 0}, {1e-13, 1e-13}, {0, 0}}),
    };
    for (int d = 0; d <= 7; ++d) {
        for (bool fill : {false, true}) {
            CutConfig cfg = leads_on();
            cfg.start_direction_preference = static_cast<Dir>(d);
            for (CutPath& p : in) p.has_fill_color = fill;
            const PathList out = vexplot::place_leads(in, cfg);
            ASSERT_EQ(out.size(), in.size());
            // A collinear ring leaves no room for leads: contour, seam again, overlap.
            EXPECT_LE(out[1].points.size(), 3u + 1u + 3u);
        }
    }
}

}  // namespace
