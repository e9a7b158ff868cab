// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/engine_bridge.h"
#include "conversion/scan_and_cut.h"
#include "fake_engine.h"

namespace {

using namespace cut_core;

// Tests the scan-and-cut helpers and ConvertScanAndCut against the scripted engine.
// TranslatePathData shifts absolute path data and VerticalExtent finds a path's y range. ClipX,
// AddFeedMove and FillPlaceholder rewrite device text. ConvertScanAndCut splits the page paths
// into bands of the scan area along y, converts each band in its own engine run, and joins each
// band's premove command, filled band command and engine text. ScanJob and Area build the jobs.
// The last test feeds random bytes to every scanner.
TEST(TranslatePathData, MovesAbsoluteCommandsAndWritesSixSignificantDigits) {
    struct Case {
        std::string d;
        double dx, dy;
        std::string expected;
    };
    // -493/40 is the 12.34 mm offset taken as 493 units (12.34 × 40 with the fraction dropped) and
    // brought back to millimetres, so 12.34 becomes 0.015. Output keeps six significant digits, so
    // 1234567 becomes 1.23457e+06. A sum that overflows, 1e308 plus 1e308, leaves the number as
    // written.
    const std::vector<Case> cases = {
        {"M10 20 L30 40 Z", 1, 2, "M11 22 L31 42 Z"},
        {"M1\t2\nL3 4\r\n", 1, 1, "M2\t3\nL4 5\r\n"},
        {"C1 2 3 4 5 6", 1, 1, "C2 3 4 5 6 7"},
        {"M 0.1234567 0", 0, 1, "M 0.123457 1"},
        {"M1234567 0", 0, 1, "M1.23457e+06 1"},
        {"M12.34 5 L20 10", -493 / 40.0, -5, "M0.015 0 L7.675 5"},
        {"M-1e2 .5", 0.5, 0, "M-99.5 0.5"},
        // Anything but absolute M, L, C, Z with blank-separated numbers stays as it is.
        {"m10 20 l5 5", 5, 5, "m10 20 l5 5"},
        {"M10,20", 5, 5, "M10,20"},
        {"M10 20 30 40", 5, 5, "M10 20 30 40"},
        {"M10 20 H5", 5, 5, "M10 20 H5"},
        {"M10 20 Q1 2 3 4", 5, 5, "M10 20 Q1 2 3 4"},
        {"M10", 5, 5, "M10"},
        {"M10 x", 5, 5, "M10 x"},
        {"M1e999 0", 1, 1, "M1e999 0"},
        {"M1e308 0", 1e308, 0, "M1e308 0"},
        {"M10 20", 0, 0, "M10 20"},
        {"", 3, 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TranslatePathData(c.d, c.dx, c.dy), c.expected) << c.d;
}

TEST(VerticalExtent, FollowsTheCurrentPointThroughEveryCommand) {
    using E = std::pair<double, double>;
    // Relative commands add to the current point and extra pairs after M count as lines. Curve
    // control points count, including the reflected one of S: 0,-4 mirrored about 0,0 gives 4.
    // Arcs count only their end point, Z returns to the subpath start, and an unknown letter stops
    // the reading.
    const std::vector<std::pair<std::string, E>> cases = {
        {"M0 5 L10 -3", {-3, 5}},
        {"m0 5 l10 -3", {2, 5}},
        {"M0 0 H10 h5", {0, 0}},
        {"M0 0 V7 v-10", {-3, 7}},
        {"M0 0 C0 -5 10 15 10 10", {-5, 15}},
        {"M0 0 c0 -5 10 15 10 10 s 0 10 0 0", {-5, 20}},
        {"M0 0 C0 0 0 -4 0 0 S 1 1 1 1", {-4, 4}},
        {"M0 0 Q5 -8 10 0 T20 0", {-8, 8}},
        {"M0 0 A5 5 0 1 1 10 20", {0, 20}},
        {"M0 0 a5 5 0 1110 20", {0, 20}},
        {"M0,0,A5,5,0,0,0,3,-4", {-4, 0}},
        {"M1 1 Z m2 2", {1, 3}},
        {"M0 0 10 10 m1 1 2 2", {0, 13}},
        {"M1-2", {-2, -2}},
        {"M.5.5", {0.5, 0.5}},
        {"M0 1 L2 3 X L9 9", {1, 3}},
    };
    for (const auto& [d, e] : cases) {
        auto r = VerticalExtent(d);
        ASSERT_TRUE(r.has_value()) << d;
        EXPECT_EQ(*r, e) << d;
    }
    // Text with no command carrying a coordinate gives nullopt: empty, a lone Z, words, blanks, M
    // without numbers, or numbers without a command.
    for (std::string d : {"", "Z", "hello", "   ", "M", "L 5", "12 13"}) EXPECT_FALSE(VerticalExtent(d).has_value()) << d;
}

TEST(ClipX, KeepsMovesInsideTheStrip) {
    struct Case {
        std::string in;
        std::int32_t limit;
        std::string out;
    };
    // ClipX cuts moves at the limit on the first coordinate and interpolates the second. For
    // example, PD150,10 from 0,0 with limit 100 ends at 100 and 10 × 100/150, rounded to 7. Moves
    // wholly outside vanish and other statements pass through. Empty statements drop, each kept
    // one gets a semicolon, and a limit of 0 or below leaves the text untouched.
    const std::vector<Case> cases = {
        {"PU0,0;PD50,0;", 100, "PU0,0;PD50,0;"},
        {"PU0,0;PD150,10;", 100, "PU0,0;PD100,7;"},
        {"PU150,0;PD50,0;", 100, "PU100,0;PD50,0;"},
        {"PU-10,0;PD110,12;", 100, "PU0,1;PD100,11;"},
        {"PU120,0;PD130,5;", 100, ""},
        {"PU-60,0;PD-50,0;PD-20,0;", 100, ""},
        {"PD-50,0;", 100, "PD0,0;"},  // the pen starts at the origin
        {"IN;PU0,0;PD10,10;!PG;", 100, "IN;PU0,0;PD10,10;!PG;"},
        {"PU 5,5;", 100, "PU 5,5;"},
        {"PU5 ,5;PD200,0;", 100, "PU5 ,5;PD100,0;"},
        {"a;;b", 100, "a;b;"},
        {";PD50,0", 100, "PD50,0;"},
        {"PU200,0;PD300,0;", 0, "PU200,0;PD300,0;"},
        {"PU200,0;;", -1, "PU200,0;;"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipX(c.in, c.limit), c.out) << c.in;
}

TEST(AddFeedMove, BeforeTheFirstPageEndOrAtTheEnd) {
    // The feed is a pen-up move to (n,0), put before the first !PG; if there is one and appended
    // otherwise. An empty text gets just the move.
    EXPECT_EQ(AddFeedMove("PU0,0;PD1,1;", 2000), "PU0,0;PD1,1;PU2000,0;");
    EXPECT_EQ(AddFeedMove("A;!PG;B;!PG;", 5), "A;PU5,0;!PG;B;!PG;");
    EXPECT_EQ(AddFeedMove("", -3), "PU-3,0;");
}

TEST(FillPlaceholder, EveryOccurrenceAndNeverAFreshOne) {
    // Only placeholders present in the given text are filled, so the braces left around a replaced
    // one never form a new match.
    EXPECT_EQ(FillPlaceholder("G{OFFSETX},{OFFSETX};", "{OFFSETX}", 493), "G493,493;");
    EXPECT_EQ(FillPlaceholder("{Y}", "{Y}", -5), "-5");
    EXPECT_EQ(FillPlaceholder("{OFF{OFFSETX}SETX}", "{OFFSETX}", 7), "{OFF7SETX}");
    EXPECT_EQ(FillPlaceholder("none", "{X}", 1), "none");
}

CutJobPath P(std::string d, bool cut = true) {
    CutJobPath p;
    p.d = std::move(d);
    p.cut = cut;
    return p;
}

CutJob ScanJob(ScanArea area, std::vector<CutJobPath> pagePaths) {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.mode = "ScanAndCut";
    job.isScanAndCut = true;
    job.scanArea = area;
    job.paths = {P("M0 0 L1 1")};
    job.pagePaths = std::move(pagePaths);
    return job;
}

ScanArea Area(double l, double t, double r, double b, int segments) {
    ScanArea a;
    a.left = l;
    a.top = t;
    a.right = r;
    a.bottom = b;
    a.segments = segments;
    // valid follows from a positive width and height, so a reversed or empty area is invalid.
    a.valid = r > l && b > t;
    return a;
}

TEST(ConvertScanAndCut, RefusesWhatIsNotAScanJob) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
    PluginConfig cfg;
    CutJob job = ScanJob(Area(0, 0, 10, 10, 1), {P("M0 0 L1 1")});
    job.ok = false;
    // The checks fail in this order: a job not ok or not scan-and-cut, an invalid area, no page
    // paths, then more than kMaxScanSegments segments. None of them reaches the engine.
    EXPECT_EQ(ConvertScanAndCut(job, {}, cfg).error, "not a ScanAndCut job");
    job.ok = true;
    job.isScanAndCut = false;
    EXPECT_EQ(ConvertScanAndCut(job, {}, cfg).error, "not a ScanAndCut job");
    job.isScanAndCut = true;
    job.scanArea.valid = false;
    EXPECT_EQ(ConvertScanAndCut(job, {}, cfg).error, "missing scan area metadata");
    job.scanArea.valid = true;
    job.paths.clear();
    job.pagePaths.clear();
    EXPECT_EQ(ConvertScanAndCut(job, {}, cfg).error, "no page paths for ScanAndCut");
    job.pagePaths = {P("M0 0 L1 1")};
    job.scanArea.segments = kMaxScanSegments + 1;
    EXPECT_EQ(ConvertScanAndCut(job, {}, cfg).error, "too many ScanAndCut segments: 10001");
    EXPECT_TRUE(fake.state().calls.empty());
}

TEST(ConvertScanAndCut, OneSegmentIsPreMoveThenTheFramedSegment) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD400,0;"));
    PluginConfig cfg;
    cfg.scanCutPremoveCmd = "PM{OFFSETX},{OFFSETY},{OFFSETX};";
    cfg.scanCutCmd = "LEN{XLENGTH},{YLENGTH};";
    ConversionOptions o;
    o.clientId = 3;
    o.cutMode = 1;
    o.preAlignLength = 5.0;
    o.bladeOffset = 0.25;
    // With the area at 12.34,5 and 40 by 20 mm, OFFSETX is 493, OFFSETY 5 × 40 = 200, XLENGTH 1600
    // and YLENGTH 800. The page path moves by the area's corner, and the path not marked for
    // cutting is left out.
    ScanAndCutResult r =
        ConvertScanAndCut(ScanJob(Area(12.34, 5, 52.34, 25, 1), {P("M12.34 5 L20 10"), P("M0 0", false)}), o, cfg);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "PM493,200,493;LEN1600,800;PU0,0;PD400,0;");
    ASSERT_EQ(r.segments.size(), 1u);
    EXPECT_EQ(r.segments[0].premoveCommand, "PM493,200,493;");
    EXPECT_EQ(r.segments[0].framedText, "LEN1600,800;PU0,0;PD400,0;");

