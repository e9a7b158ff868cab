// ormelcut-tool: converts a cut job for a cutter; see app/startup.h.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "platform/terminal.h"
#ifdef ORMEL_TOOL_WINDOW
#include "app/interactive_shell.h"
#include "app/main_window_adapter.h"
#endif
#if defined(__GLIBC__)
#include <climits>
#include <malloc.h>
#endif

namespace {

// An export is one short run through an engine pass that allocates and frees
// hundreds of megabytes on a large job. By default glibc hands much of that
// back to the system between and within the passes, and the next allocations
// fault it in again page by page: on a large job that took over a third of the
// run. The run is over in seconds, so it keeps what it freed for reuse.
void KeepFreedMemoryForTheRun() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    if (!cut_app::FindOption(args, "--export-plt").empty()) KeepFreedMemoryForTheRun();
    cut_app::ToolEnvironment env;
#ifdef ORMEL_TOOL_WINDOW
    cut_app::ShellOptions options;
    options.argc = argc;
    options.argv = argv;
    options.makeWindow = cut_app::MainWindowFactory();
    options.releaseWindowResources = cut_app::ReleaseMainWindowResources;
    cut_app::QtInteractiveShell shell(std::move(options));
    env.shell = &shell;
#endif
    return cut_app::RunTool(args, env);
}
