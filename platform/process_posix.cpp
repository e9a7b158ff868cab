// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string ReplaceProcess(const std::filesystem::path& program, char** argv, const char* name,
                           const std::string& value) {
    // Overwrite 1 replaces any value already set; the variable has to be in this environment
    // before execv, because the new image inherits it.
    if (::setenv(name, value.c_str(), 1) != 0) return std::strerror(errno);
    ::execv(program.c_str(), argv);
    // execv returns only on failure; errno is saved first because unsetenv may change it, and the
    // variable is then removed again.
    const int error = errno;
    ::unsetenv(name);
    return std::strerror(error);
}

std::string TakeEnvironmentVariable(const char* name) {
    const char* found = std::getenv(name);
    // A null result becomes an empty string, so an unset variable and an empty one look the same
    // to the caller.
    std::string value = found ? found : "";
    ::unsetenv(name);
    return value;
}

}  // namespace platform
