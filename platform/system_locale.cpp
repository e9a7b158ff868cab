// SPDX-License-Identifier: MIT
#include "platform/system_locale.h"

#include <cstdlib>

namespace platform {

std::string SystemLocaleName() {
    // The order is the POSIX precedence: LC_ALL over LC_MESSAGES over LANG, with empty values
    // skipped as if unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return {};
}

}  // namespace platform
