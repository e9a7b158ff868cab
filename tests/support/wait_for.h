// SPDX-License-Identifier: MIT
// Waiting for something to happen: as soon as it does, with a ceiling far
// beyond what a loaded machine needs, so only a broken build reaches it.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support {

inline constexpr std::chrono::milliseconds kEventCeiling{20000};

// Looks at `happened()` until it answers true or `ceiling` has passed; the
// last answer. The looks start 1 ms apart and slow to 16 ms, which keeps a
// check that costs something (a connect, a directory scan) cheap.
template <class Predicate>
bool WaitFor(Predicate happened, std::chrono::milliseconds ceiling = kEventCeiling) {
    const auto end = std::chrono::steady_clock::now() + ceiling;
    std::chrono::milliseconds step{1};
    while (!happened()) {
        if (std::chrono::steady_clock::now() >= end) return happened();
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds{16});
    }
    return true;
}

}  // namespace test_support
