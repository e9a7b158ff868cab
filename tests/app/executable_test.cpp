// SPDX-License-Identifier: MIT
// ormelcut-tool run as a separate process with the real engine, with its own
// temp folder, settings folder and plugin_config.json beside a copy of it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/headless_send.h"
#include "app/startup.h"
#include "conversion/prepare_job.h"
#include "config/plugin_config.h"
#include "cutjob/cut_job.h"
#include "config/settings_store.h"
#include "log/logger.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ToolProcess : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ormel-exe-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* d : {"bin", "tmp", "config", "home", "out", "run"}) fs::create_directories(root_ / d);
        // Interactive starts take their lock here, never beside a window the user has open.
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        exe_ = root_ / "bin" / "ormelcut-tool";
        fs::copy_file(ORMELCUT_TOOL_EXE, exe_);
        fs::permissions(exe_, fs::perms::owner_all);
#ifdef ORMEL_TOOL_HAS_WINDOW
        // The window mode hands over to the window program beside the tool.
        fs::copy_file(ORMELCUT_WINDOW_EXE, root_ / "bin" / "ormelcut-window");
#endif
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    int Run(const std::vector<std::string>& args) { return RunShell(args, "", ">" + Quote((root_ / "stdout").string()) + " 2>" + Quote((root_ / "stderr").string())); }

    // The tool run by sh after `before` (e.g. a ulimit), its output sent as
    // `redirect` says.
    int RunShell(const std::vector<std::string>& args, const std::string& before, const std::string& redirect) {
        std::string cmd = "cd " + Quote(root_.string()) + " && " + before + " env -i TMPDIR=" + Quote((root_ / "tmp").string()) +
                          " HOME=" + Quote((root_ / "home").string()) +
                          " XDG_CONFIG_HOME=" + Quote((root_ / "config").string()) +
                          " XDG_RUNTIME_DIR=" + Quote((root_ / "run").string()) + " " + extraEnv_ + " " +
                          Quote(exe_.string());
        for (const auto& a : args) cmd += " " + Quote(a);
        cmd += " " + redirect;
        const int status = std::system(cmd.c_str());
        if (status == -1 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::vector<std::string> ToolLog() {
        std::vector<std::string> out;
        std::ifstream in(root_ / "tmp" / "OrmelDesk" / "tool.log");
        for (std::string line; std::getline(in, line);) out.push_back(line.size() > 20 ? line.substr(20) : line);
        return out;
    }

    std::string Job(const std::string& paths) {
        return Write(root_ / "job.json",
                     R"({"schema":"ormelcut.cutjob.v1","unit":"mm","paths":[)" + paths + "]}");
    }

    // The tool with `input` on its standard input; stdout and stderr kept.
    int RunWithInput(const std::vector<std::string>& args, const std::string& input) {
        Write(root_ / "stdin", input);
        return RunShell(args, "", "<" + Quote((root_ / "stdin").string()) + " >" + Quote((root_ / "stdout").string()) +
                                      " 2>" + Quote((root_ / "stderr").string()));
    }
    std::string Out() { return ReadFile(root_ / "stdout"); }
    std::string Err() { return ReadFile(root_ / "stderr"); }

    // The last "Plugin configuration: " line of the run logs (runs in one
    // second share a file; the names sort by time).
    std::string ConfigLine() {
        std::vector<fs::path> logs;
        for (const auto& e : fs::directory_iterator(root_ / "tmp" / "OrmelDesk"))
            if (e.path().filename().string().rfind("cut-tool-", 0) == 0) logs.push_back(e.path());
        std::sort(logs.begin(), logs.end());
        std::string last;
        for (const auto& log : logs) {
            std::istringstream in(ReadFile(log));
            for (std::string line; std::getline(in, line);) {
                const std::size_t at = line.find("Plugin configuration: ");
                if (at != std::string::npos) last = line.substr(at);
            }
        }
        return last;
    }

    // What --send would transmit for the job with the configuration `config`
    // and default user settings.
    std::string DeviceBytes(const std::string& job, const std::string& config) {
        cut_core::JsonSettingsStore store(root_ / "config" / "expected");
        return cut_app::PrepareDevicePayload(cut_core::LoadCutJob(job), cut_core::LoadPluginConfig(config), store)
            .Bytes();
    }

    fs::path root_;
    fs::path exe_;
    std::string extraEnv_;  // more NAME=value words for the tool's environment
};

using Lines = std::vector<std::string>;

TEST_F(ToolProcess, JobAsTheLastArgumentExitsTwo) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    EXPECT_EQ(Run({"--export-plt", "out/a.plt", "--job"}), 2);
    EXPECT_EQ(Run({"--export-plt", "out/a.plt", "job.json", "--job"}), 2);
    EXPECT_TRUE(ToolLog().empty());
}

