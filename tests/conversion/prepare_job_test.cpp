// SPDX-License-Identifier: MIT
// PrepareJob: which texts each caller gets, from how many engine runs, and
// how the device text is framed (tool prefix, die-cutter rule, colours).
#include <gtest/gtest.h>

#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/engine_bridge.h"
#include "conversion/prepare_job.h"
#include "fake_engine.h"

namespace {

using namespace cut_core;

// Checks PrepareJob, StoredJobSettings and ExportJobSettings against the scripted engine of
// fake_engine.h. The tests cover which formats each mode asks for, how many engine runs it takes,
// and how the device text is framed. Each test installs a fake_engine::Scope whose responder
// answers every call. Answer gives kPreview to format 3 and kDevice to any other format, so a text
// shows which format it came from. Toleno and Settings build a two-carrier configuration with
// carrier 2 selected and tool commands on. Each case then changes the client name, carrier,
// die-cutter flag or colour rows. The scope's allocation and release counts show every engine
// string is freed.
constexpr const char* kPreview = "PU0,0;PD4,4;";
constexpr const char* kDevice = "PU0,0;PD0,400;PU;";

CutJobPath P(std::string d, std::string id = "", std::string color = "") {
    CutJobPath p;
    p.d = std::move(d);
    p.id = std::move(id);
    p.strokeColor = std::move(color);
    return p;
}

CutJob Job(std::vector<CutJobPath> paths) {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.paths = std::move(paths);
    job.pathCount = job.paths.size();
    return job;
}

// The die-cutter family with two carriers; the second is the default.
PluginConfig Toleno() {
    PluginConfig c;
    c.clientname = "toleno";
    c.hasToolcarrier1 = c.hasToolcarrier2 = true;
    // The carriers' "30" and "120" values appear as VS and FS commands in the expected texts once
    // tool parameters are on.
    c.toolcarrier1 = ToolCarrierConfig{false, "SP1", "30", "120", "", "", "0.5", "0", "0"};
    c.toolcarrier2 = ToolCarrierConfig{true, "SP2", "20", "200", "", "", "0.25", "0", "0"};
    c.toolCarriers = {{"toolcarrier1", c.toolcarrier1}, {"toolcarrier2", c.toolcarrier2}};
    return c;
}

JobSettings Settings(bool dieCutter = false) {
    JobSettings s;
    s.tools.plugin = Toleno();
    s.tools.applyToolCommand = true;
    // The selection names a carrier by its key in toolCarriers.
    s.currentCarrier = "toolcarrier2";
    s.dieCutter = dieCutter;
    return s;
}

fake_engine::Reply Answer(const fake_engine::Call& call) {
    return fake_engine::Reply{0, call.format == 3 ? kPreview : kDevice, std::nullopt};
}

TEST(PrepareJob, EachModeMakesItsTextsInOneEngineRun) {
    struct Case {
        const char* client;
        PrepareMode mode;
        std::vector<std::uint32_t> formats;
        const char* preview;
        const char* device;
    };
    // The die-cutter family cuts from the preview's format: one text serves both.
    const char* const kFramed = "IN;SP2;PU0,0;PD4,4;PU0,0; @ @ ";
    // For toleno, every mode asks format 3 only and reuses that text as the device text, framed as
    // IN;SP2; before PU0,0;PD4,4; and PU0,0; @ @ after. Brevan asks format 0 to send and both 3
    // and 0 for the window, still in one run. Export never gives a device text.
    for (const Case& c : {Case{"toleno", PrepareMode::Export, {3}, kPreview, ""},
                          Case{"toleno", PrepareMode::Send, {3}, "", kFramed},
                          Case{"toleno", PrepareMode::Window, {3}, kPreview, kFramed},
                          Case{"brevan", PrepareMode::Export, {3}, kPreview, ""},
                          Case{"brevan", PrepareMode::Send, {0}, "", kDevice},
                          Case{"brevan", PrepareMode::Window, {3, 0}, kPreview, kDevice}}) {
        SCOPED_TRACE(std::string(c.client) + " " + std::to_string(static_cast<int>(c.mode)));
        // A fresh scope for each case resets the recorded calls, runs and counters.
        fake_engine::Scope fake(Answer);
        JobSettings settings = Settings();
        settings.tools.plugin->clientname = c.client;
        const PreparedJob r = PrepareJob(Job({P("M0 0 L0 10")}), settings, c.mode);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(fake.state().runs, 1);
        ASSERT_EQ(fake.state().calls.size(), c.formats.size());
        for (std::size_t i = 0; i < c.formats.size(); ++i) EXPECT_EQ(fake.state().calls[i].format, c.formats[i]);
        EXPECT_EQ(r.previewText, c.preview);
        // The configuration's default carrier's command goes in front (the
        // die-cutter family's vinyl frame; the others take the text as it is).
        EXPECT_EQ(r.deviceText, c.device);
        EXPECT_TRUE(r.parts.empty());
        // Every string the engine handed out must have been freed.
        EXPECT_EQ(fake.state().allocated, fake.state().released);
    }
}

TEST(PrepareJob, TheSelectedCarriersCommandIsSentNotTheConfigurationsDefault) {
    fake_engine::Scope fake(Answer);
    JobSettings s = Settings();
    s.currentCarrier = "toolcarrier1";
    // With tool parameters on, the carrier's VS and FS values follow its SP command.
    s.tools.applyToolParameters = true;
    EXPECT_EQ(PrepareJob(Job({P("M0 0 L0 10")}), s, PrepareMode::Send).deviceText,
              "IN;SP1;VS30;FS120;PU0,0;PD4,4;PU0,0; @ @ ");
    // Nothing selected: the configuration's default carrier.
    s.currentCarrier.clear();
    EXPECT_EQ(PrepareJob(Job({P("M0 0 L0 10")}), s, PrepareMode::Send).deviceText,
              "IN;SP2;VS20;FS200;PU0,0;PD4,4;PU0,0; @ @ ");
}

TEST(PrepareJob, DieCuttingFramesForTheDieCutterAndTakesThePagePaths) {
    fake_engine::Scope fake(Answer);
    CutJob job = Job({P("M0 0 L0 10")});
    job.pagePaths = {P("M7 7 L8 8")};
    const PreparedJob r = PrepareJob(job, Settings(true), PrepareMode::Send);
    ASSERT_TRUE(r.ok) << r.error;
    // The die-cutter text must begin with the CR;TB15 header and hold the converted text inside
    // IN;PA;SP2; and !PG;. The engine's SVG carries the page path, not the cut path.
    EXPECT_EQ(r.deviceText.rfind("CR;TB15;0,4,0,0;CT1;", 0), 0u) << r.deviceText;
    EXPECT_NE(r.deviceText.find("IN;PA;SP2;PU0,0;PD4,4;PU0,0;!PG;"), std::string::npos) << r.deviceText;
    EXPECT_NE(fake.state().calls.at(0).svg.find("M7 7 L8 8"), std::string::npos);
}

TEST(PrepareJob, ScanAndCutGivesItsJoinedSegmentsAndParts) {
    CutJob job = Job({P("M0 0 L1 1")});
    job.isScanAndCut = true;
    // Two segments, so two engine runs regardless of mode.
    job.scanArea = ScanArea{0, 0, 40, 20, 2, true};
    job.pagePaths = {P("M1 1 L30 15")};
    for (PrepareMode mode : {PrepareMode::Export, PrepareMode::Send, PrepareMode::Window}) {
        fake_engine::Scope fake(fake_engine::Always("PU0,0;PD40,40;"));
        const PreparedJob r = PrepareJob(job, Settings(), mode);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(fake.state().runs, 2);  // one a segment
        // Sending joins the segments into the device text, and the other modes join them into the
        // preview. Outside Export, the device text is each part's premove command then its framed
        // text, in part order.
        const std::string joined = mode == PrepareMode::Send ? r.deviceText : r.previewText;
        EXPECT_FALSE(joined.empty());
        if (mode != PrepareMode::Export) {
            ASSERT_EQ(r.parts.size(), 2u);
            EXPECT_EQ(r.deviceText, r.parts[0].premoveCommand + r.parts[0].framedText + r.parts[1].premoveCommand +
                                        r.parts[1].framedText);
        }
        // The window shows each segment where it lies on the page: the second
        // one 10 mm (400 units) further along device x, no framing between.
        if (mode == PrepareMode::Window) EXPECT_EQ(r.previewText, "PU0,0;PD40,40;PU400,0;PD440,40;");
        if (mode == PrepareMode::Export) EXPECT_TRUE(r.deviceText.empty() && r.parts.empty());
    }
}

TEST(PrepareJob, ColourRowsCutInRowOrderWithTheirOwnPrefixesAndAFailureKeepsTheWholeJob) {
    // Red comes first in the document, blue first in the rows.
    const CutJob job = Job({P("M0 0 L0 10", "a", "#ff0000"), P("M5 0 L5 10", "b", "#0000ff"),
                            P("M9 0 L9 10", "c", "#ff0000")});
    JobSettings s = Settings();
    // The blue row takes path b with carrier 1 and the red row takes a and c with carrier 2. Rows,
    // not document order, decide the sequence, so b is cut before a and c, each group behind its
    // carrier's SP command.
    s.colorRows = {ColorRow{"#0000ff", 0xff0000, "toolcarrier1", {"b"}, 1},
                   ColorRow{"#ff0000", 0x0000ff, "toolcarrier2", {"a", "c"}, 2}};
    {
        fake_engine::Scope fake([](const fake_engine::Call& call) {
            // Each path answers with its own x, so the order shows in the text.
            const std::size_t m = call.svg.find("d=\"M");
            const std::string x = m == std::string::npos ? "?" : call.svg.substr(m + 4, 1);
            return fake_engine::Reply{0, "PU0,0;PD" + x + ",4;", std::nullopt};
        });
        const PreparedJob r = PrepareJob(job, s, PrepareMode::Window);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.colorError.empty());
        EXPECT_EQ(r.deviceText, "IN;SP1;PU0,0;PD5,4;SP2;PU0,0;PD0,4;PU0,0;PD9,4;PU0,0; @ @ ");
    }
    {
        // Rows that claim nothing: the whole job is framed, with no prefix in front.
        s.colorRows = {ColorRow{"#00ff00", 0x00ff00, "toolcarrier1", {"z"}, 1}};
        fake_engine::Scope fake(Answer);
        const PreparedJob r = PrepareJob(job, s, PrepareMode::Window);
        ASSERT_TRUE(r.ok) << r.error;
        // Rows that match nothing are reported in colorError and the job still succeeds. It is
        // framed whole, with no SP prefix.
        EXPECT_EQ(r.colorError, "no paths match selected colors");
        EXPECT_EQ(r.deviceText, "IN;PU0,0;PD4,4;PU0,0; @ @ ");
    }
}

