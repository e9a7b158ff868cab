// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ui/preview/preview_model.h"

namespace {

using cut_ui::ClipSegmentToRect;
using cut_ui::DistanceToSegment;
using cut_ui::HpglPreviewModel;
using cut_ui::PreviewMove;
using cut_ui::PreviewPoint;

// Checks the HPGL preview model through its public API: pen moves and page size parsed from text,
// the segments, cumulative lengths and sub-path runs derived from them, fitting, wheel and drag
// view changes, click selection and hit testing, playback progress and draw extent, grid steps,
// status text and segment clipping. Most tests build a fresh model, give it a client size and a
// text, and often set the view by hand with SetView so that expected pixel and model values can be
// worked out directly. ParseCase rows feed the parameterised PreviewParse suite with a text, the
// expected SetHpgl result and the exact move list.
struct ParseCase {
    const char* name;
    std::string text;
    bool ok;
    std::vector<PreviewMove> moves;
};

class PreviewParse : public ::testing::TestWithParam<ParseCase> {};

// Doubles are compared exactly because every expected coordinate in the rows is exactly
// representable, for example 1.5 and 22.5.
TEST_P(PreviewParse, ReadsPenMovesOnly) {
    const ParseCase& c = GetParam();
    HpglPreviewModel m;
    EXPECT_EQ(m.SetHpgl(c.text), c.ok);
    ASSERT_EQ(m.Moves().size(), c.moves.size());
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
        EXPECT_EQ(m.Moves()[i].penDown, c.moves[i].penDown) << i;
        EXPECT_EQ(m.Moves()[i].x, c.moves[i].x) << i;
        EXPECT_EQ(m.Moves()[i].y, c.moves[i].y) << i;
    }
}

