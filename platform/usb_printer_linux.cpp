#include "platform/usb_printer_linux.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

std::string ReadFirstWord(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

bool IsHexWord(const std::string& s) {
    if (s.empty() || s.size() > 8) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string Hex4Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (out.size() < 4) out.insert(0, 4 - out.size(), '0');
    return out;
}

}  // namespace

std::string UsbHardwareId(const std::string& idVendor, const std::string& idProduct, const std::string& bcdDevice) {
    std::string id = "USB\\VID_" + Hex4Upper(idVendor) + "&PID_" + Hex4Upper(idProduct);
    if (!bcdDevice.empty()) id += "&REV_" + Hex4Upper(bcdDevice);
    return id;
}

bool EnumerateUsbPrinters(const UsbPrinterRoots& roots, std::vector<UsbPrinterInterface>& out) {
    namespace fs = std::filesystem;
    out.clear();
    std::error_code ec;
    if (!fs::is_directory(roots.sysRoot / "class", ec)) return false;
    // No usbmisc class: the usblp driver has no device, which is an empty list.
    fs::directory_iterator it(roots.sysRoot / "class" / "usbmisc", ec);
    if (ec) return true;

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
        if (!IsHexWord(vid) || !IsHexWord(pid)) continue;
        if (!IsHexWord(rev)) rev.clear();

        const std::string nodeName = dir.filename().string();
        fs::path node = roots.devRoot / "usb" / nodeName;
        if (!fs::exists(node, ec)) {
            const fs::path flat = roots.devRoot / ("usb" + nodeName);  // older naming: /dev/usblp0
            if (fs::exists(flat, ec)) node = flat;
        }
        out.push_back(UsbPrinterInterface{node.string(), UsbHardwareId(vid, pid, rev)});
    }
    return true;
}

int UsbPrinterOpen(const std::string& path, int& error) {
    // Non-blocking so that a write can be abandoned when the channel closes.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) error = errno;
    return fd;
}

void UsbPrinterClose(int fd) {
    if (fd >= 0) ::close(fd);
}

long UsbPrinterWrite(int fd, const void* data, std::size_t len, const std::atomic<bool>* abort) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t total = 0;
    while (total < len) {
        const ssize_t n = ::write(fd, p + total, len - total);
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return total > 0 ? static_cast<long>(total) : -1;
        if (n == 0) break;
        if (abort && abort->load()) {
            errno = ECANCELED;
            break;
        }
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return static_cast<long>(total);
}

}  // namespace platform
