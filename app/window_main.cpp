// SPDX-License-Identifier: MIT
// ormelcut-window: the window mode of ormelcut-tool, which starts it with its
// own arguments (see app/window_program.h). Run by itself it is the whole
// tool, window included.
#include <string>
#include <vector>

#include "app/interactive_shell.h"
#include "app/main_window_adapter.h"
#include "app/startup.h"
#include "app/window_program.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    platform::IgnoreWriteSignals();
    cut_app::TakeStartedFromFolder();
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    cut_app::ShellOptions options;
    options.argc = argc;
    options.argv = argv;
    options.makeWindow = cut_app::MainWindowFactory();
    options.releaseWindowResources = cut_app::ReleaseMainWindowResources;
    cut_app::QtInteractiveShell shell(std::move(options));
    cut_app::ToolEnvironment env;
    env.shell = &shell;
    return cut_app::RunTool(args, env);
}
