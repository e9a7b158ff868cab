// SPDX-License-Identifier: MIT
#include "app/window_program.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/paths.h"
#include "platform/process.h"

#ifndef ORMEL_WINDOW_PROGRAM_FROM_BIN
// The path from the tool's own folder to the installed window program's folder; a build can define
// its own before this point.
#define ORMEL_WINDOW_PROGRAM_FROM_BIN "../libexec/ormelcut"
#endif

namespace cut_app {
namespace {

constexpr const char* kWindowProgram = "ormelcut-window";

// Beside the tool in a build folder; in libexec once installed.
std::filesystem::path FindWindowProgram(const std::filesystem::path& toolFolder) {
    // Passing `ec` keeps is_regular_file from throwing, so a candidate that cannot be checked
    // counts as missing and the next one is tried.
    std::error_code ec;
    // A copy beside the tool is tried first. For a tool in /usr/bin the second candidate is
    // /usr/bin/../libexec/ormelcut/ormelcut-window.
    for (const std::filesystem::path& candidate :
         {toolFolder / kWindowProgram, toolFolder / ORMEL_WINDOW_PROGRAM_FROM_BIN / kWindowProgram}) {
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

}  // namespace

void StartWindowProgram(char** argv) {
    const std::filesystem::path toolFolder = platform::ExecutableFolder();
    // With no known tool folder, no search is made, so the candidates are never looked up relative
    // to the working directory.
    const std::filesystem::path program = toolFolder.empty() ? std::filesystem::path() : FindWindowProgram(toolFolder);
    if (program.empty()) {
        std::cerr << "ormelcut-tool: the window program " << kWindowProgram << " was not found beside "
                  << (toolFolder.empty() ? std::string("this program") : toolFolder.string()) << "\n";
        return;
    }
    // The tool's folder travels in kStartedFromVariable. Reaching the next line means the
    // replacement failed and `why` says why.
    const std::string why = platform::ReplaceProcess(program, argv, kStartedFromVariable, toolFolder.string());
    std::cerr << "ormelcut-tool: cannot start " << program.string() << ": " << why << "\n";
}

void TakeStartedFromFolder() {
    const std::string folder = platform::TakeEnvironmentVariable(kStartedFromVariable);
    // The variable is taken in every case, but only an absolute folder is kept; an empty or
    // relative value is dropped.
    if (!folder.empty() && folder[0] == '/') platform::SetStartedProgramFolder(folder);
}

}  // namespace cut_app
