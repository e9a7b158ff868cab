// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "comm/com_comm.h"
#include "comm_test_util.h"
#include "platform/serial_posix.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using comm_test::HpglPayload;
using comm_test::ProgressLog;
using comm_test::PtyPair;
using cut_core::COMComm;
using cut_core::SerialPortSettings;
using test_support::LogCapture;
using test_support::TempDir;

// Shortens the channel's waits so that failures and disconnects show up within test time; the
// cancel test starts from these values and raises only the stall timeout.
cut_core::ChannelTiming FastTiming() {
    cut_core::ChannelTiming t;
    t.waitSliceMs = 20;
    t.disconnectWaitMs = 100;
    t.writeMultiplierMs = 0;
    return t;
}

// A 30 ms write timeout makes a write the device does not take end quickly; the tests that need a
// write held open override it with ten minutes.
SerialPortSettings PortSettings(const std::string& path) {
    SerialPortSettings s;
    s.portName = path;
    s.baudRate = 115200;
    s.writeTimeoutMs = 30;
    return s;
}

TEST(COMCommPty, BytesArriveUnchangedIn1024BytePacketsSplitOnSemicolon) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    pty.StartReading();
    LogCapture log;
    ProgressLog progress;
    COMComm com;
    com.SetTiming(FastTiming());
    com.SetProgressCallback([&](double p) { progress.Add(p); });
    ASSERT_TRUE(com.Initialize());
    ASSERT_TRUE(com.Connect(PortSettings(pty.FollowerPath())));
    EXPECT_TRUE(log.Has("INFO |COMComm::Connect - Connected to " + pty.FollowerPath() + " at 115200 baud"));

    // Line feeds and carriage returns would be rewritten by a terminal in cooked mode.
    std::string payload = HpglPayload(6000);
    // Replacing three bytes with three keeps the payload at 6000 bytes, so the size in the
    // expected log lines still holds.
    payload.replace(100, 3, "\n\r\n");
    ASSERT_TRUE(com.SendData(payload));
    ASSERT_TRUE(com.WaitForSendComplete(cut_core::kSendWaitLimitMs));
    ASSERT_TRUE(pty.WaitFor(payload.size()));
    EXPECT_EQ(pty.Received(), payload);

    // Each progress offset marks the end of one packet. Every packet must be at most 1024 bytes
    // and end on a ';', so 6000 bytes take at least six packets, and the last offset must reach
    // the payload's end.
    std::size_t previous = 0;
    for (std::size_t end : progress.Offsets(payload.size())) {
        EXPECT_LE(end - previous, 1024u);
        EXPECT_EQ(payload[end - 1], ';');
        previous = end;
    }
    EXPECT_EQ(previous, payload.size());
    // The final progress report must be exactly 100, not a rounded value near it.
    EXPECT_EQ(progress.Values().back(), 100.0);
    EXPECT_TRUE(log.Has("INFO |COMComm::DoSendData - Sending 6000 bytes in 1024 byte packets"));
    EXPECT_TRUE(log.Has("INFO |COMComm::DoSendData - Successfully sent 6000 bytes"));
}

TEST(COMCommPty, PeerThatNeverReadsEndsWithZeroByteWrite) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    LogCapture log;
    COMComm com;
    com.SetTiming(FastTiming());
    ASSERT_TRUE(com.Initialize());
    ASSERT_TRUE(com.Connect(PortSettings(pty.FollowerPath())));
    // StartReading is never called, so nothing drains the leader side. A 2 MiB payload fills the
    // pseudo-terminal's buffer, and with the 30 ms write timeout a write then returns 0 bytes,
    // which fails the send.
    ASSERT_TRUE(com.SendData(HpglPayload(2 * 1024 * 1024)));
    EXPECT_FALSE(com.WaitForSendComplete(cut_core::kSendWaitLimitMs));
    EXPECT_TRUE(log.Has("ERROR|COMComm::DoSendData - WriteFile wrote 0 bytes"));
    // The port is closed; the next send opens it afresh.
    EXPECT_FALSE(com.IsConnected());
    EXPECT_TRUE(log.Has("INFO |COMComm::DoSendData - Closing the port; the next send opens it again"));
}

