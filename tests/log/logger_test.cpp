// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "log/logger.h"

namespace {

using namespace cut_core;
namespace fs = std::filesystem;

// Reads in binary mode line by line; getline drops each newline, and a missing file yields an
// empty list.
std::vector<std::string> ReadLines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// tm_year counts from 1900 and tm_mon from 0, as std::tm requires; the remaining fields stay zero.
std::tm At(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

class LoggerTest : public ::testing::Test {
protected:
    // Each test gets a folder named after the process id and test name, removed before and after,
    // so tests never see each other's files.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("logger_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // Echo is off to keep test output quiet; the clock returns the fixture's now, which tests
        // change to steer timestamps and file names.
        log.SetConsoleEcho(false);
        log.SetClock([this] { return now; });
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    // This is the stamp 2026-03-07 09:05:03 that appears in the expected lines and file names
    // below.
    std::tm now = At(2026, 3, 7, 9, 5, 3);
    Logger log;
};

TEST(LoggerNames, LevelNamesAndTags) {
    EXPECT_STREQ(LogLevelName(LogLevel::Debug), "DEBUG");
    EXPECT_STREQ(LogLevelName(LogLevel::Info), "INFO ");
    EXPECT_STREQ(LogLevelName(LogLevel::Warn), "WARN ");
    EXPECT_STREQ(LogLevelName(LogLevel::Error), "ERROR");
    // A level outside the enumeration is named "UNKNOWN".
    EXPECT_STREQ(LogLevelName(static_cast<LogLevel>(7)), "UNKNOWN");
    // In these cases spaces, dots, slashes and backslashes become underscores, then leading and
    // trailing dots and underscores are stripped; hyphens stay, and a tag made only of dots and
    // underscores becomes empty.
    const std::pair<const char*, const char*> tags[] = {
        {"cut tool.2", "cut_tool_2"}, {".hidden_", "hidden"}, {"cut-tool", "cut-tool"}, {"", ""},
        {"._._", ""},                 {"a/b\\c", "a_b_c"},    {"._x-y_.", "x-y"},
    };
    for (auto [in, out] : tags) EXPECT_EQ(SanitizeLogTag(in), out) << in;
    // The line is the bracketed timestamp, the bracketed five-character level name, then the
    // message.
    EXPECT_EQ(FormatLogLine(At(2026, 12, 31, 23, 59, 58), LogLevel::Warn, "m"), "[2026-12-31 23:59:58] [WARN ] m");
}

TEST_F(LoggerTest, InitializeWritesBannerIntoTaggedFile) {
    // Nothing is written before Initialize, since no file is open yet.
    log.Debug("before initialize is lost");
    // Missing parent folders are created; the file name is the tag, a hyphen and the start time as
    // year-month-day-hourminutesecond.
    ASSERT_TRUE(log.Initialize((dir / "sub" / "deeper").string(), LogLevel::Info, "cut-tool"));
    EXPECT_EQ(log.FileName(), "cut-tool-2026-03-07-090503.log");
    log.Debug("dropped below minimum");
    // Formatting is printf-style: %zu prints the size and %.*s with precision 3 prints only the
    // first three characters; non-ASCII bytes pass through unchanged.
    log.InfoF("size=%zu text=%.*s wide=%s", size_t{42}, 3, "abcdef", "\xE5\x88\x80");
    log.Error("bad");
    log.Shutdown();
    log.Info("after shutdown is lost");
    const std::string ts = "[2026-03-07 09:05:03] ";
    // Six banner lines open every file, which is why later tests read the tag line at index 4 and
    // messages from index 6.
    const std::vector<std::string> expected = {
        ts + "[INFO ] =========================================",
        ts + "[INFO ] Logger initialized successfully",
        ts + "[INFO ] Log directory: " + (dir / "sub" / "deeper").string(),
        ts + "[INFO ] Log level: INFO ",
        ts + "[INFO ] Log file tag: cut-tool",
        ts + "[INFO ] =========================================",
        ts + "[INFO ] size=42 text=abc wide=\xE5\x88\x80",
        ts + "[ERROR] bad",
        ts + "[INFO ] Logger shutting down...",
    };
    EXPECT_EQ(ReadLines(dir / "sub" / "deeper" / "cut-tool-2026-03-07-090503.log"), expected);
}

TEST_F(LoggerTest, EmptyTagAndSecondInitialize) {
    // A tag that sanitizes to nothing drops both the tag and its hyphen from the file name, and
    // the banner shows (none).
    ASSERT_TRUE(log.Initialize(dir.string(), LogLevel::Debug, "..__"));
    EXPECT_EQ(log.FileName(), "2026-03-07-090503.log");
    EXPECT_EQ(ReadLines(dir / log.FileName())[4], "[2026-03-07 09:05:03] [INFO ] Log file tag: (none)");
    now = At(2026, 3, 7, 10, 0, 0);
    // A second Initialize reports success but changes nothing: directory, level and tag stay as
    // first set and the new folder is never made.
    EXPECT_TRUE(log.Initialize((dir / "other").string(), LogLevel::Error, "other"));
    EXPECT_EQ(log.LogDirectory(), dir.string());
    EXPECT_EQ(log.MinLevel(), LogLevel::Debug);
    EXPECT_EQ(log.Tag(), "");
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST_F(LoggerTest, RunPastMidnightKeepsItsFile) {
    // The file name is fixed when Initialize runs; a message after midnight still goes into the
    // same file, so the folder holds only one.
    now = At(2026, 3, 7, 23, 59, 59);
    ASSERT_TRUE(log.Initialize(dir.string(), LogLevel::Info, "t"));
    now = At(2026, 3, 8, 0, 0, 1);
    log.Info("tomorrow");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadLines(dir / "t-2026-03-07-235959.log").back(), "[2026-03-08 00:00:01] [INFO ] tomorrow");
}

TEST_F(LoggerTest, UnopenableFolderLeavesLoggerDisabled) {
    // A plain file where the log folder should be makes opening the log fail.
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "x";
    log.SetConsoleEcho(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log.Initialize((dir / "file").string(), LogLevel::Info, "t"));
    std::string err = testing::internal::GetCapturedStderr();
    // rfind from position 0 checks that stderr starts with the failure message.
    EXPECT_EQ(err.rfind("Failed to open log file: " + (dir / "file").string(), 0), 0u) << err;
    EXPECT_FALSE(log.IsEnabled());
    log.SetConsoleEcho(false);
    // A disabled logger drops messages without writing anywhere.
    log.Error("dropped");
}

TEST_F(LoggerTest, LongMessagesAndFormattingErrors) {
    ASSERT_TRUE(log.Initialize(dir.string(), LogLevel::Info, "t"));
    std::string big(200000, 'x');
    // A 200000-character message must come out whole, not cut at some buffer size.
    log.InfoF("%s!", big.c_str());
    // The view spans ten bytes with a NUL inside; all ten are written, so the line is the prefix
    // plus ten bytes.
    log.Info(std::string_view("nul\0inside", 10));
    auto lines = ReadLines(dir / log.FileName());
    EXPECT_EQ(lines[6], "[2026-03-07 09:05:03] [INFO ] " + big + "!");
    EXPECT_EQ(lines[7].size(), std::string("[2026-03-07 09:05:03] [INFO ] ").size() + 10);
}

TEST_F(LoggerTest, LinesFromManyThreadsNeverInterleave) {
    ASSERT_TRUE(log.Initialize(dir.string(), LogLevel::Info, "t"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 500; ++i) log.InfoF("thread %d line %d %s", t, i, std::string(100, 'a' + t).c_str());
        });
    for (auto& th : threads) th.join();
    auto lines = ReadLines(dir / log.FileName());
    // Banner plus four threads of 500 lines; every line must match an expected one exactly, so a
    // line mixed from two threads would make the sets differ.
    ASSERT_EQ(lines.size(), 6u + 2000u);
    std::set<std::string> expected;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 500; ++i)
            expected.insert("[2026-03-07 09:05:03] [INFO ] thread " + std::to_string(t) + " line " + std::to_string(i) +
                            " " + std::string(100, 'a' + t));
    EXPECT_EQ(std::set<std::string>(lines.begin() + 6, lines.end()), expected);
}

