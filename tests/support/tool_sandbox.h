// SPDX-License-Identifier: MIT
// A program run as a separate process the way a user runs it, from a private
// copy in a folder of the test's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace test_support {

// `s` quoted for sh.
std::string ShellQuote(const std::string& s);

// bin/ holds the copy of the program (and the programs it needs beside it);
// tmp/, config/, home/ and run/ are what its environment names as temp,
// configuration, home and runtime folders; out/ takes what it writes. Runs
// start from the root folder with nothing else in the environment, so the
// user's own settings and any open window stay out of it.
class ToolSandbox {
public:
    explicit ToolSandbox(const std::filesystem::path& program, const std::vector<std::filesystem::path>& beside = {});

    const std::filesystem::path& Root() const { return dir_.Path(); }
    const std::filesystem::path& Exe() const { return exe_; }
    // Writes `text` to `file` (relative to the root, or absolute); the full path.
    std::string Write(const std::filesystem::path& file, const std::string& text) const { return dir_.Write(file, text); }

    // The exit code (-1 when the process did not exit); stdout and stderr go
    // to the files Out() and Err() read.
    int Run(const std::vector<std::string>& args);
    int RunWithInput(const std::vector<std::string>& args, const std::string& input);
    // Another program (given by path) in the same environment.
    int RunProgram(const std::string& program, const std::vector<std::string>& args);
    // The copy run by sh after `before` (e.g. "ulimit -f 4 &&"), its standard
    // streams set up by `redirect`.
    int RunShell(const std::vector<std::string>& args, const std::string& before, const std::string& redirect);
    // The redirect Run uses: stdout and stderr to the files Out() and Err() read.
    std::string OutputRedirect() const;

    std::string Out() const { return ReadFile(Root() / "stdout"); }
    std::string Err() const { return ReadFile(Root() / "stderr"); }
    // The program's tool.log messages.
    std::vector<std::string> ToolLog() const { return ToolLogMessages(Root() / "tmp"); }

    // More NAME=value words for the environment, quoted for sh.
    std::string extraEnv;

private:
    int Shell(const std::string& program, const std::vector<std::string>& args, const std::string& before,
              const std::string& redirect);

    TempDir dir_;
    std::filesystem::path exe_;
};

}  // namespace test_support