// The last lambda turns each row's name into its test name. Taken together, the rows require that
// only the first pair of a command counts, that a bare PU adds no move, that setup commands are
// ignored, and that a text without moves reports false.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewParse,
    ::testing::Values(
        ParseCase{"OnlyFirstPairOfACommand", "PD100,200,300,400;", true, {{true, 100, 200}}},
        ParseCase{"BarePenUpAddsNothing",
                  "PU0,0;PD400,0;PD400,400;PU;",
                  true,
                  {{false, 0, 0}, {true, 400, 0}, {true, 400, 400}}},
        ParseCase{"SetupCommandsContributeNothing",
                  "IN;SP1;VS500;FS25;TB26,8000,4000;CT1;LT;SI0.2,0.3;DI1,0;PA;!PG;PG;T3;@;PU10,20;SP0;",
                  true,
                  {{false, 10, 20}}},
        ParseCase{"ShortFormsAndWhiteSpace",
                  "U0,0 D10,0\nD10,10\r\n\tU5,5",
                  true,
                  {{false, 0, 0}, {true, 10, 0}, {true, 10, 10}, {false, 5, 5}}},
        ParseCase{"LowerCaseAndSigns", "pu+5,-6;pd1.5,2.25e1", true, {{false, 5, -6}, {true, 1.5, 22.5}}},
        ParseCase{"SpaceAfterCommaSplitsThePair", "PD100, 200;PD7,8", true, {{true, 7, 8}}},
        ParseCase{"DecimalCommaIsNotADecimalPoint", "PD1,5,2", true, {{true, 1, 5}}},
        ParseCase{"BrokenNumbersAreSkipped",
                  "PDa,b;PD1,;PD,1;PDnan,1;PD1,inf;PD1e999,1;PD+-1,2;PD;PU;D;UX1,2",
                  false,
                  {}},
        ParseCase{"EmptyText", "", false, {}},
        ParseCase{"OnlySeparators", " ;;\r\n\t ;", false, {}},
        ParseCase{"PageSizeAloneHasNoMoves", "FSIZE8000,4000;", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The w and h fields stay 0 whenever no valid FSIZE was read.
struct PageCase {
    std::string text;
    bool hasPage;
    double w, h;
};

TEST(PreviewParse, PageSizeNeedsTwoPositiveFiniteNumbers) {
    // The last row shows that a later invalid FSIZE leaves the earlier valid page in place.
    const PageCase cases[] = {
        {"FSIZE8000,4000;PU0,0;PD40,40", true, 8000, 4000},
        {"fsize 100,50;PU0,0", false, 0, 0},  // the space splits the command from its numbers
        {"FSIZE0,4000;PU0,0", false, 0, 0},
        {"FSIZE-5,4000;PU0,0", false, 0, 0},
        {"FSIZEinf,4000;PU0,0", false, 0, 0},
        {"FSIZE8000;PU0,0", false, 0, 0},
        {"FSIZE8000,4000;FSIZE0,0;PU0,0", true, 8000, 4000},
    };
    for (const PageCase& c : cases) {
        HpglPreviewModel m;
        m.SetHpgl(c.text);
        EXPECT_EQ(m.HasPageSize(), c.hasPage) << c.text;
        EXPECT_EQ(m.PageWidth(), c.w) << c.text;
        EXPECT_EQ(m.PageHeight(), c.h) << c.text;
    }
    // Two SetHpgl calls on one model must not carry the page over from the first text to the
    // second.
    HpglPreviewModel m;
    m.SetHpgl("FSIZE8000,4000;PU0,0");
    m.SetHpgl("PU0,0;PD1,1");
    EXPECT_FALSE(m.HasPageSize()) << "a new text forgets the old page";
}

TEST(PreviewModel, SubPathsAreRunsOfCutMoves) {
    HpglPreviewModel m;
    // Each run starts at the pen position before its first cut, and a PU ends it. So the lone
    // PU40,40 starts nothing, and the third run begins at 41,41.
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD10,0;PD10,10;PU20,20;PD30,30;PU40,40;PU41,41;PD50,50"));
    using P = std::vector<PreviewPoint>;
    const std::vector<P> expected = {{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 30}}, {{41, 41}, {50, 50}}};
    ASSERT_EQ(m.SubPaths().size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        ASSERT_EQ(m.SubPaths()[s].size(), expected[s].size()) << s;
        for (std::size_t k = 0; k < expected[s].size(); ++k) {
            EXPECT_EQ(m.SubPaths()[s][k].x, expected[s][k].x);
            EXPECT_EQ(m.SubPaths()[s][k].y, expected[s][k].y);
        }
    }
    // A text that starts cutting at once starts its run at its own first point.
    ASSERT_TRUE(m.SetHpgl("PD10,0;PD20,0"));
    ASSERT_EQ(m.SubPaths().size(), 1u);
    // The three points are 10,0 as the run's start, 10,0 again as the end of the first cut, and
    // then 20,0.
    EXPECT_EQ(m.SubPaths()[0].size(), 3u);
    EXPECT_EQ(m.SubPaths()[0][0].x, 10);
    // Travel only: no runs.
    ASSERT_TRUE(m.SetHpgl("PU0,0;PU5,5"));
    EXPECT_TRUE(m.SubPaths().empty());
}

TEST(PreviewModel, SegmentsLengthsAndBounds) {
    HpglPreviewModel m;
    // Lengths are Euclidean. (-7,2)→(-4,6) is 5, (-4,6)→(20,6) is 24 and (20,6)→(20,-30) is 36.
    // The first move has no predecessor and gets the 1e-12 floor instead of 0.
    ASSERT_TRUE(m.SetHpgl("PU-7,2;PD-4,6;PU20,6;PD20,-30"));
    const auto& s = m.Segments();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].length, 1e-12) << "the first segment stands still";
    EXPECT_EQ(s[1].length, 5.0);
    EXPECT_TRUE(s[1].penDown);
    EXPECT_EQ(s[2].length, 24.0);
    EXPECT_FALSE(s[2].penDown);
    EXPECT_EQ(s[3].length, 36.0);
    // CumulativeLength has one entry more than Segments and starts at 0, so entry i + 1 is the
    // length reached once segment i is done.
    const std::vector<double> cum = {0.0, 1e-12, 1e-12 + 5.0, 1e-12 + 5.0 + 24.0, 1e-12 + 5.0 + 24.0 + 36.0};
    EXPECT_EQ(m.CumulativeLength(), cum);
    EXPECT_EQ(m.TotalLength(), cum.back());
    // Bounds take travel moves too.
    EXPECT_EQ(m.MinX(), -7);
    EXPECT_EQ(m.MaxX(), 20);
    EXPECT_EQ(m.MinY(), -30);
    EXPECT_EQ(m.MaxY(), 6);
}

