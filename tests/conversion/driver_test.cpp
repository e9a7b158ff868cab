// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/engine_bridge.h"
#include "conversion/job_conversion.h"
#include "fake_engine.h"

namespace {

using namespace cut_core;

// dashed is true exactly when a dash pattern is given. An undashed path that still holds a pattern
// is made by setting dashArray afterwards.
CutJobPath P(std::string d, bool cut = true, std::string dash = "") {
    CutJobPath p;
    p.d = std::move(d);
    p.cut = cut;
    p.dashArray = std::move(dash);
    p.dashed = !p.dashArray.empty();
    return p;
}

// A loaded job in "mm", with pathCount taken from paths.size().
CutJob Job(std::vector<CutJobPath> paths) {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.paths = std::move(paths);
    job.pathCount = job.paths.size();
    return job;
}

TEST(SelectCutPaths, SkipsUncutAndEmptyAndCarriesDashOnlyWhenDashed) {
    CutJobPath notDashed = P("M2 2");
    notDashed.dashArray = "4,4";  // dashed false: the pattern stays behind
    // Input order is kept. Paths that are not cut or have empty data are dropped. The dash pattern
    // is copied only when dashed is true, so "M2 2" keeps its place but loses "4,4".
    const auto out = SelectCutPaths({P("M0 0"), P("M1 1", false), P(""), P("M3 3", true, "1,2"), notDashed});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].d, "M0 0");
    EXPECT_EQ(out[0].dashArray, "");
    EXPECT_EQ(out[1].d, "M3 3");
    EXPECT_EQ(out[1].dashArray, "1,2");
    EXPECT_EQ(out[2].d, "M2 2");
    EXPECT_EQ(out[2].dashArray, "");
}

TEST(HasDrawingCommand, RecognisesPenDownAndDrawCommands) {
    // Only uppercase D counts, so "pd1,1" does not draw. "D" alone and "D-" do not draw; "PD",
    // "D5", "D-1" and "D-;" do. Pen-up-only texts and a setup string with no D do not draw either.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false}, {"P", false}, {"D", false}, {"PD", true}, {"PU0,0;PU5,5;", false},
        {"D5", true}, {"U0,0;D1,2;", true}, {"D-", false}, {"D-1", true}, {"D-;", true},
        {"pd1,1", false}, {"DX", false}, {"IN;SP1;FS25;VS500;PU;SP0;", false},
    };
    for (const auto& [text, draws] : cases) EXPECT_EQ(HasDrawingCommand(text), draws) << text;
}

TEST(DeviceFormatFor, FollowsTheClientsAdapter) {
    ConversionOptions o;
    // Client ids 1 and 2 share format 1, 3 maps to 3, and 0 and an unknown 9 give 0.
    for (auto [client, format] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 3}, {9, 0}}) {
        o.clientId = client;
        EXPECT_EQ(DeviceFormatFor(o), format);
    }
}

TEST(BuildConversionOptions, CompensationOnlyWhenSwitchedOnAndKnown) {
    ToolSettingsSnapshot s;
    s.plugin = PluginConfig{};
    // The capitalised name still gives clientId 3 and 40 units per mm.
    s.plugin->clientname = "Toleno";
    s.compensation["toolcarrier1"] = CompensationValues{"0.3", "abc", " 1.5mm"};
    // The third argument becomes cutMode. With applyCompensation off, all three values stay 0,
    // even though some of them parse.
    ConversionOptions o = BuildConversionOptions(s, "toolcarrier1", 1);
    EXPECT_EQ(o.unitsPerMm, 40.0);
    EXPECT_EQ(o.clientId, 3);
    EXPECT_EQ(o.cutMode, 1);
    EXPECT_EQ(o.bladeOffset, 0.0);
    EXPECT_EQ(o.overcut, 0.0);
    EXPECT_EQ(o.preAlignLength, 0.0);

    // Once switched on, "0.3" gives 0.3, "abc" gives 0, and " 1.5mm" gives 1.5. So leading blanks
    // and trailing text after a number are accepted.
    s.applyCompensation = true;
    o = BuildConversionOptions(s, "toolcarrier1", 0);
    EXPECT_EQ(o.bladeOffset, 0.3);
    EXPECT_EQ(o.overcut, 0.0);
    EXPECT_EQ(o.preAlignLength, 1.5);

    // A carrier with no compensation entry gets zeros.
    o = BuildConversionOptions(s, "toolcarrier2", 0);
    EXPECT_EQ(o.bladeOffset, 0.0);

    // "nan", "inf" and the overflowing "1e999" are not finite and all become 0.
    s.compensation["toolcarrier1"] = CompensationValues{"nan", "inf", "1e999"};
    o = BuildConversionOptions(s, "toolcarrier1", 0);
    EXPECT_EQ(o.bladeOffset, 0.0);
    EXPECT_EQ(o.overcut, 0.0);
    EXPECT_EQ(o.preAlignLength, 0.0);
}

