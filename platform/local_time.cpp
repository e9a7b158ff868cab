// SPDX-License-Identifier: MIT
#include "platform/local_time.h"

namespace platform {

std::tm LocalTime(std::time_t t) {
    // Zeroed first, so a failed conversion returns all-zero fields.
    std::tm out{};
#if defined(_WIN32)
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

std::tm LocalTimeNow() { return LocalTime(std::time(nullptr)); }

}  // namespace platform