TEST(PreviewModel, NewTextStopsPlayingClearsSelectionAndShowsAll) {
    HpglPreviewModel m;
    m.SetClientSize(500, 300);
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,0;PD400,400;PU"));
    m.SelectSubPath(0);
    ASSERT_TRUE(m.Play());
    m.Tick();
    // Replacing the text stops playback, drops the selection and shows the whole drawing, so
    // Progress reads 1 rather than 0.
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD10,0"));
    EXPECT_FALSE(m.IsPlaying());
    EXPECT_EQ(m.SelectedSubPath(), -1);
    EXPECT_EQ(m.Progress(), 1.0);
    // A text without moves is still kept as HpglText, yet every derived list empties.
    // CumulativeLength keeps only its leading 0.
    EXPECT_FALSE(m.SetHpgl("garbage"));
    EXPECT_FALSE(m.HasMoves());
    EXPECT_TRUE(m.Segments().empty());
    EXPECT_TRUE(m.SubPaths().empty());
    EXPECT_EQ(m.TotalLength(), 0.0);
    EXPECT_EQ(m.CumulativeLength(), std::vector<double>{0.0});
    EXPECT_EQ(m.HpglText(), "garbage");
}

// Each row holds a text, a client size, and the view that SetHpgl alone should leave behind, since
// setting a text fits it.
struct FitCase {
    const char* text;
    int w, h;
    double scale, offsetX, offsetY;
};

TEST(PreviewModel, FitCentresTheDrawingInsideTheMargin) {
    // The expected views keep 48 pixels on each side, so 496 × 296 leaves 400 × 200. The scale is
    // the smaller ratio and the spare space is split evenly. First row: min(400/400, 200/400) =
    // 0.5, offsetX = (496 - 200) / 2 = 148, offsetY = (296 - 200) / 2 = 48. With the 8000 × 4000
    // page: min(400/8000, 200/4000) = 0.05.
    const FitCase cases[] = {
        // 400 × 200 pixels to fit into; the square is limited by the height.
        {"PU0,0;PD400,0;PD400,400", 496, 296, 0.5, 148.0, 48.0},
        // Bounds away from the origin.
        {"PU100,50;PD300,50;PD300,150", 496, 296, 2.0, (496 - 400) / 2.0 - 200.0, (296 - 200) / 2.0 - 100.0},
        // A page shows from the origin, however small the cut.
        {"FSIZE8000,4000;PU10,10;PD20,20", 496, 296, 0.05, 48.0, 48.0},
        // A single point counts as 1 × 1.
        {"PU50,60", 496, 296, 200.0, (496 - 200) / 2.0 - 200.0 * 50, (296 - 200) / 2.0 - 200.0 * 60},
    };
    for (const FitCase& c : cases) {
        HpglPreviewModel m;
        m.SetClientSize(c.w, c.h);
        ASSERT_TRUE(m.SetHpgl(c.text)) << c.text;
        EXPECT_DOUBLE_EQ(m.Scale(), c.scale) << c.text;
        EXPECT_DOUBLE_EQ(m.OffsetX(), c.offsetX) << c.text;
        EXPECT_DOUBLE_EQ(m.OffsetY(), c.offsetY) << c.text;
    }
}

TEST(PreviewModel, FitNeedsAClientAreaAndStaysPositiveWhenTiny) {
    HpglPreviewModel m;
    // With a zero width no fit happens, and the default view of scale 1 and offset 0 stays.
    m.SetClientSize(0, 300);
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,400"));
    EXPECT_EQ(m.Scale(), 1.0);
    EXPECT_EQ(m.OffsetX(), 0.0);
    // Smaller than the margins: still upright, never mirrored.
    m.Resize(50, 40);
    EXPECT_GT(m.Scale(), 0.0);
    // 1/400 is one pixel spread over the 400-unit drawing, so the view shrinks without turning
    // negative.
    EXPECT_DOUBLE_EQ(m.Scale(), 1.0 / 400);
    // Resizing refits; FitToWindow after a pan restores the same view.
    m.Resize(496, 496);
    const double s = m.Scale(), ox = m.OffsetX(), oy = m.OffsetY();
    // A pan and a wheel zoom change the view. DoubleClick must then bring back exactly the values
    // that the resize fit produced.
    m.MousePress(10, 10);
    m.MouseMove(60, 90);
    m.MouseRelease(60, 90);
    m.Wheel(5, 5, 120);
    m.DoubleClick();
    EXPECT_EQ(m.Scale(), s);
    EXPECT_EQ(m.OffsetX(), ox);
    EXPECT_EQ(m.OffsetY(), oy);
}