    ASSERT_EQ(fake.state().calls.size(), 1u);
    const auto& call = fake.state().calls[0];
    EXPECT_EQ(call.format, 3u);
    EXPECT_EQ(call.svg, WriteEngineSvg({{"M0.015 0 L7.675 5", ""}}));
    ConversionOptions expected = o;
    // preAlignLength is zeroed before the engine configuration is composed.
    expected.preAlignLength = 0.0;
    EXPECT_EQ(call.config, ComposeEngineConfig(expected, 25.4, true));
}

TEST(ConvertScanAndCut, TwoSegmentsClipFeedAndShareAPathAcrossTheBoundary) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD2500,0;"));
    PluginConfig cfg;
    cfg.scanCutPremoveCmd = "P{OFFSETY};";
    cfg.scanCutCmd = "L{YLENGTH};";
    ConversionOptions o;
    o.clientId = 1;
    ScanAndCutResult r = ConvertScanAndCut(
        ScanJob(Area(0, 0, 50, 100, 2), {P("M0 10 L10 20"), P("M0 40 L10 60"), P("M0 80 L10 90")}), o, cfg);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text,
              "P0;P0;L2000;PU0,0;PD2000,0;PU2000,0;"
              "P2000;P2000;L2000;PU0,0;PD2000,0;");
    ASSERT_EQ(fake.state().calls.size(), 2u);
    EXPECT_EQ(fake.state().calls[0].svg, WriteEngineSvg({{"M0 10 L10 20", ""}, {"M0 40 L10 60", ""}}));
    EXPECT_EQ(fake.state().calls[1].svg, WriteEngineSvg({{"M0 -10 L10 10", ""}, {"M0 30 L10 40", ""}}));
    EXPECT_EQ(fake.state().calls[1].format, 1u);
}

