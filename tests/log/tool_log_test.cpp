// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <sstream>

#include "log/logger.h"
#include "platform/paths.h"

namespace {

using namespace cut_core;
namespace fs = std::filesystem;

// Reads the whole file as bytes, binary so NUL and 0xFF survive; a missing file gives an empty
// string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ToolLog : public ::testing::Test {
protected:
    // SetToolTempRoot puts the working folder under a per-test root, and the observer records each
    // run-log message as level|message for tests to check.
    void SetUp() override {
        root = fs::temp_directory_path() / ("toollog_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        SetToolTempRoot(root);
        Logger::Instance().SetConsoleEcho(false);
        Logger::Instance().SetObserver(
            [this](LogLevel l, std::string_view m) { runLog.push_back(LogLevelName(l) + std::string("|") + std::string(m)); });
    }
    void TearDown() override {
        // The logger is one shared instance, so observer and root are reset or later tests would
        // write into this vector and folder.
        Logger::Instance().SetObserver({});
        SetToolTempRoot({});
        fs::remove_all(root);
    }
    fs::path root;
    std::vector<std::string> runLog;
};

TEST_F(ToolLog, WorkingFolderIsCreatedUnderTheRoot) {
    EXPECT_EQ(GetToolTempFolder(), (root / "OrmelDesk").string());
    EXPECT_TRUE(fs::is_directory(root / "OrmelDesk"));
    // The working folder is created with owner-only permissions, nothing for group or others.
    EXPECT_EQ(fs::status(root / "OrmelDesk").permissions() & fs::perms::all, fs::perms::owner_all);
}

// The logs hold the user's jobs: they go to a folder of the user's own,
// never to one a link or another user planted under the shared name.
TEST_F(ToolLog, TheWorkingFolderIsPrivateAndNoPlantedFolderIsUsed) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(root / "linked");
    // A symlink stands where the working folder belongs; the lookup returns empty instead of
    // following it, and nothing is appended.
    fs::create_directory_symlink(elsewhere, root / "linked" / "OrmelDesk");
    SetToolTempRoot(root / "linked");
    EXPECT_EQ(GetToolTempFolder(), "");
    AppendToolLog("must not arrive");
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // A folder of ours left open to others is closed before use.
    fs::create_directories(root / "open" / "OrmelDesk");
    // The folder is opened to everyone; the lookup must tighten it back to owner-only and still
    // use it.
    fs::permissions(root / "open" / "OrmelDesk", fs::perms::all);
    SetToolTempRoot(root / "open");
    EXPECT_EQ(GetToolTempFolder(), (root / "open" / "OrmelDesk").string());
    EXPECT_EQ(fs::status(root / "open" / "OrmelDesk").permissions() & fs::perms::all, fs::perms::owner_all);

    // Only root can hand a folder to another user, so this case runs only as root.
    if (::geteuid() == 0) {
        // Another user's folder (root can make one for nobody).
        fs::create_directories(root / "theirs" / "OrmelDesk");
        ASSERT_EQ(::chown((root / "theirs" / "OrmelDesk").c_str(), 65534, 65534), 0);
        SetToolTempRoot(root / "theirs");
        EXPECT_EQ(GetToolTempFolder(), "");
    }
}

TEST(PrivateFolderPath, TmpdirThenRuntimeFolderThenOneOfTheUsersOwnInTmp) {
    // Current values are saved so the end of the test can restore them, unset ones included.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto tmpdir = keep("TMPDIR"), runtime = keep("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", "/var/tmp/mine", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    // TMPDIR is used first when set.
    EXPECT_EQ(platform::PrivateFolderPath("OrmelDesk"), fs::path("/var/tmp/mine/OrmelDesk"));
    ::unsetenv("TMPDIR");
    // Without TMPDIR, XDG_RUNTIME_DIR is used.
    EXPECT_EQ(platform::PrivateFolderPath("OrmelDesk"), fs::path("/run/user/77/OrmelDesk"));
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);  // not a usable place
    // A relative runtime folder is refused, and the fallback is /tmp with the name, a hyphen and
    // the effective user id.
    EXPECT_EQ(platform::PrivateFolderPath("OrmelDesk"), fs::path("/tmp/OrmelDesk-" + std::to_string(::geteuid())));
    for (auto [name, value] : {std::pair{"TMPDIR", tmpdir}, std::pair{"XDG_RUNTIME_DIR", runtime}}) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
}

