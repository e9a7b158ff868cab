// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "comm/usb_comm.h"
#include "comm_test_util.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using comm_test::HpglPayload;
using comm_test::ProgressLog;
using cut_core::USBComm;
using test_support::LogCapture;
using test_support::TempDir;
namespace fs = std::filesystem;

// Zero packetPauseMs means the writer never sleeps between packets, and the short wait slice and
// disconnect wait keep waits and closes quick; tests that need a stall limit copy this and set
// stallTimeoutMs themselves.
cut_core::ChannelTiming FastTiming() {
    cut_core::ChannelTiming t;
    t.waitSliceMs = 20;
    t.disconnectWaitMs = 100;
    t.packetPauseMs = 0;
    return t;
}

// A fake sysfs with usblp printers and a /dev folder holding their nodes.
class FakeUsbTree {
public:
    // Only the empty sys/class/usbmisc and dev/usb folders exist at first, so a tree with no
    // printers is a valid, empty listing; one test removes usbmisc to check that a missing class
    // folder also gives an empty list.
    FakeUsbTree() {
        roots.sysRoot = dir.Path() / "sys";
        roots.devRoot = dir.Path() / "dev";
        fs::create_directories(roots.sysRoot / "class" / "usbmisc");
        fs::create_directories(roots.devRoot / "usb");
    }
    // Adds lpN for a device with the given sysfs IDs; the node is a plain file
    // unless `fifo` is set.
    fs::path AddPrinter(int n, const std::string& vid, const std::string& pid, const std::string& rev, bool fifo = false) {
        // For n=0 the device folder is usb1/1-1 and the interface is 1-1/1-1:1.0, so the ID files
        // sit in the parent of the folder that the class link points at.
        const fs::path device = roots.sysRoot / "devices" / "pci0000:00" / "usb1" / ("1-" + std::to_string(n + 1));
        const fs::path iface = device / ("1-" + std::to_string(n + 1) + ":1.0");
        fs::create_directories(iface);
        // Each ID ends in a newline, as sysfs values do; the lower-case hex written here comes
        // back upper-case in hardware IDs, e.g. "04b8" becomes VID_04B8.
        std::ofstream(device / "idVendor") << vid << "\n";
        std::ofstream(device / "idProduct") << pid << "\n";
        std::ofstream(device / "bcdDevice") << rev << "\n";
        const fs::path cls = roots.sysRoot / "class" / "usbmisc" / ("lp" + std::to_string(n));
        fs::create_directories(cls);
        // class/usbmisc/lpN/device links to the interface folder; the code under test has to
        // follow it and step up one level to read the IDs.
        fs::create_directory_symlink(iface, cls / "device");
        const fs::path node = roots.devRoot / "usb" / ("lp" + std::to_string(n));
        // A FIFO lets a test read what was written or make a write block once it is full; a plain
        // empty file takes every write at once and never reports a hang-up.
        if (fifo) ::mkfifo(node.c_str(), 0600);
        else std::ofstream(node) << "";
        return node;
    }

    TempDir dir;
    platform::UsbPrinterRoots roots;
};

// Stands in for the device: records every write and answers as told.
struct FakeDevice {
    // The writer runs on the send thread while the test reads packets after the wait, so m guards
    // both the answer call and the vector.
    std::mutex m;
    std::vector<std::string> packets;
    // By default every write takes all its bytes; tests replace answer to fail with errno set or
    // to take fewer bytes. index is the number of packets recorded before this one.
    std::function<long(std::size_t len, std::size_t index)> answer = [](std::size_t len, std::size_t) {
        return static_cast<long>(len);
    };
    USBComm::WriteFunction Writer() {
        return [this](const void* data, std::size_t len) {
            std::lock_guard<std::mutex> g(m);
            // answer sees the index before the packet is stored, so the first write has index 0;
            // the packet is stored even when the answer reports failure, which is why a failed
            // third write still leaves three packets.
            const long r = answer(len, packets.size());
            packets.emplace_back(static_cast<const char*>(data), len);
            return r;
        };
    }
};

class USBCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a config with maxpacketsize 64. The source is set on the class rather
        // than on an instance, so TearDown clears it to keep it from reaching later tests.
        config = tree.dir.Write("plugin_config.json", R"({"communication":{"usbPrintPort":{"maxpacketsize":64}}})");
        USBComm::SetPacketSizeSource(config);
    }
    void TearDown() override { USBComm::SetPacketSizeSource(""); }

    FakeUsbTree tree;
    std::string config;
    LogCapture log;
};

