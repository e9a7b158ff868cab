// SPDX-License-Identifier: MIT
// Device orientation, origin, units, backlash and overcut.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/device/backlash.h"
#include "reference/backlash_whole.h"
#include "reference/device_whole.h"
#include "core/geometry/transform.h"
#include "core/writer/mod.h"

namespace vexplot {
namespace {

// Builds a CutPath from the given points. ends_meet comes from the argument, not from the points,
// so a case can declare meeting or separate ends whatever the coordinates are.
CutPath make_path(std::vector<Point> pts, Closed closed = Closed::No, bool ends_meet = false) {
    CutPath p;
    p.points = std::move(pts);
    p.closed = closed;
    p.ends_meet = ends_meet;
    return p;
}

// A device whose unit is one millimetre, axes as drawn, nothing added.
CutConfig toy_device() {
    // Every other field keeps its CutConfig default, including scale, the mirrors, the rotations
    // and preserve_origin.
    CutConfig c;
    c.hpgl_units_per_mm = 1.0;
    c.orientation_swap_xy = false;
    c.overcut = 0.0;
    c.backlash_x = 0.0;
    c.backlash_y = 0.0;
    return c;
}

// Collects only the x coordinates, so backlash cases built on y = 0 can be compared as plain lists
// of numbers.
std::vector<double> xs(const std::vector<Point>& pts) {
    std::vector<double> out;
    for (const Point& p : pts) out.push_back(p.x);
    return out;
}

// ---- device transform ----------------------------------------------------

TEST(DeviceTransform, DefaultOrientationSwapsAxesAndScalesToUnits) {
    // Trace: (10,20) swaps to (20,10), and multiplying by 40 gives (800,400). The point (0,0)
    // stays (0,0) because the origin is kept rather than shifted.
    const CutConfig c;  // swap on, 40 units per mm, origin preserved
    const auto dev = to_device_units({make_path({{10, 20}, {0, 0}})}, c);
    ASSERT_EQ(dev.size(), 1u);
    EXPECT_EQ(dev[0].points[0], (Point{800, 400}));
    EXPECT_EQ(dev[0].points[1], (Point{0, 0}));
}

// One table row. name tags failure messages. setup is a captureless lambda turned into a function
// pointer, and it edits a toy_device config. in and out are the point before and after
// device_transform.
struct TransformCase {
    const char* name;
    void (*setup)(CutConfig&);
    Point in;
    Point out;
};

TEST(DeviceTransform, StepsApplyInOrderAndMirrorFlagsCombineByExclusiveOr) {
    const TransformCase cases[] = {
        {"neutral", [](CutConfig&) {}, {3, 4}, {3, 4}},
        {"scale", [](CutConfig& c) { c.scale = 2.5; }, {3, 4}, {7.5, 10}},
        {"swap", [](CutConfig& c) { c.orientation_swap_xy = true; }, {3, 4}, {4, 3}},
        {"job mirror x", [](CutConfig& c) { c.mirror_x = true; }, {3, 4}, {-3, 4}},
        {"device mirror x", [](CutConfig& c) { c.orientation_mirror_x = true; }, {3, 4}, {-3, 4}},
        {"both mirror x cancel", [](CutConfig& c) { c.mirror_x = c.orientation_mirror_x = true; }, {3, 4}, {3, 4}},
        {"job mirror y", [](CutConfig& c) { c.mirror_y = true; }, {3, 4}, {3, -4}},
        {"both mirror y cancel", [](CutConfig& c) { c.mirror_y = c.orientation_mirror_y = true; }, {3, 4}, {3, 4}},
        // scale, then swap, then mirror, then rotate by 30 + 60 degrees:
        // (1,2) -> (2,4) -> (4,2) -> (-4,2) -> (-2,-4)
        {"order",
         [](CutConfig& c) {
             // The two rotations add up to 90 degrees. The last step, (-4,2) -> (-2,-4), shows
             // that a +90 rotation maps (x,y) to (-y,x).
             c.scale = 2;
             c.orientation_swap_xy = true;
             c.mirror_x = true;
             c.orientation_rotate = 30;
             c.rotate = 60;
         },
         {1, 2},
         {-2, -4}},
    };
    // Each row starts from a fresh toy_device, so only the fields its setup touches differ. The
    // 1e-12 tolerance absorbs the sine and cosine rounding in the rotating row.
    for (const auto& tc : cases) {
        CutConfig c = toy_device();
        tc.setup(c);
        const auto got = device_transform({tc.in}, c);
        ASSERT_EQ(got.size(), 1u) << tc.name;
        EXPECT_NEAR(got[0].x, tc.out.x, 1e-12) << tc.name;
        EXPECT_NEAR(got[0].y, tc.out.y, 1e-12) << tc.name;
    }
}

TEST(DeviceTransform, RotationOppositeToItselfCancelsExactly) {
    CutConfig c = toy_device();
    c.orientation_rotate = 45;
    c.rotate = -45;  // sums to 0: no rotation at all, so no rounding either
    const auto got = device_transform({{0.1, 0.7}}, c);
    // Exact equality, unlike the NEAR checks in the table, holds only because a zero total skips
    // the rotation.
    EXPECT_EQ(got[0], (Point{0.1, 0.7}));
}

// Trace at 40 units per mm: the scaled points are (200,280), (600,-120), (400,0) and (240,80). The
// smallest x is 200 and the smallest y is -120, both taken over the two paths together. So (5,7)
// lands on (0,400) and (6,2) on (40,200).
TEST(DeviceUnits, OriginRuleShiftsSmallestCoordinatesToZero) {
    CutConfig c = toy_device();
    c.preserve_origin = false;
    c.hpgl_units_per_mm = 40;
    const auto dev = to_device_units({make_path({{5, 7}, {15, -3}}), make_path({{10, 0}, {6, 2}})}, c);
    ASSERT_EQ(dev.size(), 2u);
    EXPECT_EQ(dev[0].points, (std::vector<Point>{{0, 400}, {400, 0}}));
    EXPECT_EQ(dev[1].points, (std::vector<Point>{{200, 120}, {40, 200}}));

    // With the origin kept, the same path comes out only scaled.
    c.preserve_origin = true;
    const auto kept = to_device_units({make_path({{5, 7}, {15, -3}})}, c);
    EXPECT_EQ(kept[0].points, (std::vector<Point>{{200, 280}, {600, -120}}));
}

// Paths with fewer than two points are dropped, and source keeps each path's index in the input
// list. The lone point (-100,-100) does not pull the origin: the minimum over paths 1 and 3 is
// (1,2). So (1,2) becomes (0,0) and (3,4) becomes (2,2).
TEST(DeviceUnits, ShortPathsAreLeftOutAndTakeNoPartInTheOrigin) {
    CutConfig c = toy_device();
    c.preserve_origin = false;
    const auto dev = to_device_units(
        {make_path({{-100, -100}}), make_path({{1, 2}, {3, 4}}), make_path({}), make_path({{2, 3}, {5, 5}})}, c);
    ASSERT_EQ(dev.size(), 2u);
    EXPECT_EQ(dev[0].source, 1u);
    EXPECT_EQ(dev[1].source, 3u);
    EXPECT_EQ(dev[0].points, (std::vector<Point>{{0, 0}, {2, 2}}));
    EXPECT_TRUE(to_device_units({make_path({{1, 1}})}, c).empty());
    EXPECT_TRUE(to_device_units({}, c).empty());
}

TEST(DeviceUnits, NonFiniteInputNeverPoisonsTheOrigin) {
    CutConfig c = toy_device();
    c.preserve_origin = false;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto dev = to_device_units({make_path({{-inf, nan}, {4, 6}})}, c);
    ASSERT_EQ(dev.size(), 1u);
    // The x minimum is minus infinity, so x keeps origin 0; y skips the NaN
    // and takes 6.
    EXPECT_EQ(dev[0].points[1], (Point{4, 0}));
}

// ---- backlash ------------------------------------------------------------

std::vector<Point> along_x(std::initializer_list<double> values) {
    // The points lie on y = 0, so only the x backlash values can act.
    std::vector<Point> pts;
    for (double v : values) pts.push_back({v, 0});
    return pts;
}

// From the cases below, the third argument reads as x_pos, x_neg, y_pos, y_neg, deadband, and the
// second is the list of swivel ranges. Zero or negative values, a single point and an empty list
// all come back unchanged.
TEST(Backlash, NoPositiveValueOrTooFewPointsLeavesPointsUntouched) {
    const auto pts = along_x({0, 10, 0, 10});
    EXPECT_EQ(compensate_backlash(pts, {}, {0, 0, 0, 0, 0}), pts);
    EXPECT_EQ(compensate_backlash(pts, {}, {-1, -2, 0, -3, 0}), pts);
    EXPECT_EQ(compensate_backlash(along_x({5}), {}, {2, 3, 2, 3, 0}), along_x({5}));
    EXPECT_TRUE(compensate_backlash({}, {}, {2, 3, 2, 3, 0}).empty());
}

// Input x values, the deadband, and the expected x values after compensation with x_pos 2 and
// x_neg 3.
struct BacklashCase {
    const char* name;
    std::vector<double> in;
    double deadband;
    std::vector<double> out;
};

TEST(Backlash, OffsetAlternatesAtEachReversalBeyondTheDeadband) {
    const BacklashCase cases[] = {
        // First leg sets the direction, then -x_neg, then +x_pos.
        {"zigzag", {0, 10, 0, 10}, 0, {0, 10, -3, 12}},
        // 3 units back stays under the deadband, 3 more reach 6 >= 5.
        {"deadband", {0, 10, 7, 4, 5}, 5, {0, 10, 7, 1, 2}},
        // A step forward again clears the travel gathered so far.
        {"travel reset", {0, 10, 7, 8, 5}, 5, {0, 10, 7, 8, 5}},
        // Exactly the deadband switches.
        {"equal to deadband", {0, 10, 5}, 5, {0, 10, 2}},
        // Moves below 1e-9 carry no direction.
        {"tiny move", {0, 10, 10 - 1e-10, 0}, 0, {0, 10, 10 - 1e-10, -3}},
    };
    for (const auto& tc : cases) {
        std::vector<Point> pts;
        for (double v : tc.in) pts.push_back({v, 0});
        // Trace with config {2, 3, 0, 0, deadband} on the zigzag: 0 -> 10 only sets the direction.
        // 10 -> 0 switches to -x and gives -3. 0 -> 10 switches back and gives 12.
        const auto got = compensate_backlash(pts, {}, {2, 3, 0, 0, tc.deadband});
        EXPECT_EQ(xs(got), tc.out) << tc.name;
    }
}

TEST(Backlash, AxesAreTrackedIndependently) {
    // Trace: x turns negative at the third point (0 - 3 = -3) and keeps that offset while it does
    // not move. y stays positive up to 20 and turns at the last point, giving 10 - 5 = 5. y_pos 4
    // never shows, since the first direction adds nothing.
    const std::vector<Point> pts{{0, 0}, {10, 10}, {0, 20}, {0, 10}};
    // x: +, -, none;  y: +, +, -
    const auto got = compensate_backlash(pts, {}, {2, 3, 4, 5, 0});
    EXPECT_EQ(got, (std::vector<Point>{{0, 0}, {10, 10}, {-3, 20}, {-3, 5}}));
}

TEST(Backlash, SwivelArcKeepsOffsetOfItsStartAndItsEndIsMeasuredFromTheStart) {
    // Without ranges the x directions run +, -, +, -, which gives 0, 10, -3, 10, 1.
    const auto pts = along_x({0, 10, 0, 8, 4});
    // Without the arc the inner point reverses to +x and the end back to -x.
    EXPECT_EQ(xs(compensate_backlash(pts, {}, {2, 3, 0, 0, 0})), (std::vector<double>{0, 10, -3, 10, 1}));
    // Arc 2..4: point 3 keeps -3, point 4 goes +4 from point 2 and switches to +2.
    EXPECT_EQ(xs(compensate_backlash(pts, {{2, 4}}, {2, 3, 0, 0, 0})), (std::vector<double>{0, 10, -3, 5, 6}));
    // Ranges that do not fit the sequence are ignored.
    EXPECT_EQ(xs(compensate_backlash(pts, {{3, 2}, {1, 9}, {4, 4}}, {2, 3, 0, 0, 0})),
              (std::vector<double>{0, 10, -3, 10, 1}));
}

TEST(Backlash, NonFinitePointsKeepTheLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Point> pts{{0, 0}, {nan, 1}, {5, nan}, {0, 0}};
    // Only the length is checked, so NaN on either axis must neither drop nor add points.
    const auto got = compensate_backlash(pts, {}, {1, 1, 1, 1, 0});
    EXPECT_EQ(got.size(), pts.size());
}

// ---- device stage --------------------------------------------------------

TEST(DeviceStage, BacklashRunsOverAllPathsAsOneSequence) {
    // Only the directional x values are set and backlash_x stays 0, so these two alone drive the
    // compensation, at 1 unit per mm.
    CutConfig c = toy_device();
    c.backlash_x_pos = 2.0;
    c.backlash_x_neg = 3.0;
    CutPath b = make_path({{5, 0}, {8, 0}, {3, 0}, {12, 0}});
    b.swivel_ranges = {{1, 3}};
    // Trace over the joined x sequence 0, 10, 5, 8, 3, 12. 10 -> 5 switches to - and gives 2. 5 ->
    // 8 switches to + and gives 10. Point 4 lies inside the arc and keeps +2, giving 5. Point 5 is
    // measured from 8 to 12, still +, giving 14.
    const auto dev = prepare_device_paths({make_path({{0, 0}, {10, 0}}), b}, c);
    ASSERT_EQ(dev.size(), 2u);
    EXPECT_EQ(xs(dev[0].points), (std::vector<double>{0, 10}));
    // The pen-up move 10 -> 5 reverses x; the arc 1..3 of the second path
    // sits at 3..5 of the whole sequence.
    EXPECT_EQ(xs(dev[1].points), (std::vector<double>{2, 10, 5, 14}));
}

TEST(DeviceStage, DirectionalValuesOverrideTheAxisValueAndScaleWithUnits) {
    // At 10 units per mm, x_neg comes from backlash_x (0.1 mm, 1 unit) and x_pos from
    // backlash_x_pos (5 units). y uses 2 units both ways. Trace: x goes +, then - (0 - 1 = -1),
    // then + (100 + 5 = 105). y first goes 0 -> 0, then turns + with no offset, then - gives -2.
    CutConfig c = toy_device();
    c.hpgl_units_per_mm = 10;
    c.backlash_x = 0.1;       // x_neg: 1 unit
    c.backlash_x_pos = 0.5;   // 5 units
    c.backlash_y = 0.2;       // 2 units both ways
    c.backlash_deadband = 0;  // x: 0,100,0,100  y: 0,0,100,0
    const auto dev =
        prepare_device_paths({make_path({{0, 0}, {10, 0}, {0, 10}, {10, 0}})}, c);
    EXPECT_EQ(dev[0].points, (std::vector<Point>{{0, 0}, {100, 0}, {-1, 100}, {105, -2}}));

    c.backlash_deadband = 15;  // 150 units: no reversal of 100 switches
    const auto wide = prepare_device_paths({make_path({{0, 0}, {10, 0}, {0, 10}, {10, 0}})}, c);
    EXPECT_EQ(wide[0].points, (std::vector<Point>{{0, 0}, {100, 0}, {0, 100}, {100, 0}}));
}

TEST(DeviceStage, OvercutExtendsTheLastSegmentOfClosedPaths) {
    CutConfig c;  // default device: swap axes, 40 units per mm
    // With both axis backlash values zeroed, only the overcut changes the swapped, scaled square.
    c.backlash_x = c.backlash_y = 0;
    c.overcut = 0.05;
    const CutPath square = make_path({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, Closed::Yes, true);
    const auto dev = prepare_device_paths({square}, c);
    ASSERT_EQ(dev[0].points.size(), 6u);
    // The last segment runs (400,0) -> (0,0) in device units, and 0.05 mm times 40 is 2 units
    // further along -x.
    EXPECT_EQ(dev[0].points.back(), (Point{-2, 0}));

    c.overcut = 0;
    // A zero overcut adds no point, which leaves the five points of the square.
    EXPECT_EQ(prepare_device_paths({square}, c)[0].points.size(), 5u);
}

TEST(DeviceStage, OvercutHonoursClosedOnlyAndNeedsADirection) {
    CutConfig c = toy_device();
    c.overcut = 2;
    const CutPath open = make_path({{0, 0}, {0, 3}, {4, 3}});
    const CutPath unknown_meeting = make_path({{0, 0}, {4, 0}, {4, 3}, {0, 0}}, Closed::Unknown, true);
    const CutPath unknown_apart = make_path({{0, 0}, {4, 0}}, Closed::Unknown, false);
    const CutPath stub = make_path({{0, 0}, {4, 0}, {4, 0}}, Closed::Yes);

    auto dev = prepare_device_paths({open, unknown_meeting, unknown_apart, stub}, c);
    // The open path gets no overcut while overcut_closed_only keeps its default.
    EXPECT_EQ(dev[0].points.size(), 3u);
    // Last segment (4,3) -> (0,0) has length 5: 2 more along it.
    ASSERT_EQ(dev[1].points.size(), 5u);
    EXPECT_NEAR(dev[1].points.back().x, -1.6, 1e-12);
    EXPECT_NEAR(dev[1].points.back().y, -1.2, 1e-12);
    // Unknown with ends apart is not treated as closed, so the path stays at two points.
    EXPECT_EQ(dev[2].points.size(), 2u);
    EXPECT_EQ(dev[3].points.size(), 3u);  // coincident last points give no direction

    // With the closed-only rule off, open paths are extended too: (0,3) -> (4,3) grows by 2 to
    // (6,3), and (0,0) -> (4,0) grows to (6,0).
    c.overcut_closed_only = false;
    dev = prepare_device_paths({open, unknown_apart}, c);
    EXPECT_EQ(dev[0].points.back(), (Point{6, 3}));
    EXPECT_EQ(dev[1].points.back(), (Point{6, 0}));
}

}  // namespace
}  // namespace vexplot