TEST(PreviewModel, WheelZoomKeepsThePointUnderTheCursor) {
    struct Case {
        double x, y;
        int delta;
        double factor;
    };
    // Positive deltas zoom in by 1.15, while zero and negative deltas zoom out by 1/1.15 ≈ 0.8696.
    // Only the sign of delta matters, not its size.
    const Case cases[] = {{100, 80, 120, 1.15}, {0, 0, 1, 1.15}, {333.5, 12, -120, 0.8695652173913044},
                          {-40, 900, 0, 0.8695652173913044}};
    for (const Case& c : cases) {
        HpglPreviewModel m;
        m.SetView(0.37, 12.5, -8.0);
        const PreviewPoint before = m.ToModel(c.x, c.y);
        m.Wheel(c.x, c.y, c.delta);
        EXPECT_EQ(m.Scale(), 0.37 * c.factor);
        // The new offset is the cursor position minus the cursor's model coordinate times the new
        // scale, so ToModel under the cursor is the same before and after.
        EXPECT_EQ(m.OffsetX(), c.x - (c.x - 12.5) / 0.37 * (0.37 * c.factor));
        const PreviewPoint after = m.ToModel(c.x, c.y);
        EXPECT_NEAR(after.x, before.x, 1e-9);
        EXPECT_NEAR(after.y, before.y, 1e-9);
    }
}

TEST(PreviewModel, EndlessZoomNeverLeavesTheNumberRange) {
    HpglPreviewModel m;
    m.SetView(1.0, 10.0, 10.0);
    // 1/1.15 to the power 20000 lies far below the smallest double, so the scale must be held
    // above zero. The 40000 zoom-ins that follow must likewise stay finite.
    for (int i = 0; i < 20000; ++i) m.Wheel(3, 4, -120);
    EXPECT_GT(m.Scale(), 0.0);
    EXPECT_TRUE(std::isfinite(m.OffsetX()));
    for (int i = 0; i < 40000; ++i) m.Wheel(3, 4, 120);
    EXPECT_TRUE(std::isfinite(m.Scale()));
    EXPECT_TRUE(std::isfinite(m.OffsetX()) && std::isfinite(m.OffsetY()));
}

TEST(PreviewModel, DragPansFromTheOffsetsAtThePress) {
    HpglPreviewModel m;
    m.SetClientSize(500, 500);
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD100,0"));
    m.SetView(2.0, 10.0, 20.0);
    m.MousePress(100, 100);
    m.MouseMove(130, 80);
    // Offsets are measured from the press, not from the previous move: 10 + (150 - 100) = 60 and
    // 20 + (140 - 100) = 60.
    m.MouseMove(150, 140);
    EXPECT_EQ(m.OffsetX(), 60.0);
    EXPECT_EQ(m.OffsetY(), 60.0);
    // A release this far from the press is no click, so it reports false and ends the drag.
    EXPECT_FALSE(m.MouseRelease(150, 140));
    EXPECT_FALSE(m.IsDragging());
    m.MouseMove(0, 0);  // no button held any more
    EXPECT_EQ(m.OffsetX(), 60.0);
}

TEST(PreviewModel, ClickWithinFourPixelsSelectsFartherPans) {
    struct Case {
        int dx, dy;
        bool click;
    };
    // The rows fit a limit of 4 on |dx| + |dy|: (2, 2) and (-4, 0) still count as clicks, while
    // (3, 2) and (-2, -3) do not. A click on the line selects run 0, and a pan leaves the
    // selection at -1.
    const Case cases[] = {{0, 0, true}, {3, 0, true}, {2, 2, true}, {-4, 0, true}, {0, -4, true},
                          {5, 0, false}, {3, 2, false}, {-2, -3, false}};
    for (const Case& c : cases) {
        HpglPreviewModel m;
        m.SetClientSize(500, 500);
        ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,0"));
        m.SetView(1.0, 50.0, 50.0);
        m.MousePress(200, 50);
        EXPECT_EQ(m.MouseRelease(200 + c.dx, 50 + c.dy), c.click) << c.dx << "," << c.dy;
        EXPECT_EQ(m.SelectedSubPath(), c.click ? 0 : -1) << c.dx << "," << c.dy;
    }
}

TEST(PreviewModel, ClickAwayFromEveryRunClearsTheSelection) {
    HpglPreviewModel m;
    m.SetClientSize(500, 500);
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,0;PU0,100;PD400,100"));
    m.SetView(1.0, 0.0, 0.0);
    // With scale 1 and no offset, pixels equal model units, so a click at y = 100 lies on the
    // second run.
    m.MousePress(200, 100);
    m.MouseRelease(200, 100);
    EXPECT_EQ(m.SelectedSubPath(), 1);
    m.MousePress(200, 50);  // 50 pixels from both
    m.MouseRelease(200, 50);
    EXPECT_EQ(m.SelectedSubPath(), -1);
    // Without a drawing a click does nothing.
    HpglPreviewModel empty;
    empty.MousePress(1, 1);
    EXPECT_FALSE(empty.MouseRelease(1, 1));
}

