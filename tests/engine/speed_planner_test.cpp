// SPDX-License-Identifier: MIT
// Speed planning: the factor table and the rounding and clamping of the
// planned value.
#include "core/knife/speed_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vexplot {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CutPath Path(std::vector<Point> pts) {
    CutPath p;
    p.points = std::move(pts);
    return p;
}

// The first corner is repeated, so each of the three interior vertices is a right-angle turn.
std::vector<Point> ClosedSquare(double side) {
    return {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
}

CutConfig Adaptive() {
    CutConfig c;
    c.adaptive_speed = true;
    return c;
}

// Plans one path and returns its speed, or -1 with a failed expectation when no speed was set.
std::int32_t Planned(std::vector<Point> pts, const CutConfig& cfg) {
    const PathList out = plan_speeds({Path(std::move(pts))}, cfg);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].speed.has_value());
    return out[0].speed.value_or(-1);
}

TEST(PlanSpeeds, OffClearsEveryPlannedSpeed) {
    CutPath p = Path(ClosedSquare(10));
    p.speed = 77;
    // A default CutConfig leaves adaptive speed off: the preset speed of 77 and the empty path
    // both come back without a speed, with points unchanged.
    const PathList out = plan_speeds({p, Path({})}, CutConfig{});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].speed.has_value());
    EXPECT_FALSE(out[1].speed.has_value());
    EXPECT_EQ(out[0].points, p.points);
}

TEST(PlanSpeeds, FactorsFromCornersCurvesAndShortSegments) {
    struct Case {
        const char* name;
        std::vector<Point> pts;
        std::int32_t expected;
    };
    // The 30 mm line shows a base of 500. Factor 0.75 for a 0.5 mm segment gives 375, 0.7 for
    // square corners gives 350, and 0.7 * 0.8 * 0.75 = 0.42 gives 210 for the tiny square. Where
    // every interior vertex touches a zero-length segment, none is measured and the speed stays
    // whole.
    const Case cases[] = {
        {"long straight segment", {{0, 0}, {30, 0}}, 500},
        {"short straight segment", {{0, 0}, {0.5, 0}}, 375},
        {"square of 10 mm: corners only", ClosedSquare(10), 350},
        {"square of 0.4 mm: corners, radius and short sides", ClosedSquare(0.4), 210},
        {"straight vertices have no radius", {{0, 0}, {10, 0}, {20, 0}}, 500},
        {"zero-length segments are skipped", {{0, 0}, {0, 0}, {10, 0}, {10, 0}}, 500},
        {"fewer than two points", {{3, 3}}, 500},
        {"no points", {}, 500},
        // A gentle bend of about 0.6 rad, 45 to 60 degrees: 0.85.
        {"medium turn", {{0, 0}, {10, 0}, {18, 5.5}}, 425},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Planned(c.pts, Adaptive()), c.expected);
    }
}

TEST(PlanSpeeds, TurnOfExactlyHalfTheCornerAngleSlowsTo085) {
    CutConfig cfg = Adaptive();
    // A right angle turns exactly pi/2, half of this corner angle.
    cfg.corner_slowdown_angle = 3.141592653589793;
    // The right angle at (10, 0) has a circumradius of about 7.07, above zero, so the curve factor
    // stays off and only the turn counts.
    cfg.curve_slowdown_radius = 0.0;
    // The comparison is inclusive: pi/2 against half of pi selects 0.85, which is 425 of 500.
    EXPECT_EQ(Planned({{0, 0}, {10, 0}, {10, 10}}, cfg), 425);
    // A right angle at exactly the corner angle slows to 0.7.
    cfg.corner_slowdown_angle = 1.5707963267948966;
    EXPECT_EQ(Planned({{0, 0}, {10, 0}, {10, 10}}, cfg), 350);
}

TEST(PlanSpeeds, RoundsHalvesAwayFromZeroAndClamps) {
    CutConfig cfg = Adaptive();
    cfg.speed = 5;
    cfg.min_speed = 0;
    EXPECT_EQ(Planned(ClosedSquare(10), cfg), 4);  // 0.7 * 5 = 3.5

    cfg.min_speed = 400;
    cfg.speed = 500;
    EXPECT_EQ(Planned(ClosedSquare(10), cfg), 400);  // 350 raised
    cfg.min_speed = 900;
    EXPECT_EQ(Planned(ClosedSquare(10), cfg), 500);  // never above speed

    cfg.min_speed = std::numeric_limits<std::int32_t>::min();
    cfg.speed = std::numeric_limits<std::int32_t>::max();
    // int32 max is exact in a double, so factor 1 rounds back to it.
    EXPECT_EQ(Planned({{0, 0}, {30, 0}}, cfg), std::numeric_limits<std::int32_t>::max());
    cfg.speed = std::numeric_limits<std::int32_t>::min();
    // 0.7 * -2147483648 rounds to -1503238554; min_speed lets it through, and the cap at speed
    // brings it down to int32 min.
    EXPECT_EQ(Planned(ClosedSquare(10), cfg), std::numeric_limits<std::int32_t>::min());
    cfg.speed = -5;
    EXPECT_EQ(Planned(ClosedSquare(10), cfg), -5);  // -3.5 rounds to -4, capped at speed
}

TEST(PlanSpeeds, NonNumbersNeverBreakThePlan) {
    CutConfig cfg = Adaptive();
    // Comparisons with NaN are false, so none of the three factors applies and the tiny square
    // runs at the full 500.
    cfg.corner_slowdown_angle = kNaN;
    cfg.curve_slowdown_radius = kNaN;
    cfg.micro_segment_length = kNaN;
    // On the next path, vertices 1 and 2 touch the non-number point and are skipped. Vertex 3
    // turns from (10, -10) to (10, 10), a right angle, giving 0.7 and 350.
    EXPECT_EQ(Planned(ClosedSquare(0.4), cfg), 500);
    // A non-number point makes its vertices unusable; the rest still count.
    EXPECT_EQ(Planned({{0, 0}, {kNaN, 1}, {10, 10}, {20, 0}, {30, 10}}, Adaptive()), 350);
}

TEST(PlanSpeeds, OnlyTheSpeedChanges) {
    CutPath p = Path(ClosedSquare(10));
    p.closed = Closed::Yes;
    p.fill_color = "#123456";
    p.has_fill_color = true;
    p.swivel_ranges = {{1, 2}};
    // Only the speed is set; points, fill colour, swivel ranges and the closed flag pass through
    // unchanged.
    const PathList out = plan_speeds({p}, Adaptive());
    EXPECT_EQ(out[0].points, p.points);
    EXPECT_EQ(out[0].fill_color, p.fill_color);
    EXPECT_EQ(out[0].swivel_ranges, p.swivel_ranges);
    EXPECT_EQ(out[0].closed, Closed::Yes);
}

}  // namespace
}  // namespace vexplot
