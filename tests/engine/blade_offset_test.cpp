// SPDX-License-Identifier: MIT
// Drag-knife compensation: swivel arcs, start swivel, corners, the backwards
// test, end overshoot and the pre-alignment stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/knife/blade_offset.h"
#include "reference/blade_offset_whole.h"

namespace vexplot {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr double kPi = 3.141592653589793;

// Wraps the points in a CutPath with every other field left at its default.
CutPath open_path(std::vector<Point> pts) {
    CutPath p;
    p.points = std::move(pts);
    return p;
}

double dist(Point a, Point b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// Both coordinates must agree within 1e-12; what labels the failure message.
void expect_point(Point got, Point want, const char* what = "") {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
}

void expect_points(const std::vector<Point>& got, const std::vector<Point>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) expect_point(got[i], want[i]);
}

// Arc over about `sweep` radians of a circle of radius r, as n short segments.
std::vector<Point> polyline_arc(double r, double sweep, int n) {
    // Points start at the origin heading +x and turn left about the centre {0, r}, so every point
    // lies on the circle and each interior vertex turns sweep / n. For r 1.5, sweep pi/2 and n 10
    // the turns are 0.157 rad and the segments 2 x 1.5 x sin(0.0785) = 0.235 long.
    std::vector<Point> out;
    for (int k = 0; k <= n; ++k) {
        const double a = sweep * k / n;
        out.push_back({r * std::sin(a), r - r * std::cos(a)});
    }
    return out;
}

// Direction of the first segment, so that a path starts without a swivel.
Point along_first(const std::vector<Point>& pts) {
    // A zero-length first segment would divide by zero here.
    const double len = dist(pts[1], pts[0]);
    return {(pts[1].x - pts[0].x) / len, (pts[1].y - pts[0].y) / len};
}

// The expected counts are the sweep in steps, sign ignored and rounded to the nearest whole step,
// plus one, and never fewer than seven. So 6.4 steps give 7 points, 6.6 and 7 give 8, and 7.6 give
// 9; a NaN sweep also gives 7.
TEST(SwivelArc, PointCountFollowsTheSweep) {
    const double step = kSwivelStep;
    const struct {
        double sweep;
        std::size_t points;
    } cases[] = {
        {kPi, 17},        {-kPi, 17},         {0.1, 7},        {0.0, 7},        {kPi / 2, 9},
        {7 * step, 8},    {6.6 * step, 8},    {6.4 * step, 7}, {7.6 * step, 9}, {-7.6 * step, 9},
        {std::numeric_limits<double>::quiet_NaN(), 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(swivel_arc({0, 0}, {1, 0}, c.sweep, 1.0).size(), c.points) << c.sweep;
}

// The arc starts at centre + radius x dir, {3, 4} + 0.4 x {0, 1} = {3, 4.4}. A sweep of -pi/2 then
// turns clockwise to {3.4, 4} over nine points.
TEST(SwivelArc, RunsFromStartDirectionThroughTheSweepAtTheRadius) {
    const Point c{3, 4};
    const auto arc = swivel_arc(c, {0, 1}, -kPi / 2, 0.4);
    ASSERT_EQ(arc.size(), 9u);
    expect_point(arc.front(), {3, 4.4}, "first");
    expect_point(arc.back(), {3.4, 4}, "last");  // negative sweep turns from y back towards x
    for (const Point& p : arc) EXPECT_NEAR(dist(p, c), 0.4, 1e-12);
}

// A huge or infinite sweep is capped at kSwivelMaxSteps segments.
TEST(SwivelArc, AbsurdSweepIsBounded) {
    EXPECT_EQ(swivel_arc({0, 0}, {1, 0}, 1e300, 1.0).size(), kSwivelMaxSteps + 1);
    EXPECT_EQ(swivel_arc({0, 0}, {1, 0}, -std::numeric_limits<double>::infinity(), 1.0).size(),
              kSwivelMaxSteps + 1);
}

// An offset that is zero, negative or NaN returns each path unchanged, ends_meet and swivel_ranges
// included, and an empty list stays empty.
TEST(BladeOffset, SwitchedOffReturnsPathsUntouched) {
    for (double offset : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        CutConfig cfg;
        cfg.blade_offset = offset;
        CutPath p = open_path({{0, 0}, {10, 0}, {10, 10}});
        p.swivel_ranges = {{0, 1}};
        p.ends_meet = true;
        const PathList out = compensate_blade_offset({p}, cfg);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].points, p.points);
        EXPECT_EQ(out[0].swivel_ranges, p.swivel_ranges);
        EXPECT_TRUE(out[0].ends_meet);
        EXPECT_TRUE(out[0].reversible);
    }
    EXPECT_TRUE(compensate_blade_offset({}, CutConfig{}).empty());
}

// In the first path, the pre-alignment runs from 0.8 - 0.4 behind P0 to 0.4 ahead of it, and the
// overshoot lies 0.4 past the end.
TEST(BladeOffset, TwoPointPathsFirstWithPreAlignmentThenPlain) {
    const CutConfig cfg;  // offset 0.4, slack 0.05, pre-alignment 2 x 0.4
    const PathList out = compensate_blade_offset(
        {open_path({{0, 0}, {10, 0}}), open_path({{20, 0}, {30, 0}}), open_path({{30, 5}, {30, 15}})}, cfg);
    ASSERT_EQ(out.size(), 3u);
    expect_points(out[0].points, {{-0.4, 0}, {0.4, 0}, {10.4, 0}});
    EXPECT_TRUE(out[0].swivel_ranges.empty());
    // Same direction as the blade: the unswivelled start at the reduced radius.
    ASSERT_EQ(out[1].points.size(), 2u);
    expect_point(out[1].points[0], {20.35, 0});
    expect_point(out[1].points[1], {30.4, 0});
    EXPECT_TRUE(out[1].swivel_ranges.empty());
    // A quarter turn: start arc of radius 0.35 about P0, then the overshoot.
    ASSERT_EQ(out[2].points.size(), 10u);
    EXPECT_EQ(out[2].swivel_ranges, (Ranges{{0, 8}}));
    expect_point(out[2].points[0], {30.35, 5});
    expect_point(out[2].points[8], {30, 5.35});
    for (std::size_t i = 0; i <= 8; ++i) EXPECT_NEAR(dist(out[2].points[i], {30, 5}), 0.35, 1e-12);
    expect_point(out[2].points[9], {30, 15.4});
    // Every compensated path loses ends_meet and reversible.
    for (const CutPath& p : out) {
        EXPECT_FALSE(p.ends_meet);
        EXPECT_FALSE(p.reversible);
    }
}

// Only a start turn strictly above 1e-6 gets an arc. A turn of 0.9e-6 leaves one start point at
// the reduced radius; 1.1e-6 gives seven arc points plus the overshoot.
TEST(BladeOffset, StartTurnWithinOneMicroradianGetsNoArc) {
    const CutConfig cfg;
    const double tiny = 0.9e-6, over = 1.1e-6;
    for (double angle : {tiny, over}) {
        const Point l{1, 0};
        const CutPath p = open_path({{0, 0}, {10 * std::cos(angle), 10 * std::sin(angle)}});
        const CompensatedPath r = compensate_path(p, l, cfg);
        if (angle == tiny) {
            EXPECT_EQ(r.path.points.size(), 2u);
            expect_point(r.path.points[0], {0.35, 0});
            EXPECT_TRUE(r.path.swivel_ranges.empty());
        } else {
            EXPECT_EQ(r.path.points.size(), 8u);
            EXPECT_EQ(r.path.swivel_ranges, (Ranges{{0, 6}}));
        }
    }
}

// The closed square is still treated as a run of points: its last vertex {0, 0} gets no corner
// arc, only the overshoot along the last segment's -y.
TEST(BladeOffset, ClosedSquareGetsArcsAtItsThreeInteriorCorners) {
    const CutConfig cfg;
    CutPath sq = open_path({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    sq.closed = Closed::Yes;
    sq.ends_meet = true;
    const PathList out = compensate_blade_offset({sq}, cfg);
    ASSERT_EQ(out.size(), 1u);
    const CutPath& p = out[0];
    // Pre-alignment (2) + three quarter-turn arcs of 9 points + overshoot.
    ASSERT_EQ(p.points.size(), 30u);
    // Each arc takes nine indices and index 29 is the overshoot. No plain vertex sits between the
    // arcs, because every interior vertex swivels.
    EXPECT_EQ(p.swivel_ranges, (Ranges{{2, 10}, {11, 19}, {20, 28}}));
    expect_point(p.points[0], {-0.4, 0});
    expect_point(p.points[1], {0.4, 0});
    // Corners swivel at the full offset, from the incoming to the outgoing direction.
    expect_point(p.points[2], {10.4, 0});
    expect_point(p.points[10], {10, 0.4});
    expect_point(p.points[11], {10, 10.4});
    expect_point(p.points[19], {9.6, 10});
    expect_point(p.points[20], {-0.4, 10});
    expect_point(p.points[28], {0, 9.6});
    expect_point(p.points[29], {0, -0.4});
    for (std::size_t i = 2; i <= 10; ++i) EXPECT_NEAR(dist(p.points[i], {10, 0}), 0.4, 1e-12);
    EXPECT_EQ(p.closed, Closed::Yes);  // copied, while the ends no longer meet
    EXPECT_FALSE(p.ends_meet);
}

TEST(BladeOffset, TurnEqualToTheThresholdGetsNoArc) {
    // For {1, 0} then {0, 1}, atan2(cross, dot) is atan2(1, 0). A threshold equal to it gives no
    // arc, while one a step below gives an arc.
    const double right_angle = std::atan2(1.0, 0.0);  // the turn of an exact right angle
    for (double threshold : {right_angle, std::nextafter(right_angle, 0.0)}) {
        CutConfig cfg;
        cfg.blade_angle_threshold = threshold;
        const auto r = compensate_path(open_path({{0, 0}, {10, 0}, {10, 10}}), {1, 0}, cfg);
        EXPECT_EQ(r.path.swivel_ranges.size(), threshold == right_angle ? 0u : 1u);
    }
}

// Points of polyline_arc lie on the circle, so each corner's measured radius is the circle's. At
// radius 1.5 with 0.235 segments, the reduced threshold 0.0785 flags all nine interior corners;
// the full 0.2618 flags none.
TEST(BladeOffset, TightCurvesUseTheReducedThreshold) {
    // Turns of 0.157 rad: above 0.3 x 0.2618, below 0.2618.
    const struct {
        const char* name;
        double radius;
        bool continuous;
        std::size_t arcs;
    } cases[] = {
        {"tight, continuous", 1.5, true, 9},
        {"tight, switched off", 1.5, false, 0},
        {"radius above the limit", 3.0, true, 0},
    };
    for (const auto& c : cases) {
        CutConfig cfg;
        cfg.continuous_blade_compensation = c.continuous;
        const auto arc = polyline_arc(c.radius, 1.5707963267948966, 10);
        const auto r = compensate_path(open_path(arc), along_first(arc), cfg);
        EXPECT_EQ(r.path.swivel_ranges.size(), c.arcs) << c.name;
    }
    // Long segments on the same small radius never count as a tight curve.
    CutConfig cfg;
    // With the micro-segment length at 0.1, the 0.235 segments are too long to count as tight, so
    // the full threshold applies and no corner swivels.
    cfg.blade_micro_segment_length = 0.1;
    const auto arc = polyline_arc(1.5, 1.5707963267948966, 10);
    const auto r = compensate_path(open_path(arc), along_first(arc), cfg);
    EXPECT_TRUE(r.path.swivel_ranges.empty());
}

// The corner arc at {10, 0} ends at {10, 0.4}. The vertex {10, y} is kept only when y - 0.4 is not
// negative, so 0.2 is dropped while 0.4 and 0.5 are kept.
TEST(BladeOffset, VertexBehindTheArcEndIsDropped) {
    const CutConfig cfg;
    for (double y : {0.2, 0.4, 0.5}) {
        const auto r = compensate_path(open_path({{0, 0}, {10, 0}, {10, y}, {10, 10}}), {1, 0}, cfg);
        // start point + corner arc (9) [+ kept vertex] + overshoot
        const bool kept = y >= 0.4;
        ASSERT_EQ(r.path.points.size(), kept ? 12u : 11u) << y;
        if (kept) expect_point(r.path.points[10], {10, y});
    }
}

// The last segment has zero length, so the overshoot and the returned direction fall back to the
// entry direction {0, 1}, not to the first segment's +x.
TEST(BladeOffset, DegenerateLastSegmentOvershootsAlongTheIncomingDirection) {
    const CutConfig cfg;
    const auto r = compensate_path(open_path({{0, 0}, {10, 0}, {10, 0}}), {0, 1}, cfg);
    expect_point(r.path.points.back(), {10, 0.4});
    expect_point(r.direction, {0, 1});
}

// A single point and a path with a zero-length first segment pass untouched, so the first usable
// path, index 2, still gets the pre-alignment. With pre_align_length 0, its start point is 0.4 - 0
// ahead of P0, the same as the next point.
TEST(BladeOffset, UnusablePathsPassAndKeepTheFirstPathTreatmentWaiting) {
    CutConfig cfg;
    cfg.pre_align_length = 0.0;
    const CutPath dot = open_path({{5, 5}});
    const CutPath stub = open_path({{1, 1}, {1, 1}, {4, 1}});
    const PathList out = compensate_blade_offset(
        {dot, stub, open_path({{0, 0}, {0, 10}}), dot, open_path({{0, 20}, {0, 30}})}, cfg);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].points, dot.points);
    EXPECT_EQ(out[1].points, stub.points);
    EXPECT_TRUE(out[1].reversible);
    // Pre-alignment of length 0: its two points coincide.
    expect_points(out[2].points, {{0, 0.4}, {0, 0.4}, {0, 10.4}});
    EXPECT_EQ(out[2].points[0], out[2].points[1]);
    EXPECT_EQ(out[3].points, dot.points);
    // The blade still faces +y from path 2: no start arc.
    EXPECT_EQ(out[4].points.size(), 2u);
    EXPECT_TRUE(out[4].swivel_ranges.empty());
}

// The first segment heads -y, so the pre-alignment runs from {0, 0.4} to {0, -0.4}. The corner arc
// at {0, -10} moves from indices 1..9 to 2..10 after the inserted point.
TEST(BladeOffset, FirstPathNeverStartsWithAnArcAndItsRangesShift) {
    const CutConfig cfg;
    const PathList out = compensate_blade_offset({open_path({{0, 0}, {0, -10}, {10, -10}})}, cfg);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].swivel_ranges, (Ranges{{2, 10}}));
    expect_point(out[0].points[0], {0, 0.4});
    expect_point(out[0].points[1], {0, -0.4});
}

