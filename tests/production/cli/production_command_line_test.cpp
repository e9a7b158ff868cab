// SPDX-License-Identifier: MIT
// The production options of ormelcut-tool as a user types them: parsed with
// the tool's own option lookup, run through export and a loopback send.
#include <gtest/gtest.h>

#include <sstream>

#include "app/command_line.h"
#include "app/headless_send.h"
#include "app/startup.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "log/logger.h"
#include "production/command_options.h"
#include "production/presets.h"
#include "support/cut_jobs.h"
#include "support/loopback_cutter.h"
#include "support/temp_dir.h"

namespace {

using namespace cut_core;
using namespace cut_core::production;
using test_support::LoopbackCutter;
using test_support::TempDir;

// Prepends the program name and splits attached --name=value forms, as the tool does, so tests
// pass arguments exactly as typed. The two lambdas hand ReadProductionCommandLine the tool's own
// option and flag lookups.
bool Parse(std::vector<std::string> args, ProductionCommandLine& out, std::string& error) {
    args.insert(args.begin(), "ormelcut-tool");
    args = cut_app::SplitAttachedValues(args);
    return ReadProductionCommandLine([&](std::string_view n) { return cut_app::FindOption(args, n); },
                                     [&](std::string_view n) { return cut_app::HasFlag(args, n); }, out, error);
}

// One cl is parsed into several times. Since the third parse expects weedBox false again, options
// that a later call does not give are not carried over from an earlier one.
TEST(ProductionCommandLine, ValuesAsTyped) {
    ProductionCommandLine cl;
    std::string error;
    ASSERT_TRUE(Parse({"--copies", "4", "--gap=2.5", "--weed-box", "1.5", "--weed-lines", "--passes", "3"}, cl, error))
        << error;
    EXPECT_EQ(cl.options.copies, 4);
    EXPECT_EQ(cl.options.gapMm, 2.5);
    EXPECT_TRUE(cl.options.weedBox);
    EXPECT_TRUE(cl.options.weedLines);
    EXPECT_EQ(cl.options.weedMarginMm, 1.5);
    EXPECT_EQ(cl.options.passes, 3);
    EXPECT_TRUE(cl.passesGiven);
    EXPECT_FALSE(cl.options.testCut);

    // COLUMNSxROWS sets a grid instead of a count: 3x2 gives 3 columns and 2 rows.
    ASSERT_TRUE(Parse({"--copies", "3x2", "--media-width", "610", "--preset", "Cast vinyl"}, cl, error)) << error;
    EXPECT_EQ(cl.options.columns, 3);
    EXPECT_EQ(cl.options.rows, 2);
    EXPECT_EQ(cl.options.mediaWidthMm, 610);
    EXPECT_TRUE(cl.mediaWidthGiven);
    EXPECT_EQ(cl.preset, "Cast vinyl");

    // Lines alone take the default margin; the test cut its default corner.
    ASSERT_TRUE(Parse({"--weed-lines", "--test-cut"}, cl, error)) << error;
    EXPECT_FALSE(cl.options.weedBox);
    EXPECT_EQ(cl.options.weedMarginMm, kDefaultWeedMarginMm);
    EXPECT_TRUE(cl.options.testCut);
    EXPECT_EQ(cl.options.testCutAt.x, 0);
    // --test-cut-at alone also turns the test cut on, at X,Y in mm.
    ASSERT_TRUE(Parse({"--test-cut-at", "20,35.5"}, cl, error)) << error;
    EXPECT_TRUE(cl.options.testCut);
    EXPECT_EQ(cl.options.testCutAt.y, 35.5);
}

TEST(ProductionCommandLine, BadValuesAreRefusedWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--copies", "0"}, "the number of copies must be 1 to 1000 (got 0)"},
        {{"--copies", "-3"}, "the number of copies must be 1 to 1000 (got -3)"},
        {{"--copies", "two"}, "--copies takes a number of copies or COLUMNSxROWS, not 'two'"},
        {{"--copies", "0x2"}, "--copies COLUMNSxROWS needs at least 1 column and 1 row (got 0x2)"},
        {{"--copies", "2x"}, "--copies takes a number of copies or COLUMNSxROWS, not '2x'"},
        {{"--gap", "-1"}, "the gap between copies must be 0 mm or more (got -1 mm)"},
        {{"--gap", "5mm"}, "--gap takes a distance in mm, not '5mm'"},
        {{"--weed-box", "0"}, "the weeding margin must be more than 0 mm (got 0 mm)"},
        {{"--weed-box", "-2"}, "the weeding margin must be more than 0 mm (got -2 mm)"},
        {{"--passes", "0"}, "the number of passes must be 1 to 10 (got 0)"},
        {{"--passes", "2.5"}, "--passes takes a number of passes, not '2.5'"},
        {{"--media-width", "0"}, "--media-width must be more than 0 mm (got 0)"},
        {{"--media-width", "-600"}, "--media-width must be more than 0 mm (got -600)"},
        {{"--test-cut-at", "5"}, "--test-cut-at takes X,Y in mm, not '5'"},
        {{"--test-cut-at", "-5,0"}, "the test cut position must be 0 mm or more in both directions"},
    };
    // Each case parses into a fresh cl, and the trace names the option and its value so a failing
    // case can be told apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ProductionCommandLine cl;
        std::string error;
        EXPECT_FALSE(Parse(c.args, cl, error));
        EXPECT_EQ(error, c.error);
    }
}