TEST_F(ToolProcess, ExportsTheTenMillimetreSquare) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    ASSERT_EQ(Run({"--job", "job.json", "--export-plt", "out/square.plt"}), 0) << ReadFile(root_ / "stderr");
    EXPECT_EQ(ReadFile(root_ / "out" / "square.plt"), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started", "export-plt completed"}));
    EXPECT_EQ(ReadFile(root_ / "stdout"), "");
    // The run log holds the engine version lines.
    bool versionLine = false;
    for (const auto& e : fs::directory_iterator(root_ / "tmp" / "OrmelDesk")) {
        if (e.path().filename().string().rfind("cut-tool-", 0) == 0)
            versionLine = ReadFile(e.path()).find("vexplot version: 0.2.7") != std::string::npos;
    }
    EXPECT_TRUE(versionLine);
}

TEST_F(ToolProcess, TolenoPluginConfigBesideTheExecutableChangesNothingInTheExport) {
    Write(root_ / "bin" / "plugin_config.json", R"({"clientname":"toleno"})");
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    ASSERT_EQ(Run({"--export-plt", "out/t.plt", "--job", "job.json"}), 0) << ReadFile(root_ / "stderr");
    EXPECT_EQ(ReadFile(root_ / "out" / "t.plt"), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
}

TEST_F(ToolProcess, NothingToCutExitsOne) {
    Job(R"({"d":"M0 0 L10 0","cut":false})");
    EXPECT_EQ(Run({"--job", "job.json", "--export-plt", "out/a.plt"}), 1);
    EXPECT_EQ(ToolLog(),
              (Lines{"ormelcut-tool export-plt started", "Failed to convert cut job: no cuttable paths in job"}));
    EXPECT_FALSE(fs::exists(root_ / "out" / "a.plt"));
    EXPECT_NE(ReadFile(root_ / "stderr").find("no cuttable paths in job"), std::string::npos);
}

TEST_F(ToolProcess, ExportIntoAMissingFolderExitsOne) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    EXPECT_EQ(Run({"--job", "job.json", "--export-plt", "no-such-folder/a.plt"}), 1);
    EXPECT_EQ(ToolLog(), (Lines{"ormelcut-tool export-plt started", "Failed to write export PLT file"}));
}

// A loopback cutter: accepts one connection and keeps everything until the sender closes.
class LoopbackCutter {
public:
    LoopbackCutter() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        reader_ = std::thread([this] {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) received_.append(buf, static_cast<std::size_t>(n));
            ::close(c);
        });
    }
    ~LoopbackCutter() {
        ::shutdown(listener_, SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        ::close(listener_);
    }
    std::string Target() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
    std::string Finish() {
        reader_.join();
        return received_;
    }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread reader_;
    std::string received_;
};

