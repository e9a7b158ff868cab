// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/settings.h"
#include "config/settings_store.h"

namespace {

using namespace cut_core;
namespace fs = std::filesystem;
using Kind = SettingsValue::Kind;

class JsonStore : public ::testing::Test {
protected:
    // The folder name carries the process id and the test name, so tests and parallel test
    // processes do not share a folder; removing it first clears whatever an earlier run left.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("settings_store_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    // Write permission is restored before removal because one test makes the folder read-only; the
    // error_code overloads keep teardown from throwing when the folder was never created.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    // Puts raw bytes in place as settings.json without going through the store, so tests can plant
    // files the store would never write.
    void Plant(const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / "settings.json", std::ios::binary) << text;
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Lists the files the store set aside as damaged; rfind with position 0 is a prefix test for
    // names starting "settings.json.corrupt-".
    std::vector<fs::path> Aside() {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) out.push_back(e.path());
        return out;
    }
    fs::path dir;
};

TEST_F(JsonStore, RoundTripsDwordsAndStrings) {
    JsonSettingsStore store(dir);
    EXPECT_EQ(store.Read("A\\B", "x").kind, Kind::Missing);
    EXPECT_FALSE(fs::exists(dir));  // reading creates nothing
    // 4294967295 is the largest uint32 value, so the full DWORD range must survive the file.
    ASSERT_TRUE(store.WriteDword("A\\B", "x", 4294967295u));
    ASSERT_TRUE(store.WriteString("A\\B", "s", "\xE5\x88\x80 \"q\"\n"));
    ASSERT_TRUE(store.WriteString("A\\C", "s", ""));
    // A second store on the same folder can only see what the first one wrote to disk.
    JsonSettingsStore again(dir);
    SettingsValue x = again.Read("A\\B", "x");
    EXPECT_EQ(x.kind, Kind::Dword);
    EXPECT_EQ(x.dword, 4294967295u);
    EXPECT_EQ(again.Read("A\\B", "s").text, "\xE5\x88\x80 \"q\"\n");
    // An empty string still reads back as a String, not as Missing.
    EXPECT_EQ(again.Read("A\\C", "s").kind, Kind::String);
    EXPECT_EQ(again.Read("A\\C", "x").kind, Kind::Missing);
    // Keys match whole: "A" is not a parent of "A\\B", so nothing is found under it.
    EXPECT_EQ(again.Read("A", "x").kind, Kind::Missing);
    // Overwrite replaces type as well as value.
    ASSERT_TRUE(again.WriteString("A\\B", "x", "now text"));
    // The first store sees the change made through the second, so its reads reflect the file as it
    // is now.
    EXPECT_EQ(store.Read("A\\B", "x").kind, Kind::String);
}

TEST_F(JsonStore, OtherJsonTypesAreWrongType) {
    // -1 is below and 4294967296 (2^32) one past the uint32 range and 1.5 is fractional, so these
    // and the non-numeric values read as WrongType; a top-level entry that is not an object reads
    // as Missing.
    Plant(R"({"K": {"neg": -1, "big": 4294967296, "frac": 1.5, "bool": true, "null": null,
                    "arr": [1], "obj": {}, "ok": 3, "s": "t"}, "NotObject": 5})");
    JsonSettingsStore store(dir);
    for (const char* n : {"neg", "big", "frac", "bool", "null", "arr", "obj"})
        EXPECT_EQ(store.Read("K", n).kind, Kind::WrongType) << n;
    EXPECT_EQ(store.Read("K", "ok").kind, Kind::Dword);
    EXPECT_EQ(store.Read("NotObject", "x").kind, Kind::Missing);

    // Typed readers keep the caller's defaults for wrong types.
    SetSettingsRoot("R");
    // Each value has the wrong JSON type or range for its field: "1" is a string, -9600 is
    // negative, 80.0 is written as a fraction and 7 is a number for a host; Load returns false and
    // every field keeps its default.
    Plant(R"({"R\\Connection": {"PortType": "1", "BaudRate": -9600, "TcpPort": 80.0, "TcpHost": 7}})");
    ConnectionSettings s;
    EXPECT_FALSE(LoadConnectionSettingsFromRegistry(store, s));
    EXPECT_EQ(s.portType, 0);
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.tcpPort, 9100u);
    EXPECT_EQ(s.tcpHost, kDefaultTcpHost);
    // The settings root is process-wide, so it is put back for the tests that follow.
    SetSettingsRoot(kDefaultSettingsRoot);
}

TEST_F(JsonStore, CorruptFileReadsEmptyAndIsKeptAside) {
    // The object is never closed, so the file does not parse.
    const std::string damaged = "{\"K\": {\"v\": 1";
    Plant(damaged);
    JsonSettingsStore store(dir);
    EXPECT_EQ(store.Read("K", "v").kind, Kind::Missing);
    auto aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Slurp(aside[0]), damaged);
    // The damaged file is moved aside unchanged, byte for byte, and no settings.json is left
    // behind.
    EXPECT_FALSE(fs::exists(dir / "settings.json"));

    // A second damaged file written later is kept too, under its own name.
    Plant("\x01\x02 not json");
    // The write finds the new damage, sets it aside under a second name and starts from an empty
    // object, so the 2 is readable afterwards.
    ASSERT_TRUE(store.WriteDword("K", "v", 2));
    EXPECT_EQ(Aside().size(), 2u);
    EXPECT_EQ(store.Read("K", "v").dword, 2u);

    // Deep nesting counts as damage, not as a reason to recurse.
    Plant("{\"K\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_EQ(store.Read("K", "v").kind, Kind::Missing);
    EXPECT_EQ(Aside().size(), 3u);
    // Valid JSON that is not an object is not ours either.
    Plant("[1,2]");
    ASSERT_TRUE(store.WriteString("K", "s", "x"));
    EXPECT_EQ(Aside().size(), 4u);
}