class ProductionTool : public ::testing::Test {
protected:
    // The settings store lives in the temp folder, so presets and carrier choices saved in one
    // test do not reach another. The job holds a square and a triangle, and the plugin config
    // gives two carriers with different speed and pressure commands.
    ProductionTool() : store(dir.Path() / "settings") {
        SetSettingsRoot(kOrmelDeskSettingsRoot);
        job = dir.Write("job.cutjob.json",
                        test_support::CutJobJson(std::string(test_support::kSquarePath) + "," + test_support::kTrianglePath));
        config = dir.Write("plugin_config.json",
                           R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                           R"("toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1","speed":"VS30;","pressure":"FS120;"},)"
                           R"("toolcarrier2":{"cmd":"SP2","speed":"VS20;","pressure":"FS200;"}}})");
        std::filesystem::create_directories(dir.Path() / "tmp");
        env.tempRoot = dir.Path() / "tmp";
        env.pluginConfigPath = config;
        env.settings = &store;
        // A fixed locale keeps the tool's output independent of the machine's own locale settings.
        env.systemLocale = [] { return std::string("en_US.UTF-8"); };
        env.err = &err;
        env.out = &out;
    }
    // Clears the tool's temp root with an empty path once each test ends.
    ~ProductionTool() override { SetToolTempRoot({}); }

    // Exports the job to out.plt with the extra options appended and returns the exit code.
    // out.plt is deleted first, so a run that writes nothing cannot be judged on an earlier run's
    // file.
    int Export(std::vector<std::string> extra, std::string& text) {
        std::vector<std::string> args = {"ormelcut-tool", "--job", job, "--export-plt", (dir.Path() / "out.plt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::filesystem::remove(dir.Path() / "out.plt");
        const int code = cut_app::RunTool(args, env);
        text = test_support::ReadFile(dir.Path() / "out.plt");
        return code;
    }

    TempDir dir;
    JsonSettingsStore store;
    std::string job;
    std::string config;
    std::ostringstream err;
    std::ostringstream out;
    cut_app::ToolEnvironment env;
};

TEST_F(ProductionTool, ExportWithNeutralValuesIsTheOrdinaryExport) {
    std::string plain, neutral;
    ASSERT_EQ(Export({}, plain), 0) << err.str();
    // One copy, one pass and a media width the job fits on change nothing, and a gap only matters
    // between copies, so the bytes equal the plain export.
    ASSERT_EQ(Export({"--copies", "1", "--passes", "1", "--gap", "9", "--media-width", "300"}, neutral), 0) << err.str();
    EXPECT_EQ(neutral, plain);
    EXPECT_EQ(SummarizePathText(plain).subPaths, 2u);
}

TEST_F(ProductionTool, ExportLaysOutCopiesWeedsAndRepeats) {
    std::string text;
    // The job is 30 mm wide: three a row on 100 mm with 5 mm gaps, so five
    // copies make two rows.
    ASSERT_EQ(Export({"--copies", "5", "--gap", "5", "--media-width", "100"}, text), 0) << err.str();
    std::vector<Polyline> subs = ReadPathText(text);
    ASSERT_EQ(subs.size(), 10u);
    Box all = BoundsOf(subs);
    // At 40 device units per mm: three 30 mm copies with two 5 mm gaps make 100 mm, which is 4000
    // units.
    EXPECT_EQ(all.maxY, (3 * 30 + 2 * 5) * 40);  // across the media: device y
    // Along the media, two rows of the 10 mm tall job with a 5 mm gap between them make 25 mm,
    // which is 1000 units.
    EXPECT_EQ(all.maxX, (10 + 5 + 10) * 40);     // two rows of 10 mm

    ASSERT_EQ(Export({"--passes", "3", "--weed-box", "2"}, text), 0) << err.str();
    subs = ReadPathText(text);
    ASSERT_EQ(subs.size(), 9u);  // two paths three times, the box three times
    all = BoundsOf(subs);
    // The weeding box adds its 2 mm margin on both sides: 30 + 2 × 2 = 34 mm, which is 1360 units.
    EXPECT_EQ(all.maxY, (30 + 4) * 40);
}

TEST_F(ProductionTool, WhatDoesNotFitIsRefusedOnStderr) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"--copies", "2", "--media-width", "20"}, 1,
         "ormelcut-tool: Failed to convert cut job: the job is 30 mm wide, wider than the media (20 mm)"},
        {{"--weed-box", "40", "--media-width", "100"}, 1,
         "ormelcut-tool: Failed to convert cut job: the weeding box, 30 mm of job and 40 mm margins, is 110 mm wide, "
         "wider than the media (100 mm)"},
        {{"--copies", "0"}, 2, "ormelcut-tool: the number of copies must be 1 to 1000 (got 0)"},
        {{"--preset", "Nothing"}, 1, "ormelcut-tool: Failed to convert cut job: there is no preset named 'Nothing'"},
    };
    // err is cleared for each case, so each message is looked for only in that run's output, and
    // no case may leave out.plt behind. Exit code 2 is for a refused option and 1 for a job that
    // cannot be converted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        err.str("");
        std::string text;
        EXPECT_EQ(Export(c.args, text), c.code);
        EXPECT_NE(err.str().find(c.message + "\n"), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.plt"));
    }
}

