// SPDX-License-Identifier: MIT
// The Cut and Save button icons: the PNGs compiled into the program, else the
// files shipped beside it.
#pragma once

#include <QIcon>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace cut_ui {

inline constexpr const char* kCutIconResource = ":/ormelcut/cut.png";
inline constexpr const char* kSaveIconResource = ":/ormelcut/save.png";

// Decodes a PNG (resource or file); a null icon when it does not decode.
QIcon DecodeIcon(const QString& path);

// Where the icon files are looked for, in order: `folder` + "/icons/",
// "/../Resources/icons/", "/../../Resources/icons/", "/../../../Resources/icons/".
std::vector<std::filesystem::path> IconFileCandidates(const std::filesystem::path& folder, const std::string& fileName);
// The first candidate that exists and decodes; null when none does.
QIcon FindIconFile(const std::filesystem::path& folder, const std::string& fileName);

// Loaded once per process and kept until DestroyButtonIcons. `searchFolder`
// (empty: the executable's folder) only matters to the first call.
// Cut: the compiled-in PNG, else the application icon, else the file.
QIcon CutButtonIcon(const std::filesystem::path& searchFolder);
// Save: the compiled-in PNG, else the file; no other fallback.
QIcon SaveButtonIcon(const std::filesystem::path& searchFolder);
// The exit path of the process drops the cached icons.
void DestroyButtonIcons();

}  // namespace cut_ui