// True while another thread of this process is blocked in poll() waiting to
// write to `device` (through a descriptor other than `except`): the channel's
// write has begun and the device is not taking it. /proc/<task>/syscall shows
// each thread's blocking call; its poll set is read through /proc/self/mem,
// so nothing here races with the waiting thread.
bool AThreadWaitsToWrite(const std::string& device, int except) {
    // The calling thread is the one inspecting the others, so it can never be the waiting writer
    // and is skipped.
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) return false;
    bool waiting = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(self)) continue;
        std::ifstream in(task.path() / "syscall");
        long number = -1;
        std::string fdsText, countText;
        // The syscall file gives the call number, then its arguments in hex. For poll and ppoll
        // the first two arguments are the pollfd array's address and its count. A thread that is
        // not blocked shows a word rather than a number, so the parse fails and the thread is
        // skipped.
        if (!(in >> number >> fdsText >> countText)) continue;  // "running"
        if (number != SYS_poll && number != SYS_ppoll) continue;
        const auto fds = static_cast<off_t>(std::stoull(fdsText, nullptr, 16));
        const auto count = std::stoull(countText, nullptr, 16);
        for (unsigned long long i = 0; i < count && !waiting; ++i) {
            pollfd p{};
            // The i-th pollfd lies at the array's address plus i entries. Because this is our own
            // address space, that address is a valid offset into /proc/self/mem.
            const off_t at = fds + static_cast<off_t>(i * sizeof p);
            if (::pread(mem, &p, sizeof p, at) != static_cast<ssize_t>(sizeof p)) break;
            std::error_code ec;
            // Only a POLLOUT wait counts, and `except` is left out so the test's own descriptor on
            // the same device never matches. The descriptor's /proc link must resolve to exactly
            // the device path.
            waiting = (p.events & POLLOUT) && p.fd != except &&
                      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(p.fd), ec) == device;
        }
        // One matching thread is enough, so the scan over the remaining tasks stops here.
        if (waiting) break;
    }
    ::close(mem);
    return waiting;
}

TEST(COMCommPty, CancelEndsAWriteTheDeviceDoesNotTake) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    LogCapture log;
    COMComm com;
    cut_core::ChannelTiming timing = FastTiming();
    // With the stall timeout at 20 s, a stall timeout cannot end this send first; the check that
    // no "stall timeout" was logged relies on that.
    timing.stallTimeoutMs = 20000;  // far beyond what the cancel may take
    com.SetTiming(timing);
    ASSERT_TRUE(com.Initialize());
    SerialPortSettings s = PortSettings(pty.FollowerPath());
    s.writeTimeoutMs = 600000;  // the device would hold the write for ten minutes
    ASSERT_TRUE(com.Connect(s));
    // The line is stopped, as after the cutter's XOFF: the port takes nothing.
    ASSERT_EQ(::tcflow(pty.KeepFd(), TCOOFF), 0);
    std::atomic<bool> interrupted{false};
    // The channel reads the cancel state through this pointer, so setting the flag later reaches
    // the running send.
    com.SetCancelFlag(&interrupted);
    ASSERT_TRUE(com.SendData(HpglPayload(10000)));
    // A cancel before the first write would find the send between packets,
    // where the port rightly stays open; this one must catch the write.
    ASSERT_TRUE(test_support::WaitFor([&] { return AThreadWaitsToWrite(pty.FollowerPath(), pty.KeepFd()); }));
    interrupted = true;  // as Ctrl-C would
    // With no time limit, only the cancel can end the wait; if cancellation failed, the test would
    // hang rather than pass.
    EXPECT_FALSE(com.WaitForSendComplete(cut_core::kNoTimeLimit));
    EXPECT_TRUE(log.Has("WARN |COMComm::DoSendData - Send cancelled by user"));
    EXPECT_FALSE(log.HasSubstring("stall timeout"));
    EXPECT_FALSE(com.IsConnected());
    // Output was stopped before the send began, so no byte reached the device and the report reads
    // 0 of 10000.
    EXPECT_EQ(com.LastFailure(), "cancelled after 0 of 10000 bytes were delivered");
}