TEST(ConvertScanAndCut, LastSegmentTakesPathsTouchingItsBottom) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,0;"));
    PluginConfig cfg;
    ScanAndCutResult r = ConvertScanAndCut(
        ScanJob(Area(0, 0, 50, 100, 2), {P("M0 100 L5 100"), P("Z"), P("m1 60 l1 1")}), {}, cfg);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(fake.state().calls.size(), 2u);
    // A path without extent goes everywhere; a relative one is not moved.
    EXPECT_EQ(fake.state().calls[0].svg, WriteEngineSvg({{"Z", ""}}));
    EXPECT_EQ(fake.state().calls[1].svg, WriteEngineSvg({{"M0 50 L5 50", ""}, {"Z", ""}, {"m1 60 l1 1", ""}}));
}

TEST(ConvertScanAndCut, FailedSegmentsAreLeftOut) {
    fake_engine::Scope fake([](const fake_engine::Call& call) {
        // The second band's moved path starts M0 -10, so that run fails with -1 and the band is
        // dropped. The strings from it are still freed.
        if (call.svg.find("M0 -10") != std::string::npos) return fake_engine::Reply{-1, std::nullopt, std::nullopt};
        return fake_engine::Reply{0, "PU0,0;PD10,0;", std::nullopt};
    });
    PluginConfig cfg;
    cfg.scanCutPremoveCmd = "P{OFFSETY};";
    ConversionOptions o;
    o.clientId = 0;
    ScanAndCutResult r = ConvertScanAndCut(ScanJob(Area(0, 0, 10, 100, 2), {P("M0 10 L1 10"), P("M0 40 L0 60")}), o, cfg);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.segments.size(), 1u);
    // Client 0 frames the band as IN;FSIZE2000,0; … @;@; with short U/D moves. The feed U2000,0;
    // stays even though the band after it failed.
    EXPECT_EQ(r.text, "P0;IN;FSIZE2000,0;U0,0;D10,0;U2000,0;U0,0;@;@;");
    EXPECT_EQ(fake.state().allocated, fake.state().released);

    // When every run answers an empty text all three bands are dropped, and the conversion fails.
    fake_engine::Scope empty(fake_engine::Always(""));
    EXPECT_EQ(ConvertScanAndCut(ScanJob(Area(0, 0, 10, 100, 3), {P("M0 10 L1 10")}), o, cfg).error,
              "ScanAndCut produced no segments");
}

}  // namespace