// A printer unplugged hangs its node up (usblp); here the node leads to a
// pseudo-terminal whose leader closes. A plain file cannot tell anything.
TEST_F(USBCommTest, ConnectionLostWhenTheDeviceHangsUp) {
    // Two printers that differ only in PID: lp0 is turned into a link to a pseudo-terminal, lp1
    // stays a plain file as a control.
    const fs::path node = tree.AddPrinter(0, "04b8", "0e28", "0100");
    const fs::path plain = tree.AddPrinter(1, "04b8", "0e29", "0100");
    comm_test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    fs::remove(node);
    // The device path still names lp0, but opening it opens the terminal follower, which can
    // report a hang-up.
    fs::create_symlink(pty.FollowerPath(), node);
    USBComm usb(tree.roots);
    ASSERT_TRUE(usb.Initialize());
    std::string why;
    // Not connected yet, so there is nothing to lose and the answer is false.
    EXPECT_FALSE(usb.ConnectionLost(&why));  // not connected
    ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
    EXPECT_FALSE(usb.ConnectionLost(&why));
    // Bytes waiting from the device are not a loss, and why is left empty.
    ASSERT_TRUE(pty.Write("OK\n"));  // a status line the device sends back
    EXPECT_FALSE(usb.ConnectionLost(&why));
    EXPECT_EQ(why, "");
    // Closing the leader makes the follower report a hang-up, which ConnectionLost turns into the
    // reason text.
    pty.HangUp();
    EXPECT_TRUE(usb.ConnectionLost(&why));
    EXPECT_EQ(why, "the device hung up");
    // ConnectionLost only reports; the channel stays connected until its owner acts.
    EXPECT_TRUE(usb.IsConnected());  // the owner decides what becomes of it

    USBComm other(tree.roots);
    ASSERT_TRUE(other.Initialize());
    ASSERT_TRUE(other.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E29&REV_0100"));
    ASSERT_EQ(other.DevicePath(), plain.string());
    // A regular file gives no hang-up, so the control device never reads as lost.
    EXPECT_FALSE(other.ConnectionLost(&why));
}

TEST_F(USBCommTest, HardwareIdsComeFromSysfsInNodeOrder) {
    // lp1 is created before lp0, yet the list comes back in node order, lp0 first, with
    // upper-cased IDs.
    tree.AddPrinter(1, "0e28", "1a2b", "0100");
    tree.AddPrinter(0, "04b8", "0e28", "0200");
    EXPECT_EQ(USBComm::GetAvailableHardwareIds(tree.roots),
              (std::vector<std::string>{"USB\\VID_04B8&PID_0E28&REV_0200", "USB\\VID_0E28&PID_1A2B&REV_0100"}));
    EXPECT_TRUE(log.Has("INFO |[USBComm] Found USB print device hardware ID: USB\\VID_04B8&PID_0E28&REV_0200"));
    EXPECT_TRUE(log.Has("INFO |[USBComm] Found 2 USB print device(s)"));
    // No usblp device at all is an empty list, not a failure.
    FakeUsbTree empty;
    // Without the usbmisc folder there is nothing to list; the result is empty and no failure line
    // is logged.
    fs::remove_all(empty.roots.sysRoot / "class" / "usbmisc");
    EXPECT_TRUE(USBComm::GetAvailableHardwareIds(empty.roots).empty());
    EXPECT_FALSE(log.HasSubstring("Failed to get USB print device info set"));
}

TEST_F(USBCommTest, LowerCaseHardwareIdMatchesAndIdsAreParsed) {
    const fs::path node = tree.AddPrinter(0, "04b8", "0e28", "0100");
    USBComm usb(tree.roots);
    ASSERT_TRUE(usb.Initialize());
    // The ID is matched without regard to case, while VendorId and ProductId come back upper-case.
    ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("usb\\vid_04b8&pid_0e28&rev_0100"));
    EXPECT_TRUE(usb.IsConnected());
    EXPECT_EQ(usb.VendorId(), "04B8");
    EXPECT_EQ(usb.ProductId(), "0E28");
    EXPECT_EQ(usb.Description(), "USB Print Device");
    EXPECT_EQ(usb.DevicePath(), node.string());
    EXPECT_TRUE(log.Has("INFO |[USBComm] Found matching USB print device with hardware ID: USB\\VID_04B8&PID_0E28&REV_0100"));
    EXPECT_TRUE(log.Has("INFO |[USBComm] Device path: " + node.string()));
}