// A user preset with carrier two, an offcenter of 0.5 and two passes. Choosing it doubles the
// sub-paths from 2 to 4, and an explicit --passes 1 overrides its passes while its offset still
// lengthens the cut.
TEST_F(ProductionTool, APresetBringsItsCompensationAndPasses) {
    MaterialPreset p;
    p.name = "Stencil 2×";
    p.carrier = "toolcarrier2";
    p.offcenter = "0.5";
    p.passes = 2;
    ASSERT_TRUE(SaveUserPreset(store, p).ok());
    std::string plain, preset, once;
    ASSERT_EQ(Export({}, plain), 0) << err.str();
    ASSERT_EQ(Export({"--preset", "Stencil 2×"}, preset), 0) << err.str();
    ASSERT_EQ(Export({"--preset=Stencil 2×", "--passes", "1"}, once), 0) << err.str();
    EXPECT_EQ(SummarizePathText(preset).subPaths, 4u);
    EXPECT_EQ(SummarizePathText(once).subPaths, 2u);
    // The knife offset swivels round the corners: more cut than the outline.
    EXPECT_GT(SummarizePathText(once).cutLengthMm, SummarizePathText(plain).cutLengthMm);
}

TEST_F(ProductionTool, ATestCutNeedsNoJob) {
    const std::string file = (dir.Path() / "test.plt").string();
    EXPECT_EQ(cut_app::RunTool({"ormelcut-tool", "--test-cut-at", "15,25", "--export-plt", file}, env), 0) << err.str();
    const std::vector<Polyline> subs = ReadPathText(test_support::ReadFile(file));
    ASSERT_EQ(subs.size(), 2u);
    const Box b = BoundsOf(subs);
    // Device x follows the job's y: the test cut at 15,25 mm starts at x = 25 × 40 = 1000 and y =
    // 15 × 40 = 600, and it is 400 units (10 mm) wide.
    EXPECT_EQ(b.minX, 25 * 40);
    EXPECT_EQ(b.minY, 15 * 40);
    EXPECT_EQ(b.Width(), 400);
    // Without --test-cut a job is still required.
    EXPECT_EQ(cut_app::RunTool({"ormelcut-tool", "--copies", "2", "--export-plt", file}, env), 2);
}

// The stored settings, the tool command applied to HPGL and carrier two, must be the ones the tool
// uses. The expected bytes come from TestCutOnlyJob, so none of the --job file's paths may be in
// what is sent.
TEST_F(ProductionTool, SendsTheTestCutAloneWithTheStoredCarrier) {
    // The family whose frame carries the tool command.
    config = dir.Write("toleno.json", R"({"clientname":"toleno","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                                      R"("toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1"},"toolcarrier2":{"cmd":"SP2"}}})");
    env.pluginConfigPath = config;
    ASSERT_TRUE(SaveApplyCmdToHpgl(store, true));
    ASSERT_TRUE(SaveSelectedToolcarrier(store, "toolcarrier2"));
    LoopbackCutter cutter;
    const int code = cut_app::RunTool({"ormelcut-tool", "--job", job, "--test-cut", "--send", cutter.Target()}, env);
    ASSERT_EQ(code, 0) << err.str();
    // What the same settings make of the pattern alone.
    JobSettings s = StoredJobSettings(LoadPluginConfig(config), store);
    ProductionOptions o;
    o.testCut = true;
    o.mediaWidthMm = kDefaultMediaWidthMm;
    const PreparedJob want = PrepareProductionJob(TestCutOnlyJob(), s, o, PrepareMode::Send);
    ASSERT_TRUE(want.ok) << want.error;
    // Waits until as many bytes as expected have arrived before comparing them with the prepared
    // device text.
    ASSERT_TRUE(cutter.WaitForBytes(want.deviceText.size()));
    EXPECT_EQ(cutter.Received(), want.deviceText);
    // The sent text starts with IN; and then the stored carrier's SP2;, because this config's
    // family carries the tool command in the frame.
    EXPECT_EQ(want.deviceText.rfind("IN;SP2;", 0), 0u) << want.deviceText;
    EXPECT_EQ(SummarizePathText(want.deviceText).subPaths, 2u);
}

}  // namespace
