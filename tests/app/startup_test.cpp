// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../conversion/fake_engine.h"
#include "app/headless_send.h"
#include "app/startup.h"
#include "config/config_search.h"
#include "config/plugin_config.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "log/logger.h"
#include "support/cut_jobs.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "ui/texts.h"

namespace {

namespace fs = std::filesystem;
using cut_app::IInteractiveShell;
using cut_app::RunTool;
using cut_core::TextKey;

using test_support::CutJobJson;
using test_support::kSquarePath;
using test_support::ReadFile;

// The tests set instance, forwardResult, windowResult and uiReady as inputs. The other fields
// record what RunTool asked of the shell: dpi stays -1 until PrepareUi is called, and shutdowns
// counts releases.
class FakeShell : public IInteractiveShell {
public:
    Instance instance = Instance::Acquired;
    int forwardResult = 0;
    // An empty optional from RunWindow means the window could not run. RunTool then shows
    // WindowFailed and exits 1.
    std::optional<int> windowResult = 0;
    bool uiReady = true;

    std::vector<std::string> errors;
    std::string forwarded;
    std::int32_t dpi = -1;
    int shutdowns = 0;
    bool windowRan = false;
    std::string device;
    std::string preview;

    Instance AcquireInstance() override { return instance; }
    int ForwardJob(const std::string& jobPath) override {
        forwarded = jobPath;
        return forwardResult;
    }
    bool PrepareUi(std::int32_t requestedDpi) override {
        dpi = requestedDpi;
        return uiReady;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::optional<int> RunWindow(const cut_core::CutJob&, const std::string& d, const std::string& p) override {
        windowRan = true;
        device = d;
        preview = p;
        return windowResult;
    }
    void Shutdown() override { ++shutdowns; }
};

// Each test gets its own root holding tmp, config and plugin_config.json. env_ passes the temp
// root, config path, settings store, a fixed locale and the err stream to RunTool.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "tmp");
        store_ = std::make_unique<cut_core::JsonSettingsStore>(root_ / "config");
        // Start-up registers this root before reading settings; tests that
        // write settings first must use the same one.
        cut_core::SetSettingsRoot(cut_core::kOrmelDeskSettingsRoot);
        env_.tempRoot = root_ / "tmp";
        env_.pluginConfigPath = (root_ / "plugin_config.json").string();
        env_.settings = store_.get();
        // A fixed locale keeps the message texts independent of the machine running the tests.
        env_.systemLocale = [] { return std::string("en_US.UTF-8"); };
        env_.err = &err_;
    }
    void TearDown() override { cut_core::SetToolTempRoot({}); }

    std::string Write(const std::string& name, const std::string& text) { return dir_.Write(name, text); }
    // Reads the messages from the tool.log that the runs write under tmp/OrmelDesk, as the later
    // remove calls show.
    std::vector<std::string> ToolLog() { return test_support::ToolLogMessages(root_ / "tmp"); }
    // RunTool expects the program name as the first argument, as in argv.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "ormelcut-tool");
        return RunTool(args, env_);
    }
    std::string Out() const { return (root_ / "out.plt").string(); }

    test_support::TempDir dir_{"ormel-app"};
    const fs::path root_ = dir_.Path();
    std::unique_ptr<cut_core::JsonSettingsStore> store_;
    cut_app::ToolEnvironment env_;
    std::ostringstream err_;
};

using Lines = std::vector<std::string>;