TEST(ConvertJob, RejectsBadJobsBeforeCallingTheEngine) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
    // A default CutJob is not loaded and gets the generic error. Once its error text is set, that
    // text is returned instead.
    CutJob bad;
    EXPECT_EQ(ConvertJob(bad, {}, false).error, "invalid cut job");
    bad.error = "cannot open job file";
    EXPECT_EQ(ConvertJob(bad, {}, false).error, "cannot open job file");

    CutJob inch = Job({P("M0 0 L1 1")});
    inch.unit = "inch";
    EXPECT_EQ(ConvertJob(inch, {}, false).error, "unsupported cutjob unit: inch");
    // The unit check is case-sensitive, so "MM" is refused like "inch".
    inch.unit = "MM";
    EXPECT_EQ(ConvertJob(inch, {}, false).error, "unsupported cutjob unit: MM");

    // When every path is marked not cut, the job is refused before any engine call.
    EXPECT_EQ(ConvertJob(Job({P("M0 0 L1 1", false), P("M0 0 L2 2", false)}), {}, false).error,
              "no cuttable paths in job");
    EXPECT_TRUE(fake.state().calls.empty());
}

TEST(ConvertJob, PreviewThenDevicePassAndTheirFailures) {
    struct Case {
        fake_engine::Reply preview;
        fake_engine::Reply device;
        std::string error;
    };
    const fake_engine::Reply draws{0, "PU0,0;PD4,4;", std::nullopt};
    // Preview problems are reported before device ones. A preview with no drawing gives "cut paths
    // contain no drawable segments". Empty, non-drawing ("IN;D-") and null device output each have
    // their own text. Negative return codes map to fixed messages, and -5 puts the code into the
    // text.
    const std::vector<Case> cases = {
        {draws, draws, ""},
        {{-5, std::nullopt, std::nullopt}, draws, "vexplot_convert failed, rc=-5"},
        {{0, "PU0,0;PU4,4;", std::nullopt}, draws, "cut paths contain no drawable segments"},
        {{0, "", std::nullopt}, draws, "cut paths contain no drawable segments"},
        {draws, {-99, std::nullopt, std::nullopt}, "vexplot 内部错误，请向供应商反馈并附带输入"},
        {draws, {0, "", std::nullopt}, "HPGL conversion returned empty output"},
        {draws, {0, "IN;D-", std::nullopt}, "HPGL conversion produced no cutting data"},
        {draws, {0, std::nullopt, std::nullopt}, "vexplot_convert returned null output"},
    };
    for (const auto& c : cases) {
        // Format-3 calls are the preview pass; the device pass uses client 1's format 1.
        fake_engine::Scope fake([&](const fake_engine::Call& call) { return call.format == 3 ? c.preview : c.device; });
        ConversionOptions o;
        o.clientId = 1;
        ConversionResult r = ConvertJob(Job({P("M0 0 L1 1"), P("M5 5 L6 6", false), P("M2 2 L3 3", true, "2,1")}), o,
                                        false);
        EXPECT_EQ(r.ok, c.error.empty()) << c.error;
        EXPECT_EQ(r.error, c.error);
        if (r.ok) {
            EXPECT_EQ(r.pathCount, 2u);
            EXPECT_EQ(r.previewText, "PU0,0;PD4,4;");
            EXPECT_EQ(r.deviceText, "PU0,0;PD4,4;");
            // Both texts come from one engine run.
            EXPECT_EQ(fake.state().runs, 1);
            ASSERT_EQ(fake.state().calls.size(), 2u);
            EXPECT_EQ(fake.state().calls[0].format, 3u);
            EXPECT_EQ(fake.state().calls[1].format, 1u);
            // Only the two cut paths reach the engine, in order, with the dashed one carrying its
            // pattern.
            const std::string svg = WriteEngineSvg({{"M0 0 L1 1", ""}, {"M2 2 L3 3", "2,1"}});
            EXPECT_EQ(fake.state().calls[0].svg, svg);
            EXPECT_EQ(fake.state().calls[1].svg, svg);
            EXPECT_EQ(fake.state().calls[0].config, ComposeEngineConfig(o, 25.4, false));
        }
        EXPECT_EQ(fake.state().allocated, fake.state().released);
    }
}

