// SPDX-License-Identifier: MIT
// ormelcut-tool run as a separate process with the real engine, with its own
// temp folder, settings folder and plugin_config.json beside a copy of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_send.h"
#include "app/startup.h"
#include "config/plugin_config.h"
#include "config/settings_store.h"
#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"
#include "log/logger.h"
#include "support/cut_jobs.h"
#include "support/loopback_cutter.h"
#include "support/temp_dir.h"
#include "support/tool_sandbox.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using test_support::CutJobJson;
using test_support::LoopbackCutter;
using test_support::ReadFile;
using test_support::ShellQuote;

// The programs the tool needs beside it: the window mode hands over to the
// window program.
std::vector<fs::path> Beside() {
#ifdef ORMEL_TOOL_HAS_WINDOW
    // With the window built, the sandbox also needs the window program beside the tool, because
    // interactive mode hands over to it.
    return {test_support::WindowExe()};
#else
    return {};
#endif
}

// Out, Err and ToolLog give what the last run left; Write places files under Root() and returns
// their path.
class ToolProcess : public ::testing::Test, public test_support::ToolSandbox {
protected:
    ToolProcess() : ToolSandbox(test_support::ToolExe(), Beside()) {}
    using ToolSandbox::Run;  // not the fixture's own Run

    // Returns the written path, which SentText and DeviceBytes load back.
    std::string Job(const std::string& paths) { return Write("job.json", CutJobJson(paths)); }

    // The last "Plugin configuration: " line of the run logs (runs in one
    // second share a file; the names sort by time).
    std::string ConfigLine() {
        // Only files named "cut-tool-..." are read. Sorting by name puts them in time order, so
        // the last match is the newest run's line.
        std::vector<fs::path> logs;
        for (const auto& e : fs::directory_iterator(Root() / "tmp" / "OrmelDesk"))
            if (e.path().filename().string().rfind("cut-tool-", 0) == 0) logs.push_back(e.path());
        std::sort(logs.begin(), logs.end());
        std::string last;
        for (const auto& log : logs) {
            std::istringstream in(ReadFile(log));
            for (std::string line; std::getline(in, line);) {
                const std::size_t at = line.find("Plugin configuration: ");
                // The line is kept from the marker on, so any log prefix before it does not spoil
                // an exact comparison.
                if (at != std::string::npos) last = line.substr(at);
            }
        }
        return last;
    }

    // What --send would transmit for the job with the configuration `config`
    // and default user settings.
    std::string DeviceBytes(const std::string& job, const std::string& config) {
        // The reference bytes are built in-process from the same job file and configuration. The
        // process's output is compared with the library's own result rather than with fixed bytes.
        cut_core::JsonSettingsStore store(Root() / "config" / "expected");
        // These are the bytes --export-device writes and --send transmits, as
        // ExportDeviceWritesTheBytesASendTransmits checks.
        return cut_app::PrepareDevicePayload(cut_core::LoadCutJob(job), cut_core::LoadPluginConfig(config), store)
            .Bytes();
    }
    // What --send transmits for the job with `config`, as the send prepares it.
    std::string SentText(const std::string& job, const std::string& config) {
        cut_core::JsonSettingsStore store(Root() / "config" / "expected");
        // Send mode, with the job settings stored for that configuration; deviceText is the text a
        // send transmits.
        return cut_core::PrepareJob(cut_core::LoadCutJob(job),
                                    cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store),
                                    cut_core::PrepareMode::Send)
            .deviceText;
    }
};

// One closed 10 by 10 path; the PLT tests expect each side of 10 as 400 units.
constexpr const char* kSquare = R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})";

using Lines = std::vector<std::string>;

// A trailing "--job" without a value is a usage error, exit 2, raised before logging starts, so
// the tool log stays empty. A bare "job.json" placed earlier does not count as its value.
TEST_F(ToolProcess, JobAsTheLastArgumentExitsTwo) {
    Job(kSquare);
    EXPECT_EQ(Run({"--export-plt", "out/a.plt", "--job"}), 2);
    EXPECT_EQ(Run({"--export-plt", "out/a.plt", "job.json", "--job"}), 2);
    EXPECT_TRUE(ToolLog().empty());
}