// What a terminal or a script sees: stdout, stderr and the exit status.
TEST_F(StartupTest, CommandLinesGiveTheirOutputsAndExitCodes) {
    // The engine Scope makes every conversion return this fixed text, so the export file's content
    // is known.
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* out;  // part of stdout; "" for none at all
        const char* err;  // part of stderr; "" for none at all
    };
    // help and -h print usage to stdout and exit 0, even with a job. --JOB is not --job, so it is
    // ignored with a warning and, leaving no job, gives exit 2. A value that looks like an option
    // after --job is still taken as the file name, and loading it fails with 1.
    const Case cases[] = {
        {{"--help"}, 0, "ormelcut-tool --job <cutjob.json>", ""},
        {{"-h", "--job", job}, 0, "--option=value works like --option value", ""},
        {{"--version"}, 0, "ormelcut-tool 0.", ""},
        {{"--job=" + job, "--export-plt=" + Out()}, 0, "", ""},
        {{"--export-plt", Out(), "--job", job, "--from-host", "x"}, 0, "", "ignoring unknown option --from-host"},
        {{"--job", "--looks-like-an-option", "--export-plt", Out()}, 1, "", "Failed to load cut job"},
        {{"--export-plt", Out(), "--JOB", job}, 2, "", "ignoring unknown option --JOB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::ostringstream out;
        // err is cleared for each case, so an empty expectation means this case wrote nothing.
        err_.str("");
        env_.out = &out;
        EXPECT_EQ(Run(c.args), c.exit);
        if (*c.out) EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
        else EXPECT_EQ(out.str(), "");
        if (*c.err) EXPECT_NE(err_.str().find(c.err), std::string::npos) << err_.str();
        else EXPECT_EQ(err_.str(), "");
        // Reset so that no later run writes to the stream after it is destroyed.
        env_.out = nullptr;
    }
    // The successful export cases wrote the same text, and the last one replaced the file.
    EXPECT_EQ(ReadFile(Out()), "PU0,0;PD1,1;");
}

// Each of these lacks a job value. They exit 2 before the tool log is started or any output file
// is created.
TEST_F(StartupTest, WithoutAJobValueExitsTwoInBothModes) {
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    EXPECT_EQ(Run({"--export-plt", Out()}), 2);
    EXPECT_EQ(Run({"--export-plt", Out(), "--job"}), 2);
    EXPECT_EQ(Run({"--export-plt", Out(), "--JOB", job}), 2);
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Run({"--job"}), 2);
    EXPECT_TRUE(ToolLog().empty());
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_NE(err_.str().find("--job <cutjob.json>"), std::string::npos);
}

TEST_F(StartupTest, InteractiveModeWithoutAWindowSaysSoAndExitsOne) {
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    // Without a shell there is no window, so the message points the user at --export-plt instead.
    EXPECT_EQ(Run({"--job", job}), 1);
    EXPECT_NE(err_.str().find("window is not available in this build"), std::string::npos);
    EXPECT_NE(err_.str().find("--export-plt"), std::string::npos);
}

TEST_F(StartupTest, ExportWritesThePreviewTextAndLogsCompletion) {
    // The reply depends on the requested format: format 3 gets the preview text and every other
    // format gets the device text.
    fake_engine::Scope fake([](const fake_engine::Call& call) {
        return fake_engine::Reply{0, call.format == 3 ? "PU0,0;PD0,400;" : "IN;PU0,0;PD0,400;PU;", std::nullopt};
    });
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    EXPECT_EQ(Run({"--job", job, "--export-plt", Out()}), 0);
    EXPECT_EQ(ReadFile(Out()), "PU0,0;PD0,400;");
    EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started", "export-plt completed"}));
    // Start-up options: path order, no compensation; an export makes the
    // preview text only, in one engine run.
    EXPECT_EQ(fake.state().runs, 1);
    ASSERT_EQ(fake.state().calls.size(), 1u);
    // The export asked the engine for format 3 only, so the file holds the preview reply.
    EXPECT_EQ(fake.state().calls[0].format, 3u);
    EXPECT_NE(fake.state().calls[0].config.find("\"optimize_path_order\": false"), std::string::npos);
    EXPECT_NE(fake.state().calls[0].config.find("\"blade_offset\": 0.00000000"), std::string::npos);
    EXPECT_TRUE(err_.str().empty());

    // An existing file is replaced, not appended to.
    EXPECT_EQ(Run({"--export-plt", Out(), "--job", job}), 0);
    EXPECT_EQ(ReadFile(Out()), "PU0,0;PD0,400;");
}

