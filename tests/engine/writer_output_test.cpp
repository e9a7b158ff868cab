// SPDX-License-Identifier: MIT
// Golden texts of the six writers on small hand-checked inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/writer/family.h"
#include "core/writer/hpgl.h"
#include "core/writer/mod.h"
#include "core/writer/path.h"

namespace vexplot {
namespace {

// ends_meet follows the points here: it is true only when the first and last points are equal, and
// false for an empty path.
CutPath make_path(std::vector<Point> pts, Closed closed = Closed::No) {
    CutPath p;
    p.points = std::move(pts);
    p.closed = closed;
    p.ends_meet = !p.points.empty() && p.points.front() == p.points.back();
    return p;
}

// The default configuration with nothing added to the geometry.
CutConfig plain_default() {
    // Orientation and units stay at their defaults, so this config prints the square swapped and
    // scaled by 40.
    CutConfig c;
    c.blade_offset = 0;
    c.overcut = 0;
    c.backlash_x = 0;
    c.backlash_y = 0;
    return c;
}

// One device unit per millimetre and the axes as drawn, so that the input
// points are the printed coordinates.
CutConfig toy_device() {
    CutConfig c = plain_default();
    c.hpgl_units_per_mm = 1;
    c.orientation_swap_xy = false;
    return c;
}

// A 10 mm square that returns to its start and is marked closed.
CutPath square_mm() { return make_path({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, Closed::Yes); }

// p0..p8 at x = 10·i, with a swivel arc over p3..p5.
CutPath nine_points(std::vector<std::pair<std::size_t, std::size_t>> ranges = {{3, 5}}) {
    std::vector<Point> pts;
    // Point i is (10i, i % 2), so in the expected texts p3 prints as 30,1 and p8 as 80,0.
    for (int i = 0; i < 9; ++i) pts.push_back({10.0 * i, static_cast<double>(i % 2)});
    CutPath p = make_path(std::move(pts));
    p.swivel_ranges = std::move(ranges);
    return p;
}

// Puts the format first, so the calls below line up as a table.
std::string write(OutputFormat f, const PathList& paths, const CutConfig& c) { return write_output(paths, c, f); }

// ---- empty document ----------------------------------------------------

TEST(Writers, EmptyDocumentGivesOnlyHeaderAndTrailer) {
    const CutConfig c;  // full defaults
    const PathList nothing;
    // With full defaults each writer still gives its header and trailer when there are no paths.
    // The Brevan T command carries speed 500 and force 25, the same values as VS500 and FS25 in
    // the HPGL text.
    EXPECT_EQ(write(OutputFormat::Brevan, nothing, c), "T1,0,500,25;IN IN U0,0 @;");
    EXPECT_EQ(write(OutputFormat::Toleno, nothing, c), "IN;FS60;VS200;PU0,0;PD1,1;PU0,0;SP1;FS25;VS500;PU0,0; @ @");
    EXPECT_EQ(write(OutputFormat::Hpgl, nothing, c), "IN;SP1;FS25;VS500;PU;SP0;");
    EXPECT_EQ(write(OutputFormat::Path, nothing, c), "");
    EXPECT_EQ(write(OutputFormat::BrevanPlain, nothing, c), "IN IN U0,0 @;");
    EXPECT_EQ(write(OutputFormat::TolenoPlain, nothing, c), "");
    // Paths too short to cut count as nothing.
    EXPECT_EQ(write(OutputFormat::Hpgl, {make_path({{3, 3}}), make_path({})}, c), "IN;SP1;FS25;VS500;PU;SP0;");
    // An OutputFormat cast from the integer 6 gives an empty string.
    EXPECT_EQ(write_output(nothing, c, static_cast<OutputFormat>(6)), "");
}

// ---- HPGL ----------------------------------------------------------------

TEST(HpglWriter, SquareOnTheDefaultDevice) {
    CutConfig c = plain_default();
    // The default device swaps the axes and multiplies by 40, so (10,0) prints as 0,400. All
    // pen-down points share one PD command as comma-separated pairs.
    EXPECT_EQ(write_hpgl({square_mm()}, c), "IN;SP1;FS25;VS500;PU0,0;PD0,400,400,400,400,0,0,0;PU;SP0;");

    c.overcut = 0.05;
    // A 0.05 mm overcut is 2 units past the closing (400,0) -> (0,0) segment, appended as -2,0.
    EXPECT_EQ(write_hpgl({square_mm()}, c), "IN;SP1;FS25;VS500;PU0,0;PD0,400,400,400,400,0,0,0,-2,0;PU;SP0;");

    c.overcut = 0;
    // With two decimals every coordinate is printed that way, the PU start included.
    c.coord_decimals = 2;
    EXPECT_EQ(write_hpgl({square_mm()}, c),
              "IN;SP1;FS25;VS500;PU0.00,0.00;PD0.00,400.00,400.00,400.00,400.00,0.00,0.00,0.00;PU;SP0;");
}

TEST(HpglWriter, HeaderFollowsPenForceAndSpeedSettings) {
    const PathList one{make_path({{1, 2}, {3, 4}})};
    // The rows show that a pen number of zero or below omits SP. Force and speed are printed as
    // given, even -7.
    struct Case {
        int pen;
        int force;
        int speed;
        const char* text;
    } cases[] = {
        {1, 25, 500, "IN;SP1;FS25;VS500;PU1,2;PD3,4;PU;SP0;"},
        {0, 25, 500, "IN;FS25;VS500;PU1,2;PD3,4;PU;SP0;"},
        {-3, 25, 500, "IN;FS25;VS500;PU1,2;PD3,4;PU;SP0;"},
        {4, -7, 12, "IN;SP4;FS-7;VS12;PU1,2;PD3,4;PU;SP0;"},
    };
    for (const auto& tc : cases) {
        CutConfig c = toy_device();
        c.pen_number = tc.pen;
        c.force = tc.force;
        c.speed = tc.speed;
        EXPECT_EQ(write_hpgl(one, c), tc.text) << tc.pen;
    }
}

TEST(HpglWriter, SpeedCommandOnlyWhenThePathSpeedChanges) {
    auto planned = [](std::optional<std::int32_t> speed, double y) {
        CutPath p = make_path({{0, y}, {5, y}});
        p.speed = speed;
        return p;
    };
    CutConfig c = toy_device();
    c.adaptive_speed = true;
    // With one speed on both paths, the header's VS takes the planned 300 and no further VS
    // follows.
    EXPECT_EQ(write_hpgl({planned(300, 0), planned(300, 1)}, c), "IN;SP1;FS25;VS300;PU0,0;PD5,0;PU0,1;PD5,1;PU;SP0;");
    // The first planned path always states its speed; an unplanned path falls back to `speed`.
    EXPECT_EQ(write_hpgl({planned(500, 0), planned(350, 1), planned(350, 2), planned(std::nullopt, 3)}, c),
              "IN;SP1;FS25;VS500;PU0,0;PD5,0;VS350;PU0,1;PD5,1;PU0,2;PD5,2;VS500;PU0,3;PD5,3;PU;SP0;");

    // Turning adaptive_speed off gives the same text here, because planned path speeds still emit
    // VS commands.
    c.adaptive_speed = false;
    EXPECT_EQ(write_hpgl({planned(500, 0), planned(350, 1)}, c),
              "IN;SP1;FS25;VS500;PU0,0;PD5,0;VS350;PU0,1;PD5,1;PU;SP0;");
}

TEST(HpglWriter, LiftSplitsThePenDownRunAroundSwivelArcs) {
    CutConfig c = toy_device();
    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_force = 10;
    // Lift with a swivel force splits the run at the arc 3..5. It writes VS500;FS10 before the
    // segment into p3 and restores VS500;FS25 before p6. The speed stays 500 because no swivel
    // speed is set.
    EXPECT_EQ(write_hpgl({nine_points()}, c),
              "IN;SP1;FS25;VS500;PU0,0;PD10,1,20,0;VS500;FS10;PD30,1,40,0,50,1;VS500;FS25;PD60,0,70,1,80,0;PU;SP0;");

    c.blade_corner_action = BladeCornerAction::Swivel;
    // Swivel keeps a single pen-down run.
    EXPECT_EQ(write_hpgl({nine_points()}, c),
              "IN;SP1;FS25;VS500;PU0,0;PD10,1,20,0,30,1,40,0,50,1,60,0,70,1,80,0;PU;SP0;");

    // "lift" without a swivel force or speed leaves the path whole.
    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_force.reset();
    EXPECT_EQ(write_hpgl({nine_points()}, c),
              "IN;SP1;FS25;VS500;PU0,0;PD10,1,20,0,30,1,40,0,50,1,60,0,70,1,80,0;PU;SP0;");
}

TEST(HpglWriter, SwivelSpeedIsCappedByThePathSpeed) {
    CutConfig c = toy_device();
    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_speed = 100;
    // Over the arc 2..3, a swivel speed of 100 below the 500 path speed is written as VS100. FS
    // stays 25 because no swivel force is set. A swivel speed of 800 is capped to VS500.
    const CutPath p = nine_points({{2, 3}});
    EXPECT_EQ(write_hpgl({p}, c), "IN;SP1;FS25;VS500;PU0,0;PD10,1;VS100;FS25;PD20,0,30,1;VS500;FS25;PD40,0,50,1,60,0,"
                                  "70,1,80,0;PU;SP0;");
    c.swivel_speed = 800;
    EXPECT_EQ(write_hpgl({p}, c), "IN;SP1;FS25;VS500;PU0,0;PD10,1;VS500;FS25;PD20,0,30,1;VS500;FS25;PD40,0,50,1,60,0,"
                                  "70,1,80,0;PU;SP0;");
    // The switches do not change the tracked speed: the next path at 500 gets no VS.
    c.swivel_speed = 100;
    const std::string two = write_hpgl({p, make_path({{0, 5}, {1, 5}})}, c);
    // The second path ends the text without a VS command.
    EXPECT_EQ(two.substr(two.size() - 24), "80,0;PU0,5;PD1,5;PU;SP0;");
}

TEST(HpglWriter, RangesAtThePathEndsSwitchNothing) {
    CutConfig c = toy_device();
    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_force = 10;
    // The arc from point 0 gets only its restore; the arc ending on the last
    // point gets only its swivel switch.
    EXPECT_EQ(write_hpgl({nine_points({{0, 2}, {6, 8}})}, c),
              "IN;SP1;FS25;VS500;PU0,0;PD10,1,20,0;VS500;FS25;PD30,1,40,0,50,1;VS500;FS10;PD60,0,70,1,80,0;PU;SP0;");
    // An index that starts one arc and follows another takes the swivel switch.
    EXPECT_EQ(write_hpgl({nine_points({{1, 2}, {3, 4}})}, c),
              "IN;SP1;FS25;VS500;PU0,0;VS500;FS10;PD10,1,20,0;VS500;FS10;PD30,1,40,0;VS500;FS25;PD50,1,60,0,70,1,"
              "80,0;PU;SP0;");
    // Ranges beyond the path never trigger.
    const std::size_t huge = std::numeric_limits<std::size_t>::max();
    // {4, huge} starts inside the path, so its swivel switch is written before p4. Its end lies
    // past p8, so no restore follows. {20,30} and {huge,huge} write nothing.
    EXPECT_EQ(write_hpgl({nine_points({{20, 30}, {4, huge}, {huge, huge}})}, c),
              "IN;SP1;FS25;VS500;PU0,0;PD10,1,20,0,30,1;VS500;FS10;PD40,0,50,1,60,0,70,1,80,0;PU;SP0;");
}

TEST(HpglWriter, NonFiniteAndHugeCoordinatesStayPrintable) {
    CutConfig c = toy_device();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Trace: NaN prints 0, 1e300 and -1e300 saturate to the 64-bit limits, and 2.5 rounds half to
    // even to 2.
    EXPECT_EQ(write_hpgl({make_path({{nan, 1e300}, {-1e300, 2.5}})}, c),
              "IN;SP1;FS25;VS500;PU0,9223372036854775807;PD-9223372036854775808,2;PU;SP0;");
    c.scale = nan;
    // A NaN scale makes every coordinate NaN, so each one prints as 0.
    EXPECT_EQ(write_hpgl({make_path({{1, 1}, {2, 2}})}, c), "IN;SP1;FS25;VS500;PU0,0;PD0,0;PU;SP0;");
}

// ---- path text -----------------------------------------------------------

TEST(PathTextWriter, OneCommandPerPointAndNothingElse) {
    CutConfig c = plain_default();
    // Every point gets its own PU or PD command, with no header or trailer.
    EXPECT_EQ(write_path_text({square_mm()}, c), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    c.coord_decimals = 1;
    // Trace: (0.01,0) swaps to (0,0.01) and times 40 gives (0,0.4). (0,0.5) becomes (20,0).
    EXPECT_EQ(write_path_text({make_path({{0.01, 0}, {0, 0.5}})}, c), "PU0.0,0.4;PD20.0,0.0;");

    // Speeds, forces and swivel arcs are not written.
    CutConfig t = toy_device();
    t.blade_corner_action = BladeCornerAction::Lift;
    t.swivel_force = 10;
    t.adaptive_speed = true;
    CutPath p = nine_points({{2, 4}});
    p.speed = 300;
    // The one-point path is dropped, so the text starts at PU0,0.
    EXPECT_EQ(write_path_text({make_path({{7, 7}}), p}, t),
              "PU0,0;PD10,1;PD20,0;PD30,1;PD40,0;PD50,1;PD60,0;PD70,1;PD80,0;");
}

// ---- Brevan --------------------------------------------------------------

TEST(BrevanWriter, PlainDialectIsMovesAndDrawsOnly) {
    const CutConfig c = toy_device();
    const PathList line{make_path({{0, 0}, {400, 0}})};
    // "IN IN " opens the text, U moves with the pen up, and D draws. The trailer goes back to U0,0
    // before "@;".
    EXPECT_EQ(write_brevan_plain(line, c), "IN IN U0,0 D400,0 U0,0 @;");
    EXPECT_EQ(write_brevan_plain({make_path({{1, 2}, {3, 4}, {5, 6}}), make_path({{7, 8}, {9, 10}})}, c),
              "IN IN U1,2 D3,4 D5,6 U7,8 D9,10 U0,0 @;");
}

TEST(BrevanWriter, FullDialectSetsToolAndSwivelCommands) {
    CutConfig c = toy_device();
    // The full dialect puts a T command with speed 500 and force 25 ahead of the plain text.
    EXPECT_EQ(write_brevan({make_path({{0, 0}, {400, 0}})}, c), "T1,0,500,25;IN IN U0,0 D400,0 U0,0 @;");

    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_speed = 100;
    c.swivel_force = 10;
    // Over the arc 3..5 the tool switches to T1,0,100,10 before the draw to p3, and back to
    // T1,0,500,25 before p6.
    EXPECT_EQ(write_brevan({nine_points()}, c),
              "T1,0,500,25;IN IN U0,0 D10,1 D20,0 T1,0,100,10; D30,1 D40,0 D50,1 T1,0,500,25; D60,0 D70,1 D80,0"
              " U0,0 @;");
    // The swivel speed is taken as given, even above the cutting speed.
    c.swivel_speed = 800;
    c.swivel_force.reset();
    // The arc {7,8} ends on the last point, so only its switch appears. Without swivel_force the
    // force stays 25, and the speed 800 is written uncapped, unlike the HPGL VS.
    EXPECT_EQ(write_brevan({nine_points({{7, 8}})}, c),
              "T1,0,500,25;IN IN U0,0 D10,1 D20,0 D30,1 D40,0 D50,1 D60,0 T1,0,800,25; D70,1 D80,0 U0,0 @;");

    c.blade_corner_action = BladeCornerAction::Swivel;
    // Swivel writes no T switches.
    EXPECT_EQ(write_brevan({nine_points()}, c),
              "T1,0,500,25;IN IN U0,0 D10,1 D20,0 D30,1 D40,0 D50,1 D60,0 D70,1 D80,0 U0,0 @;");
}

TEST(BrevanWriter, IgnoresPlannedSpeedsDecimalsAndTheZc1Switch) {
    CutConfig c = toy_device();
    c.coord_decimals = 3;
    CutPath p = make_path({{2.5, -2.5}, {3.5, 0}});
    p.speed = 300;
    // Coordinates round half to even to integers whatever coord_decimals says: 2.5 -> 2, -2.5 ->
    // -2, 3.5 -> 4. The planned speed 300 is not used.
    const std::string expected = "T1,0,500,25;IN IN U2,-2 D4,0 U0,0 @;";
    EXPECT_EQ(write_brevan({p}, c), expected);
    c.brevan_zc1 = true;
    EXPECT_EQ(write_brevan({p}, c), expected);
    EXPECT_EQ(write_brevan_plain({p}, c), "IN IN U2,-2 D4,0 U0,0 @;");
}

// ---- Toleno --------------------------------------------------------------

TEST(TolenoWriter, FullDialectSelectsToolsForSwivelArcs) {
    CutConfig c = toy_device();
    // Toleno writes a fixed preamble, then SP1 with the configured force and speed, then one PD
    // per point, and ends with PU0,0; @ @.
    EXPECT_EQ(write_toleno({make_path({{0, 0}, {400, 0}})}, c),
              "IN;FS60;VS200;PU0,0;PD1,1;PU0,0;SP1;FS25;VS500;PU0,0;PD400,0;PU0,0; @ @");

    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_speed = 100;
    // Over the arc 3..5 it selects SP2 with VS100, while the force stays 25. It returns to
    // SP1;FS25;VS500 before p6.
    EXPECT_EQ(write_toleno({nine_points()}, c),
              "IN;FS60;VS200;PU0,0;PD1,1;PU0,0;SP1;FS25;VS500;PU0,0;PD10,1;PD20,0;SP2;FS25;VS100;PD30,1;PD40,0;"
              "PD50,1;SP1;FS25;VS500;PD60,0;PD70,1;PD80,0;PU0,0; @ @");

    c.blade_corner_action = BladeCornerAction::Swivel;
    c.force = 33;
    c.speed = 250;
    CutPath p = nine_points();
    p.speed = 120;  // planned speeds never appear
    // The header takes force 33 and speed 250 from the config.
    EXPECT_EQ(write_toleno({p}, c),
              "IN;FS60;VS200;PU0,0;PD1,1;PU0,0;SP1;FS33;VS250;PU0,0;PD10,1;PD20,0;PD30,1;PD40,0;PD50,1;PD60,0;"
              "PD70,1;PD80,0;PU0,0; @ @");
}

TEST(TolenoWriter, PlainDialectIsBarePenCommands) {
    CutConfig c = toy_device();
    c.coord_decimals = 2;  // no effect: integers only
    EXPECT_EQ(write_toleno_plain({make_path({{0, 0}, {400, 0}})}, c), "PU0,0;PD400,0;");
    // Half-to-even integer rounding: -2.5 -> -2, 2.5 -> 2, 0.5 -> 0, 1.5 -> 2.
    EXPECT_EQ(write_toleno_plain({make_path({{-2.5, 2.5}, {0.5, 1.5}})}, c), "PU-2,2;PD0,2;");
}

// ---- the device stage as the writers see it ---------------------------

TEST(Writers, AllFormatsShareTheDeviceStage) {
    // Default orientation, origin moved to the drawing, overcut on the closed
    // square: every writer prints the same device points.
    CutConfig c = plain_default();
    // The swapped, scaled square would start at (200,200) and is shifted to (0,0). So every format
    // prints the unshifted square plus the -2,0 overcut.
    c.preserve_origin = false;
    c.overcut = 0.05;
    const CutPath shifted = make_path({{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}, Closed::Yes);
    EXPECT_EQ(write(OutputFormat::TolenoPlain, {shifted}, c), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;PD-2,0;");
    EXPECT_EQ(write(OutputFormat::Path, {shifted}, c), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;PD-2,0;");
    EXPECT_EQ(write(OutputFormat::BrevanPlain, {shifted}, c), "IN IN U0,0 D0,400 D400,400 D400,0 D0,0 D-2,0 U0,0 @;");
    EXPECT_EQ(write(OutputFormat::Hpgl, {shifted}, c), "IN;SP1;FS25;VS500;PU0,0;PD0,400,400,400,400,0,0,0,-2,0;PU;SP0;");
}

TEST(Writers, RestoreFallsBeforeTheOvercutWhenAnArcEndsThePath) {
    // The overcut point follows the arc's last point, so the restore switch
    // is written before it.
    CutConfig c = toy_device();
    c.overcut = 5;
    c.overcut_closed_only = false;
    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_force = 10;
    CutPath p = make_path({{0, 0}, {10, 0}, {20, 0}});
    p.swivel_ranges = {{1, 2}};
    // An overcut of 5 units extends the open path from 20 to 25 along its last segment. The arc
    // 1..2 switches right after PU0,0, before p1.
    EXPECT_EQ(write_hpgl({p}, c), "IN;SP1;FS25;VS500;PU0,0;VS500;FS10;PD10,0,20,0;VS500;FS25;PD25,0;PU;SP0;");
    // The plain Toleno dialect writes no switches, only the extra overcut point.
    EXPECT_EQ(write_toleno_plain({p}, c), "PU0,0;PD10,0;PD20,0;PD25,0;");
    EXPECT_EQ(write_brevan({p}, c), "T1,0,500,25;IN IN U0,0 T1,0,500,10; D10,0 D20,0 T1,0,500,25; D25,0 U0,0 @;");
    EXPECT_EQ(write_toleno({p}, c),
              "IN;FS60;VS200;PU0,0;PD1,1;PU0,0;SP1;FS25;VS500;PU0,0;SP2;FS10;VS500;PD10,0;PD20,0;SP1;FS25;VS500;"
              "PD25,0;PU0,0; @ @");
}

}  // namespace
}  // namespace vexplot