TEST_F(ToolProcess, ExportsTheTenMillimetreSquare) {
    Job(kSquare);
    ASSERT_EQ(Run({"--job", "job.json", "--export-plt", "out/square.plt"}), 0) << Err();
    // Pen up at the origin, then four pen-down moves that close the square, with 10 written as
    // 400.
    EXPECT_EQ(ReadFile(Root() / "out" / "square.plt"), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    // Exactly the start and completion lines are logged, and stdout stays empty when the export
    // goes to a file.
    EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started", "export-plt completed"}));
    EXPECT_EQ(Out(), "");
    // The run log holds the engine version lines.
    bool versionLine = false;
    // Searches the "cut-tool-" run logs for the engine's version line.
    for (const auto& e : fs::directory_iterator(Root() / "tmp" / "OrmelDesk")) {
        if (e.path().filename().string().rfind("cut-tool-", 0) == 0)
            versionLine = ReadFile(e.path()).find("vexplot version: 0.2.7") != std::string::npos;
    }
    EXPECT_TRUE(versionLine);
}

// A configuration naming another family must leave the plain PLT export byte for byte the same as
// the default one.
TEST_F(ToolProcess, TolenoPluginConfigBesideTheExecutableChangesNothingInTheExport) {
    Write("bin/plugin_config.json", R"({"clientname":"toleno"})");
    Job(kSquare);
    ASSERT_EQ(Run({"--export-plt", "out/t.plt", "--job", "job.json"}), 0) << Err();
    EXPECT_EQ(ReadFile(Root() / "out" / "t.plt"), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
}

TEST_F(ToolProcess, NothingToCutExitsOne) {
    // With "cut":false nothing is cuttable. The run exits 1, the reason appears in both the log
    // and stderr, and no output file appears.
    Job(R"({"d":"M0 0 L10 0","cut":false})");
    EXPECT_EQ(Run({"--job", "job.json", "--export-plt", "out/a.plt"}), 1);
    EXPECT_EQ(ToolLog(),
              (Lines{"ormelcut-tool export-plt started", "Failed to convert cut job: no cuttable paths in job"}));
    EXPECT_FALSE(fs::exists(Root() / "out" / "a.plt"));
    EXPECT_NE(Err().find("no cuttable paths in job"), std::string::npos);
}

TEST_F(ToolProcess, ExportIntoAMissingFolderExitsOne) {
    Job(kSquare);
    // The missing folder is not created; the run exits 1 and the log names the failed export.
    EXPECT_EQ(Run({"--job", "job.json", "--export-plt", "no-such-folder/a.plt"}), 1);
    EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started", "Failed to write export PLT file"}));
}

TEST_F(ToolProcess, SendDeliversTheDeviceTextToALoopbackCutter) {
    // The two paths and the family's configuration give the reference text, which the loopback
    // cutter must receive unchanged.
    const std::string job = Job(std::string(kSquare) + R"(,{"d":"M20 0 L30 0 L25 8 Z"})");
    const std::string expected = SentText(job, Write("bin/plugin_config.json", R"({"clientname":"brevan"})"));
    ASSERT_FALSE(expected.empty());

    LoopbackCutter cutter;
    ASSERT_EQ(Run({"--job", "job.json", "--send", cutter.Target()}), 0) << Err();
    // Waiting for the close means the whole transmission has arrived before the comparison.
    ASSERT_TRUE(cutter.WaitForClose());
    EXPECT_EQ(cutter.Received(), expected);
    EXPECT_EQ(Out(), "");
}

TEST_F(ToolProcess, ExportPastTheFileSizeLimitKeepsTheOldFileAndLeavesNothingBehind) {
    // 200 small paths give far more text than the size cap allows, so the write fails partway.
    Job(test_support::ManySmallPaths(200));
    Write("out/a.plt", "the old export");
    // 4 blocks of 512 bytes: far less than the text.
    EXPECT_EQ(RunShell({"--job", "job.json", "--export-plt", "out/a.plt"}, "ulimit -f 4 &&", OutputRedirect()), 1);
    // The old content survives and out/ holds only a.plt. Neither a truncated export nor a
    // leftover file remains.
    EXPECT_EQ(ReadFile(Root() / "out" / "a.plt"), "the old export");
    EXPECT_NE(Err().find("Failed to write export PLT file"), std::string::npos) << Err();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Root() / "out")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.plt"});
    EXPECT_EQ(ToolLog().back(), "Failed to write export PLT file");
}

TEST_F(ToolProcess, ASendOutlivesAStderrReaderThatQuits) {
    // With 2000 paths and 512-byte packets, the send spans more than 20 packets, as checked below.
    // Progress therefore keeps being written long after the reader is gone.
    const std::string job = Job(test_support::ManySmallPaths(2000));
    // Small packets, so the progress is written many times after the reader went.
    const std::string config = Write("bin/plugin_config.json",
                                     R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1,"maxPacketSize":512}}})");
    const std::string expected = SentText(job, config);
    ASSERT_GT(expected.size(), 20u * 512);
    LoopbackCutter cutter;
    // The progress goes to a reader that takes one byte and quits.
    const std::string status = (Root() / "status").string();
    // Stderr goes into the pipe to head and stdout is discarded. The tool's own status goes to a
    // file, because the pipeline's status would be head's.
    RunShell({"--job", "job.json", "--send", cutter.Target()}, "(",
             "; echo $? >" + ShellQuote(status) + ") 2>&1 >/dev/null | head -c 1 >/dev/null");
    ASSERT_TRUE(cutter.WaitForClose());
    EXPECT_EQ(cutter.Received(), expected);
    // Exit 0 and a complete delivery show that a closed stderr pipe neither stops nor fails the
    // send.
    EXPECT_EQ(ReadFile(status), "0\n");
    EXPECT_EQ(ToolLog().back(), "Send complete");
}

