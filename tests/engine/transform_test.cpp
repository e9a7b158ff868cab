// SPDX-License-Identifier: MIT
// Pre-transform and forced winding of flattened paths.
#include "core/geometry/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/geometry/geometry.h"

namespace vexplot {
namespace {

// A NaN coordinate, used to check that points pass through unchanged and how a NaN area is
// treated.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets every field besides the points to a value other than its default, so a transform that drops
// or resets one is caught by ExpectSameFieldsButPoints.
CutPath MakePath(std::vector<Point> pts, Closed closed, bool ends_meet = false) {
    CutPath p;
    p.points = std::move(pts);
    p.closed = closed;
    p.ends_meet = ends_meet;
    p.fill_color = "#00FF00";
    p.has_fill_color = true;
    p.speed = 123;
    p.containment_depth = 2;
    p.is_nested = true;
    p.reversible = false;
    p.swivel_ranges = {{0, 1}};
    return p;
}

void ExpectSameFieldsButPoints(const CutPath& a, const CutPath& b) {
    EXPECT_EQ(a.swivel_ranges, b.swivel_ranges);
    EXPECT_EQ(a.fill_color, b.fill_color);
    EXPECT_EQ(a.has_fill_color, b.has_fill_color);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.containment_depth, b.containment_depth);
    EXPECT_EQ(a.is_nested, b.is_nested);
    EXPECT_EQ(a.ends_meet, b.ends_meet);
    EXPECT_EQ(a.reversible, b.reversible);
    EXPECT_EQ(a.closed, b.closed);
}

// Counter-clockwise on the drawing (y down): negative shoelace area.
const std::vector<Point> kCcwSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

// A default CutConfig must copy the points bit for bit; memcmp is needed because NaN never equals
// itself and -0.0 equals 0.0 under ==.
TEST(PreTransform, NeutralSettingsLeaveEveryBitAlone) {
    const PathList in = {MakePath({{0.1, 0.2}, {kNaN, -0.0}, {1e308, 3}}, Closed::No)};
    const PathList out = apply_pre_transform(in, CutConfig{});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::memcmp(out[0].points.data(), in[0].points.data(), 3 * sizeof(Point)), 0);
}

