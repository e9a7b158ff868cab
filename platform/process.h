// SPDX-License-Identifier: MIT
// Handing this process over to another program.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Replaces this process with `program` run with `argv` (null-terminated),
// with the environment variable `name` set to `value` for it. Returns only
// when that failed, with the reason.
std::string ReplaceProcess(const std::filesystem::path& program, char** argv, const char* name,
                           const std::string& value);

// The environment variable `name` (empty when unset), removed from this
// process's environment so nothing it starts inherits it.
std::string TakeEnvironmentVariable(const char* name);

}  // namespace platform
