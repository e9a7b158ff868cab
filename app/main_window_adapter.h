// SPDX-License-Identifier: MIT
// The real main window behind the shell's IToolWindow.
#pragma once

#include "app/interactive_shell.h"

namespace cut_app {

ToolWindowFactory MainWindowFactory();
// Drops what the window caches for the whole process (button icons).
void ReleaseMainWindowResources();

}  // namespace cut_app
