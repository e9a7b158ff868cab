// SPDX-License-Identifier: MIT
#include "platform/event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

// One lock and one condition for every event: waiting on two events at once
// then needs no registration, and the handful of events a process has makes
// the shared wake-ups cheap.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::condition_variable& Cond() {
    static std::condition_variable c;
    return c;
}

// The predicate is tested before any wait and after each wake-up; kInfinite always returns true,
// otherwise wait_for returns the predicate's last result.
template <class Pred>
bool WaitLocked(std::unique_lock<std::mutex>& lk, std::uint32_t timeoutMs, Pred pred) {
    if (timeoutMs == kInfinite) {
        Cond().wait(lk, pred);
        return true;
    }
    return Cond().wait_for(lk, std::chrono::milliseconds(timeoutMs), pred);
}

}  // namespace

Event::Event(bool manualReset, bool initiallySignalled) : manualReset_(manualReset), signalled_(initiallySignalled) {}

Event::~Event() = default;

void Event::Set() {
    {
        std::lock_guard<std::mutex> g(Lock());
        signalled_ = true;
    }
    // The lock is released before notifying; every waiter on every event wakes and tests its own
    // predicate.
    Cond().notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> g(Lock());
    signalled_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> g(Lock());
    return signalled_;
}

// The caller must hold Lock(); an automatic-reset event is cleared by the one waiter that sees it,
// so one Set releases one waiter.
bool Event::TryConsumeLocked() {
    if (!signalled_) return false;
    if (!manualReset_) signalled_ = false;
    return true;
}

bool Event::Wait(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lk(Lock());
    return WaitLocked(lk, timeoutMs, [this] { return TryConsumeLocked(); });
}

int WaitForEither(Event& first, Event& second, std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lk(Lock());
    int which = -1;
    WaitLocked(lk, timeoutMs, [&] {
        // first is tested before second, so when both are signalled only first is consumed and
        // second stays set.
        if (first.TryConsumeLocked()) which = 0;
        else if (second.TryConsumeLocked()) which = 1;
        return which >= 0;
    });
    // which stays -1 when the wait ran out.
    return which;
}

std::uint64_t MonotonicMs() {
    // The steady clock's starting point is unspecified, so only differences between two readings
    // mean anything.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace platform