TEST_F(ToolProcess, SendDeliversTheDeviceTextToALoopbackCutter) {
    const std::string job = Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"},{"d":"M20 0 L30 0 L25 8 Z"})");
    const std::string config = Write(root_ / "bin" / "plugin_config.json", R"({"clientname":"brevan"})");
    cut_core::JsonSettingsStore store(root_ / "config" / "expected");
    const std::string expected =
        cut_core::PrepareJob(cut_core::LoadCutJob(job), cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store), cut_core::PrepareMode::Send).deviceText;
    ASSERT_FALSE(expected.empty());

    LoopbackCutter cutter;
    ASSERT_EQ(Run({"--job", "job.json", "--send", cutter.Target()}), 0) << ReadFile(root_ / "stderr");
    EXPECT_EQ(cutter.Finish(), expected);
    EXPECT_EQ(ReadFile(root_ / "stdout"), "");
}

TEST_F(ToolProcess, ExportPastTheFileSizeLimitKeepsTheOldFileAndLeavesNothingBehind) {
    std::string paths;
    for (int i = 0; i < 200; ++i) paths += std::string(i ? "," : "") + R"({"d":"M0 0 L10 )" + std::to_string(i) + R"( L5 20 Z"})";
    Job(paths);
    Write(root_ / "out" / "a.plt", "the old export");
    // 4 blocks of 512 bytes: far less than the text.
    EXPECT_EQ(RunShell({"--job", "job.json", "--export-plt", "out/a.plt"}, "ulimit -f 4 &&",
                       ">" + Quote((root_ / "stdout").string()) + " 2>" + Quote((root_ / "stderr").string())),
              1);
    EXPECT_EQ(ReadFile(root_ / "out" / "a.plt"), "the old export");
    EXPECT_NE(ReadFile(root_ / "stderr").find("Failed to write export PLT file"), std::string::npos)
        << ReadFile(root_ / "stderr");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root_ / "out")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.plt"});
    EXPECT_EQ(ToolLog().back(), "Failed to write export PLT file");
}

TEST_F(ToolProcess, ASendOutlivesAStderrReaderThatQuits) {
    std::string paths;
    for (int i = 0; i < 2000; ++i) paths += std::string(i ? "," : "") + R"({"d":"M0 0 L10 )" + std::to_string(i % 97) + R"( L5 20 Z"})";
    const std::string job = Job(paths);
    // Small packets, so the progress is written many times after the reader went.
    const std::string config = Write(root_ / "bin" / "plugin_config.json",
                                     R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1,"maxPacketSize":512}}})");
    cut_core::JsonSettingsStore store(root_ / "config" / "expected");
    const std::string expected = cut_core::PrepareJob(cut_core::LoadCutJob(job),
                                                      cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store),
                                                      cut_core::PrepareMode::Send)
                                     .deviceText;
    ASSERT_GT(expected.size(), 20u * 512);
    LoopbackCutter cutter;
    // The progress goes to a reader that takes one byte and quits.
    const std::string status = (root_ / "status").string();
    RunShell({"--job", "job.json", "--send", cutter.Target()}, "(",
             "; echo $? >" + Quote(status) + ") 2>&1 >/dev/null | head -c 1 >/dev/null");
    EXPECT_EQ(cutter.Finish(), expected);
    EXPECT_EQ(ReadFile(status), "0\n");
    EXPECT_EQ(ToolLog().back(), "Send complete");
}

