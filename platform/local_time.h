// SPDX-License-Identifier: MIT
// Local calendar time without the thread-unsafe std::localtime.
#pragma once

#include <ctime>

namespace platform {

std::tm LocalTime(std::time_t t);
std::tm LocalTimeNow();

}  // namespace platform
