// SPDX-License-Identifier: MIT
// The one-worker hand-off: jobs in order on one thread, done when wait()
// returns, their failures reported there, a clean end whatever the worker is
// doing, and the caller doing every job when no thread can be had.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/model/hand_off.h"
#include "core/model/parallel.h"
#include "support/wait_for.h"
#include "thread_starters.h"

namespace vexplot {
namespace {

using test::refuse_thread;
using test::start_counted;
using test::threads_asked;

// A door a job can be held at until the test opens it.
class Gate {
public:
    void open() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

struct Route {
    const char* name;
    ThreadStarter start;
    bool threaded;  // the jobs run on a worker, not on the caller's thread
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

class HandOffTest : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override { threads_asked = 0; }
    Threading threading() const { return Threading{1, 1, GetParam().start}; }
};

// Each job sees what the one before did, runs where the route says, and the
// route asks for a thread once however many jobs there are.
TEST_P(HandOffTest, RunsTheJobsInOrderOnOneThread) {
    std::vector<int> done;
    std::vector<std::thread::id> ran_on;
    {
        HandOff hand_off(threading());
        EXPECT_EQ(threads_asked.load(), 0) << "no thread before the first job";
        for (int i = 0; i < 50; ++i) {
            hand_off.post([&done, &ran_on, i] {
                done.push_back(i);
                ran_on.push_back(std::this_thread::get_id());
            });
            if (i % 3 == 0) hand_off.wait();  // post() also waits for the job before
        }
        hand_off.wait();
    }
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(threads_asked.load(), 1);
    for (const std::thread::id id : ran_on) {
        EXPECT_EQ(id, ran_on.front());
        EXPECT_EQ(id == std::this_thread::get_id(), !GetParam().threaded);
    }
}

// wait() returns only once the job has run to its end, and what the job
// wrote is then there to read (ThreadSanitizer checks the hand-back).
TEST_P(HandOffTest, WaitReturnsAfterTheJob) {
    HandOff hand_off(threading());
    std::vector<int> result;
    hand_off.post([&result] { result.assign(1000, 7); });
    hand_off.wait();
    EXPECT_EQ(result, std::vector<int>(1000, 7));

    if (!GetParam().threaded) return;  // the job above ran inside post()
    Gate gate;
    std::atomic<bool> entered{false};
    int value = 0;
    hand_off.post([&] {
        entered = true;
        gate.pass();
        value = 42;
    });
    ASSERT_TRUE(test_support::WaitFor([&] { return entered.load(); }));
    // The job is held: open its door from elsewhere while this thread waits.
    std::thread opener([&gate] { gate.open(); });
    hand_off.wait();
    EXPECT_EQ(value, 42);
    opener.join();
}

// A job's exception comes out of the next wait(), once, on the caller's
// thread; the hand-off takes further jobs after it. Unclaimed, it stops the
// next post() before that job is given out.
TEST_P(HandOffTest, AJobsExceptionReachesWait) {
    HandOff hand_off(threading());
    hand_off.post([] { throw std::runtime_error("window failed"); });
    try {
        hand_off.wait();
        ADD_FAILURE() << "wait() did not rethrow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "window failed");
    }
    EXPECT_NO_THROW(hand_off.wait());

    bool ran = false;
    hand_off.post([&ran] { ran = true; });
    EXPECT_NO_THROW(hand_off.wait());
    EXPECT_TRUE(ran);

    hand_off.post([] { throw std::bad_alloc(); });
    bool posted_after = false;
    EXPECT_THROW(hand_off.post([&posted_after] { posted_after = true; }), std::bad_alloc);
    EXPECT_NO_THROW(hand_off.wait());
    EXPECT_FALSE(posted_after);
    EXPECT_EQ(threads_asked.load(), 1);
}

// The end comes cleanly when the hand-off never had a job, when it is idle,
// right after a post (the job still runs to its end first, and its failure
// goes nowhere), and while the worker is held inside a job.
TEST_P(HandOffTest, EndsCleanlyWhateverTheWorkerIsDoing) {
    { HandOff never_used(threading()); }
    EXPECT_EQ(threads_asked.load(), 0);

    int runs = 0;
    {
        HandOff idle(threading());
        idle.post([&runs] { ++runs; });
        idle.wait();
    }
    EXPECT_EQ(runs, 1);

    // The job's state lives in the closure: the worker must be done with it.
    auto counted = std::make_shared<int>(0);
    {
        HandOff just_posted(threading());
        just_posted.post([counted] { ++*counted; });
    }
    EXPECT_EQ(*counted, 1);
    EXPECT_EQ(counted.use_count(), 1);
    { HandOff failed(threading()); failed.post([] { throw std::runtime_error("unclaimed"); }); }

    if (!GetParam().threaded) return;  // nothing can be held without a worker
    Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    auto held = std::make_unique<HandOff>(threading());
    held->post([&] {
        entered = true;
        gate.pass();
        finished = true;
    });
    ASSERT_TRUE(test_support::WaitFor([&] { return entered.load(); }));
    std::thread ender([&held] { held.reset(); });
    gate.open();
    ender.join();
    EXPECT_TRUE(finished.load());
}

INSTANTIATE_TEST_SUITE_P(Routes, HandOffTest,
                         ::testing::Values(Route{"Worker", start_counted, true},
                                           Route{"NoThreadToBeHad", refuse_thread, false}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexplot
