// SPDX-License-Identifier: MIT
// Spreads independent per-item work of a large job over two threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vexplot {

// Starts a thread that runs `work`; throws std::system_error when no thread
// can be had, as std::thread does.
using ThreadStarter = std::thread (*)(std::function<void()> work);

inline std::thread start_thread(std::function<void()> work) { return std::thread(std::move(work)); }

// How the stages of one conversion may use a second thread. The default
// leaves each stage its own job size from which a second thread pays, on a
// machine with two cores or more.
struct Threading {
    // Jobs of at least this many items take a second thread, whatever the
    // machine; 0 keeps each stage's own threshold.
    std::size_t threaded_from = 0;
    // Items a thread takes at a time; 0 keeps each stage's own block size.
    std::size_t block = 0;
    ThreadStarter start = start_thread;

    // Whether a job of n items, for a stage whose own threshold is `stage_from`, takes a second thread.
    bool second_thread(std::size_t n, std::size_t stage_from) const {
        if (threaded_from != 0) return n >= threaded_from;
        return n >= stage_from && std::thread::hardware_concurrency() >= 2;
    }
    std::size_t block_or(std::size_t stage_block) const { return block != 0 ? block : stage_block; }
};

// Every job on two threads, a single item at a time: tests use it so that
// small inputs take the threaded routes and both threads get some items.
inline constexpr Threading kAlwaysThreaded{1, 1, start_thread};

// Calls work(from, to, state) over consecutive blocks of [0, n), each thread
// with its own state from make_state(). Jobs that threading keeps on one
// thread run on the calling thread, as does everything when the second
// thread cannot be started. Blocks are taken in turn, so the callers must
// write disjoint results per item; then the outcome does not depend on which
// thread took which block. Two threads at most: the stages that use this are
// memory bound beyond that. The first exception is rethrown once both
// threads have stopped.
template <class MakeState, class Work>
void for_blocks(std::size_t n, std::size_t threaded_from, const Threading& threading, MakeState&& make_state,
                Work&& work) {
    if (!threading.second_thread(n, threaded_from)) {
        auto state = make_state();
        work(std::size_t{0}, n, state);
        return;
    }
    const std::size_t block = threading.block_or(128);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_mutex;
    const auto loop = [&] {
        try {
            auto state = make_state();
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t from = next.fetch_add(block);
                if (from >= n) break;
                work(from, std::min(n, from + block), state);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(error_mutex);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    std::thread helper;
    try {
        helper = threading.start(loop);
    } catch (const std::system_error&) {
        // No second thread to be had: this one takes every block.
    }
    loop();
    if (helper.joinable()) helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace vexplot