#include <random>

#include "conversion/job_conversion.h"
#include "conversion/vendor/vendor_adapter.h"

namespace {

// Device and path texts come from files and engines we do not control: the
// scanners must take any bytes without crashing or looping.
TEST(TextScanners, SurviveArbitraryBytes) {
    // Seed 7 keeps the run reproducible. Every third round uses any byte and the others a path and
    // device alphabet. Results are discarded, since only returning matters.
    std::mt19937 rng(7);
    const std::string alphabet = "MLCZHVSQTAmlczhvsqtaPUD0123456789.-+eE,; \t\n!@{}";
    for (int round = 0; round < 3000; ++round) {
        std::string s(rng() % 64, '\0');
        for (char& c : s) c = (round % 3 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        (void)TranslatePathData(s, 1.5, -2.5);
        (void)VerticalExtent(s);
        (void)ClipX(s, 100);
        (void)AddFeedMove(s, 10);
        (void)HasDrawingCommand(s);
        (void)TolenoPageWidthUnits(s);
        (void)AdapterForClient(0).ComposeScanSegment(ScanSegmentText{s, "L;", "P;"});
        (void)AdapterForClient(3).WrapDeviceText(s, AdapterContext{1, "", 0.0});
    }
    // A 400-digit number and exponents out of double's range must not break the scanners. ClipX
    // keeps the statement as written plus a closing semicolon, and client 0 still opens its
    // IN;FSIZE0,0; frame.
    const std::string huge = "PD1" + std::string(400, '0') + ",1e400;M1e-400 5";
    EXPECT_EQ(ClipX(huge, 100), "PD1" + std::string(400, '0') + ",1e400;M1e-400 5;");
    EXPECT_EQ(AdapterForClient(0).ComposeScanSegment(ScanSegmentText{huge, "", ""}).substr(0, 14), "IN;FSIZE0,0;D1");
}

}  // namespace