// The table maps each parity code to the flags it must produce: in termios terms, codes 1 to 4
// become odd, even, mark and space parity. Every code but 0 also turns on input checking through
// INPCK.
TEST(SerialLine, SettingsBecomeTermiosFlags) {
    struct Case {
        std::uint8_t parity;
        std::uint8_t dataBits;
        std::uint8_t stopBits;
        tcflag_t parityFlags;
        bool checking;
        tcflag_t size;
    } cases[] = {
        {0, 8, 0, 0, false, CS8},
        {1, 8, 0, PARENB | PARODD, true, CS8},
        {2, 7, 2, PARENB, true, CS7},
        {3, 5, 1, PARENB | PARODD | CMSPAR, true, CS5},
        {4, 6, 0, PARENB | CMSPAR, true, CS6},
    };
    for (const Case& c : cases) {
        termios tio{};
        // The starting state has CS8 and PARENB already set, so each case shows that
        // ApplyLineSettings clears flags as well as sets them. CRTSCTS and IXON are set to show
        // that handshake flags survive.
        tio.c_cflag = CS8 | PARENB | CRTSCTS;  // what a driver might report
        tio.c_iflag = IXON | ICRNL;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_lflag = ICANON | ECHO;
        platform::SerialLineSettings s;
        s.baudRate = 19200;
        s.parity = c.parity;
        s.dataBits = c.dataBits;
        s.stopBits = c.stopBits;
        ASSERT_TRUE(platform::ApplyLineSettings(tio, s));
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags) << int(c.parity);
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.checking);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        // Any nonzero stop-bit code sets CSTOPB; cases with code 1 and code 2 both expect it.
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.stopBits != 0);
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
        // Binary transfer, and the handshake choices the driver reported stay.
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(tio.c_iflag & ICRNL, 0u);
        EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_NE(tio.c_iflag & IXON, 0u);
    }
    termios tio{};
    platform::SerialLineSettings odd;
    // 12345 has no matching termios speed constant, so the conversion fails and the call returns
    // false.
    odd.baudRate = 12345;  // no such speed here
    EXPECT_FALSE(platform::ApplyLineSettings(tio, odd));
}

TEST(COMCommPty, DisconnectEndsAWriteTheDeviceDoesNotTake) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    COMComm com;
    com.SetTiming(FastTiming());
    ASSERT_TRUE(com.Initialize());
    SerialPortSettings s = PortSettings(pty.FollowerPath());
    s.writeTimeoutMs = 600000;  // the device would hold the write for ten minutes
    ASSERT_TRUE(com.Connect(s));
    // No reader and a ten-minute write timeout mean that only Disconnect can end this write.
    ASSERT_TRUE(com.SendData(HpglPayload(2 * 1024 * 1024)));
    ASSERT_TRUE(test_support::WaitFor([&] { return AThreadWaitsToWrite(pty.FollowerPath(), pty.KeepFd()); }));
    // A zero limit only polls the send; false here shows the send is still in progress before
    // Disconnect.
    EXPECT_FALSE(com.WaitForSendComplete(0));
    const auto start = std::chrono::steady_clock::now();
    com.Disconnect();
    EXPECT_FALSE(com.IsConnected());
    EXPECT_FALSE(com.WaitForSendComplete(cut_core::kSendWaitLimitMs));
    // Five seconds is far below the ten-minute write timeout, so passing shows Disconnect cut the
    // write short instead of waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A port whose other side went away (a USB adapter unplugged; here the
// pseudo-terminal's leader closed) says so between sends; bytes the cutter
// sent are no sign of anything.
TEST(COMCommPty, ConnectionLostWhenThePortHangsUp) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    COMComm com;
    com.SetTiming(FastTiming());
    ASSERT_TRUE(com.Initialize());
    std::string why;
    // With no port open there is nothing to lose, so the result is false.
    EXPECT_FALSE(com.ConnectionLost(&why));  // not connected
    ASSERT_TRUE(com.Connect(PortSettings(pty.FollowerPath())));
    EXPECT_FALSE(com.ConnectionLost(&why));
    // Bytes arriving from the peer must not count as a lost connection, and `why` must stay empty.
    ASSERT_TRUE(pty.Write("OK\r"));
    EXPECT_FALSE(com.ConnectionLost(&why));
    EXPECT_EQ(why, "");
    pty.HangUp();
    EXPECT_TRUE(com.ConnectionLost(&why));
    EXPECT_EQ(why, "the port hung up");
    // ConnectionLost only reports the hang-up; it leaves the port connected.
    EXPECT_TRUE(com.IsConnected());  // the owner decides what becomes of it
}