// Another user (nobody) gets a log folder of its own, and a link planted
// where that folder goes does not make the tool write through it.
TEST_F(ToolProcess, AnotherUsersLogsStayTheirsAndAPlantedLinkIsNotFollowed) {
    // Running as nobody needs root, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a command as nobody";
    constexpr uid_t kNobody = 65534;
    Job(kSquare);
    // Root, out, the job, bin and the executable are opened to others, so nobody can run the
    // export and write out/a.plt.
    fs::permissions(Root(), fs::perms::all);
    fs::permissions(Root() / "out", fs::perms::all);
    for (const char* f : {"job.json"}) fs::permissions(Root() / f, fs::perms::owner_all | fs::perms::others_read);
    fs::permissions(Root() / "bin", fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    fs::permissions(Exe(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    // The per-user log folder, named with the uid, that nobody's run must create.
    const fs::path theirs = "/tmp/OrmelDesk-" + std::to_string(kNobody);
    auto runAsNobody = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            // A failed change of folder or identity exits 120, apart from exec's 127, so a setup
            // failure is not mistaken for a tool result.
            if (::chdir(Root().c_str()) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(120);
            ::freopen((Root() / "out" / "err.txt").c_str(), "w", stderr);
            // Only HOME and PATH are passed, and HOME names a folder that does not exist.
            const char* env[] = {"HOME=/nonexistent", "PATH=/usr/bin:/bin", nullptr};
            ::execle(Exe().c_str(), Exe().c_str(), "--job", "job.json", "--export-plt", "out/a.plt",
                     static_cast<char*>(nullptr), env);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // -1 when the child did not exit normally, as when a signal ends it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    std::error_code ec;
    // Clears any folder left from earlier, so this run must create it; passing ec keeps an absent
    // folder from throwing.
    fs::remove_all(theirs, ec);
    ASSERT_EQ(runAsNobody(), 0) << ReadFile(Root() / "out" / "err.txt");
    struct stat st {};
    // lstat, not stat, so a link at this path shows as a link and fails the directory check.
    ASSERT_EQ(::lstat(theirs.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kNobody);
    // Only the owner may use the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(theirs / "tool.log"));

    // Someone plants a link where nobody's folder goes: the export still
    // works, says why there are no logs, and nothing lands behind the link.
    fs::remove_all(theirs);
    const fs::path trap = Root() / "trap";
    fs::create_directories(trap);
    fs::permissions(trap, fs::perms::all);
    // The trap is writable by all, so only the tool's refusal keeps files out of it.
    fs::create_directory_symlink(trap, theirs);
    EXPECT_EQ(runAsNobody(), 0) << ReadFile(Root() / "out" / "err.txt");
    // Nothing lands behind the link, and err.txt names the link as the reason there are no logs.
    EXPECT_TRUE(fs::is_empty(trap));
    EXPECT_NE(ReadFile(Root() / "out" / "err.txt").find("is a link"), std::string::npos)
        << ReadFile(Root() / "out" / "err.txt");
    // The link is removed so it cannot affect later runs.
    fs::remove(theirs);
}

TEST_F(ToolProcess, HelpAndVersionPrintToStdoutWithoutAWindow) {
    // No display here: a window or a box would fail; the answer comes on stdout.
    EXPECT_EQ(Run({"--help"}), 0);
    // Help goes to stdout with exit 0 and an empty stderr.
    EXPECT_NE(Out().find("Usage:\normelcut-tool --job <cutjob.json>"), std::string::npos);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Run({"--version"}), 0);
    // The version line starts with the tool name and a version beginning "0.".
    EXPECT_EQ(Out().rfind("ormelcut-tool 0.", 0), 0u) << Out();
    EXPECT_EQ(Err(), "");
}

TEST_F(ToolProcess, SendToAClosedPortExitsOne) {
    Job(kSquare);
    // ClosedPort gives a local port with no listener, so the connect fails with exit 1. In the
    // next run the trailing "--job" is a usage error, exit 2.
    EXPECT_EQ(Run({"--job", "job.json", "--send", "tcp:127.0.0.1:" + std::to_string(test_support::ClosedPort())}), 1);
    EXPECT_NE(Err().find("Failed to connect via TCP."), std::string::npos) << Err();
    EXPECT_EQ(Run({"--send", "tcp:127.0.0.1:1", "--job"}), 2);
}

TEST_F(ToolProcess, InteractiveRunWithoutADisplayExplainsWhy) {
    Job(kSquare);
    // No DISPLAY here: a build with the window says so instead of aborting in
    // the toolkit; a build without one says it has none.
    EXPECT_EQ(Run({"--job", "job.json"}), 1);
#ifdef ORMEL_TOOL_HAS_WINDOW
    EXPECT_NE(Err().find("no usable display"), std::string::npos) << Err();
#else
    EXPECT_NE(Err().find("not available in this build"), std::string::npos);
#endif
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Out(), "");  // no log line on standard output in the window's mode either
}

constexpr const char* kSquarePlt = "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;";

// Command lines as a terminal or a script gives them: stdout, stderr, exit.
TEST_F(ToolProcess, CommandLinesGiveTheirOutputsAndExitCodes) {
    // jobText is fed on standard input in the cases that use "-".
    const std::string job = Job(kSquare);
    const std::string jobText = ReadFile(job);
    Write("empty.plt", "");
    struct Case {
        std::vector<std::string> args;
        std::string stdinText;
        int exit;
        std::string out;  // exactly
        // An empty err demands an empty stderr; otherwise the text must appear somewhere in
        // stderr.
        std::string err;  // part of stderr; "" none at all
    };
    // "=" forms and "-" for stdin or stdout both work. Unknown options only draw a warning. A bad
    // schema exits 1, and usage errors exit 2 with a hint. --send-file exits 1 on a missing or
    // empty file or stdin and names that input.
    const std::vector<Case> cases = {
        {{"--version"}, "", 0, "ormelcut-tool " ORMEL_PROJECT_VERSION "\n", ""},
        {{"--job=job.json", "--export-plt=-"}, "", 0, kSquarePlt, ""},
        {{"--job", "-", "--export-plt", "-"}, jobText, 0, kSquarePlt, ""},
        {{"--from-host", "--job", "job.json", "--export-plt", "-", "-x"}, "", 0, kSquarePlt,
         "ormelcut-tool: ignoring unknown option --from-host\normelcut-tool: ignoring unknown option -x\n"},
        {{"--job", "-", "--export-plt", "-"}, "{\"schema\":\"other\"}", 1, "",
         "ormelcut-tool: Failed to load cut job: unsupported or missing cutjob schema\n"},
        {{"--job", "-"}, jobText, 2, "", "--job - (the job on standard input) works with --export-plt"},
        {{"--job", "job.json", "--export-device"}, "", 2, "", "--export-device needs a file name"},
        {{"--send-file", "job.json"}, "", 2, "", "--send-file needs --send <TARGET>"},
        {{"--send-file", "missing.plt", "--send", "tcp:127.0.0.1:1"}, "", 1, "",
         "ormelcut-tool: cannot read missing.plt: No such file or directory\n"},
        {{"--send-file", "empty.plt", "--send", "tcp:127.0.0.1:1"}, "", 1, "",
         "ormelcut-tool: empty.plt is empty: nothing to send\n"},
        {{"--send-file", "-", "--send", "tcp:127.0.0.1:1"}, "", 1, "",
         "ormelcut-tool: standard input is empty: nothing to send\n"},
    };
    for (const Case& c : cases) {
        // Labels each case by its first and last argument.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        EXPECT_EQ(RunWithInput(c.args, c.stdinText), c.exit);
        EXPECT_EQ(Out(), c.out);
        if (c.err.empty()) EXPECT_EQ(Err(), "");
        else EXPECT_NE(Err().find(c.err), std::string::npos) << Err();
    }
    EXPECT_EQ(Run({"--help"}), 0);
    // The help must list the newer options and $XDG_CONFIG_DIRS, which the configuration search
    // reads.
    for (const char* option : {"--export-device FILE", "--send-file FILE", "--profile NAME", "--list-profiles", "$XDG_CONFIG_DIRS"})
        EXPECT_NE(Out().find(option), std::string::npos) << option;
}

TEST_F(ToolProcess, ExportDeviceWritesTheBytesASendTransmits) {
    Job(std::string(kSquare) + R"(,{"d":"M20 0 L30 0 L25 8 Z","strokeColor":"#ff0000"})");
    Write("bin/plugin_config.json",
          R"({"clientname":"toleno","toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1","speed":"VS30;","pressure":"FS120;"}}})");
    LoopbackCutter cutter;
    ASSERT_EQ(Run({"--job", "job.json", "--send", cutter.Target()}), 0) << Err();
    ASSERT_TRUE(cutter.WaitForClose());
    const std::string sent = cutter.Received();
    ASSERT_FALSE(sent.empty());
    // What --send transmits must equal PrepareDevicePayload's result for the same two files.
    EXPECT_EQ(sent, DeviceBytes((Root() / "job.json").string(), (Root() / "bin" / "plugin_config.json").string()));

    EXPECT_EQ(Run({"--job", "job.json", "--export-device", "out/device.plt"}), 0) << Err();
    // --export-device writes exactly the sent bytes, to a file or with "-" to stdout, leaving
    // stderr empty. A missing folder exits 1 and logs the failure.
    EXPECT_EQ(ReadFile(Root() / "out" / "device.plt"), sent);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(RunWithInput({"--export-device", "-", "--job", "-"}, ReadFile(Root() / "job.json")), 0) << Err();
    EXPECT_EQ(Out(), sent);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Run({"--job", "job.json", "--export-device", "no-such-folder/d.plt"}), 1);
    EXPECT_EQ(ToolLog().back(), "Failed to write export device file");
}

TEST_F(ToolProcess, SendFileDeliversTheFileByteForByte) {
    // Every byte value, NULs and line ends included, in many packets.
    Write("bin/plugin_config.json",
          R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1,"maxPacketSize":4096}}})");
    std::string bytes;
    // 100000 bytes from a formula that shifts its pattern every 256 bytes, so NULs and line ends
    // occur. At 4096 bytes a packet that is 25 packets.
    for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
    Write("out/cut.plt", bytes);
    {
        LoopbackCutter cutter;
        ASSERT_EQ(Run({"--send-file", "out/cut.plt", "--send", cutter.Target()}), 0) << Err();
        ASSERT_TRUE(cutter.WaitForClose());
        EXPECT_EQ(cutter.Received(), bytes);
    }
    {
        LoopbackCutter cutter;
        // Attached "=" forms, with "-" reading the file from standard input unchanged.
        ASSERT_EQ(RunWithInput({"--send-file=-", "--send=" + cutter.Target()}, "IN;PU0,0;PD10,10;"), 0) << Err();
        ASSERT_TRUE(cutter.WaitForClose());
        EXPECT_EQ(cutter.Received(), "IN;PU0,0;PD10,10;");
    }
    EXPECT_EQ(Out(), "");
    // The log opens with the send-file mode line and closes with "Send complete".
    EXPECT_EQ(ToolLog().front(), "ormelcut-tool send-file started");
    EXPECT_EQ(ToolLog().back(), "Send complete");
}

