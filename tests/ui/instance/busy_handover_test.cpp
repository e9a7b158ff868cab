// SPDX-License-Identifier: MIT
// A second start whose job the open window cannot take because it is cutting:
// the second start says so and fails, and the job is not taken behind the
// user's back. Real processes: the stand-in window build, which reports
// cutting while a file named "cutting" lies in its working folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "support/tool_sandbox.h"
#include "support/wait_for.h"
#include "ui/instance/single_instance.h"
#include "ui/texts.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;

bool Logged(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

class BusyHandover : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path examples = fs::path(test_support::SourceDir()) / "examples";
        tool_.Write("bin/plugin_config.json", ReadFile(examples / "plugin_config" / "brevan" / "plugin_config.json"));
        tool_.Write("sign.cutjob.json", ReadFile(examples / "jobs" / "sign.cutjob.json"));
        tool_.Write("nested.cutjob.json", ReadFile(examples / "jobs" / "nested.cutjob.json"));
        tool_.extraEnv = "QT_QPA_PLATFORM=offscreen ORMELCUT_MESSAGES=stderr ORMELCUT_HANDOVER_WAIT_MS=60000 LANG=C";
        // The window runs in the background; its id is kept to end it.
        const auto at = [&](const char* name) { return test_support::ShellQuote((Root() / name).string()); };
        ASSERT_EQ(tool_.RunShell({"--job", "sign.cutjob.json"}, "",
                                 ">" + at("window.out") + " 2>" + at("window.err") + " & echo $! >" + at("window.pid")),
                  0);
        ASSERT_TRUE(test_support::WaitFor([&] { return fs::exists(Root() / "window.pid"); }));
        window_ = std::stoi(ReadFile(Root() / "window.pid"));
        ASSERT_TRUE(test_support::WaitFor([&] { return Logged(tool_.ToolLog(), "StubWindow: shown, scale 1.000000"); }))
            << ReadFile(Root() / "window.err");
    }
    void TearDown() override {
        if (window_ <= 0) return;
        // The stand-in ends on a job named quit-0; killed if that fails.
        fs::remove(Root() / "cutting");
        tool_.Run({"--job", "quit-0"});
        if (!test_support::WaitFor([&] { return ::kill(window_, 0) != 0; })) ::kill(window_, SIGKILL);
    }
    const fs::path& Root() const { return tool_.Root(); }

    test_support::ToolSandbox tool_{test_support::StubToolExe()};
    pid_t window_ = -1;
};

TEST_F(BusyHandover, ASecondStartWhileCuttingSaysSoAndFails) {
    const std::string nested = (Root() / "nested.cutjob.json").string();
    tool_.Write("cutting", "");
    EXPECT_EQ(tool_.Run({"--job", "nested.cutjob.json"}), 1) << tool_.Err();
    std::string said = cut_core::TextIn(1, cut_core::ExtraText::HandoverBusy);
    said.replace(said.find("%1"), 2, "nested.cutjob.json");
    EXPECT_EQ(tool_.Err(), "ormelcut-tool: " + said + "\n");
    std::vector<std::string> log = tool_.ToolLog();
    EXPECT_TRUE(Logged(log, "SingleInstance: cutting, job not taken: " + nested));
    EXPECT_EQ(log.back(), "SingleInstance: existing instance is cutting, job not handed over");
    EXPECT_FALSE(Logged(log, "StubWindow: loaded " + nested));
    // The window came to the front: the user sees the cut that is running.
    EXPECT_TRUE(Logged(log, "StubWindow: brought to front"));

    // Once the cut has ended the same start hands the job over.
    fs::remove(Root() / "cutting");
    EXPECT_EQ(tool_.Run({"--job", "nested.cutjob.json"}), 0) << tool_.Err();
    EXPECT_EQ(tool_.Err(), "");
    log = tool_.ToolLog();
    EXPECT_TRUE(Logged(log, "StubWindow: loaded " + nested));
    EXPECT_EQ(log.back(), "SingleInstance: activated existing instance");
    EXPECT_EQ(::kill(window_, 0), 0) << "the window goes on";
}

}  // namespace