// Root opens anything, so as root the test takes the identity of "nobody"
// for the connect; otherwise the mode of the node is enough.
TEST_F(USBCommTest, NodeThatCannotBeOpenedIsPassedForTheNextWithTheSameId) {
    const fs::path locked = tree.AddPrinter(0, "04b8", "0e28", "0100");
    const fs::path open = tree.AddPrinter(1, "04b8", "0e28", "0100");
    // The temp folder is opened for others so that user 65534 can still walk down to the nodes.
    fs::permissions(tree.dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    // Both nodes carry the same IDs; only the mode tells them apart, none on lp0 and all on lp1.
    fs::permissions(locked, fs::perms::none);
    fs::permissions(open, fs::perms::all);
    USBComm usb(tree.roots);
    ASSERT_TRUE(usb.Initialize());
    // Root ignores mode bits, so as root the connect runs under euid 65534 for the open of lp0 to
    // fail with EACCES, logged as error 13.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    // The failed open of lp0 does not end the search: the next node with the same ID, lp1, is
    // opened instead.
    const bool connected = usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100");
    if (root) {
        // The identity is restored before any expectation, so a failed check cannot leave the
        // process running as another user.
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_TRUE(connected);
    EXPECT_EQ(usb.DevicePath(), open.string());
    EXPECT_TRUE(log.Has("ERROR|[USBComm] Failed to open device. Error: 13"));
}

TEST_F(USBCommTest, UnknownIdFailsWithBothLines) {
    tree.AddPrinter(0, "04b8", "0e28", "0100");
    USBComm usb(tree.roots);
    ASSERT_TRUE(usb.Initialize());
    // An ID with no match logs both error lines, and a later SendData is refused because no device
    // was opened.
    EXPECT_FALSE(usb.ConnectToDeviceByHardwareId("USB\\VID_1111&PID_2222"));
    EXPECT_TRUE(log.Has("ERROR|[USBComm] USB print device not found with hardware ID: USB\\VID_1111&PID_2222"));
    EXPECT_TRUE(log.Has("ERROR|[USBComm] Please ensure the device is connected and recognized as a USB print device"));
    EXPECT_FALSE(usb.SendData(std::string("IN;")));
    EXPECT_TRUE(log.Has("ERROR|[USBComm] No USB print device connected"));
}

TEST_F(USBCommTest, PacketsOfTheConfiguredSizeReadOncePerProcess) {
    tree.AddPrinter(0, "04b8", "0e28", "0100");
    FakeDevice device;
    ProgressLog progress;
    // The injected writer receives each packet instead of a write to the node, so the packets can
    // be checked one by one.
    USBComm usb(tree.roots, device.Writer());
    usb.SetTiming(FastTiming());
    usb.SetProgressCallback([&](double p) { progress.Add(p); });
    ASSERT_TRUE(usb.Initialize());
    ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
    const std::string payload = HpglPayload(1000);
    ASSERT_TRUE(usb.SendData(payload));
    ASSERT_TRUE(usb.WaitForSendComplete(cut_core::kSendWaitLimitMs));

    std::string joined;
    for (const std::string& p : device.packets) {
        EXPECT_LE(p.size(), 64u);
        // Packets stay within the configured 64 bytes and end on ';', so no HPGL command is split
        // across packets.
        EXPECT_EQ(p.back(), ';');
        joined += p;
    }
    EXPECT_EQ(joined, payload);
    EXPECT_EQ(progress.Values().back(), 100.0);
    EXPECT_TRUE(log.Has("INFO |[USBComm] Using maxpacketsize=64 from config"));
    EXPECT_TRUE(log.Has("INFO |[USBComm] Packet progress offset=0 size=" + std::to_string(device.packets[0].size()) +
                        " packetIndex=0"));
    EXPECT_TRUE(log.Has("INFO |[USBComm] DoSendData finished, sent 1000 bytes in " + std::to_string(device.packets.size()) +
                        " packets"));

    // The file changes; the running tool keeps the size it read first.
    std::ofstream(config) << R"({"communication":{"usbPrintPort":{"maxpacketsize":512}}})";
    device.packets.clear();
    ASSERT_TRUE(usb.SendData(payload));
    ASSERT_TRUE(usb.WaitForSendComplete(cut_core::kSendWaitLimitMs));
    // Still at most 64 bytes even though the file now says 512, because the size is read only
    // once.
    for (const std::string& p : device.packets) EXPECT_LE(p.size(), 64u);
}

TEST_F(USBCommTest, FailingWriteEndsTheTaskWithFalse) {
    struct Case {
        int error;        // errno of a failed write, or 0
        long shortBy;     // a write that takes fewer bytes
        std::string written;
        std::string code;
    } cases[] = {
        {ENODEV, 0, "0", "19"},
        {EIO, 0, "0", "5"},
        {0, 1, "", "0"},
    };
    tree.AddPrinter(0, "04b8", "0e28", "0100");
    for (const Case& c : cases) {
        LogCapture caseLog;
        FakeDevice device;
        device.answer = [&c](std::size_t len, std::size_t index) -> long {
            // The first two writes succeed and the third fails, so the failure falls mid-payload
            // with a known count of bytes already accepted.
            if (index < 2) return static_cast<long>(len);  // the first packets go through
            if (c.error) {
                errno = c.error;
                return -1;
            }
            return static_cast<long>(len) - c.shortBy;
        };
        USBComm usb(tree.roots, device.Writer());
        usb.SetTiming(FastTiming());
        ASSERT_TRUE(usb.Initialize());
        ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
        ASSERT_TRUE(usb.SendData(HpglPayload(1000)));
        EXPECT_FALSE(usb.WaitForSendComplete(cut_core::kSendWaitLimitMs));
        // The failed third write is recorded by the fake, and nothing follows it: no retry of the
        // packet and no further packets.
        EXPECT_EQ(device.packets.size(), 3u);  // no retry, no re-send
        const std::size_t len = device.packets[2].size();
        // A failed write reports 0 written, a short one len minus one; a 60-byte third packet
        // would log "59/60".
        const std::string written = c.error ? "0" : std::to_string(len - static_cast<std::size_t>(c.shortBy));
        EXPECT_TRUE(caseLog.Has("ERROR|[USBComm] WriteFile failed. Bytes written: " + written + "/" + std::to_string(len)));
        EXPECT_TRUE(caseLog.Has("ERROR|[USBComm] Error code: " + c.code));
        // The device is closed; the next send opens it afresh, nothing is re-sent.
        EXPECT_FALSE(usb.IsConnected());
        // The failure reason counts only the two fully accepted packets, not the partial third
        // write.
        const std::size_t before = device.packets[0].size() + device.packets[1].size();
        EXPECT_NE(usb.LastFailure().find("after " + std::to_string(before) + " of 1000 bytes were written"), std::string::npos)
            << usb.LastFailure();
        // The failure closed the device, so a reconnect is needed; the next send then adds exactly
        // one packet, "IN;".
        ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
        device.answer = [](std::size_t n, std::size_t) { return static_cast<long>(n); };
        ASSERT_TRUE(usb.SendData(std::string("IN;")));
        EXPECT_TRUE(usb.WaitForSendComplete(cut_core::kSendWaitLimitMs));
        EXPECT_EQ(device.packets.back(), "IN;");
        EXPECT_EQ(device.packets.size(), 4u);
    }
}

TEST_F(USBCommTest, EmptyPayloadCompletesAtOnceWithSuccess) {
    tree.AddPrinter(0, "04b8", "0e28", "0100");
    FakeDevice device;
    ProgressLog progress;
    USBComm usb(tree.roots, device.Writer());
    usb.SetProgressCallback([&](double p) { progress.Add(p); });
    ASSERT_TRUE(usb.Initialize());
    ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
    // With an empty payload no write is made, yet progress is reported once, at 100, and the wait
    // succeeds.
    ASSERT_TRUE(usb.SendData(std::string()));
    EXPECT_TRUE(usb.WaitForSendComplete(cut_core::kSendWaitLimitMs));
    EXPECT_TRUE(device.packets.empty());
    EXPECT_EQ(progress.Values(), std::vector<double>{100.0});
    EXPECT_TRUE(log.Has("INFO |[USBComm] DoSendData start, total bytes=0"));
    EXPECT_TRUE(log.Has("INFO |[USBComm] DoSendData finished, sent 0 bytes in 0 packets"));
}

TEST_F(USBCommTest, SecondSendDataWaitsForTheFirst) {
    tree.AddPrinter(0, "04b8", "0e28", "0100");
    FakeDevice device;
    USBComm usb(tree.roots, device.Writer());
    usb.SetTiming(FastTiming());
    ASSERT_TRUE(usb.Initialize());
    ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
    const std::string first = HpglPayload(3000);
    const std::string second = "IN;PU0,0;";
    ASSERT_TRUE(usb.SendData(first));
    // The second payload is accepted while the first is still being sent, unlike the TCP channel's
    // refusal, and the packets arrive in order, first payload then second.
    ASSERT_TRUE(usb.SendData(second));
    ASSERT_TRUE(usb.WaitForSendComplete(cut_core::kSendWaitLimitMs));
    std::string joined;
    for (const auto& p : device.packets) joined += p;
    EXPECT_EQ(joined, first + second);
}

TEST_F(USBCommTest, FifoNodeReceivesThePayloadThroughTheDeviceWrite) {
    const fs::path node = tree.AddPrinter(0, "04b8", "0e28", "0100", /*fifo=*/true);
    // The reader is opened before the connect so the channel's open for writing finds a reader on
    // the FIFO; O_NONBLOCK keeps this open from waiting for a writer.
    const int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string received;
    std::atomic<bool> stop{false};
    std::thread t([&] {
        char buf[4096];
        while (!stop) {
            pollfd p{reader, POLLIN, 0};
            // A 10 ms poll lets the thread notice stop; received is read only after the join, so
            // it needs no lock.
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::read(reader, buf, sizeof buf);
            if (n > 0) received.append(buf, static_cast<std::size_t>(n));
        }
    });
    const std::string payload = HpglPayload(100000);  // more than a pipe holds at once
    {
        // The scope ends the channel, closing the device, before the reader is stopped.
        USBComm usb(tree.roots);
        usb.SetTiming(FastTiming());
        ASSERT_TRUE(usb.Initialize());
        ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
        ASSERT_TRUE(usb.SendData(payload));
        EXPECT_TRUE(usb.WaitForSendComplete(cut_core::kSendWaitLimitMs));
    }
    // Done means the device took the last byte: the reader has it all already.
    stop = true;
    t.join();
    ::close(reader);
    EXPECT_EQ(received, payload);
}

// Fills a FIFO until it takes nothing more, so the next write waits.
void FillFifo(const fs::path& node) {
    // O_RDWR lets the open succeed on a FIFO with no other reader; the loop writes 4096-byte
    // blocks until a non-blocking write refuses them.
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'X');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);  // the FIFO keeps its data while the channel holds it open
}

