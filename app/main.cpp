// SPDX-License-Identifier: MIT
// ormelcut-tool: converts a cut job for a cutter; see app/startup.h.
// This program links no toolkit, so an export or a send does not pay for
// loading one; the window is a second program it hands over to.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "app/window_program.h"
#include "platform/memory.h"
#include "platform/terminal.h"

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
        const std::string job = cut_app::FindOption(split, "--job");
        const std::string input = job.empty() ? cut_app::FindOption(split, "--svg") : job;
        platform::KeepFreedMemoryForTheRun(platform::InputFileBytes(input));
    }
    return cut_app::RunTool(args, {});
}
