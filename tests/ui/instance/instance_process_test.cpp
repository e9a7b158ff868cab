// SPDX-License-Identifier: MIT
// Real processes of the tool (the stand-in window build, and the real tool
// when it has its window) sharing one private runtime folder: hand-over,
// refusal, eight starts at once, a killed window, no display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "ui/instance/single_instance.h"
#include "ui/texts.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::map<std::string, std::string>;
using test_support::ReadFile;

// Counts only exact matches of whole lines.
std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The parameter is the path of the tool build under test. Each test gets its own root with bin,
// run, tmp, config, home, work and logs folders, and every process it starts shares them.
class ToolInstances : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (const char* d : {"bin", "run", "tmp", "config", "home", "work", "logs"}) fs::create_directories(root_ / d);
        // The runtime folder is made owner-only, because the tool refuses a runtime folder that
        // others can open (see the last case of the no-display test).
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        exe_ = root_ / "bin" / "ormelcut-tool";
        // The copy is always named ormelcut-tool, so both builds write the same "ormelcut-tool
        // started" line.
        fs::copy_file(GetParam(), exe_);
        fs::permissions(exe_, fs::perms::owner_all);
        // The real tool hands its window mode over to the window program beside it.
        const fs::path window = fs::path(GetParam()).parent_path() / "ormelcut-window";
        // Only the real build, recognised by its file name, gets the window program beside it.
        if (fs::path(GetParam()).filename() == "ormelcut-tool" && fs::exists(window))
            fs::copy_file(window, root_ / "bin" / "ormelcut-window");
        const fs::path examples = fs::path(test_support::SourceDir()) / "examples";
        fs::copy_file(examples / "plugin_config" / "brevan" / "plugin_config.json", root_ / "bin" / "plugin_config.json");
        fs::copy_file(examples / "jobs" / "sign.cutjob.json", root_ / "work" / "sign.cutjob.json");
        fs::copy_file(examples / "jobs" / "nested.cutjob.json", root_ / "work" / "nested.cutjob.json");
        // This map is the whole environment the tool sees, because execve passes nothing else. The
        // 60 s hand-over wait keeps a slow first start from making a second start give up.
        env_ = {{"QT_QPA_PLATFORM", "offscreen"},
                {"XDG_RUNTIME_DIR", (root_ / "run").string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()},
                {"TMPDIR", (root_ / "tmp").string()},
                {"HOME", (root_ / "home").string()},
                {"ORMELCUT_MESSAGES", "stderr"},
                {"ORMELCUT_HANDOVER_WAIT_MS", "60000"}};
        // Sanitizer options are passed through so an instrumented build keeps them under the
        // cleared environment.
        for (const char* pass : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(pass)) env_[pass] = v;
    }
    // SIGKILL followed by waitpid ends and reaps each child still listed. Wait removes the ones it
    // has already reaped.
    void TearDown() override {
        // Every process started here ends here, also when a test failed.
        for (pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Starts the tool in work/ with `args`; its output goes to logs/<n>.out/.err.
    pid_t Start(const std::vector<std::string>& args, const Env& changes = {}) {
        Env env = env_;
        for (const auto& [k, v] : changes) {
            // An empty value in `changes` removes the variable, so {"QT_QPA_PLATFORM", ""} unsets
            // it. Any other value replaces the base value.
            if (v.empty()) env.erase(k);
            else env[k] = v;
        }
        // Starts are numbered from 0. LastErr reads logs/<started_-1>.err, which belongs to the
        // most recent start.
        const int n = started_++;
        const std::string out = (root_ / "logs" / (std::to_string(n) + ".out")).string();
        const std::string err = (root_ / "logs" / (std::to_string(n) + ".err")).string();
        // The strings are built before fork, so the child only takes pointers into its own copy of
        // them.
        std::vector<std::string> envText;
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<std::string> argv = {exe_.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> a, e;
            for (auto& s : argv) a.push_back(s.data());
            for (auto& s : envText) e.push_back(s.data());
            a.push_back(nullptr);
            e.push_back(nullptr);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int r = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The child exits with 126 when it cannot open its output files or enter work/, and
            // with 127 when execve fails. Wait reports these as ordinary exit codes.
            if (o < 0 || r < 0 || ::chdir((root_ / "work").c_str()) != 0) ::_exit(126);
            ::dup2(o, 1);
            ::dup2(r, 2);
            ::execve(a[0], a.data(), e.data());
            ::_exit(127);
        }
        // A failed fork (-1) is not kept for TearDown.
        if (pid > 0) running_.push_back(pid);
        lastErr_[pid] = err;
        return pid;
    }
    // Exit code; -2 when killed by a signal; -1 when it still runs after `cap`.
    int Wait(pid_t pid, std::chrono::milliseconds cap = 120s) {
        // Polls with WNOHANG every 5 ms until the child has been reaped or the cap has passed. A
        // cap of 0 ms gives up after a poll or two, and the eight-starts test uses it that way.
        const auto end = std::chrono::steady_clock::now() + cap;
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                // A reaped pid is dropped so that TearDown never signals that pid again.
                running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
                // A child killed by a signal is not WIFEXITED, so it reports -2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(5ms);
        }
    }
    // Starts and then waits up to the default 120 s.
    int Run(const std::vector<std::string>& args, const Env& changes = {}) { return Wait(Start(args, changes)); }
    // A window start followed at once by a second start may lose the race for
    // the lock; the tests want a known first, so they wait for its lock.
    pid_t StartWindow(const std::vector<std::string>& args) {
        // Polls LockHolderAlive on the shared runtime folder for up to 60 s. It returns the pid
        // even when the lock never appears, so the test's next assertion reports the failure.
        const pid_t pid = Start(args);
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!cut_ui::LockHolderAlive(root_ / "run") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        return pid;
    }
    // waitpid with WNOHANG answers 0 only while the child has not exited.
    bool StillRunning(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string Err(pid_t pid) { return ReadFile(lastErr_[pid]); }
    std::string LastErr() { return ReadFile(root_ / "logs" / (std::to_string(started_ - 1) + ".err")); }

    // All processes write tool.log under the shared tmp/ folder through TMPDIR, so this one list
    // interleaves every start.
    std::vector<std::string> ToolLog() { return test_support::ToolLogMessages(root_ / "tmp"); }
    bool IsStub() const { return std::string(GetParam()) == test_support::StubToolExe(); }

    test_support::TempDir dir_{"ormel-ip"};
    const fs::path root_ = dir_.Path();
    fs::path exe_;
    Env env_;
    std::vector<pid_t> running_;
    std::map<pid_t, std::string> lastErr_;
    int started_ = 0;
};

TEST_P(ToolInstances, SecondStartsHandOverOrAreRefused) {
    // The first start takes the lock and becomes the window.
    const pid_t window = StartWindow({"--job", "sign.cutjob.json"});
    // The second start waits for the first to listen.
    ASSERT_EQ(Run({"--job", "nested.cutjob.json"}), 0) << LastErr();
    std::vector<std::string> log = ToolLog();
    // The last log line is the second start's verdict, written after the window had handled the
    // job.
    EXPECT_EQ(log.back(), "SingleInstance: activated existing instance");
    if (IsStub()) {
        EXPECT_EQ(Count(log, "StubWindow: loaded " + (root_ / "work" / "nested.cutjob.json").string()), 1u);
    }

    // The job file does not exist, yet the second start still exits 0 because the window was
    // brought up. The window's failed load and the refusal appear in the log in this order.
    ASSERT_EQ(Run({"--job", "missing.cutjob.json"}), 0) << LastErr();
    log = ToolLog();
    // At least three lines are required so that log.size() - 2 is a valid index.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Count(log, "ReloadJobFromPath failed: cannot open job file"), 1u);
    EXPECT_EQ(log[log.size() - 2], "SingleInstance: failed to forward job to existing instance");
    EXPECT_EQ(log.back(), "SingleInstance: activated existing instance without reloading job");

    // Without --job the running window is not contacted; the usage text is in
    // the first language since nothing settled one yet.
    const std::size_t before = ToolLog().size();
    // Exit code 2 is the usage error.
    EXPECT_EQ(Run({"--ui-dpi", "120"}), 2);
    EXPECT_EQ(LastErr(), "ormelcut-tool: " + cut_core::TextIn(0, cut_core::TextKey::Usage) + "\n");
    // An export runs beside the window without touching it.
    EXPECT_EQ(Run({"--job", "sign.cutjob.json", "--export-plt", "sign.plt"}), 0) << LastErr();
    EXPECT_GT(fs::file_size(root_ / "work" / "sign.plt"), 0u);
    log = ToolLog();
    // Only lines written after `before` are compared, which shows that the export wrote exactly
    // these two lines and none about the instance.
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
              (std::vector<std::string>{"ormelcut-tool export-plt started", "export-plt completed"}));
    EXPECT_TRUE(StillRunning(window)) << Err(window);

    if (IsStub()) {
        // The window's event loop ends with its own code and the lock goes with it.
        EXPECT_EQ(Run({"--job", "quit-3"}), 0);
        EXPECT_EQ(Wait(window), 3) << Err(window);
        // --ui-dpi 144 gives a scale of 1.5 (144/96). A single "scale 1.500000" line shows that
        // the second start handed over instead of opening another window.
        const pid_t next = StartWindow({"--job", "sign.cutjob.json", "--ui-dpi", "144"});
        EXPECT_EQ(Run({"--job", "sign.cutjob.json"}), 0) << LastErr();
        EXPECT_EQ(Count(ToolLog(), "StubWindow: shown, scale 1.500000"), 1u);
        EXPECT_TRUE(StillRunning(next)) << Err(next);
    }
}