// Installed as bin/ormelcut-tool: the first of beside the executable,
// $XDG_CONFIG_HOME/ormelcut, each $XDG_CONFIG_DIRS entry /ormelcut holding
// plugin_config.json is read. Files are added from the last place on.
TEST_F(ToolProcess, ConfigurationSearchFollowsTheXdgFolders) {
    Job(kSquare);
    // Two absolute folders with a relative entry between them. With no file anywhere, the built-in
    // defaults are used and reported.
    extraEnv = "XDG_CONFIG_DIRS=" + ShellQuote((Root() / "sys1").string() + ":relative:" + (Root() / "sys2").string());
    ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-"}), 0) << Err();
    EXPECT_EQ(ConfigLine(), "Plugin configuration: built-in defaults (no plugin_config.json found)");
    // The reference loads the absent none.json, which must give the same bytes as the tool's
    // built-in defaults.
    EXPECT_EQ(Out(), DeviceBytes((Root() / "job.json").string(), (Root() / "none.json").string()));
    // Files are added from the least preferred place up. Each newly written one must win over
    // those already present, ending with the one beside the executable.
    const std::pair<fs::path, const char*> places[] = {
        {Root() / "sys2" / "ormelcut", "toleno"},
        {Root() / "sys1" / "ormelcut", "pellori"},
        {Root() / "config" / "ormelcut", "toleno"},
        {Root() / "bin", "brevan"},
    };
    for (const auto& [folder, client] : places) {
        const std::string file = Write(folder / "plugin_config.json", std::string(R"({"clientname":")") + client + "\"}");
        ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-"}), 0) << Err();
        EXPECT_EQ(ConfigLine(), "Plugin configuration: " + file);
        EXPECT_EQ(Out(), DeviceBytes((Root() / "job.json").string(), file)) << file;
    }
}

