// SPDX-License-Identifier: MIT
// Durability helpers: the settings store must survive a crash at any moment.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace platform {

// Flushes the stdio buffer and asks the system to put the file on disk.
bool SyncFile(std::FILE* file);

// Makes a rename inside `folder` durable.
bool SyncFolder(const std::filesystem::path& folder);

// Writes `bytes` to `target` so that a reader sees either the old file or the
// whole new one: a temp file in the same folder, flush, sync, rename, sync of
// the folder. The temp file is removed on failure.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Puts `bytes` at `target` as a user's output file (an exported .plt): a new
// file, or a plain file of ours with one name, is written beside it and
// renamed over it only when every byte is on disk, so a full disk or a
// file-size limit leaves the old file as it was and no stray file behind. A
// device, pipe, link or another owner's file is written in place. False
// with errno set on any failure.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes);

}  // namespace platform
