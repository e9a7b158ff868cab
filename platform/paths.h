// SPDX-License-Identifier: MIT
// Folders the host needs from the operating system.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Folder holding the program the user started (plugin_config.json and icons
// lie there): the running executable's, unless SetStartedProgramFolder said
// otherwise. Empty when the system cannot tell.
std::filesystem::path ExecutableFolder();

// A helper program started by another one takes over that program's folder.
void SetStartedProgramFolder(const std::filesystem::path& folder);

// The per-user configuration folder: $XDG_CONFIG_HOME when set and absolute,
// else ~/.config (home from $HOME, else the password database). Empty when unknown.
std::filesystem::path UserConfigFolder();

// The system temporary folder, or empty when there is none.
std::filesystem::path TempFolder();

// Where the user's private working folder `name` goes: under $TMPDIR when
// set (the user's own choice), else under $XDG_RUNTIME_DIR, else
// /tmp/<name>-<uid>, never a folder every user shares under one name.
std::filesystem::path PrivateFolderPath(const std::string& name);

// Creates `folder` (mode 0700) when missing and makes sure it is the user's
// own: not a link, a folder, owned by this user, closed to others (a folder
// of ours that is open to others is closed). Empty `why` when usable; else
// why not, and nothing is written there.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& why);

}  // namespace platform
