// SPDX-License-Identifier: MIT
// Serial ports: opening by name, line settings, bounded writes and drain
// waits, and the list of the machine's serial devices. The device handle stays
// behind the class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_io.h"

namespace platform {

// Line settings with the codes the serial channel uses.
struct SerialLineSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;  // 5..8
    std::uint8_t stopBits = 0;  // 0 one, 1 one and a half (two here), 2 two
    std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

class SerialPort {
public:
    // Opens an existing device for reading and writing, exclusively, without
    // becoming its controlling terminal. Null with `error` (errno) on failure.
    static std::unique_ptr<SerialPort> Open(const std::string& path, int& error);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Reads the current state and writes it back with the line settings, raw
    // (binary) transfer and parity checking exactly when parity is used.
    // Handshake and XON/XOFF keep what the driver reported. `stateRead` tells
    // which step failed.
    bool Configure(const SerialLineSettings& settings, bool& stateRead);
    // Discards both directions' buffers.
    void Purge();
    // Waits at most waitMs for the device to take bytes; errors are errno.
    WriteResult Write(const void* data, std::size_t len, std::uint32_t waitMs);
    // Waits at most waitMs until the output queue has gone out on the line.
    DrainResult Drain(std::uint32_t waitMs);
    // Whether the device hung up (a USB adapter unplugged, the other side of a
    // pseudo-terminal closed), looked at without waiting, writing or reading.
    // A plain serial line cannot tell a cutter switched off: it looks fine.
    LinkCheck CheckPeer();

private:
    struct Os;
    explicit SerialPort(std::unique_ptr<Os> os);
    std::unique_ptr<Os> os_;
};

// Device path of a port name: an absolute path stays as it is, any other name
// lies in `devRoot` ("ttyUSB0" -> "/dev/ttyUSB0").
std::string SerialDevicePath(const std::string& portName, const std::filesystem::path& devRoot = "/dev");

// Names of the serial devices that exist: entries of <sysRoot>/class/tty with
// a "device" link, leaving out serial-core ports whose "type" is 0 (no UART
// behind them). Sorted with SortPortNames.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& sysRoot = "/sys");

// Number at the end of a port name ("COM10" -> 10, "ttyUSB2" -> 2); 0 when none.
long PortNumber(const std::string& name);
// Ascending by PortNumber; equal numbers by name, so the order is stable.
void SortPortNames(std::vector<std::string>& names);

}  // namespace platform