TEST(PreviewModel, HitTestPicksTheNearestRunWithinEightPixels) {
    HpglPreviewModel m;
    m.SetClientSize(500, 500);
    // Run 0 and run 1 share the segment along y = 0; run 2 is a zero-length stroke.
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD100,0;PU0,0;PD100,0;PD100,50;PU300,300;PD300,300"));
    ASSERT_EQ(m.SubPaths().size(), 3u);
    m.SetView(2.0, 0.0, 0.0);  // tolerance 4 model units
    struct Case {
        double x, y;
        int expected;
    };
    // HitTest takes model coordinates. It accepts a run at most 8 pixels divided by the scale
    // away, and on a tie the lower index wins.
    const Case cases[] = {
        {50, 3, 0},      // tie between 0 and 1: the first wins
        {50, 4, 0},      // exactly at the tolerance
        {50, 4.01, -1},  // just outside
        {104, 25, 1},    // beside the second run's vertical stroke
        {-3, 0, 0},      // beyond the end: distance to the end point
        {300, 303, 2},   // a point-like run measures from its start
        {300, 305, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(m.HitTest(c.x, c.y), c.expected) << c.x << "," << c.y;
    m.SetView(0.5, 0.0, 0.0);  // tolerance 16
    // At scale 0.5 the tolerance is 16 units, so a point 15 units off the line hits again.
    EXPECT_EQ(m.HitTest(50, 15), 0);
}

TEST(PreviewModel, DistanceToSegmentClampsTheProjection) {
    EXPECT_DOUBLE_EQ(DistanceToSegment(5, 3, 0, 0, 10, 0), 3.0);
    // Past the end the projection is clamped, so the distance runs to (10, 0): sqrt(3² + 4²) = 5.
    EXPECT_DOUBLE_EQ(DistanceToSegment(13, 4, 0, 0, 10, 0), 5.0);
    EXPECT_DOUBLE_EQ(DistanceToSegment(-3, -4, 0, 0, 10, 0), 5.0);
    // A 1e-10 segment behaves as its end point, which gives the plain 3-4-5 distance.
    EXPECT_DOUBLE_EQ(DistanceToSegment(3, 4, 0, 0, 1e-10, 0), 5.0);
}

TEST(PreviewAnimation, SpeedMapsLinearlyAndClamps) {
    struct Case {
        int speed;
        double step;
    };
    // The step is 0.02 + 0.43 × (speed - 1) / 99, with speed clamped to 1…100. At speed 50 this is
    // 0.02 + 0.43 × 49 / 99 ≈ 0.2328.
    const Case cases[] = {{1, 0.02}, {50, 0.23282828282828283}, {100, 0.45}, {0, 0.02}, {-7, 0.02}, {101, 0.45},
                          {1000000, 0.45}, {2, 0.02 + 0.43 / 99}};
    for (const Case& c : cases) {
        HpglPreviewModel m;
        m.SetAnimationSpeed(c.speed);
        EXPECT_DOUBLE_EQ(m.AnimationStep(), c.step) << c.speed;
    }
    // A new model starts with the step for speed 50, and the static mapping gives the same value.
    EXPECT_EQ(HpglPreviewModel().AnimationStep(), 0.23282828282828283);
    EXPECT_EQ(HpglPreviewModel::AnimationStepForSpeed(50), 0.23282828282828283);
}

TEST(PreviewAnimation, PlayRunsToTheEndAndReportsItOnce) {
    HpglPreviewModel m;
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,0;PD400,400"));
    m.SetAnimationSpeed(100);
    ASSERT_TRUE(m.Play()) << "finished drawing restarts from 0";
    EXPECT_EQ(m.Progress(), 0.0);
    EXPECT_TRUE(m.IsPlaying());
    int ticks = 0, ends = 0;
    while (m.IsPlaying() && ticks < 1000) {
        ++ticks;
        if (m.Tick()) ++ends;
        if (m.IsPlaying()) {
            // While playing, each tick adds step × 0.033 to Progress.
            EXPECT_NEAR(m.Progress(), ticks * 0.45 * 0.033, 1e-12);
        }
    }
    // 0.45 × 0.033 = 0.01485 per tick: 68 ticks reach 1.
    EXPECT_EQ(ticks, 68);
    // Tick returns true only on the tick that reaches the end.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(m.Progress(), 1.0);
    EXPECT_FALSE(m.Tick()) << "no tick after the end";
    // Play again restarts from the beginning.
    ASSERT_TRUE(m.Play());
    EXPECT_EQ(m.Progress(), 0.0);
}

TEST(PreviewAnimation, PauseKeepsAndResetClearsProgress) {
    HpglPreviewModel m;
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,0"));
    // IsAnimating is false at progress 0 and becomes true once ticks move progress forward.
    m.ResetAnimation();
    EXPECT_EQ(m.Progress(), 0.0);
    EXPECT_FALSE(m.IsAnimating());
    ASSERT_TRUE(m.Play());
    EXPECT_EQ(m.Progress(), 0.0) << "a reset drawing plays from where it is";
    m.Tick();
    m.Tick();
    const double p = m.Progress();
    EXPECT_TRUE(m.IsAnimating());
    m.Pause();
    EXPECT_FALSE(m.IsPlaying());
    EXPECT_FALSE(m.Tick());
    EXPECT_EQ(m.Progress(), p);
    ASSERT_TRUE(m.Play());
    EXPECT_EQ(m.Progress(), p) << "play after pause continues";
    m.ResetAnimation();
    EXPECT_FALSE(m.IsPlaying());
    EXPECT_EQ(m.Progress(), 0.0);
}

TEST(PreviewAnimation, PlayNeedsADrawingWithLength) {
    HpglPreviewModel empty;
    EXPECT_FALSE(empty.Play());
    EXPECT_FALSE(empty.IsPlaying());
    HpglPreviewModel overflow;
    ASSERT_TRUE(overflow.SetHpgl("PU-1e300,0;PD1e300,1e300"));
    EXPECT_FALSE(overflow.Play()) << "a length that overflowed cannot be animated";
    EXPECT_FALSE(overflow.IsPlaying());
}

TEST(PreviewAnimation, DrawExtentFollowsTheProgress) {
    HpglPreviewModel m;
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD100,0;PU100,100;PD0,100"));
    // total = 1e-12 + 300
    auto extentAt = [&](double progress) {
        m.ResetAnimation();
        m.SetAnimationSpeed(1);
        m.Play();
        // Drive progress through ticks of a known size: speed 1 → 0.02 × 0.033 per tick.
        while (m.IsPlaying() && m.Progress() + 0.02 * 0.033 <= progress) m.Tick();
        m.Pause();
        return m.DrawExtent();
    };
    // At 0 the stand-still first segment is the partial one, so no segment is full, yet a point at
    // x = 0 is drawn.
    auto e = extentAt(0.0);
    EXPECT_EQ(e.fullCount, 0u);
    ASSERT_TRUE(e.hasPartial);
    EXPECT_TRUE(e.anyDrawn);
    EXPECT_EQ(e.last.x, 0.0);
    EXPECT_FALSE(m.IsAnimating());

    e = extentAt(0.5);  // 150 along: inside the travel move
    // Two segments lie behind: the stand-still and the cut to 100,0. The travel move is partial,
    // and its drawn end sits DrawnLength - 100 up the x = 100 line.
    EXPECT_EQ(e.fullCount, 2u);
    ASSERT_TRUE(e.hasPartial);
    EXPECT_FALSE(e.partial.penDown);
    EXPECT_NEAR(e.last.x, 100.0, 1e-9);
    EXPECT_NEAR(e.last.y, m.DrawnLength() - 100.0, 1e-9);
    const auto head = m.Head();
    EXPECT_FALSE(head.penDown);
    EXPECT_NEAR(head.at.y, e.last.y, 1e-9);
    EXPECT_TRUE(m.IsAnimating());

    // Setting the same text again shows the drawing whole, so all four segments are full and the
    // head sits at the last point.
    m.SetHpgl(m.HpglText());  // shown whole again
    e = m.DrawExtent();
    EXPECT_EQ(e.fullCount, 4u);
    EXPECT_FALSE(e.hasPartial);
    EXPECT_EQ(e.first.x, 0.0);
    EXPECT_EQ(e.last.x, 0.0);
    EXPECT_EQ(e.last.y, 100.0);
    EXPECT_TRUE(m.IsComplete());
    EXPECT_TRUE(m.Head().penDown);
    EXPECT_EQ(m.Head().at.y, 100.0);
}

TEST(PreviewAnimation, DrawExtentAgreesWithAPlainWalk) {
    // The binary search must stop where a walk over the segments stops.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-500, 500);
    std::string text = "PU0,0;";
    for (int i = 0; i < 300; ++i) {
        // About one move in three is travel, and every 17th round adds two extra cuts along y = 0.
        text += (rng() % 3 == 0 ? "PU" : "PD") + std::to_string(coord(rng)) + "," + std::to_string(coord(rng)) + ";";
        if (i % 17 == 0) text += "PD" + std::to_string(coord(rng)) + ",0;PD" + std::to_string(coord(rng)) + ",0;";
    }
    HpglPreviewModel m;
    ASSERT_TRUE(m.SetHpgl(text));
    m.SetAnimationSpeed(37);
    ASSERT_TRUE(m.Play());
    while (m.IsPlaying()) {
        m.Tick();
        const double L = m.DrawnLength();
        std::size_t full = 0;
        bool partial = false;
        const auto& seg = m.Segments();
        const auto& cum = m.CumulativeLength();
        for (std::size_t i = 0; i < seg.size(); ++i) {
            // Reference walk: segment i is full when cum[i + 1] ≤ L, and partial when it starts no
            // later than L (within 1e-18) but ends beyond it. The walk stops at the first partial
            // or unstarted segment.
            if (cum[i] > L + 1e-18) break;
            if (cum[i + 1] > L) {
                partial = true;
                break;
            }
            ++full;
        }
        const auto e = m.DrawExtent();
        ASSERT_EQ(e.fullCount, full) << m.Progress();
        ASSERT_EQ(e.hasPartial, partial) << m.Progress();
    }
}

TEST(PreviewGrid, StepIsOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double raw, step;
    };
    // Mantissas below 1.5 give 1, below 3.5 give 2, below 7.5 give 5, and the rest give 10 of the
    // next power. So 8000 becomes 10000 and 0.3 becomes 0.2, while raw values of 0 or less give 1.
    const Case cases[] = {{0, 1},      {-3, 1},   {1, 1},    {1.49, 1},   {1.5, 2},     {3.49, 2},   {3.5, 5},
                          {7.49, 5},   {7.5, 10}, {9.99, 10}, {12.5, 10}, {50, 50},     {0.3, 0.2},  {8000, 10000},
                          {0.004, 0.005}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(HpglPreviewModel::GridStep(c.raw), c.step) << c.raw;
}

TEST(PreviewGrid, LinesCoverTheBoundsAndStayInTheClientArea) {
    HpglPreviewModel m;
    m.SetClientSize(1000, 300);
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,0;PD400,200"));
    m.SetView(1.0, 0.0, 0.0);
    const auto g = m.Grid();
    EXPECT_EQ(g.step, 50.0);  // 400 × 0.125
    // Vertical lines 0 … 450, horizontal lines 0 … 250.
    ASSERT_EQ(g.xs.size(), 10u);
    EXPECT_EQ(g.xs.front(), 0.0);
    EXPECT_EQ(g.xs.back(), 450.0);
    ASSERT_EQ(g.ys.size(), 6u);
    EXPECT_EQ(g.ys.back(), 250.0);
    m.SetView(1.0, 0.0, 100.0);  // lines below the client area are skipped
    EXPECT_EQ(m.Grid().ys.size(), 4u);
}

TEST(PreviewGrid, LineCountIsBoundedWhenTheStepCannotAdvance) {
    HpglPreviewModel m;
    m.SetClientSize(1000, 1000);
    // Near 1e17 adjacent doubles are 16 apart, so adding a small grid step can leave a line
    // position unchanged. The count must be capped rather than loop.
    ASSERT_TRUE(m.SetHpgl("PU1e17,1e17;PD1.0000000000000001e17,1e17"));
    m.SetView(1e-14, 0.0, 0.0);
    const auto g = m.Grid();
    EXPECT_LE(g.xs.size(), 256u);
    EXPECT_LE(g.ys.size(), 256u);
}

TEST(PreviewStatus, SizeTextInMillimetresOrInches) {
    HpglPreviewModel m;
    ASSERT_TRUE(m.SetHpgl("PU0,0;PD400,0;PD400,400;PU;PU880,0;PD1000,300"));
    // 400 units make 10 mm, so the 1000 × 400 drawing reads 25 × 10 mm. Run #2 (index 1) spans
    // 880…1000 by 0…300 and reads 3 × 7.5 mm. Inches divide these by 25.4.
    EXPECT_EQ(m.StatusText(), "25.00 \xC3\x97 10.00 mm");
    m.SelectSubPath(1);
    EXPECT_EQ(m.StatusText(), "25.00 \xC3\x97 10.00 mm  |  #2: 3.00 \xC3\x97 7.50 mm");
    m.SetUnits("in");
    EXPECT_EQ(m.StatusText(), "0.98 \xC3\x97 0.39 in  |  #2: 0.12 \xC3\x97 0.30 in");
    m.SetUnits("IN");
    // Units keeps the text exactly as given, and an empty value falls back to mm.
    EXPECT_EQ(m.Units(), "IN");
    EXPECT_FALSE(m.UsesInches()) << "only exactly \"in\" means inches";
    m.SetUnits("");
    EXPECT_EQ(m.Units(), "mm");
    // An index past the last run clears the selection instead of keeping the old one.
    m.SelectSubPath(5);
    EXPECT_EQ(m.SelectedSubPath(), -1);

    HpglPreviewModel small;
    ASSERT_TRUE(small.SetHpgl("PU0,0;PD400,0;PD400,400;PU"));
    EXPECT_EQ(small.StatusText(), "10.00 \xC3\x97 10.00 mm");
}

TEST(PreviewStatus, HugeSizesStayInsideTheTextBuffer) {
    HpglPreviewModel m;
    ASSERT_TRUE(m.SetHpgl("PU-1e300,-1e300;PD1e300,1e300"));
    m.SelectSubPath(0);
    const std::string s = m.StatusText();
    std::size_t chars = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). The
    // 1e300-wide sizes must come out at exactly 511 characters.
    for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
    EXPECT_EQ(chars, 511u);
}

TEST(PreviewClip, SegmentsAreCutToTheRectangle) {
    struct Case {
        double x0, y0, x1, y1;
        bool visible;
        double ex0, ey0, ex1, ey1;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Every row clips to the 0…100 square, and the expected values are the entry and exit points.
    // Rows with an infinite or NaN coordinate, or whose coordinate difference overflows, report
    // invisible.
    const Case cases[] = {
        {10, 10, 20, 20, true, 10, 10, 20, 20},
        {-10, 50, 110, 50, true, 0, 50, 100, 50},
        {50, -1e12, 50, 1e12, true, 50, 0, 50, 100},
        {-10, -10, -5, 200, false, 0, 0, 0, 0},
        {150, 150, 200, 200, false, 0, 0, 0, 0},
        {-50, 0, 0, -50, false, 0, 0, 0, 0},  // crosses the corner's outside only
        {0, 0, inf, 5, false, 0, 0, 0, 0},
        {std::nan(""), 0, 5, 5, false, 0, 0, 0, 0},
        {-1e308, 0, 1e308, 0, false, 0, 0, 0, 0},  // the difference overflows
    };
    for (const Case& c : cases) {
        // ClipSegmentToRect rewrites the four coordinates in place, and they are checked only for
        // visible rows.
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(ClipSegmentToRect(x0, y0, x1, y1, 0, 0, 100, 100), c.visible) << c.x0 << "," << c.y0;
        if (!c.visible) continue;
        EXPECT_NEAR(x0, c.ex0, 1e-9);
        EXPECT_NEAR(y0, c.ey0, 1e-9);
        EXPECT_NEAR(x1, c.ex1, 1e-9);
        EXPECT_NEAR(y1, c.ey1, 1e-9);
    }
}

TEST(PreviewParse, ArbitraryBytesNeverBreakTheModel) {
    std::mt19937 rng(42);
    const std::string alphabet = "PUDFSIZE0123456789.,;-+eE \n\r\t@!INSPV";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) {
            // Even rounds draw from HPGL-like characters, while odd rounds use any byte.
            text += round % 2 ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
        }
        HpglPreviewModel m;
        m.SetClientSize(300, 200);
        const bool ok = m.SetHpgl(text);
        // Whatever the input, success must equal having moves, and the sizes of Segments and
        // CumulativeLength must stay tied to Moves.
        EXPECT_EQ(ok, m.HasMoves());
        if (!ok) continue;
        EXPECT_EQ(m.Segments().size(), m.Moves().size());
        EXPECT_EQ(m.CumulativeLength().size(), m.Moves().size() + 1);
        (void)m.StatusText();
        (void)m.Grid();
        m.Wheel(10, 10, 120);
        m.MousePress(5, 5);
        m.MouseRelease(5, 5);
        if (m.Play()) {
            for (int t = 0; t < 100 && m.IsPlaying(); ++t) {
                m.Tick();
                (void)m.DrawExtent();
                (void)m.Head();
            }
        }
    }
}

}  // namespace