// Another user (nobody) gets a log folder of its own, and a link planted
// where that folder goes does not make the tool write through it.
TEST_F(ToolProcess, AnotherUsersLogsStayTheirsAndAPlantedLinkIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a command as nobody";
    constexpr uid_t kNobody = 65534;
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    fs::permissions(root_, fs::perms::all);
    fs::permissions(root_ / "out", fs::perms::all);
    for (const char* f : {"job.json"}) fs::permissions(root_ / f, fs::perms::owner_all | fs::perms::others_read);
    fs::permissions(root_ / "bin", fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    fs::permissions(exe_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    const fs::path theirs = "/tmp/OrmelDesk-" + std::to_string(kNobody);
    auto runAsNobody = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(root_.c_str()) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(120);
            ::freopen((root_ / "out" / "err.txt").c_str(), "w", stderr);
            const char* env[] = {"HOME=/nonexistent", "PATH=/usr/bin:/bin", nullptr};
            ::execle(exe_.c_str(), exe_.c_str(), "--job", "job.json", "--export-plt", "out/a.plt",
                     static_cast<char*>(nullptr), env);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    std::error_code ec;
    fs::remove_all(theirs, ec);
    ASSERT_EQ(runAsNobody(), 0) << ReadFile(root_ / "out" / "err.txt");
    struct stat st {};
    ASSERT_EQ(::lstat(theirs.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(theirs / "tool.log"));

    // Someone plants a link where nobody's folder goes: the export still
    // works, says why there are no logs, and nothing lands behind the link.
    fs::remove_all(theirs);
    const fs::path trap = root_ / "trap";
    fs::create_directories(trap);
    fs::permissions(trap, fs::perms::all);
    fs::create_directory_symlink(trap, theirs);
    EXPECT_EQ(runAsNobody(), 0) << ReadFile(root_ / "out" / "err.txt");
    EXPECT_TRUE(fs::is_empty(trap));
    EXPECT_NE(ReadFile(root_ / "out" / "err.txt").find("is a link"), std::string::npos)
        << ReadFile(root_ / "out" / "err.txt");
    fs::remove(theirs);
}

TEST_F(ToolProcess, HelpAndVersionPrintToStdoutWithoutAWindow) {
    // No display here: a window or a box would fail; the answer comes on stdout.
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(ReadFile(root_ / "stdout").find("Usage:\normelcut-tool --job <cutjob.json>"), std::string::npos);
    EXPECT_EQ(ReadFile(root_ / "stderr"), "");
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(ReadFile(root_ / "stdout").rfind("ormelcut-tool 0.", 0), 0u) << ReadFile(root_ / "stdout");
    EXPECT_EQ(ReadFile(root_ / "stderr"), "");
}

TEST_F(ToolProcess, SendToAClosedPortExitsOne) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    std::uint16_t port = 0;
    {
        LoopbackCutter probe;  // a port that was just free, closed again before the send
        port = static_cast<std::uint16_t>(std::stoi(probe.Target().substr(std::string("tcp:127.0.0.1:").size())));
    }
    EXPECT_EQ(Run({"--job", "job.json", "--send", "tcp:127.0.0.1:" + std::to_string(port)}), 1);
    EXPECT_NE(ReadFile(root_ / "stderr").find("Failed to connect via TCP."), std::string::npos)
        << ReadFile(root_ / "stderr");
    EXPECT_EQ(Run({"--send", "tcp:127.0.0.1:1", "--job"}), 2);
}

TEST_F(ToolProcess, InteractiveRunWithoutADisplayExplainsWhy) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    // No DISPLAY here: a build with the window says so instead of aborting in
    // the toolkit; a build without one says it has none.
    EXPECT_EQ(Run({"--job", "job.json"}), 1);
#ifdef ORMEL_TOOL_HAS_WINDOW
    EXPECT_NE(ReadFile(root_ / "stderr").find("no usable display"), std::string::npos) << ReadFile(root_ / "stderr");
#else
    EXPECT_NE(ReadFile(root_ / "stderr").find("not available in this build"), std::string::npos);
#endif
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(Out(), "");  // no log line on standard output in the window's mode either
}

constexpr const char* kSquarePlt = "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;";

// Command lines as a terminal or a script gives them: stdout, stderr, exit.
TEST_F(ToolProcess, CommandLinesGiveTheirOutputsAndExitCodes) {
    const std::string job = Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    const std::string jobText = ReadFile(job);
    Write(root_ / "empty.plt", "");
    struct Case {
        std::vector<std::string> args;
        std::string stdinText;
        int exit;
        std::string out;  // exactly
        std::string err;  // part of stderr; "" none at all
    };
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
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        EXPECT_EQ(RunWithInput(c.args, c.stdinText), c.exit);
        EXPECT_EQ(Out(), c.out);
        if (c.err.empty()) EXPECT_EQ(Err(), "");
        else EXPECT_NE(Err().find(c.err), std::string::npos) << Err();
    }
    EXPECT_EQ(Run({"--help"}), 0);
    for (const char* option : {"--export-device FILE", "--send-file FILE", "--profile NAME", "--list-profiles", "$XDG_CONFIG_DIRS"})
        EXPECT_NE(Out().find(option), std::string::npos) << option;
}

