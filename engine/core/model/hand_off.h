// SPDX-License-Identifier: MIT
// Hands jobs, one at a time, to a second thread that runs them beside the caller.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/model/parallel.h"

namespace vexplot {

// One worker thread for a stage that gives it job after job (a window of
// paths ahead of the writer, say): started through `threading` with the
// first job and kept for the next ones, since a thread per job cost more
// than it saved on a busy machine. When no thread can be had, post() runs
// the job on the calling thread, so the caller need not know which way the
// job went. The destructor waits for the job in hand and stops the worker;
// what the job reads must outlive the hand-off.
class HandOff {
public:
    explicit HandOff(const Threading& threading) : start_(threading.start) {}
    ~HandOff();
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    // Gives `job` to the worker once the job before is done (rethrowing what
    // that one threw, if nobody waited for it, instead of posting).
    void post(std::function<void()> job);
    // Returns once the job posted last is done; rethrows what it threw, once.
    void wait();

private:
    void work();

    const ThreadStarter start_;
    std::thread worker_;
    bool no_thread_ = false;  // a thread could not be started: post() runs the jobs
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;  // posted, not yet taken by the worker; guarded by mutex_
    bool busy_ = false;          // a job is posted and not done; guarded by mutex_
    bool stop_ = false;          // guarded by mutex_
    std::exception_ptr error_;   // of the job done last; guarded by mutex_
};

}  // namespace vexplot