TEST(ConvertJob, EmptyBridgeErrorsGetTheDriversOwnText) {
    // An engine that fails with an empty text of its own leaves the bridge's
    // error empty; the driver then names the conversion that failed.
    struct Case {
        int failing;
        JobTexts texts;
        const char* error;
    };
    // With Both, a failure in either call is reported as the preview failure. With Device only, a
    // failing device call gives "HPGL conversion failed". In every case both texts stay empty
    // after a single run.
    for (const Case& c : {Case{3, JobTexts::Both, "preview conversion failed"},
                          Case{0, JobTexts::Both, "preview conversion failed"},
                          Case{3, JobTexts::Preview, "preview conversion failed"},
                          Case{0, JobTexts::Device, "HPGL conversion failed"}}) {
        fake_engine::Scope fake([&](const fake_engine::Call& call) {
            if (static_cast<int>(call.format) == c.failing) return fake_engine::Reply{-7, std::nullopt, ""};
            return fake_engine::Reply{0, "PD1,1;", std::nullopt};
        });
        ConversionResult r = ConvertJob(Job({P("M0 0 L1 1")}), {}, false, c.texts);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.previewText.empty() && r.deviceText.empty());
        EXPECT_EQ(fake.state().runs, 1);
        EXPECT_EQ(fake.state().allocated, fake.state().released);
    }
}

TEST(ConvertJob, DieCutterModeTakesPagePathsWhenThereAreAny) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD4,4;"));
    CutJob job = Job({P("M0 0 L1 1")});
    // Without page paths, die-cutter mode falls back to the job's paths.
    ASSERT_TRUE(ConvertJob(job, {}, true).ok);  // no page paths: the paths
    EXPECT_NE(fake.state().calls.back().svg.find("M0 0 L1 1"), std::string::npos);

    // Once page paths exist, die-cutter mode uses only them. Without the flag, the paths are used
    // as before.
    job.pagePaths = {P("M7 7 L8 8"), P("M9 9 L9 10")};
    ConversionResult r = ConvertJob(job, {}, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pathCount, 2u);
    EXPECT_NE(fake.state().calls.back().svg.find("M7 7 L8 8"), std::string::npos);
    EXPECT_EQ(fake.state().calls.back().svg.find("M0 0 L1 1"), std::string::npos);

    r = ConvertJob(job, {}, false);
    EXPECT_EQ(r.pathCount, 1u);
    EXPECT_NE(fake.state().calls.back().svg.find("M0 0 L1 1"), std::string::npos);
}