TEST_F(StartupTest, JobFailuresExitOneWithTheirToolLogLines) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
    struct Case {
        // The fourth case builds a job with an inch unit and then removes the default mm entry, so
        // only inch remains.
        std::string jobText;  // empty: no file
        std::string line;
    };
    const std::vector<Case> cases = {
        {"", "Failed to load cut job: cannot open job file"},
        {R"({"paths":[{"d":"M0 0"}]})", "Failed to load cut job: unsupported or missing cutjob schema"},
        {CutJobJson(R"({"d":"M0 0 L1 1","cut":false},{"d":"M2 2 L3 3","cut":false})"),
         "Failed to convert cut job: no cuttable paths in job"},
        {CutJobJson(kSquarePath, R"("unit":"inch",)").replace(CutJobJson(kSquarePath).find("\"unit\":\"mm\","), 12, ""),
         "Failed to convert cut job: unsupported cutjob unit: inch"},
    };
    for (const auto& c : cases) {
        // The log is removed before each case, so ToolLog shows exactly this run's start and
        // failure lines.
        fs::remove(root_ / "tmp" / "OrmelDesk" / "tool.log");
        const std::string job = c.jobText.empty() ? (root_ / "missing.json").string() : Write("job.json", c.jobText);
        EXPECT_EQ(Run({"--job", job, "--export-plt", Out()}), 1) << c.line;
        EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started", c.line}));
        // No output file is left behind when the job fails.
        EXPECT_FALSE(fs::exists(Out()));
    }
}

TEST_F(StartupTest, UnwritableExportPathsExitOne) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    // A missing parent folder, an existing folder and a device whose writes always fail must each
    // give exit 1 with the same log line.
    const std::vector<std::string> targets = {
        (root_ / "no-such-folder" / "out.plt").string(),
        root_.string(),  // a folder
        "/dev/full",     // every write fails
    };
    for (const auto& target : targets) {
        fs::remove(root_ / "tmp" / "OrmelDesk" / "tool.log");
        EXPECT_EQ(Run({"--job", job, "--export-plt", target}), 1) << target;
        EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started", "Failed to write export PLT file"}));
    }
    // The export does not create the missing parent folder.
    EXPECT_FALSE(fs::exists(root_ / "no-such-folder"));
}

TEST_F(StartupTest, RunsOnWithoutATempFolder) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
    // The temp root is an ordinary file, so no log folder can be made under it. The export must
    // still succeed.
    Write("not-a-folder", "x");
    env_.tempRoot = root_ / "not-a-folder";
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    EXPECT_EQ(Run({"--job", job, "--export-plt", Out()}), 0);
    EXPECT_EQ(ReadFile(Out()), "PU0,0;PD1,1;");
}

TEST_F(StartupTest, ScanAndCutJobsGoThroughTheScanConversion) {
    // A scan-cut config whose commands carry the scan lengths and pre-move offsets as
    // placeholders.
    Write("plugin_config.json",
          R"({"clientname":"dastrin","controlCmdSet":{"scancutSet":{"cmd":"LEN{XLENGTH},{YLENGTH};",)"
          R"("premoveCmd":"PM{OFFSETX},{OFFSETY};"}}})");
    const std::string scan = R"("mode":"ScanAndCut","scanArea":{"left":12.34,"top":5,"right":52.34,"bottom":25,)"
                             R"("segments":1},"pagePaths":[{"d":"M12.34 5 L20 10"}],)";
    const std::string job = Write("job.json", CutJobJson(kSquarePath, scan));
    {
        fake_engine::Scope fake(fake_engine::Always("PU0,0;PD400,0;"));
        EXPECT_EQ(Run({"--job", job, "--export-plt", Out()}), 0);
        // LEN1600,800 is consistent with the 40 by 20 scan area at 40 units per mm. PM493,200 is
        // consistent with its 12.34, 5 corner at the same scale, truncated. The engine text
        // follows the two pre-moves and the LEN command.
        EXPECT_EQ(ReadFile(Out()), "PM493,200;PM493,200;LEN1600,800;PU0,0;PD400,0;");
        ASSERT_EQ(fake.state().calls.size(), 1u);
        // Scan-and-cut asks for format 1 with path optimisation and the origin kept, unlike the
        // plain export, which used format 3 without optimisation.
        EXPECT_EQ(fake.state().calls[0].format, 1u);
        EXPECT_NE(fake.state().calls[0].config.find("\"optimize_path_order\": true"), std::string::npos);
        EXPECT_NE(fake.state().calls[0].config.find("\"preserve_origin\": true"), std::string::npos);
    }
    {
        fs::remove(root_ / "tmp" / "OrmelDesk" / "tool.log");
        // An empty engine reply yields no segments, which is a conversion failure with exit 1.
        fake_engine::Scope fake(fake_engine::Always(""));
        EXPECT_EQ(Run({"--job", job, "--export-plt", Out()}), 1);
        EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started",
                                    "Failed to convert ScanAndCut job: ScanAndCut produced no segments"}));
    }
}

