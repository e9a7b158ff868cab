// SPDX-License-Identifier: MIT
// One time-out object for every hand-written wait loop: a limit on a
// monotonic clock, cut into slices so a loop can look at its cancel flags
// between them. The clock is injectable so tests need not sit through a limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/event.h"

namespace platform {

class Deadline {
public:
    using Clock = std::function<std::uint64_t()>;  // milliseconds, monotonic

    // A limit of kInfinite never expires.
    explicit Deadline(std::uint32_t limitMs, Clock clock = {})
        : clock_(std::move(clock)), start_(Now()), limit_(limitMs) {}

    bool Infinite() const { return limit_ == kInfinite; }
    std::uint64_t ElapsedMs() const { return Now() - start_; }
    bool Expired() const { return !Infinite() && ElapsedMs() >= limit_; }
    // Milliseconds left (kInfinite for no limit), 0 once expired.
    std::uint32_t RemainingMs() const {
        if (Infinite()) return kInfinite;
        const std::uint64_t elapsed = ElapsedMs();
        return elapsed >= limit_ ? 0 : static_cast<std::uint32_t>(limit_ - elapsed);
    }
    // The next wait of a loop: at most `sliceMs`, never past the limit.
    std::uint32_t SliceMs(std::uint32_t sliceMs) const { return std::min(sliceMs, RemainingMs()); }
    // Starts the limit again from now (progress was made).
    void Restart() { start_ = Now(); }

private:
    std::uint64_t Now() const { return clock_ ? clock_() : MonotonicMs(); }

    Clock clock_;
    std::uint64_t start_;
    std::uint32_t limit_;
};

}  // namespace platform