TEST_F(USBCommTest, CancelEndsAWriteTheDeviceDoesNotTakeAndClosesIt) {
    const fs::path node = tree.AddPrinter(0, "04b8", "0e28", "0100", /*fifo=*/true);
    USBComm usb(tree.roots);
    cut_core::ChannelTiming timing = FastTiming();
    // With the stall limit at 20 s, only the cancel can end the blocked write within the test.
    timing.stallTimeoutMs = 20000;  // far beyond what the cancel may take
    usb.SetTiming(timing);
    ASSERT_TRUE(usb.Initialize());
    ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
    // The FIFO is filled after the connect so the channel's descriptor keeps it open and the data
    // stays queued.
    FillFifo(node);
    ASSERT_TRUE(usb.SendData(HpglPayload(10000)));
    // The progress line for offset 0 shows the first write has begun, so the cancel meets a write
    // that is stuck.
    ASSERT_TRUE(log.WaitFor("[USBComm] Packet progress offset=0 "));  // the first write is under way
    usb.CancelSend();
    EXPECT_FALSE(usb.WaitForSendComplete(cut_core::kNoTimeLimit));
    EXPECT_TRUE(log.Has("WARN |[USBComm] Send cancelled by user"));
    EXPECT_FALSE(log.HasSubstring("stall timeout"));
    EXPECT_FALSE(usb.IsConnected());
}

