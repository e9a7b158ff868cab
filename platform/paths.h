// Folders the host needs from the operating system.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Folder holding the running executable (plugin_config.json and icons lie there).
// Empty when the system cannot tell.
std::filesystem::path ExecutableFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME when set and absolute,
// else ~/.config (home from $HOME, else the password database). Empty when unknown.
std::filesystem::path UserConfigFolder();

// The system temporary folder, or empty when there is none.
std::filesystem::path TempFolder();

}  // namespace platform
