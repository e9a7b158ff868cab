// SPDX-License-Identifier: MIT
// What the cutter links (TCP stream, serial port, USB printer) answer to one
// bounded write or drain step. Shared by platform/tcp.h, serial.h, usb_printer.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct WriteResult {
    std::size_t written = 0;  // bytes the device took
    int error = 0;            // 0, or the failure's code (the link's own numbering)
    bool timedOut = false;    // the wait ran out before the device took every byte
};

struct DrainResult {
    bool drained = false;      // the device has taken (TCP: acknowledged) every byte written
    std::uint64_t pending = 0; // bytes still on their way, when the device can tell
    int error = 0;             // the link failed while draining
};

// What a look at an open link between sends tells, without sending or
// reading anything: nothing is wrong as far as the link can tell, or the
// other side went away.
struct LinkCheck {
    bool gone = false;  // the peer closed or reset the connection, the device hung up
    int error = 0;      // gone with an error: its code (the link's own numbering); 0: an orderly end or a hang-up
};

}  // namespace platform
