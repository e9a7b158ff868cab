// SPDX-License-Identifier: MIT
#include "platform/usb_printer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

#include "platform/fd_io_posix.h"

namespace platform {
namespace {

// Empty when the file is missing or holds no text, since a failed extraction leaves the string
// empty; the trailing newline of a sysfs value is not part of the word.
std::string ReadFirstWord(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// One to eight hex digits; the empty text of a missing file is refused here.
bool IsHexWord(const std::string& s) {
    if (s.empty() || s.size() > 8) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Uppercases and left-pads to four digits, so "4b8" becomes "04B8"; longer text is kept whole.
std::string Hex4Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (out.size() < 4) out.insert(0, 4 - out.size(), '0');
    return out;
}

}  // namespace

// Example: "04b8", "0e28" and "0100" give USB\VID_04B8&PID_0E28&REV_0100; an empty bcdDevice
// leaves the REV part off.
std::string UsbHardwareId(const std::string& idVendor, const std::string& idProduct, const std::string& bcdDevice) {
    std::string id = "USB\\VID_" + Hex4Upper(idVendor) + "&PID_" + Hex4Upper(idProduct);
    if (!bcdDevice.empty()) id += "&REV_" + Hex4Upper(bcdDevice);
    return id;
}

bool EnumerateUsbPrinters(const UsbPrinterRoots& roots, std::vector<UsbPrinterInterface>& out) {
    namespace fs = std::filesystem;
    // Emptied first, so a false return and a missing usbmisc class both leave the list empty.
    out.clear();
    std::error_code ec;
    if (!fs::is_directory(roots.sysRoot / "class", ec)) return false;
    // No usbmisc class: the usblp driver has no device, which is an empty list.
    fs::directory_iterator it(roots.sysRoot / "class" / "usbmisc", ec);
    if (ec) return true;

    // Only names of lp plus one to nine digits are kept, so the number always fits a long; sorting
    // by number puts lp10 after lp9, not after lp1.
    std::vector<std::pair<long, fs::path>> nodes;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 3 || name.compare(0, 2, "lp") != 0) continue;
        if (!std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        if (name.size() > 11) continue;
        nodes.emplace_back(std::stol(name.substr(2)), entry.path());
    }
    std::sort(nodes.begin(), nodes.end());

    for (const auto& [number, dir] : nodes) {
        // "device" leads to the printer interface; its parent is the USB device.
        const fs::path iface = fs::canonical(dir / "device", ec);
        if (ec) continue;
        const fs::path usbDevice = iface.parent_path();
        const std::string vid = ReadFirstWord(usbDevice / "idVendor");
        const std::string pid = ReadFirstWord(usbDevice / "idProduct");
        std::string rev = ReadFirstWord(usbDevice / "bcdDevice");
        // Vendor and product are required; a missing or malformed bcdDevice only drops the REV
        // part.
        if (!IsHexWord(vid) || !IsHexWord(pid)) continue;
        if (!IsHexWord(rev)) rev.clear();

        const std::string nodeName = dir.filename().string();
        fs::path node = roots.devRoot / "usb" / nodeName;
        // Prefers <devRoot>/usb/lpN; when neither that nor the flat name exists, the first path is
        // reported anyway.
        if (!fs::exists(node, ec)) {
            const fs::path flat = roots.devRoot / ("usb" + nodeName);  // older naming: /dev/usblp0
            if (fs::exists(flat, ec)) node = flat;
        }
        out.push_back(UsbPrinterInterface{node.string(), UsbHardwareId(vid, pid, rev)});
    }
    return true;
}

struct UsbPrinter::Os {
    int fd = -1;
};

UsbPrinter::UsbPrinter(std::unique_ptr<Os> os) : os_(std::move(os)) {}

// Open is the only way to build a UsbPrinter and does so only with an open descriptor, which this
// closes.
UsbPrinter::~UsbPrinter() { ::close(os_->fd); }

std::unique_ptr<UsbPrinter> UsbPrinter::Open(const std::string& path, int& error) {
    // Non-blocking, so that every write waits in bounded slices.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    auto os = std::make_unique<Os>();
    os->fd = fd;
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<UsbPrinter>(new UsbPrinter(std::move(os)));
}

WriteResult UsbPrinter::Write(const void* data, std::size_t len, std::uint32_t waitMs) {
    return posix::PollWrite(os_->fd, data, len, waitMs, [](int fd, const void* p, std::size_t n) { return ::write(fd, p, n); });
}

DrainResult UsbPrinter::Drain(std::uint32_t waitMs) {
    const int fd = os_->fd;
    return posix::PollDrain(fd, waitMs, [fd](DrainResult& r) {
        // A node that counts what it holds (a FIFO standing in for the printer)
        // says so; usblp does not, and is writable again once its last
        // transfer has completed.
        int queued = 0;
        // When FIONREAD works it gives the bytes still queued: pending takes them and the check
        // answers true only at zero.
        if (::ioctl(fd, FIONREAD, &queued) == 0) {
            r.pending = queued > 0 ? static_cast<std::uint64_t>(queued) : 0;
            r.drained = queued <= 0;
            return r.drained;
        }
        // With a zero timeout poll only samples the state: a failed poll answers false, POLLERR
        // records EIO and answers true, and POLLOUT alone marks the device drained.
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, 0) < 0) return false;
        if (pfd.revents & POLLERR) {
            r.error = EIO;
            return true;
        }
        r.drained = (pfd.revents & POLLOUT) != 0;
        return r.drained;
    });
}

// Delegates to the shared POSIX hang-up check on this descriptor.
LinkCheck UsbPrinter::CheckPeer() { return posix::CheckHangUp(os_->fd); }

}  // namespace platform
