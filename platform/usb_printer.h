// SPDX-License-Identifier: MIT
// USB printer-class devices: enumeration with their hardware IDs
// ("USB\VID_xxxx&PID_yyyy&REV_zzzz"), opening, bounded writes and drain waits.
// The device handle stays behind the class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_io.h"

namespace platform {

// Where the devices are looked up; tests point these at a fake tree.
struct UsbPrinterRoots {
    std::filesystem::path sysRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
};

struct UsbPrinterInterface {
    std::string devicePath;
    std::string hardwareId;
};

// Present printers in node order (lp0, lp1, ...). An interface whose IDs cannot
// be read is skipped. False only when <sysRoot>/class cannot be read at all.
bool EnumerateUsbPrinters(const UsbPrinterRoots& roots, std::vector<UsbPrinterInterface>& out);

// Builds the hardware ID from sysfs hex texts ("04b8", "0e28", "0100").
std::string UsbHardwareId(const std::string& idVendor, const std::string& idProduct, const std::string& bcdDevice);

class UsbPrinter {
public:
    // Opens the device node for reading and writing; null with `error` (errno).
    static std::unique_ptr<UsbPrinter> Open(const std::string& path, int& error);
    ~UsbPrinter();
    UsbPrinter(const UsbPrinter&) = delete;
    UsbPrinter& operator=(const UsbPrinter&) = delete;

    // Waits at most waitMs for the device to take bytes; errors are errno.
    WriteResult Write(const void* data, std::size_t len, std::uint32_t waitMs);
    // Waits at most waitMs until the device has taken the last transfer.
    DrainResult Drain(std::uint32_t waitMs);
    // Whether the device went away (usblp reports a printer unplugged as a
    // hang-up), looked at without waiting, writing or reading. A device that
    // cannot tell looks fine.
    LinkCheck CheckPeer();

private:
    struct Os;
    explicit UsbPrinter(std::unique_ptr<Os> os);
    std::unique_ptr<Os> os_;
};

}  // namespace platform