TEST_F(ToolProcess, ProfilesComeFromTheUserAndTheShippedFolders) {
    Job(kSquare);
    for (const char* family : {"brevan", "toleno"})
        Write(fs::path("share/ormelcut/profiles") / family / "plugin_config.json",
              std::string(R"({"clientname":")") + family + "\"}");
    const std::string mine = Write("config/ormelcut/profiles/mine/plugin_config.json", R"({"clientname":"pellori"})");
    // The configuration beside the executable is present so that --profile visibly overrides it.
    Write("bin/plugin_config.json", R"({"clientname":"dastrin"})");

    EXPECT_EQ(Run({"--list-profiles"}), 0);
    // Profiles are sorted by name, each with its origin after a tab.
    EXPECT_EQ(Out(), "brevan\tshipped\nmine\tuser\ntoleno\tshipped\n");
    EXPECT_EQ(Err(), "");

    const std::string toleno = (Root() / "share" / "ormelcut" / "profiles" / "toleno" / "plugin_config.json").string();
    ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-", "--profile", "toleno"}), 0) << Err();
    EXPECT_EQ(Out(), DeviceBytes((Root() / "job.json").string(), toleno));
    EXPECT_EQ(ConfigLine(), "Plugin configuration: " + toleno);
    ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-", "--profile=mine"}), 0) << Err();
    EXPECT_EQ(ConfigLine(), "Plugin configuration: " + mine);

    struct Bad {
        std::string name;
        std::string err;
    };
    // Empty names, ".", "..", or names with "/" are invalid. An unknown name lists the available
    // profiles and marks the user ones. Each case exits 2 and writes nothing to stdout.
    const std::vector<Bad> bads = {
        {"../bin", "ormelcut-tool: invalid profile name '../bin': a profile is named by a plain folder name (no '/', "
                   "not '.' or '..')\n"},
        {"..", "ormelcut-tool: invalid profile name '..'"},
        {"", "ormelcut-tool: invalid profile name ''"},
        {"toleno/", "ormelcut-tool: invalid profile name 'toleno/'"},
        {"theirs", "ormelcut-tool: unknown profile 'theirs'; available profiles: brevan, mine (user), toleno\n"},
    };
    for (const Bad& b : bads) {
        EXPECT_EQ(Run({"--job", "job.json", "--export-plt", "out/x.plt", "--profile", b.name}), 2) << b.name;
        EXPECT_EQ(Err().rfind(b.err, 0), 0u) << Err();
        EXPECT_EQ(Out(), "");
    }
    // No rejected run created the export.
    EXPECT_FALSE(fs::exists(Root() / "out" / "x.plt"));
}

