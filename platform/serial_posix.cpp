#include "platform/serial_posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

bool BaudConstant(std::uint32_t baud, speed_t& out) {
    struct Entry {
        std::uint32_t rate;
        speed_t code;
    };
    static const Entry kTable[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Entry& e : kTable) {
        if (e.rate == baud) {
            out = e.code;
            return true;
        }
    }
    return false;
}

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

std::string SerialDevicePath(const std::string& portName, const std::filesystem::path& devRoot) {
    if (!portName.empty() && portName.front() == '/') return portName;
    return (devRoot / portName).string();
}

int SerialOpen(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Not shared: a second opener gets EBUSY (root is exempt, as the kernel has it).
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

void SerialClose(int fd) {
    if (fd < 0) return;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

bool SerialConfigure(int fd, const SerialLineSettings& s, bool& stateRead) {
    termios tio{};
    stateRead = ::tcgetattr(fd, &tio) == 0;
    if (!stateRead) return false;
    if (!ApplyLineSettings(tio, s)) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool ApplyLineSettings(termios& tio, const SerialLineSettings& s) {
    speed_t speed{};
    if (!BaudConstant(s.baudRate, speed)) return false;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;

    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (s.dataBits) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        default: tio.c_cflag |= CS8; break;
    }
    if (s.stopBits == 0) tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else tio.c_cflag |= CSTOPB;  // one and a half does not exist here; two is nearest

    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (s.parity) {
        case 1: tio.c_cflag |= PARENB | PARODD; break;
        case 2: tio.c_cflag |= PARENB; break;
        case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 4: tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    tio.c_cflag |= CREAD | CLOCAL;

    // Binary transfer: no line editing, echo, signals or output processing,
    // so the cutter receives the payload byte for byte.
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    if (s.parity != 0) tio.c_iflag |= INPCK;
    else tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    return true;
}

void SerialPurge(int fd) {
    if (fd >= 0) ::tcflush(fd, TCIOFLUSH);
}

long SerialWrite(int fd, const void* data, std::size_t len, std::uint32_t timeoutMs,
                 const std::atomic<bool>* abort, int& error) {
    const auto* p = static_cast<const unsigned char*>(data);
    const std::uint64_t deadline = NowMs() + timeoutMs;
    std::size_t total = 0;
    while (total < len) {
        const ssize_t n = ::write(fd, p + total, len - total);
        if (n > 0) {
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (total > 0) break;  // reported by the next call
            error = errno;
            return -1;
        }
        if (abort && abort->load()) break;
        const std::uint64_t now = NowMs();
        if (now >= deadline) break;
        pollfd pfd{fd, POLLOUT, 0};
        const std::uint64_t left = deadline - now;
        ::poll(&pfd, 1, static_cast<int>(std::min<std::uint64_t>(left, 50)));
    }
    return static_cast<long>(total);
}

long PortNumber(const std::string& name) {
    std::size_t i = name.size();
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
    if (i == name.size()) return 0;
    long v = 0;
    for (std::size_t k = i; k < name.size(); ++k) {
        if (v > 100000000) break;  // absurd numbers only need to sort last
        v = v * 10 + (name[k] - '0');
    }
    return v;
}

void SortPortNames(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const long na = PortNumber(a);
        const long nb = PortNumber(b);
        if (na != nb) return na < nb;
        return a < b;
    });
}

std::vector<std::string> ListSerialPorts(const std::filesystem::path& sysRoot) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(sysRoot / "class" / "tty", ec);
    if (ec) return names;
    for (const fs::directory_entry& entry : it) {
        const fs::path dir = entry.path();
        if (!fs::exists(dir / "device", ec)) continue;
        std::ifstream type(dir / "type");
        if (type) {
            long t = -1;
            type >> t;
            if (type && t == 0) continue;
        }
        names.push_back(dir.filename().string());
    }
    SortPortNames(names);
    return names;
}

}  // namespace platform
