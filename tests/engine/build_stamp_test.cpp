// SPDX-License-Identifier: MIT
// cmake/build_stamp.cmake on a repository made for the test: the revision,
// "-dirty" exactly when tracked files changed, and the version passed in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// Runs a command through the shell and returns its exit code. It returns -1 when system fails or
// the child did not exit normally, for example when a signal ended it.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BuildStamp : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v git >/dev/null 2>&1") != 0) GTEST_SKIP() << "git not installed";
        // mkdtemp replaces the trailing XXXXXX in place and creates a new directory, so parallel
        // runs never share one.
        char pattern[] = "/tmp/ormel-stamp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        repo_ = root_ / "repo";
        fs::create_directories(repo_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing; root_ is empty when SetUp
        // skipped before mkdtemp.
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    // The -c name and email let commits succeed without any configured git identity. Output is
    // discarded and only the exit code is returned.
    int Git(const std::string& args) {
        return Shell("git -C '" + repo_.string() + "' -c user.name=t -c user.email=t@example.com " + args +
                     " >/dev/null 2>&1");
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(repo_ / name) << text; }
    // The header the script writes, or "" when it failed.
    std::string Stamp(const std::string& version = "1.2.3") {
        const fs::path out = root_ / "stamp.h";
        // Removing the old header first means a failed run reads as "" rather than as the previous
        // stamp.
        fs::remove(out);
        // cmake -P runs the script on its own, with SOURCE_DIR, OUT and VERSION passed as -D
        // definitions.
        if (Shell("'" + std::string(test_support::CmakeCommand()) + "' -DSOURCE_DIR='" + repo_.string() + "' -DOUT='" + out.string() +
                  "' -DVERSION=" + version + " -P '" + test_support::SourceDir() + "/cmake/build_stamp.cmake' >/dev/null 2>&1") != 0)
            return "";
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Head() {
        const fs::path out = root_ / "head";
        // The revision goes through a file because Shell returns only the exit code.
        Shell("git -C '" + repo_.string() + "' rev-parse --short=12 HEAD >'" + out.string() + "'");
        std::ifstream in(out);
        std::string rev;
        in >> rev;
        return rev;
    }
    static std::string Header(const std::string& version, const std::string& stamp) {
        return "#pragma once\n#define VEXPLOT_VERSION_TEXT \"" + version + "\"\n#define VEXPLOT_BUILD_STAMP \"" +
               stamp + "\"\n";
    }

    fs::path root_;
    fs::path repo_;
};

// An untracked file leaves the stamp clean. A changed tracked file adds -dirty, whether staged or
// not, until it is committed, and the commit then gives its own revision.
TEST_F(BuildStamp, DirtyOnlyWhenTrackedFilesChanged) {
    // Not a repository (yet): a stand-in nobody vouches for.
    EXPECT_EQ(Stamp(), Header("1.2.3", "000000000000-dirty"));

    ASSERT_EQ(Git("init -q"), 0);
    Write("a.txt", "one\n");
    ASSERT_EQ(Git("add a.txt"), 0);
    ASSERT_EQ(Git("commit -q -m one"), 0);
    const std::string head = Head();
    ASSERT_TRUE(std::regex_match(head, std::regex("[0-9a-f]{12}"))) << head;

    EXPECT_EQ(Stamp(), Header("1.2.3", head));
    Write("untracked.txt", "a build folder, say\n");
    EXPECT_EQ(Stamp("0.2.7"), Header("0.2.7", head));
    Write("a.txt", "two\n");
    EXPECT_EQ(Stamp(), Header("1.2.3", head + "-dirty"));
    ASSERT_EQ(Git("add a.txt"), 0);  // staged counts as well
    EXPECT_EQ(Stamp(), Header("1.2.3", head + "-dirty"));
    ASSERT_EQ(Git("commit -q -m two"), 0);
    EXPECT_EQ(Stamp(), Header("1.2.3", Head()));

    EXPECT_EQ(Stamp("1.2"), "");  // a version that is not MAJOR.MINOR.PATCH stops the build
}

}  // namespace