TEST_F(ToolProcess, LoadsNoToolkitLibrary) {
    // An export or a send must not pay for loading the window's toolkit: the
    // dynamic loader lists everything the tool would load.
    const std::string cmd = "LD_TRACE_LOADED_OBJECTS=1 " + ShellQuote(Exe().string()) + " >" + ShellQuote((Root() / "stdout").string());
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string loaded = Out();
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
    // libc shows that the trace worked; no Qt library may appear.
    EXPECT_EQ(loaded.find("libQt"), std::string::npos) << loaded;
}

#ifdef ORMEL_TOOL_HAS_WINDOW
TEST_F(ToolProcess, WindowModeWithoutItsWindowProgramSaysSo) {
    Job(kSquare);
    // Without the window program, interactive mode exits 1 and explains why, while headless export
    // still works.
    fs::remove(Root() / "bin" / "ormelcut-window");
    EXPECT_EQ(Run({"--job", "job.json"}), 1);
    const std::string err = Err();
    EXPECT_NE(err.find("the window program ormelcut-window was not found"), std::string::npos) << err;
    EXPECT_NE(err.find("not available in this build"), std::string::npos) << err;
    // Headless work does not need it.
    EXPECT_EQ(Run({"--job", "job.json", "--export-plt", "out/x.plt"}), 0) << Err();
}
#endif