TEST_F(ToolLog, AppendsTimestampedLines) {
    AppendToolLog("first");
    AppendToolLog("second line");
    std::string text = Slurp(root / "OrmelDesk" / "tool.log");
    // "YYYY-MM-DD hh:mm:ss " before each message.
    auto stamped = [](std::string_view line, std::string_view message) {
        // A 'd' in the shape stands for any digit; every other character must match exactly.
        const std::string_view shape = "dddd-dd-dd dd:dd:dd ";
        if (line.size() != shape.size() + message.size()) return false;
        for (size_t i = 0; i < shape.size(); ++i)
            if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
        return line.substr(shape.size()) == message;
    };
    size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_TRUE(stamped(std::string_view(text).substr(0, nl), "first")) << text;
    // The second line runs from after the first newline up to, not including, the final newline.
    EXPECT_TRUE(stamped(std::string_view(text).substr(nl + 1, text.size() - nl - 2), "second line")) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(ToolLog, SendPayloadGoesToRunLogToolLogAndCopy) {
    // The length 23 is passed explicitly so the NUL and 0xFF bytes are part of the payload.
    const std::string payload = std::string("IN;SP1;PU0,0;PD0,400;\x00\xFF", 23);
    LogSendPayload(2, payload);
    fs::path copy = root / "OrmelDesk" / "last-send.hpgl";
    // The copy holds the payload byte for byte.
    EXPECT_EQ(Slurp(copy), payload);
    // The run log gets three lines: the length, the content itself, then where the copy was
    // written.
    EXPECT_EQ(runLog, (std::vector<std::string>{"INFO |Sending HPGL via TCP, length=23",
                                                "INFO |Sending HPGL content: " + payload,
                                                "INFO |Cut send payload file: " + copy.string()}));
    std::string tool = Slurp(root / "OrmelDesk" / "tool.log");
    // tool.log gets the summary lines, each after its timestamp.
    EXPECT_NE(tool.find(" Sending HPGL via TCP, length=23\n"), std::string::npos);
    EXPECT_NE(tool.find(" Cut send payload file: " + copy.string() + "\n"), std::string::npos);

    // Shorter payload truncates the old copy.
    LogSendPayload(0, "AB");
    EXPECT_EQ(Slurp(copy), "AB");
}

TEST_F(ToolLog, PortNamesAndEmptyPayload) {
    // Types outside 0 to 2, negative ones included, are named unknown.
    const std::pair<int, const char*> ports[] = {{0, "USB"}, {1, "COM"}, {2, "TCP"}, {3, "unknown"}, {-1, "unknown"}};
    for (auto [type, name] : ports) {
        runLog.clear();
        LogSendPayload(type, "");
        EXPECT_EQ(runLog, (std::vector<std::string>{std::string("INFO |Sending HPGL via ") + name + ", length=0",
                                                    "INFO |Sending HPGL content: "}));
    }
    // An empty payload writes no copy, and WriteLastSendFile returns an empty path for it.
    EXPECT_FALSE(fs::exists(root / "OrmelDesk" / "last-send.hpgl"));
    EXPECT_EQ(WriteLastSendFile(""), "");
}

TEST_F(ToolLog, NoWorkingFolderDisablesFilesQuietly) {
    // A file named blocker stands where the root folder should be, so no working folder can be
    // created.
    std::ofstream(root / "blocker") << "x";
    SetToolTempRoot(root / "blocker");
    EXPECT_EQ(GetToolTempFolder(), "");
    AppendToolLog("nothing");
    EXPECT_EQ(WriteLastSendFile("data"), "");
    LogSendPayload(1, "data");
    EXPECT_EQ(runLog.size(), 2u);  // no "Cut send payload file" line
    // The blocking file itself is left untouched.
    EXPECT_EQ(Slurp(root / "blocker"), "x");
}

}  // namespace

namespace {

// Past its limit tool.log starts again; the previous one stays as tool.log.1
// (one copy: an older tool.log.1 is replaced).
TEST_F(ToolLog, RotatesAtTheSizeLimitKeepingOneOldCopy) {
    const fs::path folder = GetToolTempFolder();
    const fs::path log = folder / "tool.log";
    const fs::path old = folder / "tool.log.1";
    AppendToolLog("first");
    // The log is grown to one byte below the limit; the next append still lands in it and pushes
    // it to or past the limit.
    fs::resize_file(log, kToolLogRotateBytes - 1);
    AppendToolLog("still below the limit");
    ASSERT_FALSE(fs::exists(old));
    const auto full = fs::file_size(log);
    EXPECT_GE(full, kToolLogRotateBytes);
    // With the log at or past the limit, this append moves it to tool.log.1 and starts a fresh
    // tool.log.
    AppendToolLog("after rotation");
    EXPECT_EQ(fs::file_size(old), full);
    const std::string fresh = Slurp(log);
    EXPECT_NE(fresh.find(" after rotation\n"), std::string::npos);
    EXPECT_EQ(fresh.find("still below"), std::string::npos);
    // A second rotation replaces the old copy.
    fs::resize_file(log, kToolLogRotateBytes);
    AppendToolLog("third");
    EXPECT_EQ(fs::file_size(old), kToolLogRotateBytes);
    EXPECT_NE(Slurp(log).find(" third\n"), std::string::npos);
}

}  // namespace
