// ormelcut-tool: converts a cut job for a cutter; see app/startup.h.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "platform/memory.h"
#include "platform/terminal.h"
#ifdef ORMEL_TOOL_WINDOW
#include "app/interactive_shell.h"
#include "app/main_window_adapter.h"
#endif

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    // An export is one short run; the window lives on and gives memory back.
    if (!cut_app::FindOption(cut_app::SplitAttachedValues(args), "--export-plt").empty()) platform::KeepFreedMemoryForTheRun();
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
