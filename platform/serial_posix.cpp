// SPDX-License-Identifier: MIT
#include "platform/serial_posix.h"

#include "platform/fd_io_posix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Linear search from a numeric rate to its termios constant; a rate not in the table, such as
// 14400, returns false and leaves `out` unchanged.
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


}  // namespace

// An empty name is appended like any other and gives devRoot with a trailing separator, "/dev/".
std::string SerialDevicePath(const std::string& portName, const std::filesystem::path& devRoot) {
    if (!portName.empty() && portName.front() == '/') return portName;
    return (devRoot / portName).string();
}

// Holds the descriptor that Open sets and the destructor closes; every method uses it as valid.
struct SerialPort::Os {
    int fd = -1;
};

SerialPort::SerialPort(std::unique_ptr<Os> os) : os_(std::move(os)) {}

// TIOCNXCL gives up the exclusive hold that Open took, before the descriptor is closed.
SerialPort::~SerialPort() {
    // What has not gone out is dropped: closing a terminal would otherwise
    // wait (up to half a minute) for a device that does not take it.
    ::tcflush(os_->fd, TCOFLUSH);
    ::ioctl(os_->fd, TIOCNXCL);
    ::close(os_->fd);
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& path, int& error) {
    // O_NONBLOCK keeps open from waiting on the modem lines and keeps writes from blocking, so
    // Write's poll bounds each wait; O_CLOEXEC keeps the descriptor out of programs started by
    // exec.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // Not shared: a second opener gets EBUSY (root is exempt, as the kernel has it).
    ::ioctl(fd, TIOCEXCL);
    auto os = std::make_unique<Os>();
    os->fd = fd;
    return std::unique_ptr<SerialPort>(new SerialPort(std::move(os)));
}

// stateRead false means tcgetattr failed; true with a false result means the settings or tcsetattr
// failed. Starting from the state read keeps handshake and XON/XOFF as the driver reported them.
bool SerialPort::Configure(const SerialLineSettings& s, bool& stateRead) {
    termios tio{};
    stateRead = ::tcgetattr(os_->fd, &tio) == 0;
    if (!stateRead) return false;
    // An unsupported baud rate fails before tcsetattr, so the device keeps its previous settings.
    if (!ApplyLineSettings(tio, s)) return false;
    return ::tcsetattr(os_->fd, TCSANOW, &tio) == 0;
}

bool ApplyLineSettings(termios& tio, const SerialLineSettings& s) {
    speed_t speed{};
    if (!BaudConstant(s.baudRate, speed)) return false;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;

    // CSIZE is a multi-bit field: it is cleared first, because ORing CS7 over an old CS8 would
    // leave CS8.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (s.dataBits) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        // Any value outside 5..7, such as 8 or 9, gives eight data bits.
        default: tio.c_cflag |= CS8; break;
    }
    if (s.stopBits == 0) tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else tio.c_cflag |= CSTOPB;  // one and a half does not exist here; two is nearest

    // With CMSPAR the parity bit is fixed: with PARODD it is mark (always 1), without it space
    // (always 0).
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (s.parity) {
        case 1: tio.c_cflag |= PARENB | PARODD; break;
        case 2: tio.c_cflag |= PARENB; break;
        case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 4: tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    // CLOCAL ignores the modem control lines, so a missing carrier does not block or hang up the
    // port; CREAD turns the receiver on.
    tio.c_cflag |= CREAD | CLOCAL;

    // Binary transfer: no line editing, echo, signals or output processing,
    // so the cutter receives the payload byte for byte.
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No break handling, stripping of the eighth bit or CR/LF translation on input, so received
    // bytes arrive unchanged.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    if (s.parity != 0) tio.c_iflag |= INPCK;
    else tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    // VMIN and VTIME at zero make read return at once with whatever is there, matching the
    // non-blocking descriptor.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    return true;
}

void SerialPort::Purge() { ::tcflush(os_->fd, TCIOFLUSH); }

WriteResult SerialPort::Write(const void* data, std::size_t len, std::uint32_t waitMs) {
    // PollWrite does the bounded wait; the lambda is only the write call it makes once the device
    // has room.
    return posix::PollWrite(os_->fd, data, len, waitMs, [](int fd, const void* p, std::size_t n) { return ::write(fd, p, n); });
}

DrainResult SerialPort::Drain(std::uint32_t waitMs) {
    // tcdrain has no time limit; the output queue's count is watched instead.
    return posix::PollDrain(os_->fd, waitMs, [fd = os_->fd](DrainResult& r) {
        // TIOCOUTQ counts the bytes still in the driver's output queue; the wait ends as soon as
        // it reaches 0.
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;  // a device that cannot tell has nothing queued
        r.pending = queued > 0 ? static_cast<std::uint64_t>(queued) : 0;
        r.drained = queued <= 0;
        return r.drained;
    });
}

LinkCheck SerialPort::CheckPeer() { return posix::CheckHangUp(os_->fd); }

// Walks back over the trailing digits: "ttyUSB12" stops before '1' and reads 12, and "COM" without
// digits gives 0. Digits after the value passes 100000000 are dropped, so the result stays below
// 1000000010 and fits even a 32-bit long.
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
    // Names without a number get 0 and sort first; ties fall back to string order, so "ttyS1"
    // comes before "ttyUSB1".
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
    // A missing or unreadable tty class folder gives an empty list instead of an exception.
    fs::directory_iterator it(sysRoot / "class" / "tty", ec);
    if (ec) return names;
    for (const fs::directory_entry& entry : it) {
        const fs::path dir = entry.path();
        // Entries without a "device" link are left out, and an error while checking counts as
        // missing.
        if (!fs::exists(dir / "device", ec)) continue;
        std::ifstream type(dir / "type");
        // A missing type file, or one that does not parse as a number, keeps the entry; only a
        // readable 0 drops it.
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