// Whatever the input, the ranges must come in order, each with its first index below its last and
// inside the path. A range may start where the previous one ended, never before it.
TEST(BladeOffset, DegenerateInputNeverBreaks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PathList in = {
        open_path({}),
        open_path({{0, 0}, {0, 0}, {0, 0}, {0, 0}}),
        open_path({{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}}),
        open_path({{nan, 0}, {1, 1}, {2, 2}}),
        open_path({{0, 0}, {nan, nan}, {5, 0}, {5, 5}}),
        open_path({{1e300, 0}, {-1e300, 1e300}, {1e300, 1e300}}),
        open_path({{inf, 0}, {0, 0}, {0, inf}, {-inf, -inf}}),
        open_path({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}),
        open_path({{1e-13, 0}, {0, 0}, {0, 1e-13}, {1, 1}}),
    };
    const PathList out = compensate_blade_offset(in, CutConfig{});
    ASSERT_EQ(out.size(), in.size());
    for (const CutPath& p : out) {
        std::size_t end = 0;
        for (const auto& [a, b] : p.swivel_ranges) {
            EXPECT_LE(end, a);
            EXPECT_LT(a, b);
            EXPECT_LT(b, p.points.size());
            end = b;
        }
    }
    // A bad path ahead does not spoil the blade direction of a good one after it.
    const PathList tail = compensate_blade_offset(
        {open_path({{0, 0}, {10, 0}}), open_path({{0, 0}, {inf, 0}}), open_path({{0, 5}, {10, 5}})}, CutConfig{});
    // All of the third path's points must be finite even though the second path holds an infinity.
    for (const Point& q : tail[2].points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

// Holder paths made one by one from where the blade stands at each path
// are the stream's, in any order.
TEST(BladeOffset, HolderPathsFromTheBladeStartsEqualTheStream) {
    // blade_starts gives the blade state at the start of each path. holder_path_from must build
    // each path from that state alone and agree with the stream bit for bit, including which paths
    // go uncompensated.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at(-20.0, 20.0);
    for (int round = 0; round < 50; ++round) {
        PathList paths;
        const int count = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < count; ++k) {
            CutPath path;
            const int n = static_cast<int>(rng() % 7);  // none, one, or several points
            for (int i = 0; i < n; ++i) {
                // Now and then the same point again: no first or last direction.
                if (i > 0 && rng() % 4 == 0) path.points.push_back(path.points.back());
                else path.points.push_back({at(rng), at(rng)});
            }
            paths.push_back(std::move(path));
        }
        // Offset 0 checks that both sides agree on passing paths through untouched.
        for (double offset : {0.0, 0.4}) {
            CutConfig config;
            config.blade_offset = offset;
            const std::vector<BladeStart> starts = blade_starts(paths, config);
            ASSERT_EQ(starts.size(), paths.size());
            BladeOffsetStream stream(config);
            std::vector<Point> want, got;
            Ranges want_ranges, got_ranges;
            // Backwards, so that no state of an earlier call can help.
            std::vector<bool> made(paths.size());
            std::vector<std::vector<Point>> points(paths.size());
            std::vector<Ranges> ranges(paths.size());
            // The i-- > 0 form counts down from the last index to 0 without the unsigned index
            // wrapping.
            for (std::size_t i = paths.size(); i-- > 0;) {
                made[i] = holder_path_from(paths[i].points, starts[i], config, points[i], ranges[i]);
            }
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const bool expected = stream.next(paths[i].points, want, want_ranges);
                ASSERT_EQ(made[i], expected) << round << " " << i;
                if (!expected) continue;
                ASSERT_EQ(points[i].size(), want.size());
                EXPECT_EQ(std::memcmp(points[i].data(), want.data(), want.size() * sizeof(Point)), 0) << round << " " << i;
                EXPECT_EQ(ranges[i], want_ranges);
            }
        }
    }
}

}  // namespace
}  // namespace vexplot