TEST_F(ToolProcess, ExportDeviceWritesTheBytesASendTransmits) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"},{"d":"M20 0 L30 0 L25 8 Z","strokeColor":"#ff0000"})");
    Write(root_ / "bin" / "plugin_config.json",
          R"({"clientname":"toleno","toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1","speed":"VS30;","pressure":"FS120;"}}})");
    LoopbackCutter cutter;
    ASSERT_EQ(Run({"--job", "job.json", "--send", cutter.Target()}), 0) << Err();
    const std::string sent = cutter.Finish();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent, DeviceBytes((root_ / "job.json").string(), (root_ / "bin" / "plugin_config.json").string()));

    EXPECT_EQ(Run({"--job", "job.json", "--export-device", "out/device.plt"}), 0) << Err();
    EXPECT_EQ(ReadFile(root_ / "out" / "device.plt"), sent);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(RunWithInput({"--export-device", "-", "--job", "-"}, ReadFile(root_ / "job.json")), 0) << Err();
    EXPECT_EQ(Out(), sent);
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Run({"--job", "job.json", "--export-device", "no-such-folder/d.plt"}), 1);
    EXPECT_EQ(ToolLog().back(), "Failed to write export device file");
}

TEST_F(ToolProcess, SendFileDeliversTheFileByteForByte) {
    // Every byte value, NULs and line ends included, in many packets.
    Write(root_ / "bin" / "plugin_config.json",
          R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1,"maxPacketSize":4096}}})");
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
    Write(root_ / "out" / "cut.plt", bytes);
    {
        LoopbackCutter cutter;
        ASSERT_EQ(Run({"--send-file", "out/cut.plt", "--send", cutter.Target()}), 0) << Err();
        EXPECT_EQ(cutter.Finish(), bytes);
    }
    {
        LoopbackCutter cutter;
        ASSERT_EQ(RunWithInput({"--send-file=-", "--send=" + cutter.Target()}, "IN;PU0,0;PD10,10;"), 0) << Err();
        EXPECT_EQ(cutter.Finish(), "IN;PU0,0;PD10,10;");
    }
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(ToolLog().front(), "ormelcut-tool send-file started");
    EXPECT_EQ(ToolLog().back(), "Send complete");
}

// Installed as bin/ormelcut-tool: the first of beside the executable,
// $XDG_CONFIG_HOME/ormelcut, each $XDG_CONFIG_DIRS entry /ormelcut holding
// plugin_config.json is read. Files are added from the last place on.
TEST_F(ToolProcess, ConfigurationSearchFollowsTheXdgFolders) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    extraEnv_ = "XDG_CONFIG_DIRS=" + Quote((root_ / "sys1").string() + ":relative:" + (root_ / "sys2").string());
    ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-"}), 0) << Err();
    EXPECT_EQ(ConfigLine(), "Plugin configuration: built-in defaults (no plugin_config.json found)");
    EXPECT_EQ(Out(), DeviceBytes((root_ / "job.json").string(), (root_ / "none.json").string()));
    const std::pair<fs::path, const char*> places[] = {
        {root_ / "sys2" / "ormelcut", "toleno"},
        {root_ / "sys1" / "ormelcut", "pellori"},
        {root_ / "config" / "ormelcut", "toleno"},
        {root_ / "bin", "brevan"},
    };
    for (const auto& [folder, client] : places) {
        fs::create_directories(folder);
        const std::string file = Write(folder / "plugin_config.json", std::string(R"({"clientname":")") + client + "\"}");
        ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-"}), 0) << Err();
        EXPECT_EQ(ConfigLine(), "Plugin configuration: " + file);
        EXPECT_EQ(Out(), DeviceBytes((root_ / "job.json").string(), file)) << file;
    }
}

