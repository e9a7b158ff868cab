// SPDX-License-Identifier: MIT
#include "core/model/hand_off.h"

#include <system_error>
#include <utility>

namespace vexplot {

// A worker that was never started has nothing to stop. Waiting for busy_ to clear lets the job in
// hand finish before stop_ is set.
HandOff::~HandOff() {
    if (!worker_.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void HandOff::post(std::function<void()> job) {
    // Waiting first keeps at most one job in hand, and rethrows the previous job's error instead
    // of posting.
    wait();
    if (!worker_.joinable() && !no_thread_) {
        try {
            worker_ = start_([this] { work(); });
        } catch (const std::system_error&) {
            no_thread_ = true;  // and not asked again: the caller does every job
        }
    }
    // With no worker the job runs inline, and its error is kept so that the next wait() or post()
    // rethrows it.
    if (no_thread_) {
        try {
            job();
        } catch (...) {
            error_ = std::current_exception();  // no worker: only this thread touches it
        }
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

void HandOff::wait() {
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        // The exchange clears error_, so each error is rethrown once.
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

void HandOff::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || job_; });
        if (stop_) return;
        std::function<void()> job = std::exchange(job_, nullptr);
        // The lock is released while the job runs, so wait() can sleep on changed_ meanwhile.
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        job = nullptr;  // what it holds goes before the caller hears it is done
        lock.lock();
        // error_ and busy_ change under one lock, so wait() sees the error together with the
        // finished job.
        error_ = error;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace vexplot
