// SPDX-License-Identifier: MIT
// ormelcut-tool and its window program, ormelcut-window: the window mode
// replaces the tool's process with the window program, before anything of
// the start-up ran, so every line and file is written once, by one process.
#pragma once

namespace cut_app {

// Environment variable through which the window program learns the folder
// of the ormelcut-tool that started it (plugin_config.json is looked up there).
inline constexpr const char* kStartedFromVariable = "ORMELCUT_STARTED_FROM";

// Replaces this process with the window program (beside this executable, or
// in the installed libexec folder) with the same arguments. Returns only when
// that failed, after saying why on stderr.
void StartWindowProgram(char** argv);

// In the window program: takes the folder handed over by StartWindowProgram
// (and removes the variable so nothing the window starts inherits it).
void TakeStartedFromFolder();

}  // namespace cut_app
