// SPDX-License-Identifier: MIT
#include "support/tool_sandbox.h"

#include <sys/wait.h>

#include <cstdlib>

namespace test_support {

namespace fs = std::filesystem;

// Wraps `s` in single quotes for sh. Each quote inside becomes '\'' (close the quote, an escaped
// quote, reopen), so it's becomes 'it'\''s' and sh expands nothing inside it.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Builds the folder layout under a fresh TempDir, then copies the program and any companions into
// bin/. copy_file throws when a source does not exist, so a build without the program fails at
// construction.
ToolSandbox::ToolSandbox(const fs::path& program, const std::vector<fs::path>& beside) : dir_("ormel-tool") {
    for (const char* d : {"bin", "tmp", "config", "home", "out", "run"}) fs::create_directories(Root() / d);
    // Interactive starts take their lock here, never beside a window the user has open.
    fs::permissions(Root() / "run", fs::perms::owner_all, fs::perm_options::replace);
    exe_ = Root() / "bin" / program.filename();
    fs::copy_file(program, exe_);
    // Owner read, write and execute are set on the copy, so sh can run it whatever mode the source
    // file had.
    fs::permissions(exe_, fs::perms::owner_all);
    for (const fs::path& other : beside) fs::copy_file(other, Root() / "bin" / other.filename());
}

int ToolSandbox::Run(const std::vector<std::string>& args) { return RunShell(args, "", OutputRedirect()); }

int ToolSandbox::RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    Write("stdin", input);
    // The input reaches the program through a file, not a pipe. The redirect puts stdin first and
    // then the usual stdout and stderr files.
    return RunShell(args, "", "<" + ShellQuote((Root() / "stdin").string()) + " " + OutputRedirect());
}

int ToolSandbox::RunProgram(const std::string& program, const std::vector<std::string>& args) {
    return Shell(program, args, "", OutputRedirect());
}

int ToolSandbox::RunShell(const std::vector<std::string>& args, const std::string& before, const std::string& redirect) {
    return Shell(exe_.string(), args, before, redirect);
}

std::string ToolSandbox::OutputRedirect() const {
    return ">" + ShellQuote((Root() / "stdout").string()) + " 2>" + ShellQuote((Root() / "stderr").string());
}

int ToolSandbox::Shell(const std::string& program, const std::vector<std::string>& args, const std::string& before,
                       const std::string& redirect) {
    // Everything runs as one sh line. It changes to the root, then runs `before`, which must end
    // in its own && when it is not empty. Then env -i drops the inherited environment and sets
    // only the sandbox folders and extraEnv. extraEnv is inserted unquoted, so its words must
    // already be quoted.
    std::string cmd = "cd " + ShellQuote(Root().string()) + " && " + before + " env -i TMPDIR=" +
                      ShellQuote((Root() / "tmp").string()) + " HOME=" + ShellQuote((Root() / "home").string()) +
                      " XDG_CONFIG_HOME=" + ShellQuote((Root() / "config").string()) +
                      " XDG_RUNTIME_DIR=" + ShellQuote((Root() / "run").string()) + " " + extraEnv + " " +
                      ShellQuote(program);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    cmd += " " + redirect;
    const int status = std::system(cmd.c_str());
    // std::system gives -1 when no shell could start, and a process ended by a signal is not
    // WIFEXITED. Both cases become -1.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace test_support
