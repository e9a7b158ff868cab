// USB printer-class devices through the usblp driver: /dev/usb/lpN nodes, with
// the hardware ID "USB\VID_xxxx&PID_yyyy&REV_zzzz" built from sysfs.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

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

// Opens the node for reading and writing; -1 with `error` = errno on failure.
int UsbPrinterOpen(const std::string& path, int& error);
void UsbPrinterClose(int fd);

// The default device write: behaves like one blocking write (continues after
// partial transfers) but gives up when `abort` is set, polled every 50 ms.
// Returns the bytes written, or -1 with errno set when nothing was written.
long UsbPrinterWrite(int fd, const void* data, std::size_t len, const std::atomic<bool>* abort);

}  // namespace platform
