// SPDX-License-Identifier: MIT
// The planner leaves out the arc tangent of turns that are surely below half
// the slowdown angle. The plain computation, every turn measured, is the
// reference the planned speeds must equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/knife/speed_planner.h"

namespace vexplot {
namespace {

// Reference for one path. Over vertices whose two segments are at least 1e-9 long, it finds the
// shortest segment, the largest absolute turn and the smallest circumradius. It then multiplies
// 0.7 or 0.85, 0.8 and 0.75 into a factor that starts at 1.
std::int32_t plain_speed(const std::vector<Point>& pts, const CutConfig& c) {
    double shortest = std::numeric_limits<double>::infinity(), largest_turn = 0.0;
    double smallest_radius = std::numeric_limits<double>::infinity();
    const auto len = [](double x, double y) { return std::sqrt(x * x + y * y); };
    const std::size_t n = pts.size();
    // A two-point path has no vertex, so only its single segment's length counts. With fewer
    // points, shortest stays infinite and the factor stays 1.
    if (n == 2) shortest = len(pts[1].x - pts[0].x, pts[1].y - pts[0].y);
    for (std::size_t i = 1; n > 2 && i + 1 < n; ++i) {
        const Point a{pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y};
        const Point b{pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y};
        const double la = len(a.x, a.y), lb = len(b.x, b.y);
        // Written negated so that NaN lengths are skipped too, since every comparison with NaN is
        // false.
        if (!(la >= 1e-9 && lb >= 1e-9)) continue;
        shortest = std::min({shortest, la, lb});
        const Point ua{a.x / la, a.y / la}, ub{b.x / lb, b.y / lb};
        // atan2 of the cross and dot products of the unit directions gives the signed turn in
        // [-pi, pi]; a right angle gives pi/2.
        largest_turn = std::max(largest_turn, std::fabs(std::atan2(ua.x * ub.y - ua.y * ub.x, ua.x * ub.x + ua.y * ub.y)));
        const double chord = len(pts[i + 1].x - pts[i - 1].x, pts[i + 1].y - pts[i - 1].y);
        const double cr = std::fabs(a.x * b.y - a.y * b.x);
        // This is the circumradius of the three points, chord * la * lb / (4 * area), with |cross|
        // equal to twice the area. For (0, 0), (10, 0), (10, 10) it is 14.14 * 100 / 200, about
        // 7.07. Collinear points give no radius.
        if (chord > 1e-9 && cr > 1e-9) smallest_radius = std::min(smallest_radius, chord * la * lb / (2.0 * cr));
    }
    double f = 1.0;
    // With corner_slowdown_angle at 0, every path takes this branch, even one with no measured
    // vertex, because largest_turn starts at 0.
    if (largest_turn >= c.corner_slowdown_angle) {
        f = 0.7;
    } else if (largest_turn >= 0.5 * c.corner_slowdown_angle) {
        f = 0.85;
    }
    if (smallest_radius <= c.curve_slowdown_radius) f = f * 0.8;
    if (shortest <= c.micro_segment_length) f = f * 0.75;
    // std::round sends halves away from zero. min_speed is applied first, so when it exceeds speed
    // the result is speed.
    const double r = std::round(f * static_cast<double>(c.speed));
    auto planned = static_cast<std::int32_t>(r);
    planned = std::max(planned, c.min_speed);
    return std::min(planned, c.speed);
}

TEST(PlanSpeedsReference, SameSpeedsAsThePlainComputation) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 3000; ++round) {
        CutConfig c;
        c.adaptive_speed = true;
        c.speed = 1 + static_cast<std::int32_t>(rng() % 800);
        if (round % 3 == 1) c.corner_slowdown_angle = 0.2 + u(rng);
        if (round % 5 == 2) c.corner_slowdown_angle = 0.002;
        // Angle 0.002 makes nearly every turn a corner, and 0 makes every path one.
        if (round % 7 == 0) c.corner_slowdown_angle = 0.0;
        // Straight runs whose turns sit right at half and at the whole angle.
        std::vector<Point> pts;
        Point at{u(rng) * 50.0, u(rng) * 50.0};
        double heading = u(rng) * 6.283185307179586;
        const int n = 2 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) {
            pts.push_back(at);
            const double pick = u(rng);
            double turn = (u(rng) - 0.5) * 6.283185307179586;
            // Turns within a relative 2e-6 of half the angle and of the whole angle probe both
            // thresholds from either side; the next branch adds small turns of up to 0.05.
            if (pick < 0.3) turn = 0.5 * c.corner_slowdown_angle * (1.0 + (u(rng) - 0.5) * 4e-6);
            else if (pick < 0.5) turn = c.corner_slowdown_angle * (1.0 + (u(rng) - 0.5) * 4e-6);
            else if (pick < 0.7) turn = (u(rng) - 0.5) * 0.1;
            heading += rng() % 2 ? turn : -turn;
            const double step = 0.1 + 6.0 * u(rng);
            at = {at.x + step * std::cos(heading), at.y + step * std::sin(heading)};
        }
        CutPath path;
        path.points = pts;
        const PathList out = plan_speeds({path}, c);
        ASSERT_TRUE(out[0].speed.has_value());
        EXPECT_EQ(*out[0].speed, plain_speed(pts, c)) << "round " << round;
        // plan_speed on the bare points must agree with the list planner.
        EXPECT_EQ(plan_speed(pts, c), out[0].speed);
    }
}

}  // namespace
}  // namespace vexplot
