// Spreads independent per-item work of a large job over two threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace vexplot {

// When not 0, replaces every stage's own threshold below: tests set it to 1
// so that small inputs take the threaded route too.
inline std::atomic<std::size_t> threaded_from_override{0};

struct ScopedThreadedFrom {
    explicit ScopedThreadedFrom(std::size_t n) { threaded_from_override = n; }
    ~ScopedThreadedFrom() { threaded_from_override = 0; }
    ScopedThreadedFrom(const ScopedThreadedFrom&) = delete;
    ScopedThreadedFrom& operator=(const ScopedThreadedFrom&) = delete;
};

// Whether a job of n items takes a second thread, for a stage whose own
// threshold is `threaded_from` (the same rule as for_blocks).
inline bool use_second_thread(std::size_t n, std::size_t threaded_from) {
    const std::size_t forced = threaded_from_override.load();
    if (forced != 0) return n >= forced;
    return n >= threaded_from && std::thread::hardware_concurrency() >= 2;
}

// Calls work(from, to, state) over consecutive blocks of [0, n), each worker
// with its own state from make_state(). Jobs below `threaded_from` items, or
// a machine with one core, run on the calling thread. Blocks are taken in
// turn, so the callers must write disjoint results per item; then the
// outcome does not depend on which thread took which block. Two threads at
// most: the stages that use this are memory bound beyond that. The first
// exception is rethrown once every worker has stopped.
template <class MakeState, class Work>
void for_blocks(std::size_t n, std::size_t threaded_from, MakeState&& make_state, Work&& work) {
    if (!use_second_thread(n, threaded_from)) {
        auto state = make_state();
        work(std::size_t{0}, n, state);
        return;
    }
    // Small blocks when tests force tiny inputs onto two threads, so both take some.
    constexpr std::size_t kBlock = 128;
    const std::size_t forced = threaded_from_override.load();
    const std::size_t block = forced != 0 && forced < kBlock * 4 ? std::max<std::size_t>(1, forced / 4) : kBlock;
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
        helper = std::thread(loop);
    } catch (const std::system_error&) {
        // No second thread to be had: this one takes every block.
    }
    loop();
    if (helper.joinable()) helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace vexplot
