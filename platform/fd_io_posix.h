// SPDX-License-Identifier: MIT
// Bounded writes and drain waits on a non-blocking descriptor, shared by the
// POSIX links. Internal to platform/.
#pragma once

#include <poll.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/deadline.h"
#include "platform/device_io.h"

namespace platform::posix {

// How often a drain wait looks again when the device cannot wake us.
inline constexpr std::uint32_t kDrainStepMs = 5;

// `write(fd, data, len)` is one non-blocking write (ssize_t, errno). Writes
// until every byte is taken, the device fails, or waitMs ran out while the
// device took nothing more.
template <class WriteFn>
WriteResult PollWrite(int fd, const void* data, std::size_t len, std::uint32_t waitMs, WriteFn&& write) {
    WriteResult r;
    const auto* p = static_cast<const unsigned char*>(data);
    const Deadline deadline(waitMs);
    while (r.written < len) {
        const long n = static_cast<long>(write(fd, p + r.written, len - r.written));
        if (n > 0) {
            r.written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            r.error = errno;
            return r;
        }
        const std::uint32_t left = deadline.RemainingMs();
        if (left == 0) {
            r.timedOut = true;
            return r;
        }
        pollfd pfd{fd, POLLOUT, 0};
        const int rc = ::poll(&pfd, 1, static_cast<int>(left));
        if (rc < 0 && errno != EINTR) {
            r.error = errno;
            return r;
        }
        // POLLERR and POLLHUP: the next write reports the failure.
    }
    return r;
}

// `probe(result)` fills in the device's state and returns true when the wait
// is over (drained or failed). Looks every kDrainStepMs, woken early by an
// error or hang-up on the descriptor.
template <class ProbeFn>
DrainResult PollDrain(int fd, std::uint32_t waitMs, ProbeFn&& probe) {
    DrainResult r;
    const Deadline deadline(waitMs);
    for (;;) {
        r = DrainResult{};
        if (probe(r)) return r;
        const std::uint32_t step = deadline.SliceMs(kDrainStepMs);
        if (step == 0) return r;
        pollfd pfd{fd, 0, 0};  // errors and hang-ups only
        ::poll(&pfd, 1, static_cast<int>(step));
    }
}

// A descriptor whose other side went away (a terminal or device that hung up)
// says so in poll() as POLLHUP, POLLERR or POLLNVAL; looked at without waiting.
// Input waiting to be read is no sign of anything. A device that cannot tell
// looks fine.
inline LinkCheck CheckHangUp(int fd) {
    LinkCheck c;
    if (fd < 0) {
        c.gone = true;
        c.error = EBADF;
        return c;
    }
    pollfd pfd{fd, 0, 0};  // errors and hang-ups only
    int rc = 0;
    do {
        rc = ::poll(&pfd, 1, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return c;
    if (pfd.revents & POLLNVAL) {
        c.gone = true;
        c.error = EBADF;
    } else if (pfd.revents & POLLHUP) {
        c.gone = true;  // a hung-up terminal reports POLLERR beside it
    } else if (pfd.revents & POLLERR) {
        c.gone = true;
        c.error = EIO;
    }
    return c;
}

}  // namespace platform::posix
