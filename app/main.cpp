// SPDX-License-Identifier: MIT
// ormelcut-tool: converts a cut job for a cutter; see app/startup.h.
// This program links no toolkit, so an export or a send does not pay for
// loading one; the window is a second program it hands over to.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "app/window_program.h"
#include "platform/memory.h"
#include "platform/terminal.h"

namespace {

// Size of the job or drawing file to be converted; 0 when there is none or it is standard input.
std::uintmax_t InputBytes(const std::vector<std::string>& args) {
    for (const char* option : {"--job", "--svg"}) {
        const std::string path = cut_app::FindOption(args, option);
        if (path.empty() || path == "-") continue;
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(path, error);
        return error ? 0 : bytes;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    const std::vector<std::string> split = cut_app::SplitAttachedValues(args);
    if (cut_app::WantsWindow(split)) {
#ifdef ORMEL_HAS_WINDOW_PROGRAM
        // Returns only when the window program cannot be started (it said
        // why); start-up then reports the window as unavailable.
        cut_app::StartWindowProgram(argv);
#endif
    } else if (cut_app::FindOption(split, "--send").empty()) {
        // An export is one short run; a send and the window live on and give memory back.
        platform::KeepFreedMemoryForTheRun(argv, InputBytes(split));
    }
    return cut_app::RunTool(args, {});
}