TEST_F(StartupTest, DieCutterModeNeedsTheTolenoClientAndMachineType) {
    const std::string job = Write("job.json", CutJobJson(kSquarePath, R"("pagePaths":[{"d":"M50 50 L60 60"}],)"));
    struct Case {
        std::string client;
        bool machineType;
        bool pagePaths;
    };
    // The page path reaches the engine's SVG only when the clientname is toleno and machine type
    // is set. Either one alone leaves it out.
    for (const auto& c : std::vector<Case>{{"toleno", true, true}, {"toleno", false, false}, {"brevan", true, false}}) {
        Write("plugin_config.json", R"({"clientname":")" + c.client + R"("})");
        // Machine type is saved into the store before each run, because the run reads it from
        // there.
        ASSERT_TRUE(cut_core::SaveMachineType(*store_, c.machineType));
        fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
        EXPECT_EQ(Run({"--job", job, "--export-plt", Out()}), 0);
        ASSERT_FALSE(fake.state().calls.empty());
        EXPECT_EQ(fake.state().calls[0].svg.find("M50 50 L60 60") != std::string::npos, c.pagePaths) << c.client;
    }
}

TEST_F(StartupTest, InteractiveShellSeesTheSameStartUp) {
    const std::string job = Write("job.json", CutJobJson(kSquarePath, R"("language":"pt",)"));
    env_.shell = nullptr;
    {
        FakeShell shell;
        // With another instance running, a job is forwarded and forwardResult becomes the exit
        // code. The lock is never released here and no window opens.
        shell.instance = IInteractiveShell::Instance::OtherRunning;
        env_.shell = &shell;
        EXPECT_EQ(Run({}), 2);
        // A run without a job shows usage in the shell and exits 2.
        EXPECT_EQ(shell.errors, (Lines{cut_core::TextIn(0, TextKey::Usage)}));
        EXPECT_EQ(Run({"--job", job}), 0);
        EXPECT_EQ(shell.forwarded, job);
        shell.forwardResult = 1;
        EXPECT_EQ(Run({"--job", job}), 1);
        EXPECT_EQ(shell.shutdowns, 0);
        EXPECT_FALSE(shell.windowRan);
    }
    {
        FakeShell shell;
        env_.shell = &shell;
        fake_engine::Scope fake([](const fake_engine::Call& call) {
            return fake_engine::Reply{0, call.format == 3 ? "PU0,0;PD5,5;" : "IN;PD5,5;", std::nullopt};
        });
        shell.windowResult = 3;
        // The dpi option reaches PrepareUi, the window result becomes the exit code, and the
        // window gets the device and preview texts from their separate formats.
        EXPECT_EQ(Run({"--ui-dpi", "144", "--job", job}), 3);
        EXPECT_EQ(shell.dpi, 144);
        EXPECT_EQ(shell.device, "IN;PD5,5;");
        EXPECT_EQ(shell.preview, "PU0,0;PD5,5;");
        EXPECT_EQ(shell.shutdowns, 1);
        EXPECT_EQ(ToolLog().back(), "ormelcut-tool started");

        shell.windowResult.reset();
        // An unreadable dpi is passed on as 0. An empty window result gives exit 1 with the
        // WindowFailed text.
        EXPECT_EQ(Run({"--job", job, "--ui-dpi", "abc"}), 1);
        EXPECT_EQ(shell.dpi, 0);
        // The job asked for Portuguese.
        EXPECT_EQ(shell.errors, (Lines{cut_core::TextIn(2, TextKey::WindowFailed)}));
        EXPECT_EQ(shell.shutdowns, 2);
    }
    {
        FakeShell shell;
        env_.shell = &shell;
        // An engine reply made only of PU moves leads the loaded job to a ConvertFailed message.
        fake_engine::Scope fake(fake_engine::Always("PU0,0;PU1,1;"));
        EXPECT_EQ(Run({"--job", job}), 1);
        EXPECT_EQ(Run({"--job", (root_ / "missing.json").string()}), 1);
        EXPECT_EQ(Run({"--ui-dpi", "96"}), 2);
        EXPECT_EQ(shell.errors, (Lines{cut_core::TextIn(2, TextKey::ConvertFailed),
                                       cut_core::TextIn(1, TextKey::LoadFailed), cut_core::TextIn(1, TextKey::Usage)}));
        // Each of the three runs released the shell, including the usage error at 617, so that
        // check comes after the lock when stderr is not a terminal.
        EXPECT_EQ(shell.shutdowns, 3);
        EXPECT_FALSE(shell.windowRan);
    }
}