TEST_F(USBCommTest, ExternalCancelFlagStopsTheSendLikeCancelSend) {
    const fs::path node = tree.AddPrinter(0, "04b8", "0e28", "0100", /*fifo=*/true);
    USBComm usb(tree.roots);
    usb.SetTiming(FastTiming());
    std::atomic<bool> interrupted{false};
    // The channel reads the external flag during the send, and setting it ends the send as
    // CancelSend does.
    usb.SetCancelFlag(&interrupted);
    ASSERT_TRUE(usb.Initialize());
    ASSERT_TRUE(usb.ConnectToDeviceByHardwareId("USB\\VID_04B8&PID_0E28&REV_0100"));
    FillFifo(node);
    ASSERT_TRUE(usb.SendData(HpglPayload(10000)));
    ASSERT_TRUE(log.WaitFor("[USBComm] Packet progress offset=0 "));
    interrupted = true;
    EXPECT_FALSE(usb.WaitForSendComplete(cut_core::kNoTimeLimit));
    EXPECT_TRUE(log.Has("WARN |[USBComm] Send cancelled by user"));
    // The reason counts 0 delivered bytes because the first packet never got into the full FIFO.
    EXPECT_EQ(usb.LastFailure(), "cancelled after 0 of 10000 bytes were delivered");
}

}  // namespace