// Each case sets one or more steps; the combined cases fix the order scale, mirror, rotate,
// offset.
TEST(PreTransform, StepsApplyInOrderScaleMirrorRotateOffset) {
    struct Case {
        const char* name;
        double scale, rotate;
        bool mx, my;
        double ox, oy;
        Point in, out;
    };
    // The offset case simply adds: (3,4) plus (5,-1) gives (8,3).
    const Case cases[] = {
        {"scale", 2, 0, false, false, 0, 0, {3, 4}, {6, 8}},
        {"mirror x flips the sign, no re-centring", 1, 0, true, false, 0, 0, {3, 4}, {-3, 4}},
        {"mirror y", 1, 0, false, true, 0, 0, {3, 4}, {3, -4}},
        {"offset", 1, 0, false, false, 5, -1, {3, 4}, {8, 3}},
        {"rotate 90", 1, 90, false, false, 0, 0, {1, 0}, {0, 1}},
        // Mirror before rotation: (3,4) -> (-3,4) -> rotated 90 -> (-4,-3).
        {"mirror then rotate", 1, 90, true, false, 0, 0, {3, 4}, {-4, -3}},
        // Scale, rotate, then offset: (1,0) -> (2,0) -> (0,2) -> (10,12).
        {"scale rotate offset", 2, 90, false, false, 10, 10, {1, 0}, {10, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutConfig cfg;
        cfg.svg_pre_scale = c.scale;
        cfg.svg_pre_rotate = c.rotate;
        cfg.svg_pre_mirror_x = c.mx;
        cfg.svg_pre_mirror_y = c.my;
        cfg.svg_pre_offset_x = c.ox;
        cfg.svg_pre_offset_y = c.oy;
        // The extra (0,0) gives a two-point open path; only the first point is checked.
        const CutPath before = MakePath({c.in, {0, 0}}, Closed::No);
        const PathList out = apply_pre_transform({before}, cfg);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(out[0].points[0].x, c.out.x, 1e-12);
        EXPECT_NEAR(out[0].points[0].y, c.out.y, 1e-12);
        ExpectSameFieldsButPoints(out[0], before);
    }
}

// Rotating by 33 degrees must keep |(3,4)| = 5 and |(-7,1)| = sqrt(50).
TEST(PreTransform, RotationKeepsDistancesFromTheOrigin) {
    CutConfig cfg;
    cfg.svg_pre_rotate = 33.0;
    const PathList out = apply_pre_transform({MakePath({{3, 4}, {-7, 1}}, Closed::No)}, cfg);
    EXPECT_NEAR(length(out[0].points[0]), 5.0, 1e-12);
    EXPECT_NEAR(length(out[0].points[1]), std::sqrt(50.0), 1e-12);
    // Positive angles turn +x towards +y.
    EXPECT_GT(out[0].points[0].y, 4.0);
}

// Reversing keeps the first point and walks the rest backwards; a second Cw pass finds a positive
// area and leaves the points alone.
TEST(ForceWinding, CwReversesCcwSquareKeepingItsStartAndIsIdempotent) {
    CutConfig cfg;
    cfg.force_winding = ForceWinding::Cw;
    const CutPath before = MakePath(kCcwSquare, Closed::Yes, true);
    const PathList once = apply_force_winding({before}, cfg);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0].points, (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    EXPECT_GT(signed_area(once[0].points), 0.0);
    ExpectSameFieldsButPoints(once[0], before);
    const PathList twice = apply_force_winding(once, cfg);
    EXPECT_EQ(twice[0].points, once[0].points);

    // And back with "ccw".
    cfg.force_winding = ForceWinding::Ccw;
    // Ccw restores the original square from both the reversed path and the untouched one.
    EXPECT_EQ(apply_force_winding(once, cfg)[0].points, kCcwSquare);
    EXPECT_EQ(apply_force_winding({before}, cfg)[0].points, kCcwSquare);
}

TEST(ForceWinding, ReversalEndsOnTheExactStart) {
    CutConfig cfg;
    cfg.force_winding = ForceWinding::Cw;
    // The last point sits 5e-13 from the start: the reversed path ends on a
    // copy of the start itself.
    const PathList out = apply_force_winding({MakePath({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5e-13, 0}},
                                                       Closed::Yes)},
                                             cfg);
    // The near-start last point is not kept: the reversed path ends on an exact (0,0).
    EXPECT_EQ(out[0].points, (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    // A ring without the repeated start is simply reversed.
    const PathList ring = apply_force_winding({MakePath({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, Closed::Yes)}, cfg);
    // With no closing point the whole ring is reversed, so it now starts at (10,0).
    EXPECT_EQ(ring[0].points, (std::vector<Point>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
}

// Only paths closed by flag, or Unknown with ends_meet set, and with at least three points are
// reoriented.
TEST(ForceWinding, OnlyClosedPathsOfThreeOrMorePointsChange) {
    CutConfig cfg;
    cfg.force_winding = ForceWinding::Cw;
    const PathList in = {
        MakePath(kCcwSquare, Closed::No, true),           // declared open
        MakePath(kCcwSquare, Closed::Unknown, false),     // unknown, ends not marked as meeting
        MakePath({{0, 0}, {5, 5}}, Closed::Yes),          // too short
        MakePath(kCcwSquare, Closed::Unknown, true),      // unknown and ends meet: closed
    };
    const PathList out = apply_force_winding(in, cfg);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].points, kCcwSquare);
    EXPECT_EQ(out[1].points, kCcwSquare);
    EXPECT_EQ(out[2].points, in[2].points);
    EXPECT_NE(out[3].points, kCcwSquare);

    // Preserve leaves even a closed counter-clockwise path as it is.
    cfg.force_winding = ForceWinding::Preserve;
    EXPECT_EQ(apply_force_winding({in[3]}, cfg)[0].points, kCcwSquare);
}

// The NaN coordinate makes the area NaN, which is treated as counter-clockwise: Ccw keeps the
// order and Cw reverses it.
TEST(ForceWinding, NonNumberAreaCountsAsCounterClockwise) {
    const std::vector<Point> bad = {{0, 0}, {kNaN, 10}, {10, 10}, {10, 0}};
    CutConfig cfg;
    cfg.force_winding = ForceWinding::Ccw;
    const PathList kept = apply_force_winding({MakePath(bad, Closed::Yes)}, cfg);
    EXPECT_TRUE(std::isnan(kept[0].points[1].x));
    EXPECT_EQ(kept[0].points[3], (Point{10, 0}));
    cfg.force_winding = ForceWinding::Cw;
    const PathList reversed = apply_force_winding({MakePath(bad, Closed::Yes)}, cfg);
    // The ring has no repeated start, so reversal makes (10,0) the first point.
    EXPECT_EQ(reversed[0].points[0], (Point{10, 0}));
}

}  // namespace
}  // namespace vexplot