TEST_F(LoggerTest, ObserverSeesMessagesAtOrAboveTheLevel) {
    std::vector<std::string> seen;
    // The observer gets the level and the bare message, with no timestamp.
    log.SetObserver([&](LogLevel l, std::string_view m) { seen.push_back(LogLevelName(l) + std::string(m)); });
    // The clear after Initialize discards this message and the banner, so only what follows is
    // checked.
    log.Debug("d");  // no Initialize yet: the minimum level is DEBUG
    ASSERT_TRUE(log.Initialize(dir.string(), LogLevel::Warn, "t"));
    seen.clear();
    log.Info("i");
    log.WarnF("w%d", 1);
    // With Initialize at Warn, the Info message is filtered for the observer as well as the file.
    EXPECT_EQ(seen, std::vector<std::string>{"WARN w1"});
}

}  // namespace

namespace {

// Each run adds a log; a start keeps the newest twenty of its own tag and
// leaves every other file of the folder alone.
TEST_F(LoggerTest, OldRunLogsArePrunedAtStart) {
    // Twenty-five older run logs of the same tag, plus files that must survive: other names,
    // another tag, and cut-tool-notes.log, which shares the prefix but is not a dated run log.
    fs::create_directories(dir);
    for (int i = 0; i < 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "cut-tool-2023-01-%02d-101010.log", i + 1);
        std::ofstream(dir / name) << "old run\n";
    }
    for (const char* other : {"tool.log", "last-send.hpgl", "other-2023-01-01-101010.log", "cut-tool-notes.log"}) {
        std::ofstream(dir / other) << "x\n";
    }
    ASSERT_TRUE(log.Initialize(dir.string(), LogLevel::Info, "cut-tool"));
    std::vector<std::string> runLogs;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        // Only dated run logs of this tag are counted, the one just started included.
        if (n.rfind("cut-tool-20", 0) == 0) runLogs.push_back(n);
    }
    std::sort(runLogs.begin(), runLogs.end());
    ASSERT_EQ(runLogs.size(), cut_core::kRunLogsKept);
    // After the start there are 26 run logs; names sort by date, so day 07 is the oldest one left.
    EXPECT_EQ(runLogs.front(), "cut-tool-2023-01-07-101010.log");  // the six oldest went
    EXPECT_NE(std::find(runLogs.begin(), runLogs.end(), log.FileName()), runLogs.end());
    for (const char* other : {"tool.log", "last-send.hpgl", "other-2023-01-01-101010.log", "cut-tool-notes.log"}) {
        EXPECT_TRUE(fs::exists(dir / other)) << other;
    }
}

}  // namespace