// Every shipped example job converts for every shipped cutter family.
TEST(ShippedExamples, EveryJobConvertsForEveryFamily) {
    // Calls RunTool in-process for each family folder under examples/plugin_config and each job
    // under examples/jobs.
    const test_support::TempDir dir("ormel-examples");
    const fs::path& root = dir.Path();
    cut_core::JsonSettingsStore store(root / "config");
    const fs::path examples = fs::path(test_support::SourceDir()) / "examples";
    int runs = 0;
    for (const auto& family : fs::directory_iterator(examples / "plugin_config")) {
        for (const auto& job : fs::directory_iterator(examples / "jobs")) {
            std::ostringstream err;
            // The environment supplies the temp root, the configuration path, the settings store,
            // a "C" locale and an error stream.
            cut_app::ToolEnvironment env;
            env.tempRoot = root;
            env.pluginConfigPath = (family.path() / "plugin_config.json").string();
            env.settings = &store;
            env.systemLocale = [] { return std::string("C"); };
            env.err = &err;
            const fs::path out = root / "out.plt";
            EXPECT_EQ(cut_app::RunTool({"ormelcut-tool", "--job", job.path().string(), "--export-plt", out.string()},
                                       env),
                      0)
                << family.path().filename() << " " << job.path().filename() << ": " << err.str();
            EXPECT_GT(fs::file_size(out), 0u);
            ++runs;
        }
    }
    // At least 20 runs show that both example folders were found and are not empty.
    EXPECT_GE(runs, 20);
    // Clears the tool temp root, which would otherwise still point into the removed temporary
    // folder.
    cut_core::SetToolTempRoot({});
}

}  // namespace
