// Serial ports through termios: opening, line settings, time-limited writes
// and the list of the machine's serial devices.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <termios.h>
#include <vector>

namespace platform {

// Line settings with the codes the serial channel uses.
struct SerialLineSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;  // 5..8
    std::uint8_t stopBits = 0;  // 0 one, 1 one and a half (two here), 2 two
    std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

// Device path of a port name: an absolute path stays as it is, any other name
// lies in `devRoot` ("ttyUSB0" -> "/dev/ttyUSB0").
std::string SerialDevicePath(const std::string& portName, const std::filesystem::path& devRoot = "/dev");

// Opens an existing device for reading and writing, exclusively (TIOCEXCL),
// without becoming its controlling terminal. -1 with `error` = errno on failure.
int SerialOpen(const std::string& path, int& error);
void SerialClose(int fd);

// Reads the current termios state and writes it back with the line settings,
// raw (binary) transfer and parity checking exactly when parity is used.
// Handshake (CRTSCTS) and XON/XOFF keep what the driver reported.
// `stateRead` tells which step failed.
bool SerialConfigure(int fd, const SerialLineSettings& settings, bool& stateRead);

// The termios changes SerialConfigure makes, on a state already read; false
// for a baud rate the system has no constant for.
bool ApplyLineSettings(termios& tio, const SerialLineSettings& settings);

// Discards both directions' buffers.
void SerialPurge(int fd);

// Writes up to len bytes within timeoutMs, continuing after partial writes.
// Returns the bytes written (0 when the device took nothing in time), or -1
// with `error` = errno when a write failed before any byte went out. `abort`,
// polled every 50 ms, ends the wait early (what was written so far is returned).
long SerialWrite(int fd, const void* data, std::size_t len, std::uint32_t timeoutMs,
                 const std::atomic<bool>* abort, int& error);

// Names of the serial devices that exist: entries of <sysRoot>/class/tty with
// a "device" link, leaving out serial-core ports whose "type" is 0 (no UART
// behind them). Sorted with SortPortNames.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& sysRoot = "/sys");

// Number at the end of a port name ("COM10" -> 10, "ttyUSB2" -> 2); 0 when none.
long PortNumber(const std::string& name);
// Ascending by PortNumber; equal numbers by name, so the order is stable.
void SortPortNames(std::vector<std::string>& names);

}  // namespace platform