namespace {

// Standard output and error of this process pointed elsewhere for a while:
// stderr to `errFd`, stdout to a file; restored on destruction.
class Redirected {
public:
    // Flushing both C streams before swapping descriptors keeps earlier buffered output out of the
    // redirected targets.
    Redirected(int errFd, const fs::path& outFile) {
        std::fflush(stdout);
        std::fflush(stderr);
        // Copies of the original descriptors are kept so the destructor can put them back.
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        // The file is dup2-ed onto stdout and its own descriptor closed, since stdout now holds it
        // open.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::close(out);
        ::dup2(errFd, STDERR_FILENO);
    }
    // C++ and C stdout buffers are flushed so pending output reaches the file before the original
    // stdout returns.
    ~Redirected() {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
    }

private:
    // Hold the saved descriptors from the constructor; the destructor restores and closes them.
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// What the terminal behind `master` was sent, up to `until` (or until nothing
// more comes).
std::string ReadTerminal(int master, std::string_view until) {
    std::string got;
    char buf[4096];
    // Reading stops once until appears, when poll waits 5 s with nothing, or when read gives end
    // or error; whatever arrived is returned either way.
    while (got.find(until) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) break;  // only a broken build waits this long
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Standard output carries the tool's results (an export to "-"): log lines
// never go there. A terminal's standard error shows them; a file or pipe in
// its place does not get them unless asked.
TEST_F(LoggerTest, EchoGoesToATerminalsStandardErrorNeverToStandardOutput) {
    fs::create_directories(dir);
    // A pseudo-terminal pair: whatever is written to the terminal side can be read from master, so
    // the test sees what a real terminal would show.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const int file = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    {
        Redirected r(terminal, dir / "stdout-terminal.txt");
        Logger onTerminal;  // decides when it is made
        onTerminal.SetClock([this] { return now; });
        // Each logger gets its own folder, a, b or c, so their files never mix.
        ASSERT_TRUE(onTerminal.Initialize((dir / "a").string(), LogLevel::Info, "t"));
        onTerminal.Info("seen on the terminal");
    }
    const std::string shown = ReadTerminal(master, "seen on the terminal");
    EXPECT_NE(shown.find("[2026-03-07 09:05:03] [INFO ] seen on the terminal"), std::string::npos) << shown;
    {
        // Standard error is now a regular file, so the default echo must stay off.
        Redirected r(file, dir / "stdout-file.txt");
        Logger onFile;
        onFile.SetClock([this] { return now; });
        ASSERT_TRUE(onFile.Initialize((dir / "b").string(), LogLevel::Info, "t"));
        onFile.Info("not echoed");
        onFile.Shutdown();
        // An explicit SetConsoleEcho(true) echoes even when standard error is a file.
        Logger asked;
        asked.SetConsoleEcho(true);
        ASSERT_TRUE(asked.Initialize((dir / "c").string(), LogLevel::Info, "t"));
        asked.Info("echo asked for");
    }
    ::close(file);
    ::close(terminal);
    ::close(master);
    // Standard output stays empty in both cases.
    EXPECT_EQ(ReadLines(dir / "stdout-terminal.txt"), std::vector<std::string>{});
    EXPECT_EQ(ReadLines(dir / "stdout-file.txt"), std::vector<std::string>{});
    const std::string err = [&] {
        std::ifstream in(dir / "stderr.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    EXPECT_EQ(err.find("not echoed"), std::string::npos) << err;
    EXPECT_NE(err.find("] [INFO ] echo asked for\n"), std::string::npos) << err;
}

}  // namespace