// --svg goes to the open window like --job: the window loads the drawing's
// job, or refuses a drawing with nothing to cut. A window may start on a
// drawing too.
TEST_P(ToolInstances, ASecondStartWithADrawingHandsItToTheWindow) {
    fs::copy_file(fs::path(test_support::SourceDir()) / "examples" / "svg" / "shop-sign.svg", root_ / "work" / "shop-sign.svg");
    // A drawing that holds only a text element, which the window refuses as having nothing to cut.
    std::ofstream(root_ / "work" / "words.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><text>A</text></svg>)";
    const pid_t window = StartWindow({"--svg", "shop-sign.svg"});
    ASSERT_EQ(Run({"--svg", "shop-sign.svg"}), 0) << LastErr();
    std::vector<std::string> log = ToolLog();
    EXPECT_EQ(log.back(), "SingleInstance: activated existing instance");
    const std::string sign = (root_ / "work" / "shop-sign.svg").string();
    EXPECT_EQ(Count(log, IsStub() ? "StubWindow: loaded " + sign : "ReloadJobFromPath loaded: " + sign), 1u);

    ASSERT_EQ(Run({"--svg", "words.svg"}), 0) << LastErr();
    log = ToolLog();
    EXPECT_EQ(Count(log, "ReloadJobFromPath failed: the drawing has nothing to cut: 1 text element skipped: convert "
                         "text to paths first"),
              1u);
    EXPECT_EQ(log.back(), "SingleInstance: activated existing instance without reloading job");
    // A cut job still goes over the same way after a drawing.
    ASSERT_EQ(Run({"--job", "nested.cutjob.json"}), 0) << LastErr();
    EXPECT_EQ(ToolLog().back(), "SingleInstance: activated existing instance");
    EXPECT_TRUE(StillRunning(window)) << Err(window);
}

TEST_P(ToolInstances, EightStartsAtOnceGiveOneWindowAndSevenHandOvers) {
    std::vector<pid_t> pids;
    // Even-numbered starts send sign.cutjob.json and odd-numbered ones send nested.cutjob.json.
    // None goes through StartWindow, so all eight race for the lock.
    for (int i = 0; i < 8; ++i) pids.push_back(Start({"--job", i % 2 ? "nested.cutjob.json" : "sign.cutjob.json"}));
    // Seven end on their own; the one that took the lock keeps its window.
    std::vector<pid_t> left = pids;
    int handedOver = 0;
    const auto end = std::chrono::steady_clock::now() + 120s;
    // Each pass checks every remaining start once, without blocking, until one remains or 120 s
    // have passed.
    while (left.size() > 1 && std::chrono::steady_clock::now() < end) {
        for (auto it = left.begin(); it != left.end();) {
            const int code = Wait(*it, 0ms);
            if (code == -1) {
                ++it;
                continue;
            }
            // Exit 0 counts as a hand-over, and any other exit code fails the test with that
            // start's stderr.
            if (code == 0) ++handedOver;
            else ADD_FAILURE() << "exit " << code << ": " << Err(*it);
            it = left.erase(it);
        }
        std::this_thread::sleep_for(5ms);
    }
    // The single start still running must be the one holding the lock.
    ASSERT_EQ(left.size(), 1u);
    const pid_t window = left.front();
    EXPECT_EQ(handedOver, 7);
    EXPECT_TRUE(StillRunning(window));
    const std::vector<std::string> log = ToolLog();
    // One "started" line shows that only one start ran a window. The zero count shows that no
    // start gave up waiting for it to listen.
    EXPECT_EQ(Count(log, "ormelcut-tool started"), 1u);
    EXPECT_EQ(Count(log, "SingleInstance: activated existing instance"), 7u);
    EXPECT_EQ(Count(log, "SingleInstance: existing mutex held but main window not found"), 0u);
}

TEST_P(ToolInstances, AKilledWindowIsTakenOverByTheNextStart) {
    const pid_t first = StartWindow({"--job", "sign.cutjob.json"});
    ASSERT_EQ(Run({"--job", "nested.cutjob.json"}), 0) << LastErr();
    ::kill(first, SIGKILL);
    EXPECT_EQ(Wait(first), -2);
    // The lock file and the socket file are left behind.
    EXPECT_TRUE(fs::exists(root_ / "run" / cut_ui::kInstanceLockName));
    EXPECT_TRUE(fs::exists(root_ / "run" / cut_ui::kInstanceServerName));

    const pid_t second = StartWindow({"--job", "sign.cutjob.json"});
    ASSERT_EQ(Run({"--job", "nested.cutjob.json"}), 0) << LastErr() << Err(second);
    EXPECT_TRUE(StillRunning(second)) << Err(second);
    const std::vector<std::string> log = ToolLog();
    EXPECT_EQ(Count(log, "ormelcut-tool started"), 2u);
    // Two activations: the first handed over to the killed window and the second to its successor.
    EXPECT_EQ(Count(log, "SingleInstance: activated existing instance"), 2u);
}

TEST_P(ToolInstances, LockHeldButNoWindowExitsOneAfterTheBoundedWait) {
    // This test process holds the lock and never listens.
    cut_ui::SingleInstance holder(root_ / "run", ::geteuid());
    ASSERT_TRUE(holder.Acquire());
    // With a wait of 0 ms and of 100 ms, the start gives up and exits 1.
    EXPECT_EQ(Run({"--job", "sign.cutjob.json"}, {{"ORMELCUT_HANDOVER_WAIT_MS", "0"}}), 1) << LastErr();
    EXPECT_EQ(Run({"--job", "sign.cutjob.json"}, {{"ORMELCUT_HANDOVER_WAIT_MS", "100"}}), 1) << LastErr();
    // Each of the two starts writes this single line, and nothing else is logged.
    EXPECT_EQ(ToolLog(), std::vector<std::string>(2, "SingleInstance: existing mutex held but main window not found"));
}

TEST_P(ToolInstances, NoDisplayOrNoPrivateFolderIsExplainedNotACrash) {
    const struct {
        const char* what;
        Env env;
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {"no display at all", {{"QT_QPA_PLATFORM", ""}}, {"--job", "sign.cutjob.json"}, 1, "no usable display"},
        {"a display that does not open", {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ":97"}}, {"--job", "sign.cutjob.json"}, 1,
         "\":97\" cannot be opened"},
        {"xcb asked for, no display", {{"QT_QPA_PLATFORM", "xcb"}}, {"--job", "sign.cutjob.json"}, 1,
         "no usable display"},
        {"no display and no job", {{"QT_QPA_PLATFORM", ""}}, {}, 2, "Usage:"},
        {"runtime folder open to others", {{"XDG_RUNTIME_DIR", (root_ / "work").string()}}, {"--job", "sign.cutjob.json"},
         1, "no private runtime folder"},
    };
    ::chmod((root_ / "work").c_str(), 0755);
    // Each case changes only the named variables on top of env_, and an empty value unsets one.
    // The exit code and a phrase of the explanation must both match.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args, c.env), c.code) << c.what << ": " << LastErr();
        EXPECT_NE(LastErr().find(c.says), std::string::npos) << c.what << ": " << LastErr();
    }
    // None of the refused starts got as far as logging that it had started.
    EXPECT_EQ(Count(ToolLog(), "ormelcut-tool started"), 0u);
}

std::vector<const char*> Tools() {
    std::vector<const char*> tools = {test_support::StubToolExe()};
#ifdef ORMEL_TOOL_HAS_WINDOW
    tools.push_back(test_support::ToolExe());
#endif
    return tools;
}

// Each instantiation gets a readable name, since the parameter is a file path.
INSTANTIATE_TEST_SUITE_P(Builds, ToolInstances, ::testing::ValuesIn(Tools()), [](const auto& info) {
    return std::string(info.param) == test_support::StubToolExe() ? std::string("StandInWindow") : std::string("RealWindow");
});

}  // namespace
