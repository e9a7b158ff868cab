// SPDX-License-Identifier: MIT
// Win32-style events on a mutex and a condition variable: manual or automatic
// reset, waiting on one event or on the first of two, with time-outs.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
public:
    // manualReset: stays signalled until Reset; otherwise one waiter consumes it.
    explicit Event(bool manualReset, bool initiallySignalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when signalled within timeoutMs (kInfinite: no limit).
    bool Wait(std::uint32_t timeoutMs = kInfinite);

private:
    friend int WaitForEither(Event& first, Event& second, std::uint32_t timeoutMs);
    bool TryConsumeLocked();

    bool manualReset_;
    bool signalled_;
};

// 0 when `first` woke the waiter, 1 for `second`, -1 on time-out. When both
// are signalled the first wins, as with WaitForMultipleObjects.
int WaitForEither(Event& first, Event& second, std::uint32_t timeoutMs = kInfinite);

// Milliseconds of a monotonic clock.
std::uint64_t MonotonicMs();

}  // namespace platform