TEST_F(JsonStore, OversizedFileIsKeptAsideInsteadOfParsedOnEveryRead) {
    // Valid JSON, but far beyond what this store ever writes.
    const std::string big = "{\"K\": {\"v\": 7}, \"pad\": \"" + std::string(1024 * 1024, 'x') + "\"}";
    Plant(big);
    JsonSettingsStore store(dir);
    EXPECT_EQ(store.Read("K", "v").kind, Kind::Missing);
    auto aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Slurp(aside[0]), big);
    ASSERT_TRUE(store.WriteDword("K", "v", 3));
    EXPECT_EQ(store.Read("K", "v").dword, 3u);
}

TEST_F(JsonStore, LeftoverTempFileIsIgnoredAndCleanedByTheNextWrite) {
    JsonSettingsStore store(dir);
    ASSERT_TRUE(store.WriteDword("K", "v", 1));
    // What a crash between write and rename leaves behind.
    std::ofstream(dir / ".settings.json.tmp.99999.0") << "{\"K\":{\"v\":";
    EXPECT_EQ(store.Read("K", "v").dword, 1u);
    ASSERT_TRUE(store.WriteDword("K", "w", 2));
    EXPECT_EQ(store.Read("K", "v").dword, 1u);
    EXPECT_EQ(store.Read("K", "w").dword, 2u);
    // The leftover is not treated as damage, so nothing is set aside.
    EXPECT_TRUE(Aside().empty());
    // Our own temp files are gone after every write, and so is the leftover.
    int temps = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) ++temps;
    EXPECT_EQ(temps, 0);
}

TEST_F(JsonStore, ConcurrentWritersLoseNoUpdate) {
    // A forked process and two threads, each with its own store, write 25 distinct names under
    // their own keys; all 75 values must be present afterwards, so no writer's read-modify-write
    // may overwrite another's.
    constexpr int kPerWriter = 25;
    auto writer = [this](const std::string& who) {
        JsonSettingsStore store(dir);
        for (int i = 0; i < kPerWriter; ++i) store.WriteDword("K\\" + who, "v" + std::to_string(i), i);
    };
    fs::create_directories(dir);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes, then leaves through _exit so the test framework's exit handling does
        // not run in it.
        writer("proc");
        ::_exit(0);
    }
    std::thread t1(writer, "t1");
    std::thread t2(writer, "t2");
    t1.join();
    t2.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    JsonSettingsStore store(dir);
    for (const char* who : {"t1", "t2", "proc"})
        for (int i = 0; i < kPerWriter; ++i) {
            SettingsValue v = store.Read(std::string("K\\") + who, "v" + std::to_string(i));
            ASSERT_EQ(v.kind, Kind::Dword) << who << i;
            EXPECT_EQ(v.dword, static_cast<std::uint32_t>(i));
        }
}

TEST_F(JsonStore, UnwritableFolderFailsWithoutDamage) {
    // Root bypasses folder permissions, so the failing write could not be provoked.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    JsonSettingsStore store(dir);
    ASSERT_TRUE(store.WriteDword("K", "v", 1));
    // Without the owner's write bit no file can be created in the folder; the failed write must
    // leave the stored 1 readable.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(store.WriteDword("K", "v", 2));
    EXPECT_EQ(store.Read("K", "v").dword, 1u);
}

TEST_F(JsonStore, NoUsableFolderMeansNoStore) {
    // An empty path gives a store that refuses writes and finds nothing on read.
    JsonSettingsStore none{fs::path()};
    EXPECT_FALSE(none.WriteDword("K", "v", 1));
    EXPECT_EQ(none.Read("K", "v").kind, Kind::Missing);
    fs::create_directories(dir);
    std::ofstream(dir / "plain-file") << "x";
    // A regular file where the folder should be: writes fail and the file's content stays as it
    // was.
    JsonSettingsStore blocked(dir / "plain-file");
    EXPECT_FALSE(blocked.WriteString("K", "v", "x"));
    EXPECT_EQ(blocked.Read("K", "v").kind, Kind::Missing);
    EXPECT_EQ(Slurp(dir / "plain-file"), "x");
}

TEST(JsonStoreDefault, FollowsXdgConfigHome) {
    // The variable is saved so it can be restored at the end for the tests that follow.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test-home", 1);
    // An absolute XDG_CONFIG_HOME is used as the base, with the application's folder name
    // appended.
    EXPECT_EQ(JsonSettingsStore::DefaultFolder(), fs::path("/tmp/xdg-test-home/OrmelDesk"));
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative value is ignored and the folder falls back under HOME/.config; this check runs
    // only when HOME is set and non-empty.
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(JsonSettingsStore::DefaultFolder(), fs::path(home) / ".config" / "OrmelDesk");
    }
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
