// SPDX-License-Identifier: MIT
// The job changes of the production features, on small jobs whose geometry
// is worked out by hand, and through the real engine where the result is
// what the cutter gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "conversion/job_conversion.h"
#include "production/production_job.h"

namespace {

using namespace cut_core;
using namespace cut_core::production;

// Builds a path from its data, id and stroke colour; every other field keeps its default.
CutJobPath P(std::string d, std::string id = "", std::string color = "") {
    CutJobPath p;
    p.d = std::move(d);
    p.id = std::move(id);
    p.strokeColor = std::move(color);
    return p;
}

// A job that counts as read, in millimetres, with pathCount kept equal to the number of paths.
CutJob Job(std::vector<CutJobPath> paths) {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.paths = std::move(paths);
    job.pathCount = job.paths.size();
    return job;
}

// An absolute move and then relative sides: Square(5, 5, 10) gives "M5 5 h10 v10 h-10 Z", covering
// 5 to 15 on both axes.
std::string Square(double x, double y, double s) {
    return "M" + FormatNumber(x) + " " + FormatNumber(y) + " h" + FormatNumber(s) + " v" + FormatNumber(s) + " h" +
           FormatNumber(-s) + " Z";
}

// Settings with a default plugin config and nothing else set, so only the production options under
// test change the job.
JobSettings Plain() {
    JobSettings s;
    s.tools.plugin = PluginConfig{};
    return s;
}

Box BoundsOfPath(const CutJobPath& p) { return BoundsOf(FlattenPathData(p.d, kGeometryToleranceMm)); }

// Columns and rows of 0 let the layout choose: n copies 30 mm wide with 5 mm gaps need 30n + 5(n −
// 1), so three need exactly 100 mm and on 99 mm only two fit a row; offsets step by width plus gap
// in x (35) and height plus gap in y (25).
TEST(Copies, LayoutFillsTheMediaWidthAndWraps) {
    struct Case {
        const char* what;
        double w, h;
        int copies, columns, rows;
        double gap, media;
        int wantColumns, wantRows;
        std::vector<Point2> offsets;
    };
    const Case cases[] = {
        {"three fill 100 mm exactly", 30, 20, 3, 0, 0, 5, 100, 3, 1, {{0, 0}, {35, 0}, {70, 0}}},
        {"five wrap after three", 30, 20, 5, 0, 0, 5, 100, 3, 2, {{0, 0}, {35, 0}, {70, 0}, {0, 25}, {35, 25}}},
        {"a millimetre short: two a row", 30, 20, 3, 0, 0, 5, 99, 2, 2, {{0, 0}, {35, 0}, {0, 25}}},
        {"one a row", 60, 10, 2, 0, 0, 5, 100, 1, 2, {{0, 0}, {0, 15}}},
        {"no gap", 10, 10, 2, 0, 0, 0, 100, 2, 1, {{0, 0}, {10, 0}}},
        {"fewer than fit", 10, 10, 2, 0, 0, 1, 600, 2, 1, {{0, 0}, {11, 0}}},
        {"grid 2x3", 30, 20, 1, 2, 3, 5, 100, 2, 3, {{0, 0}, {35, 0}, {0, 25}, {35, 25}, {0, 50}, {35, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProductionOptions o;
        o.copies = c.copies;
        o.columns = c.columns;
        o.rows = c.rows;
        o.gapMm = c.gap;
        o.mediaWidthMm = c.media;
        CopyLayout layout;
        std::string error;
        // The job starts at (7, 9), yet the first offset is (0, 0): offsets move copies relative
        // to where the job already is.
        ASSERT_TRUE(PlanCopies(Box{7, 9, 7 + c.w, 9 + c.h}, o, layout, error)) << error;
        EXPECT_EQ(layout.columns, c.wantColumns);
        EXPECT_EQ(layout.rows, c.wantRows);
        ASSERT_EQ(layout.offsets.size(), c.offsets.size());
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_DOUBLE_EQ(layout.offsets[i].x, c.offsets[i].x) << i;
            EXPECT_DOUBLE_EQ(layout.offsets[i].y, c.offsets[i].y) << i;
        }
        // Whatever the case, the planned layout is never wider than the media.
        EXPECT_LE(layout.widthMm, c.media);
    }
}

TEST(Copies, WhatDoesNotFitTheMediaIsRefusedWithItsSizes) {
    struct Case {
        double w;
        int copies, columns, rows;
        double media;
        std::string error;
    };
    // No gap is set here, so the default gap shows in the message as 5 mm; four columns need 4 ×
    // 30 + 3 × 5 = 135 mm, more than 100, and sizes print without trailing zeros, as in 30.25.
    for (const Case& c : {Case{120, 2, 0, 0, 100, "the job is 120 mm wide, wider than the media (100 mm)"},
                          Case{30.5, 2, 0, 0, 30.25, "the job is 30.5 mm wide, wider than the media (30.25 mm)"},
                          Case{30, 1, 4, 1, 100, "4 columns of 30 mm with 5 mm gaps need 135 mm, more than the media "
                                                 "width (100 mm)"}}) {
        ProductionOptions o;
        o.copies = c.copies;
        o.columns = c.columns;
        o.rows = c.rows;
        o.mediaWidthMm = c.media;
        CopyLayout layout;
        std::string error;
        ProductionFailure failure;
        EXPECT_FALSE(PlanCopies(Box{0, 0, c.w, 10}, o, layout, error, &failure));
        EXPECT_EQ(error, c.error);
        // A fixed grid and an automatic layout are refused as different problems, with the media
        // width as the last value of each.
        EXPECT_EQ(failure.problem, c.columns ? ProductionProblem::GridWiderThanMedia : ProductionProblem::JobWiderThanMedia);
        EXPECT_EQ(failure.values.back(), c.media);
    }
}

TEST(Copies, EachCopyIsTheJobMovedAndKeepsItsId) {
    CutJobPath guide = P("M0 0 L100 100", "guide");
    guide.cut = false;
    CutJob job = Job({P(Square(5, 5, 10), "a", "#ff0000"), guide});
    ProductionOptions o;
    o.copies = 3;
    o.gapMm = 2;
    o.mediaWidthMm = 100;
    const ProductionJob r = ApplyProduction(job, Plain(), o);
    ASSERT_TRUE(r.ok) << r.error;
    // The guide is not cut, so it is not copied; the first copy is the job as written.
    ASSERT_EQ(r.job.paths.size(), 4u);
    EXPECT_EQ(r.job.paths[0].d, job.paths[0].d);
    EXPECT_EQ(r.job.paths[1].id, "guide");
    // The square spans 5 to 15 and the gap is 2, so each copy steps 12 mm in x: 5, 17, 29.
    const double xs[] = {5, 17, 29};
    for (std::size_t i : {0u, 2u, 3u}) {
        const Box b = BoundsOfPath(r.job.paths[i]);
        // Path 0 is the first copy and paths 2 and 3 the others, skipping the guide at index 1.
        const double x = xs[i == 0 ? 0 : i - 1];
        EXPECT_DOUBLE_EQ(b.minX, x);
        EXPECT_DOUBLE_EQ(b.maxX, x + 10);
        EXPECT_DOUBLE_EQ(b.minY, 5);
        EXPECT_EQ(r.job.paths[i].id, "a");
        EXPECT_EQ(r.job.paths[i].strokeColor, "#ff0000");
    }
}

TEST(ProductionOptionsCheck, OutOfRangeValuesAreNamed) {
    struct Case {
        const char* what;
        ProductionOptions o;
        std::string error;
    };
    // Builds default options with one change, so each case breaks exactly one rule.
    auto with = [](auto change) {
        ProductionOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"no copies", with([](auto& o) { o.copies = 0; }), "the number of copies must be 1 to 1000 (got 0)"},
        {"negative copies", with([](auto& o) { o.copies = -2; }), "the number of copies must be 1 to 1000 (got -2)"},
        {"too many", with([](auto& o) { o.copies = 1001; }), "the number of copies must be 1 to 1000 (got 1001)"},
        {"half a grid", with([](auto& o) { o.columns = 3; }),
         "a grid of copies needs at least 1 column and 1 row (got 3x0)"},
        {"negative gap", with([](auto& o) { o.gapMm = -1; }), "the gap between copies must be 0 mm or more (got -1 mm)"},
        {"negative media", with([](auto& o) { o.mediaWidthMm = -5; }),
         "the media width must be more than 0 mm and at most 10000 mm (got -5 mm)"},
        {"no margin", with([](auto& o) { o.weedBox = true, o.weedMarginMm = 0; }),
         "the weeding margin must be more than 0 mm (got 0 mm)"},
        {"no passes", with([](auto& o) { o.passes = 0; }), "the number of passes must be 1 to 10 (got 0)"},
        {"eleven passes", with([](auto& o) { o.passes = 11; }), "the number of passes must be 1 to 10 (got 11)"},
        {"test cut off the media", with([](auto& o) { o.testCut = true, o.testCutAt = {595, 0}; }),
         "a test cut at 595 mm across does not fit on media 600 mm wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckProductionOptions(c.o), c.error);
        // A gap or a media width alone changes nothing; with copies they count.
        ProductionOptions active = c.o;
        // Options that are not active alone, such as a gap or media width, get two copies, so the
        // job changes run and must refuse them with the same message as the check.
        if (!ProductionActive(active)) active.copies = 2;
        const ProductionJob r = ApplyProduction(Job({P(Square(0, 0, 10))}), Plain(), active);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    // The default options break no rule.
    EXPECT_EQ(CheckProductionOptions(ProductionOptions{}), "");
}

TEST(ProductionOptionsCheck, EverythingOffLeavesTheJobAlone) {
    EXPECT_FALSE(ProductionActive(ProductionOptions{}));
    const CutJob job = Job({P("M0 0 L10 10", "x")});
    const ProductionJob r = ApplyProduction(job, Plain(), ProductionOptions{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.job.paths[0].d, "M0 0 L10 10");
    // With everything off, keepOrigin in the returned settings stays false.
    EXPECT_FALSE(r.settings.keepOrigin);
}

// Smallest distance from a line to the flattened outline of a shape.
double Clearance(const Polyline& line, const std::vector<Polyline>& shape) {
    // 1e300 stands for no pair of segments compared yet; it is still the result when the line or
    // every outline has fewer than two points.
    double best = 1e300;
    for (const Polyline& s : shape) {
        for (std::size_t i = 1; i < s.size(); ++i) {
            for (std::size_t j = 1; j < line.size(); ++j) {
                best = std::min(best, SegmentDistance(line[j - 1], line[j], s[i - 1], s[i]));
            }
        }
    }
    return best;
}

TEST(Weeding, TwoSquaresGetALineBetweenThemAndABoxAtTheMargin) {
    const std::vector<std::vector<Polyline>> shapes = {FlattenPathData(Square(0, 0, 10), 0.01),
                                                       FlattenPathData(Square(30, 0, 10), 0.01)};
    // The squares span 0–10 and 30–40 in x; with a 3 mm margin their padded extents end at 13 and
    // start at 27, so the one line is at their middle, 20, and runs across the box's height, −3 to
    // 13.
    std::vector<CutJobPath> weed = WeedingPaths(shapes, 3, true, true);
    ASSERT_EQ(weed.size(), 2u);
    // The gap from 13 to 27 gets its line in the middle; in y the squares
    // share their extent, so no line runs across.
    EXPECT_EQ(weed[0].d, "M20 -3 L20 13");
    EXPECT_EQ(weed[1].id, kWeedBoxId);
    // The box is the shapes' bounds grown by the margin on each side, written last.
    EXPECT_EQ(weed[1].d, "M-3 -3 L43 -3 L43 13 L-3 13 Z");
    // A margin of half the gap or more leaves no room for a line.
    weed = WeedingPaths(shapes, 10, true, true);
    ASSERT_EQ(weed.size(), 1u);
    // With a margin of 10 the padded extents meet at 20, so only the box remains, from −10 to 50
    // in x.
    EXPECT_EQ(weed[0].d, "M-10 -10 L50 -10 L50 20 L-10 20 Z");
    // No shapes give no paths at all, not even a box.
    EXPECT_TRUE(WeedingPaths({}, 3, true, true).empty());
}

TEST(Weeding, LinesNeverComeNearerThanTheMarginToAnyShape) {
    // Letters with curves and arcs, laid out as copies in two rows.
    const char* const letters[] = {
        "M35 15 C46 15 50 22 50 30 C50 38 46 45 35 45 C24 45 20 38 20 30 C20 22 24 15 35 15 Z",
        "M35 21 C41 21 43 25 43 30 C43 35 41 39 35 39 C29 39 27 35 27 30 C27 25 29 21 35 21 Z",
        "M56 15 L70 15 C77 15 80 19 80 24 C80 29 77 33 70 33 L63 33 L63 45 L56 45 Z",
        "M86 15 A 15 15 0 0 1 101 30 L101 45 L86 45 Z",
        "M110 15 Q125 30 110 45",
    };
    for (double margin : {0.5, 1.0, 2.0, 3.0, 5.0, 7.5}) {
        SCOPED_TRACE(margin);
        std::vector<std::vector<Polyline>> shapes;
        // The letters span y 15 to 45, so the first row ends at 45 and the second starts at 55; a
        // line across fits only while twice the margin is less than that 10 mm gap.
        for (double dy : {0.0, 40.0}) {
            for (const char* d : letters) shapes.push_back(FlattenPathData(production::TranslatePathData(d, 0, dy), 0.01));
        }
        Box all;
        for (const auto& s : shapes) all.Add(BoundsOf(s));
        const std::vector<CutJobPath> weed = WeedingPaths(shapes, margin, true, true);
        ASSERT_FALSE(weed.empty());
        const Box box = BoundsOfPath(weed.back());
        EXPECT_DOUBLE_EQ(box.minX, all.minX - margin);
        EXPECT_DOUBLE_EQ(box.maxY, all.maxY + margin);
        std::size_t lines = 0;
        for (const CutJobPath& p : weed) {
            if (p.id == kWeedBoxId) continue;
            ++lines;
            const auto line = FlattenPathData(p.d, 0.01);
            ASSERT_EQ(line.size(), 1u);
            // Straight, horizontal or vertical, across the whole box.
            const Box b = BoundsOf(line);
            // Each line is vertical and runs the box's full height, or horizontal and runs its
            // full width.
            EXPECT_TRUE((b.Width() == 0 && b.minY == box.minY && b.maxY == box.maxY) ||
                        (b.Height() == 0 && b.minX == box.minX && b.maxX == box.maxX));
            // Clearance is checked against every shape in both rows, not only the shapes next to
            // the line.
            for (const auto& shape : shapes) EXPECT_GE(Clearance(line[0], shape), margin);
        }
        // The rows are 10 mm apart: a line across while the margins leave
        // room; between letters only for small margins.
        if (margin < 5.0) EXPECT_GE(lines, 1u);
        if (margin >= 5.0) EXPECT_EQ(lines, 0u);
        if (margin <= 2.0) EXPECT_GE(lines, 4u);
    }
}

TEST(Weeding, BoxWiderThanTheMediaIsRefused) {
    ProductionOptions o;
    o.weedBox = true;
    o.weedMarginMm = 50;
    o.mediaWidthMm = 100;
    const ProductionJob r = ApplyProduction(Job({P(Square(0, 0, 10))}), Plain(), o);
    EXPECT_FALSE(r.ok);
    // The box is 10 mm of job plus 50 mm on each side: 10 + 2 × 50 = 110 mm, more than the 100 mm
    // media.
    EXPECT_EQ(r.error,
              "the weeding box, 10 mm of job and 50 mm margins, is 110 mm wide, wider than the media (100 mm)");
    EXPECT_EQ(r.failure.problem, ProductionProblem::WeedBoxWiderThanMedia);
    EXPECT_EQ(r.failure.values, (std::vector<double>{110, 100}));
}

TEST(Weeding, CutAfterTheJobAndClaimedByTheLastColour) {
    ProductionOptions o;
    o.weedBox = true;
    o.weedLines = true;
    o.copies = 2;
    o.gapMm = 10;
    JobSettings s = Plain();
    ColorRow red, blue;
    red.colorKey = "#ff0000";
    red.paths = {"a"};
    blue.colorKey = "#0000ff";
    blue.paths = {"b"};
    s.colorRows = {red, blue};
    // Copies at x 0–10 and 20–30 leave a gap from 10 to 20, and squares at y 0–10 and 20–30 leave
    // one from 10 to 20; both lines fall at 15 and span −3 to 33, the default margin being 3 mm
    // here.
    const ProductionJob r = ApplyProduction(Job({P(Square(0, 0, 10), "a"), P(Square(0, 20, 10), "b")}), s, o);
    ASSERT_TRUE(r.ok) << r.error;
    // Two copies of two squares, then a line between the copies, one
    // between the rows and the box.
    ASSERT_EQ(r.job.paths.size(), 7u);
    EXPECT_EQ(r.job.paths[4].d, "M15 -3 L15 33");
    EXPECT_EQ(r.job.paths[5].d, "M-3 15 L33 15");
    EXPECT_EQ(r.job.paths[6].id, kWeedBoxId);
    // The last colour row claims its own path first, then each weed line and the box, so they are
    // cut after the job.
    const std::vector<std::string> claimed = r.settings.colorRows.back().paths;
    EXPECT_EQ(claimed, (std::vector<std::string>{"b", "ormelcut-weed-line-1", "ormelcut-weed-line-2", kWeedBoxId}));
}

TEST(Passes, EachCutPathFollowedByItsRepeats) {
    CutJobPath skipped = P("M0 0 L1 1", "skip");
    skipped.cut = false;
    for (int passes : {1, 2, 3}) {
        const std::vector<CutJobPath> out = RepeatPasses({P("M0 0 L5 0", "a"), skipped, P("M0 1 L5 1", "b")}, passes);
        // Each cut path is repeated passes times, one after another; a path that is not cut
        // appears once, in its place.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(2 * passes + 1));
        for (int i = 0; i < passes; ++i) EXPECT_EQ(out[i].id, "a");
        EXPECT_EQ(out[passes].id, "skip");
        for (int i = 0; i < passes; ++i) EXPECT_EQ(out[passes + 1 + i].id, "b");
    }
}

TEST(Passes, TheEngineCutsEveryPathThatManyTimesInARow) {
    for (int mode : {0, 1}) {
        for (int passes : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(passes));
            ProductionOptions o;
            o.passes = passes;
            JobSettings s = Plain();
            s.cutMode = mode;
            // Runs through the engine in both cut modes, with two squares and a line, so each path
            // yields one sub-path per pass.
            const PreparedJob r = PrepareProductionJob(
                Job({P(Square(0, 0, 10)), P("M20 0 L30 5"), P(Square(40, 0, 5))}), s, o, PrepareMode::Window);
            ASSERT_TRUE(r.ok) << r.error;
            const std::vector<Polyline> subs = ReadPathText(r.previewText);
            ASSERT_EQ(subs.size(), static_cast<std::size_t>(3 * passes));
            // Consecutive sub-paths of one path cover the same ground.
            for (std::size_t i = 0; i < subs.size(); i += passes) {
                for (int k = 1; k < passes; ++k) {
                    const Box a = BoundsOf({subs[i]}), b = BoundsOf({subs[i + k]});
                    EXPECT_EQ(a.minX, b.minX);
                    EXPECT_EQ(a.maxX, b.maxX);
                    EXPECT_EQ(a.minY, b.minY);
                    EXPECT_EQ(a.maxY, b.maxY);
                }
            }
        }
    }
}

TEST(TestCut, APatternOfASquareAndATriangleAloneWhereAsked) {
    const std::vector<CutJobPath> pattern = TestCutPaths({20, 30});
    ASSERT_EQ(pattern.size(), 2u);
    // The triangle comes first, then the square; the square's corner is at the given point and its
    // sides are kTestCutSizeMm, with the triangle strictly inside it.
    const Box tri = BoundsOfPath(pattern[0]), sq = BoundsOfPath(pattern[1]);
    EXPECT_DOUBLE_EQ(sq.minX, 20);
    EXPECT_DOUBLE_EQ(sq.minY, 30);
    EXPECT_DOUBLE_EQ(sq.Width(), kTestCutSizeMm);
    EXPECT_DOUBLE_EQ(sq.Height(), kTestCutSizeMm);
    EXPECT_GT(tri.minX, sq.minX);
    EXPECT_LT(tri.maxX, sq.maxX);
    EXPECT_GT(tri.minY, sq.minY);
    EXPECT_LT(tri.maxY, sq.maxY);

    // Through the engine: only the pattern, its corner on the media where
    // asked (device x runs along the job's y), with and without a knife offset.
    for (double offset : {0.0, 0.5}) {
        for (Point2 at : {Point2{0, 0}, Point2{20, 30}}) {
            SCOPED_TRACE(std::to_string(offset) + " at " + FormatNumber(at.x) + "," + FormatNumber(at.y));
            JobSettings s = Plain();
            s.tools.applyCompensation = true;
            s.currentCarrier = "toolcarrier1";
            s.tools.compensation["toolcarrier1"] = {FormatNumber(offset), "0", "0"};
            ProductionOptions o;
            o.testCut = true;
            o.testCutAt = at;
            const PreparedJob r =
                PrepareProductionJob(Job({P(Square(100, 100, 50)), P(Square(0, 0, 5))}), s, o, PrepareMode::Window);
            ASSERT_TRUE(r.ok) << r.error;
            const std::vector<Polyline> subs = ReadPathText(r.previewText);
            ASSERT_EQ(subs.size(), 2u);
            const Box b = BoundsOf(subs);
            // Device x follows the job's y and device y the job's x, at 40 units to a millimetre,
            // the scale PathText reads (1200 units as 30 mm).
            EXPECT_NEAR(b.minX, at.y * 40, 1.0);
            EXPECT_NEAR(b.minY, at.x * 40, 1.0);
            // The knife offset widens the pattern by twice the offset, so 10 mm becomes 11 mm at
            // 0.5.
            EXPECT_NEAR(b.Width(), (10 + 2 * offset) * 40, 2.0);
        }
    }
}

TEST(PathText, SubPathsAndCutLength) {
    // Only pen-down moves cut: 400 + 400 + 400 = 1200 units, read as 30 mm, in two runs of
    // pen-down moves.
    const PathTextSummary s = SummarizePathText("PU0,0;PD400,0;PD400,400;PU800,0;PD800,400;PU;");
    EXPECT_EQ(s.subPaths, 2u);
    EXPECT_DOUBLE_EQ(s.cutLengthMm, 30.0);
    // Pen-up moves alone make no sub-path.
    EXPECT_EQ(SummarizePathText("PU0,0;PU10,10;").subPaths, 0u);
}

TEST(ScanAndCut, ProductionFeaturesAreRefusedClearly) {
    CutJob job = Job({P(Square(0, 0, 10))});
    job.isScanAndCut = true;
    ProductionOptions o;
    o.copies = 2;
    const ProductionJob r = ApplyProduction(job, Plain(), o);
    EXPECT_FALSE(r.ok);
    // Copies here are refused with one message naming every production feature that scan-and-cut
    // jobs cannot use.
    EXPECT_EQ(r.error, "copies, passes, weeding and cutting from a chosen path are not available for scan-and-cut jobs");
    EXPECT_EQ(r.failure.problem, ProductionProblem::ScanAndCut);
    // A test cut does not depend on the job: the pattern is cut as usual.
    o = ProductionOptions{};
    o.testCut = true;
    // With only a test cut, the job is sent as a plain job: not scan-and-cut, with no parts.
    const PreparedJob test = PrepareProductionJob(job, Plain(), o, PrepareMode::Send);
    ASSERT_TRUE(test.ok) << test.error;
    EXPECT_FALSE(test.scanAndCut);
    EXPECT_TRUE(test.parts.empty());
}

}  // namespace