TEST_F(ToolProcess, ProfilesComeFromTheUserAndTheShippedFolders) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    for (const char* family : {"brevan", "toleno"}) {
        fs::create_directories(root_ / "share" / "ormelcut" / "profiles" / family);
        Write(root_ / "share" / "ormelcut" / "profiles" / family / "plugin_config.json",
              std::string(R"({"clientname":")") + family + "\"}");
    }
    fs::create_directories(root_ / "config" / "ormelcut" / "profiles" / "mine");
    const std::string mine = Write(root_ / "config" / "ormelcut" / "profiles" / "mine" / "plugin_config.json",
                                   R"({"clientname":"pellori"})");
    Write(root_ / "bin" / "plugin_config.json", R"({"clientname":"dastrin"})");

    EXPECT_EQ(Run({"--list-profiles"}), 0);
    EXPECT_EQ(Out(), "brevan\tshipped\nmine\tuser\ntoleno\tshipped\n");
    EXPECT_EQ(Err(), "");

    const std::string toleno = (root_ / "share" / "ormelcut" / "profiles" / "toleno" / "plugin_config.json").string();
    ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-", "--profile", "toleno"}), 0) << Err();
    EXPECT_EQ(Out(), DeviceBytes((root_ / "job.json").string(), toleno));
    EXPECT_EQ(ConfigLine(), "Plugin configuration: " + toleno);
    ASSERT_EQ(Run({"--job", "job.json", "--export-device", "-", "--profile=mine"}), 0) << Err();
    EXPECT_EQ(ConfigLine(), "Plugin configuration: " + mine);

    struct Bad {
        std::string name;
        std::string err;
    };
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
    EXPECT_FALSE(fs::exists(root_ / "out" / "x.plt"));
}

TEST_F(ToolProcess, LoadsNoToolkitLibrary) {
    // An export or a send must not pay for loading the window's toolkit: the
    // dynamic loader lists everything the tool would load.
    const std::string cmd = "LD_TRACE_LOADED_OBJECTS=1 " + Quote(exe_.string()) + " >" + Quote((root_ / "stdout").string());
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string loaded = ReadFile(root_ / "stdout");
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libQt"), std::string::npos) << loaded;
}

#ifdef ORMEL_TOOL_HAS_WINDOW
TEST_F(ToolProcess, WindowModeWithoutItsWindowProgramSaysSo) {
    Job(R"({"d":"M0 0 L10 0 L10 10 L0 10 Z"})");
    fs::remove(root_ / "bin" / "ormelcut-window");
    EXPECT_EQ(Run({"--job", "job.json"}), 1);
    const std::string err = ReadFile(root_ / "stderr");
    EXPECT_NE(err.find("the window program ormelcut-window was not found"), std::string::npos) << err;
    EXPECT_NE(err.find("not available in this build"), std::string::npos) << err;
    // Headless work does not need it.
    EXPECT_EQ(Run({"--job", "job.json", "--export-plt", "out/x.plt"}), 0) << ReadFile(root_ / "stderr");
}
#endif

}  // namespace

namespace {

// Every shipped example job converts for every shipped cutter family.
TEST(ShippedExamples, EveryJobConvertsForEveryFamily) {
    char pattern[] = "/tmp/ormel-examples-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    cut_core::JsonSettingsStore store(root / "config");
    const fs::path examples = fs::path(ORMEL_SOURCE_DIR) / "examples";
    int runs = 0;
    for (const auto& family : fs::directory_iterator(examples / "plugin_config")) {
        for (const auto& job : fs::directory_iterator(examples / "jobs")) {
            std::ostringstream err;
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
    EXPECT_GE(runs, 20);
    cut_core::SetToolTempRoot({});
    fs::remove_all(root);
}

}  // namespace
