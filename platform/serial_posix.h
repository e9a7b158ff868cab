// SPDX-License-Identifier: MIT
// The termios side of platform/serial.h, for its own tests.
#pragma once

#include <termios.h>

#include "platform/serial.h"

namespace platform {

// The termios changes SerialPort::Configure makes, on a state already read;
// false for a baud rate the system has no constant for.
bool ApplyLineSettings(termios& tio, const SerialLineSettings& settings);

}  // namespace platform