TEST_F(StartupTest, NoDisplayOrNoLockFolderEndsBeforeAnyLog) {
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    FakeShell shell;
    env_.shell = &shell;
    // With no UI available, both the job run and the no-job run end early, with 1 and 2.
    shell.uiReady = false;
    EXPECT_EQ(Run({"--job", job}), 1);
    EXPECT_EQ(Run({}), 2);
    EXPECT_NE(err_.str().find("Usage:"), std::string::npos);
    // The lock taken before is released on these paths too.
    EXPECT_EQ(shell.shutdowns, 2);
    shell.instance = IInteractiveShell::Instance::Unavailable;
    // Unavailable ends the run before PrepareUi, before any shutdown, error box or tool log line.
    EXPECT_EQ(Run({"--job", job}), 1);
    EXPECT_EQ(shell.dpi, 0);
    EXPECT_EQ(shell.shutdowns, 2);
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_FALSE(shell.windowRan);
    EXPECT_TRUE(ToolLog().empty());
}

// "-" puts standard input and output in the place of the job file and the
// export files; nothing else reaches standard output.
TEST_F(StartupTest, StandardStreamsStandInForFiles) {
    fake_engine::Scope fake([](const fake_engine::Call& call) {
        return fake_engine::Reply{0, call.format == 3 ? "PU0,0;PD0,400;" : "PU0,0;PD4,4;", std::nullopt};
    });
    Write("plugin_config.json", R"({"clientname":"brevan"})");
    const std::string jobText = CutJobJson(kSquarePath);
    const std::string job = Write("job.json", jobText);
    // The expected device bytes come from the same job, config file and store that the tool reads.
    const std::string device =
        cut_app::PrepareDevicePayload(cut_core::LoadCutJob(job), cut_core::LoadPluginConfig(env_.pluginConfigPath), *store_)
            .Bytes();
    ASSERT_NE(device.find("PD4,4;"), std::string::npos) << device;

    struct Case {
        std::vector<std::string> args;
        std::string stdinText;
        std::string out;           // stdout, exactly
        std::string file;          // Out()'s content afterwards ("" none)
        std::vector<std::string> toolLog;
    };
    const std::vector<Case> cases = {
        {{"--job", "-", "--export-plt", "-"}, jobText, "PU0,0;PD0,400;", "",
         {"ormelcut-tool export-plt started", "export-plt completed"}},
        {{"--job=" + job, "--export-plt=-"}, "", "PU0,0;PD0,400;", "",
         {"ormelcut-tool export-plt started", "export-plt completed"}},
        {{"--job", job, "--export-device", "-"}, "", device, "",
         {"ormelcut-tool export-device started", "export-device completed"}},
        {{"--export-device", Out(), "--job", "-"}, jobText, "", device,
         {"ormelcut-tool export-device started", "export-device completed"}},
        {{"--job", "-", "--export-device", "-"}, "{not a job", "", "",
         {"ormelcut-tool export-device started", "Failed to load cut job: unsupported or missing cutjob schema"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        fs::remove(Out());
        fs::remove(root_ / "tmp" / "OrmelDesk" / "tool.log");
        std::istringstream in(c.stdinText);
        std::ostringstream out;
        err_.str("");
        env_.in = &in;
        env_.out = &out;
        // A case whose last log line starts with Failed expects exit 1, and every other case
        // expects 0.
        EXPECT_EQ(Run(c.args), c.toolLog.back().rfind("Failed", 0) == 0 ? 1 : 0) << err_.str();
        EXPECT_EQ(out.str(), c.out);
        // A missing Out() counts as empty, which matches the cases that write only to stdout.
        EXPECT_EQ(fs::exists(Out()) ? ReadFile(Out()) : "", c.file);
        EXPECT_EQ(ToolLog(), c.toolLog);
    }
    env_.in = nullptr;
    env_.out = nullptr;
}

// The options that came with the installed tool refuse, with a message and
// exit 2, what they cannot do; files that cannot be sent are failures (1).
TEST_F(StartupTest, LaterOptionsSayWhatIsWrongWithTheCommandLine) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
    const std::string job = Write("job.json", CutJobJson(kSquarePath));
    const std::string empty = Write("empty.plt", "");
    // Port 1 is never reached, because every case ends before connecting.
    const std::string tcp = "tcp:127.0.0.1:1";  // never reached: every case ends before connecting
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--job", job, "--export-device"}, 2, "ormelcut-tool: --export-device needs a file name"},
        {{"--export-device", "--job", job}, 2, "ormelcut-tool: --export-device needs a file name"},
        {{"--job", job, "--export-device", Out(), "--send", tcp}, 2, "cannot be combined with --send or --export-plt"},
        {{"--job", job, "--export-device", Out(), "--export-plt", Out()}, 2, "cannot be combined"},
        {{"--export-device", Out()}, 2, "Usage:\normelcut-tool --job <cutjob.json>"},
        {{"--send-file", "a.plt"}, 2, "ormelcut-tool: --send-file needs --send <TARGET>"},
        {{"--send-file", "--send", tcp}, 2, "ormelcut-tool: --send-file needs a file name"},
        {{"--send-file", "a.plt", "--send", tcp, "--job", job}, 2, "takes no --job"},
        {{"--job", "-"}, 2, "ormelcut-tool: --job - (the job on standard input) works with --export-plt"},
        {{"--send-file", (root_ / "missing.plt").string(), "--send", tcp}, 1,
         "ormelcut-tool: cannot read " + (root_ / "missing.plt").string() + ": No such file or directory"},
        {{"--send-file", root_.string(), "--send", tcp}, 1, "cannot read " + root_.string() + ": it is a folder"},
        {{"--send-file", empty, "--send", tcp}, 1, "ormelcut-tool: " + empty + " is empty: nothing to send"},
        {{"--send-file", "-", "--send", tcp}, 1, "ormelcut-tool: standard input is empty: nothing to send"},
        {{"--job", job, "--export-plt", Out(), "--profile", "../etc"}, 2,
         "ormelcut-tool: invalid profile name '../etc': a profile is named by a plain folder name"},
        {{"--job", job, "--export-plt", Out(), "--profile"}, 2, "ormelcut-tool: invalid profile name ''"},
    };
    // Empty standard input, so the "-" send-file case finds nothing to send.
    std::istringstream noInput;
    env_.in = &noInput;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        err_.str("");
        std::ostringstream out;
        env_.out = &out;
        EXPECT_EQ(Run(c.args), c.exit);
        EXPECT_NE(err_.str().find(c.err), std::string::npos) << err_.str();
        EXPECT_EQ(out.str(), "");
    }
    // No file and no engine call: every refusal happens before any conversion.
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_TRUE(fake.state().calls.empty());
    env_.in = nullptr;
    env_.out = nullptr;
}