TEST(PrepareJob, FailuresNameTheConversion) {
    fake_engine::Scope fake(Answer);
    CutJob none = Job({P("M0 0")});
    // With its only path not marked for cutting, the job fails before any engine call. The
    // scan-and-cut copy fails first on its scan area, which Job never fills.
    none.paths[0].cut = false;
    PreparedJob r = PrepareJob(none, Settings(), PrepareMode::Export);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.FailureLine(), "Failed to convert cut job: no cuttable paths in job");
    CutJob scan = none;
    scan.isScanAndCut = true;
    r = PrepareJob(scan, Settings(), PrepareMode::Send);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.FailureLine(), "Failed to convert ScanAndCut job: missing scan area metadata");
    EXPECT_TRUE(fake.state().calls.empty());
}

TEST(PrepareJob, StoredAndExportSettingsReadTheStore) {
    // A folder named by the random seed keeps runs apart; it is removed before and after use.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("prepare-job-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(folder);
    SetSettingsRoot(kOrmelDeskSettingsRoot);
    JsonSettingsStore store(folder);
    // The store records the die-cutter type, optimisation mode 1 and carrier 1, and
    // StoredJobSettings takes all three.
    SaveMachineType(store, true);
    SavePathOptimizationMode(store, 1);
    SaveSelectedToolcarrier(store, "toolcarrier1");
    const PluginConfig config = Toleno();

    const JobSettings stored = StoredJobSettings(config, store);
    EXPECT_TRUE(stored.dieCutter);
    EXPECT_EQ(stored.cutMode, 1);
    EXPECT_EQ(stored.currentCarrier, "toolcarrier1");

    // An export keeps the configuration's defaults but the device type.
    CutJob job = Job({P("M0 0 L1 1")});
    // An export takes only the die-cutter flag from the store, so cut mode stays 0 and
    // compensation off. A scan-and-cut job gets cut mode 1.
    JobSettings exported = ExportJobSettings(job, config, store);
    EXPECT_TRUE(exported.dieCutter);
    EXPECT_EQ(exported.cutMode, 0);
    EXPECT_FALSE(exported.tools.applyCompensation);
    job.isScanAndCut = true;
    EXPECT_EQ(ExportJobSettings(job, config, store).cutMode, 1);

    PluginConfig vinyl = config;
    vinyl.clientname = "brevan";
    // The same store gives dieCutter false once the client name is brevan.
    EXPECT_FALSE(StoredJobSettings(vinyl, store).dieCutter);
    std::filesystem::remove_all(folder);
}

}  // namespace
