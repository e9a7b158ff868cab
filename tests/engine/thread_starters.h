// SPDX-License-Identifier: MIT
// Thread starters for the engine's threaded code: one that starts the thread
// and one that refuses as a machine out of threads does; both count how
// often they were asked.
#pragma once

#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace vexplot::test {

inline std::atomic<int> threads_asked{0};

inline std::thread start_counted(std::function<void()> work) {
    ++threads_asked;
    return std::thread(std::move(work));
}

inline std::thread refuse_thread(std::function<void()>) {
    ++threads_asked;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace vexplot::test