// A usage error of a window run goes to the terminal when there is one; the
// design application, which has none, gets the box as before.
TEST_F(StartupTest, UsageErrorsGoToATerminalInsteadOfABox) {
    FakeShell shell;
    shell.instance = IInteractiveShell::Instance::OtherRunning;
    env_.shell = &shell;
    // Without a terminal, usage errors go to the shell's error boxes and nothing reaches err.
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Run({"--job", "-"}), 2);
    EXPECT_EQ(shell.errors,
              (Lines{cut_core::TextIn(0, TextKey::Usage),
                     "--job - (the job on standard input) works with --export-plt, --export-device and --send only"}));
    EXPECT_EQ(err_.str(), "");

    // With a terminal on stderr, the same errors go to err instead, and the run stops before
    // PrepareUi or any lock.
    env_.stderrIsTerminal = true;
    shell.errors.clear();
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Run({"--ui-dpi", "96"}), 2);
    EXPECT_EQ(Run({"--job", "-"}), 2);
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_NE(err_.str().find("Usage:\normelcut-tool --job <cutjob.json>"), std::string::npos);
    EXPECT_NE(err_.str().find("ormelcut-tool: --job - (the job on standard input)"), std::string::npos);
    EXPECT_FALSE(shell.windowRan);
    EXPECT_EQ(shell.shutdowns, 0);  // it stopped before the lock and the toolkit
}

