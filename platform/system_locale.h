// SPDX-License-Identifier: MIT
// The user's interface language as the system reports it.
#pragma once

#include <string>

namespace platform {

// The user's message locale name, e.g. "pt_BR.UTF-8": the first non-empty of
// LC_ALL, LC_MESSAGES and LANG. Empty when none is set.
std::string SystemLocaleName();

}  // namespace platform