TEST(ConvertPaths, OnePassIntoTheRightText) {
    {
        fake_engine::Scope fake(fake_engine::Always("PU0,0;PD4,4;"));
        ConversionOptions o;
        o.clientId = 3;
        // With clientId 3, the device pass uses format 3, and only deviceText is filled.
        ConversionResult r = ConvertPaths({P("M0 0 L1 1")}, o, JobTexts::Device);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.deviceText, "PU0,0;PD4,4;");
        EXPECT_EQ(r.previewText, "");
        EXPECT_EQ(fake.state().calls.at(0).format, 3u);
        // Preview also uses format 3 under default options, and only previewText is filled.
        r = ConvertPaths({P("M0 0 L1 1")}, ConversionOptions{}, JobTexts::Preview);
        EXPECT_EQ(r.previewText, "PU0,0;PD4,4;");
        EXPECT_EQ(r.deviceText, "");
        EXPECT_EQ(fake.state().calls.at(1).format, 3u);
    }
    {
        fake_engine::Scope fake(fake_engine::Always("D"));
        // "D" alone does not count as drawing, so the output is rejected. An uncut path is refused
        // before any call.
        EXPECT_EQ(ConvertPaths({P("M0 0 L1 1")}, {}, JobTexts::Device).error, "conversion produced no cutting data");
        EXPECT_EQ(ConvertPaths({P("M0 0 L1 1", false)}, {}, JobTexts::Device).error, "no cuttable paths");
    }
    {
        fake_engine::Scope fake([](const fake_engine::Call&) { return fake_engine::Reply{-2, std::nullopt, "x"}; });
        // Code -2 maps to a fixed message that replaces the engine's own text "x".
        EXPECT_EQ(ConvertPaths({P("M0 0 L1 1")}, {}, JobTexts::Device).error, "config 配置无效（字段组合矛盾等）");
    }
    {
        fake_engine::Scope fake([](const fake_engine::Call&) { return fake_engine::Reply{-6, std::nullopt, ""}; });
        // Code -6 with an empty engine text gives the generic "conversion failed".
        EXPECT_EQ(ConvertPaths({P("M0 0 L1 1")}, {}, JobTexts::Device).error, "conversion failed");
    }
}

}  // namespace

namespace {

// A job passed by rvalue must give the same result and the same engine calls as one passed by
// reference. The moved-from job is left with empty paths and page paths, while the lent one keeps
// both.
TEST(ConvertJob, AJobHandedOverConvertsAlikeAndIsLeftWithoutPaths) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD4,4;"));
    CutJob kept = Job({P("M0 0 L1 1"), P("M2 2 L3 3", true, "2,1")});
    kept.pagePaths = {P("M7 7 L8 8"), P("M9 9 L9 10", true, "1 1")};
    for (bool dieCutter : {false, true}) {
        SCOPED_TRACE(dieCutter);
        // Calls are cleared each round, so indices 0 and 1 belong to the lent job and 2 and 3 to
        // the moved one.
        fake.state().calls.clear();
        const ConversionResult a = ConvertJob(kept, {}, dieCutter);
        EXPECT_EQ(kept.paths.size(), 2u);  // a job only lent keeps everything
        EXPECT_EQ(kept.pagePaths.size(), 2u);
        CutJob given = kept;
        const ConversionResult b = ConvertJob(std::move(given), {}, dieCutter);
        EXPECT_TRUE(b.ok);
        EXPECT_EQ(a.ok, b.ok);
        EXPECT_EQ(a.pathCount, b.pathCount);
        EXPECT_EQ(a.previewText, b.previewText);
        EXPECT_EQ(a.deviceText, b.deviceText);
        ASSERT_EQ(fake.state().calls.size(), 4u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(fake.state().calls[i].svg, fake.state().calls[i + 2].svg);
            EXPECT_EQ(fake.state().calls[i].format, fake.state().calls[i + 2].format);
        }
        EXPECT_TRUE(given.paths.empty());
        EXPECT_TRUE(given.pagePaths.empty());
    }
}

}  // namespace