TEST_F(StartupTest, ProfilesAndTheSearchPickTheConfiguration) {
    cut_core::ConfigPlaces places;
    // The search covers four places: the executable's folder, a user folder, system folders and
    // shipped profile folders. Clearing the explicit path makes the run search them.
    places.executableFolder = root_ / "bin";
    places.userFolder = root_ / "user";
    places.systemFolders = {root_ / "system"};
    places.shippedProfileFolders = {root_ / "share"};
    env_.configPlaces = &places;
    env_.pluginConfigPath.clear();
    auto put = [&](const std::string& relative, const std::string& client) {
        return Write(relative, R"({"clientname":")" + client + R"("})");
    };
    const std::string shipped = put("share/pellori/plugin_config.json", "pellori");
    const std::string mine = put("user/profiles/mine/plugin_config.json", "toleno");
    const std::string job = Write("job.json", CutJobJson(kSquarePath));

    std::ostringstream out;
    env_.out = &out;
    EXPECT_EQ(Run({"--list-profiles"}), 0);
    // Each line is the profile name, a tab and where it came from.
    EXPECT_EQ(out.str(), "mine\tuser\npellori\tshipped\n");
    out.str("");
    // A user profile named like a shipped one replaces it in the list. The listing also ignores
    // --job and exits 0.
    put("user/profiles/pellori/plugin_config.json", "pellori");
    EXPECT_EQ(Run({"--list-profiles", "--job", job}), 0);
    EXPECT_EQ(out.str(), "mine\tuser\npellori\tuser (replaces the shipped one)\n");
    // Removed so that pellori resolves to the shipped file in the cases below.
    fs::remove_all(root_ / "user" / "profiles" / "pellori");

    // The device format tells which family's file was read: Brevan 0, Pellori 1, Toleno 3.
    struct Case {
        std::vector<std::string> args;
        std::string systemClient;  // "" no file in the system folder
        std::uint32_t format;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {{}, "", 0, "Plugin configuration: built-in defaults (no plugin_config.json found)"},
        {{}, "toleno", 3, "Plugin configuration: " + (root_ / "system" / "plugin_config.json").string()},
        {{"--profile", "mine"}, "", 3, "Plugin configuration: " + mine},
        {{"--profile=pellori"}, "toleno", 1, "Plugin configuration: " + shipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        // The system folder is rebuilt for each case so only that case's file is present.
        fs::remove_all(root_ / "system");
        if (!c.systemClient.empty()) put("system/plugin_config.json", c.systemClient);
        fake_engine::Scope fake(fake_engine::Always("PU0,0;PD1,1;"));
        test_support::LogCapture log;
        std::vector<std::string> args = {"--job", job, "--export-device", Out()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Run(args), 0) << err_.str();
        ASSERT_EQ(fake.state().calls.size(), 1u);
        EXPECT_EQ(fake.state().calls[0].format, c.format);
        EXPECT_TRUE(log.Has("INFO |" + c.logLine)) << log.Lines().size();
        // The choice lasts as long as the run.
        EXPECT_EQ(cut_core::DefaultPluginConfigPath(),
                  cut_core::ChoosePluginConfig(cut_core::ProcessConfigPlaces(), std::nullopt).file.string());
    }

    err_.str("");
    EXPECT_EQ(Run({"--job", job, "--export-plt", Out(), "--profile", "theirs"}), 2);
    // Unknown names list the available profiles. The user one is tagged and the shipped one is
    // not.
    EXPECT_EQ(err_.str(), "ormelcut-tool: unknown profile 'theirs'; available profiles: mine (user), pellori\n");
    env_.out = nullptr;
}

TEST(WriteExportFile, CreatesTruncatesAndDetectsFailure) {
    const test_support::TempDir dir("ormel-export");
    const fs::path file = dir.Path() / "a.plt";
    // The first write creates the file, and the second, shorter one truncates it.
    ASSERT_TRUE(cut_app::WriteExportFile(file, "PU0,0;PD1,1;PU2,2;"));
    ASSERT_TRUE(cut_app::WriteExportFile(file, "PD9,9;"));
    EXPECT_EQ(ReadFile(file), "PD9,9;");
    // A missing folder and a device whose writes always fail both report false.
    EXPECT_FALSE(cut_app::WriteExportFile(dir.Path() / "missing" / "a.plt", "x"));
    EXPECT_FALSE(cut_app::WriteExportFile("/dev/full", "x"));
    // A failed write leaves the existing target in place rather than deleting it.
    EXPECT_TRUE(fs::exists("/dev/full"));
}

}  // namespace