TEST(COMCommPty, RawModeReachesTheTerminal) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    COMComm com;
    com.SetTiming(FastTiming());
    ASSERT_TRUE(com.Initialize());
    ASSERT_TRUE(com.Connect(PortSettings(pty.FollowerPath())));
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.KeepFd(), &tio), 0);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
}

TEST(COMCommPty, OpenAndStateFailuresReturnFalse) {
    TempDir dir;
    LogCapture log;
    COMComm com;
    com.SetTiming(FastTiming());
    ASSERT_TRUE(com.Initialize());
    // Error 2 is ENOENT, because the path names no file in the temporary directory.
    EXPECT_FALSE(com.Connect(PortSettings((dir.Path() / "ttyNONE0").string())));
    EXPECT_TRUE(log.Has("ERROR|COMComm::Connect - Failed to open COM port, error: 2"));
    // A plain file opens but has no terminal state.
    EXPECT_FALSE(com.Connect(PortSettings(dir.Write("not-a-tty", "x"))));
    EXPECT_TRUE(log.Has("ERROR|COMComm::Connect - Failed to get COM state"));
    EXPECT_FALSE(com.IsConnected());
}

TEST(COMCommPty, ReconnectDisconnectsFirst) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    LogCapture log;
    COMComm com;
    com.SetTiming(FastTiming());
    ASSERT_TRUE(com.Initialize());
    ASSERT_TRUE(com.Connect(PortSettings(pty.FollowerPath())));
    // A second Connect on an open port logs a warning, disconnects, and then connects again
    // successfully.
    ASSERT_TRUE(com.Connect(PortSettings(pty.FollowerPath())));
    EXPECT_TRUE(log.Has("WARN |COMComm::Connect - Already connected, disconnecting first"));
    EXPECT_TRUE(log.Has("INFO |COMComm::Disconnect - Disconnecting COM port"));
    EXPECT_TRUE(com.IsConnected());
}

TEST(SerialPorts, SortByTrailingNumber) {
    std::vector<std::string> names = {"COM10", "COM2", "COM9", "ttyUSB10", "ttyUSB2", "console"};
    platform::SortPortNames(names);
    // Names without a trailing number sort first, and the rest sort by that number across
    // prefixes. COM2 and ttyUSB2 share the number 2 and come out in name order.
    EXPECT_EQ(names, (std::vector<std::string>{"console", "COM2", "ttyUSB2", "COM9", "COM10", "ttyUSB10"}));
    std::vector<std::string> com = {"COM10", "COM2", "COM9"};
    platform::SortPortNames(com);
    EXPECT_EQ(com, (std::vector<std::string>{"COM2", "COM9", "COM10"}));
}

TEST(SerialPorts, ListsOnlyDevicesThatExist) {
    TempDir sys;
    namespace fs = std::filesystem;
    // Builds a fake sysfs tty entry. A `device` symlink is made only when asked, and a `type` file
    // is written only when a type string is given.
    auto port = [&](const std::string& name, bool device, const char* type) {
        const fs::path dir = sys.Path() / "class" / "tty" / name;
        fs::create_directories(dir);
        if (device) {
            fs::create_directories(sys.Path() / "devices" / name);
            fs::create_directory_symlink(sys.Path() / "devices" / name, dir / "device");
        }
        if (type) std::ofstream(dir / "type") << type << "\n";
    };
    port("ttyUSB10", true, nullptr);
    port("ttyUSB2", true, nullptr);
    port("ttyS0", true, "4");
    // A type of 0 leaves this port out of the listing even though it has a device link.
    port("ttyS1", true, "0");   // serial core slot without a UART
    port("tty5", false, nullptr);  // virtual console: no device
    port("ttyACM0", true, nullptr);
    LogCapture log;
    // The result is sorted by trailing number. ttyACM0 and ttyS0 both end in 0, so they come
    // before ttyUSB2 and ttyUSB10.
    EXPECT_EQ(COMComm::GetAvailableCOMPorts(sys.Path()),
              (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyUSB2", "ttyUSB10"}));
    EXPECT_TRUE(log.Has("INFO |COMComm::GetAvailableCOMPorts - Found 4 COM ports"));
    // A root that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(COMComm::GetAvailableCOMPorts(sys.Path() / "missing").empty());
}

}  // namespace
