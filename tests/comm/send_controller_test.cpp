// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <filesystem>
#include <mutex>
#include <regex>
#include <vector>

#include "comm/send_controller.h"
#include "comm_test_util.h"
#include "log/logger.h"
#include "support/log_capture.h"
#include "support/loopback_cutter.h"
#include "support/temp_dir.h"

namespace {

using comm_test::HpglPayload;
using cut_core::ConnectionSettings;
using cut_core::SendController;
using cut_core::SendControllerOptions;
using cut_core::SendRequest;
using cut_core::TextKey;
using test_support::LogCapture;
using test_support::LoopbackCutter;
using test_support::TempDir;

// What the window would receive as posted messages.
class RecordingNotifier final : public cut_core::ISendNotifier {
public:
    void PostProgressReset() override {
        Add("reset");
        std::unique_lock<std::mutex> g(m_);
        gate_.wait(g, [this] { return !held_; });
    }
    // Keeps the send thread in its first report until Release, so the send is
    // certainly still running however fast the peer reads.
    void Hold() {
        std::lock_guard<std::mutex> g(m_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> g(m_);
            held_ = false;
        }
        gate_.notify_all();
    }
    void PostProgress(int percent) override {
        std::lock_guard<std::mutex> g(m_);
        events_.push_back("progress " + std::to_string(percent));
        percents_.push_back(percent);
    }
    void PostSendFinished(bool success) override { Add(success ? "finished 1" : "finished 0"); }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    std::vector<int> Percents() {
        std::lock_guard<std::mutex> g(m_);
        return percents_;
    }

private:
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> g(m_);
        events_.push_back(e);
    }
    std::mutex m_;
    std::condition_variable gate_;
    bool held_ = false;
    std::vector<std::string> events_;
    std::vector<int> percents_;
};

class SendControllerTest : public ::testing::Test {
protected:
    // The payload copies and tool log lines go to the test's folder.
    void SetUp() override { cut_core::SetToolTempRoot(dir.Path()); }
    void TearDown() override { cut_core::SetToolTempRoot({}); }
    SendControllerOptions Options() {
        SendControllerOptions o;
        o.pluginConfigPath = (dir.Path() / "absent.json").string();
        o.channelTiming.defaultInterPacketMs = 0;
        o.channelTiming.waitSliceMs = 20;
        o.channelTiming.disconnectWaitMs = 100;
        o.channelTiming.packetPauseMs = 0;
        o.scanCutPauseMs = 10;
        o.cancelWaitMs = 200;
        return o;
    }
    static ConnectionSettings Tcp(std::uint16_t port) {
        ConnectionSettings s;
        s.portType = 2;
        s.tcpHost = "127.0.0.1";
        s.tcpPort = port;
        return s;
    }

    TempDir dir;
    LogCapture log;
};

TEST_F(SendControllerTest, ConnectionFailuresGiveTheirMessages) {
    struct Case {
        ConnectionSettings settings;
        TextKey key;
        std::string message;
    };
    ConnectionSettings usbEmpty;
    usbEmpty.portType = 0;
    ConnectionSettings usbMissing = usbEmpty;
    usbMissing.hardwareId = "USB\\VID_1234&PID_5678";
    ConnectionSettings comEmpty;
    comEmpty.portType = 1;
    ConnectionSettings comMissing = comEmpty;
    comMissing.comPortName = (dir.Path() / "ttyNONE7").string();
    ConnectionSettings hostEmpty = Tcp(9100);
    hostEmpty.tcpHost.clear();
    ConnectionSettings other;
    other.portType = 5;
    const Case cases[] = {
        {usbEmpty, TextKey::SelectUsbId, "Please select a USB hardware ID."},
        {usbMissing, TextKey::UsbConnectFailed, "Failed to connect to USB device."},
        {comEmpty, TextKey::SelectComPort, "Please select a COM port."},
        {comMissing, TextKey::ComConnectFailed, "Failed to connect to COM port."},
        {hostEmpty, TextKey::EnterTcpHost, "Please enter a TCP host address."},
        {Tcp(0), TextKey::InvalidTcpPort, "Invalid TCP port."},
        {[] {
             ConnectionSettings s = Tcp(0);
             s.tcpPort = 65536;
             return s;
         }(),
         TextKey::InvalidTcpPort, "Invalid TCP port."},
        {Tcp(test_support::ClosedPort()), TextKey::TcpConnectFailed, "Failed to connect via TCP."},
        {other, TextKey::UnknownConnection, "Unknown connection type."},
    };
    SendControllerOptions options = Options();
    options.usbRoots.sysRoot = dir.Path() / "sys";
    options.usbRoots.devRoot = dir.Path() / "dev";
    std::filesystem::create_directories(options.usbRoots.sysRoot / "class");
    SendController controller(options);
    for (const Case& c : cases) {
        std::string message;
        TextKey key{};
        EXPECT_FALSE(controller.EnsureConnected(c.settings, message, &key));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(controller.PortType(), -1);
    }
    // An empty port name is refused before any port is touched.
    EXPECT_FALSE(log.HasSubstring("COMComm::Connect - Opening COM port: \n"));
}

TEST_F(SendControllerTest, ReusesAnUnchangedConnectionAndReconnectsOnChange) {
    LoopbackCutter first;
    LoopbackCutter second;
    SendController controller(Options());
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(first.Port()), message));
    ASSERT_TRUE(controller.EnsureConnected(Tcp(first.Port()), message));
    ASSERT_TRUE(first.WaitForAccepts(1));
    EXPECT_EQ(controller.PortType(), 2);
    ASSERT_TRUE(controller.EnsureConnected(Tcp(second.Port()), message));
    ASSERT_TRUE(second.WaitForAccepts(1));
    EXPECT_EQ(first.SettledAccepts(), 1);
    EXPECT_EQ(log.Matching("TcpComm::Connect - Connected to").size(), 2u);
}

TEST_F(SendControllerTest, SendsOnItsThreadAndReportsProgressAndResult) {
    LoopbackCutter peer;
    RecordingNotifier notifier;
    SendController controller(Options());
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    SendRequest request;
    request.settings = Tcp(peer.Port());
    request.payload = HpglPayload(3000);
    request.notifier = &notifier;
    notifier.Hold();
    ASSERT_TRUE(controller.BeginSend(request));
    EXPECT_FALSE(controller.BeginSend(request));  // Cut pressed twice: one send only
    notifier.Release();
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    ASSERT_TRUE(peer.WaitForBytes(3000));
    EXPECT_EQ(peer.Received(), request.payload);
    const auto events = notifier.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "reset");
    EXPECT_EQ(events[events.size() - 2], "progress 100");
    EXPECT_EQ(events.back(), "finished 1");
    EXPECT_TRUE(log.Has("INFO |Send HPGL completed via TCP, payload=3000"));
    EXPECT_FALSE(controller.IsBusy());
    EXPECT_EQ(controller.LastFailure(), "");
    // The connection stays for the next cut.
    EXPECT_TRUE(controller.ChannelConnected());
}

TEST_F(SendControllerTest, BeginSendRefusesNothingToSendOrNoChannel) {
    SendController controller(Options());
    SendRequest request;
    request.payload = "IN;";
    EXPECT_FALSE(controller.BeginSend(request));  // no channel
    LoopbackCutter peer;
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    request.payload.clear();
    EXPECT_FALSE(controller.BeginSend(request));  // neither payload nor parts
    EXPECT_FALSE(controller.IsBusy());
}

TEST_F(SendControllerTest, ScanAndCutPartsGoInOrderWithProgressByBytes) {
    LoopbackCutter peer;
    RecordingNotifier notifier;
    SendController controller(Options());
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    SendRequest request;
    request.notifier = &notifier;
    // A short first segment and a long second one: 2010 of 8020 bytes, a
    // quarter, are out when the first segment is done.
    request.parts = {{"PA0,0;1234", HpglPayload(2000)}, {"PA0,100;12", HpglPayload(6000)}};
    std::string expected;
    for (const auto& part : request.parts) expected += part.premoveCommand + part.framedText;
    ASSERT_EQ(expected.size(), 8020u);
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    ASSERT_TRUE(peer.WaitForBytes(expected.size()));
    EXPECT_EQ(peer.Received(), expected);
    const auto percents = notifier.Percents();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_NE(std::find(percents.begin(), percents.end(), 25), percents.end());
    // The bar never claimed half the job after the first segment, as a count
    // of segments did.
    const auto firstAfterQuarter = std::find_if(percents.begin(), percents.end(), [](int p) { return p > 25; });
    ASSERT_NE(firstAfterQuarter, percents.end());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(notifier.Events().back(), "finished 1");
    EXPECT_TRUE(log.Has("INFO |Send HPGL completed via TCP, payload=2"));
}

// The payload is logged by whoever asks for the send (the window's Cut,
// --send), once: the controller adds no second copy to either log.
TEST_F(SendControllerTest, EachSendPutsThePayloadOnceIntoEachLog) {
    LoopbackCutter peer;
    SendController controller(Options());
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    SendRequest request;
    request.payload = "IN;PU0,0;PD100,0;";
    cut_core::LogSendPayload(2, request.payload);
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    EXPECT_EQ(log.Matching("Sending HPGL content: IN;PU0,0;PD100,0;").size(), 1u);
    std::ifstream toolLog(dir.Path() / "OrmelDesk" / "tool.log");
    std::string line;
    int copies = 0;
    while (std::getline(toolLog, line)) copies += line.find("Sending HPGL content: ") != std::string::npos;
    EXPECT_EQ(copies, 1);
}

// With the first packet (64 KiB) larger than the socket and a cutter that
// never reads can hold, the send is certainly stuck in a write when the
// cancel comes; it ends at once and its channel is opened afresh next time.
TEST_F(SendControllerTest, CancelEndsASendStuckInAWrite) {
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter peer(b);
    RecordingNotifier notifier;
    SendControllerOptions options = Options();
    options.pluginConfigPath = dir.Write("plugin_config.json", R"({"communication":{"tcpIp":{"maxPacketSize":65536}}})");
    options.channelTiming.stallTimeoutMs = 20000;
    options.cancelWaitMs = 20000;  // the bound is not what ends it
    SendController controller(options);
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    SendRequest request;
    request.payload = std::string(300000, 'A') + ";";
    request.notifier = &notifier;
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(log.WaitFor("TcpComm::DoSendData - chunk #0 offset=0 len=65536"));
    EXPECT_TRUE(controller.CancelSend());
    EXPECT_FALSE(controller.IsBusy());
    EXPECT_EQ(notifier.Events().back(), "finished 0");
    EXPECT_TRUE(log.Has("INFO |Send HPGL failed or cancelled via TCP, payload=" + std::to_string(request.payload.size())));
    EXPECT_TRUE(log.Has("WARN |TcpComm::DoSendData - Send cancelled by user"));
    EXPECT_FALSE(log.HasSubstring("stall timeout"));
    EXPECT_EQ(controller.LastFailure(), "cancelled after 0 of 300001 bytes were delivered");
    // The window still warns about the connection; the next Cut connects again.
    EXPECT_TRUE(controller.ChannelConnected());
    peer.Resume();
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    EXPECT_TRUE(peer.WaitForAccepts(2));
}

// The owner's Ctrl-C flag reaches the packet loop: set while the first packet
// is reported, no second packet is written.
TEST_F(SendControllerTest, ExternalCancelFlagStopsBeforeTheNextPacket) {
    LoopbackCutter peer;
    struct FlagOnFirstProgress final : cut_core::ISendNotifier {
        std::atomic<bool> flag{false};
        std::atomic<int> progress{0};
        std::atomic<int> finished{-1};
        void PostProgressReset() override {}
        void PostProgress(int) override {
            ++progress;
            flag = true;
        }
        void PostSendFinished(bool success) override { finished = success ? 1 : 0; }
    } notifier;
    SendController controller(Options());
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    SendRequest request;
    request.payload = HpglPayload(20000);  // about 40 packets of at most 512 bytes
    request.notifier = &notifier;
    request.cancel = &notifier.flag;
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    EXPECT_EQ(notifier.finished.load(), 0);
    EXPECT_EQ(notifier.progress.load(), 1);
    EXPECT_TRUE(log.Has("WARN |TcpComm::DoSendData - Send cancelled by user"));
    const std::size_t first = cut_core::PacketLength(reinterpret_cast<const std::uint8_t*>(request.payload.data()), 512);
    controller.DisconnectAll();
    ASSERT_TRUE(peer.WaitForClose());
    EXPECT_EQ(peer.Received(), request.payload.substr(0, first));
}

// A cutter restarted while the window was idle has ended the connection the
// controller keeps (closed it, or reset it): the next Cut finds it dead before
// sending anything, connects afresh once and the job arrives whole on the new
// connection. A cutter that only talked back keeps its connection.
TEST_F(SendControllerTest, ReusedConnectionIsCheckedAndConnectedAfreshWhenThePeerEndedIt) {
    enum class End { None, Close, Reset };
    struct Case {
        const char* name;
        std::string sentBack;  // bytes the cutter sends unasked after job 1
        End end;               // then how it ends the connection
        int connections;       // connections the cutter accepted in all
        std::string why;       // the dead connection's reason in the log; empty: reused
    };
    const Case cases[] = {
        {"cutter restarts: end of stream", "", End::Close, 2, "the cutter closed the connection"},
        {"cutter restarts: reset", "", End::Reset, 2, "the cutter reset the connection (error 10054)"},
        {"cutter talks back", "READY\r\n", End::None, 1, ""},
        {"cutter talks back, then restarts", "READY\r\n", End::Close, 2, "the cutter closed the connection"},
    };
    const std::string job1 = HpglPayload(3000);
    const std::string job2 = "IN;PU0,0;" + HpglPayload(6000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t deadLinesBefore = log.Matching("connection was dead").size();
        const std::size_t connectsBefore = log.Matching("TcpComm::Connect - Connected to").size();
        LoopbackCutter peer;
        SendController controller(Options());
        std::string message;
        SendRequest request;
        request.payload = job1;
        ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
        ASSERT_TRUE(controller.BeginSend(request));
        ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
        ASSERT_EQ(controller.LastFailure(), "");
        ASSERT_TRUE(peer.WaitForBytes(job1.size()));
        if (!c.sentBack.empty()) {
            ASSERT_TRUE(peer.SendBack(c.sentBack));
        }
        if (c.end != End::None) {
            ASSERT_TRUE(peer.DropConnection(c.end == End::Reset));
        }

        RecordingNotifier notifier;
        request.payload = job2;
        request.notifier = &notifier;
        ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message)) << message;
        ASSERT_TRUE(controller.BeginSend(request));
        ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
        EXPECT_EQ(controller.LastFailure(), "");
        EXPECT_EQ(notifier.Events().back(), "finished 1");
        ASSERT_TRUE(peer.WaitForBytes(job1.size() + job2.size()));
        EXPECT_EQ(peer.Received(), job1 + job2);
        EXPECT_EQ(peer.SettledAccepts(), c.connections);
        EXPECT_EQ(log.Matching("TcpComm::Connect - Connected to").size() - connectsBefore,
                  static_cast<std::size_t>(c.connections));

        const auto deadLines = log.Matching("connection was dead");
        ASSERT_EQ(deadLines.size() - deadLinesBefore, c.why.empty() ? 0u : 1u);
        if (!c.why.empty()) {
            EXPECT_EQ(deadLines.back(),
                      "WARN |SendController::EnsureConnected - Reused TCP connection was dead (" + c.why + "); connected afresh");
        }
    }
    // The same line is in the tool log, once for each dead connection.
    std::ifstream toolLog(dir.Path() / "OrmelDesk" / "tool.log");
    std::string line;
    int lines = 0;
    while (std::getline(toolLog, line)) {
        lines += line.find("Reused TCP connection was dead (") != std::string::npos &&
                 line.find("); connected afresh") != std::string::npos;
    }
    EXPECT_EQ(lines, 3);
}

// A cutter switched off leaves nothing to connect to: the next Cut finds the
// old connection dead, the one reconnect fails as any connect does, nothing
// is sent. Switched on again, the Cut after connects afresh.
TEST_F(SendControllerTest, ReconnectToACutterThatIsGoneFailsAsAConnectDoes) {
    auto first = std::make_unique<LoopbackCutter>();
    const std::uint16_t port = first->Port();
    SendController controller(Options());
    std::string message;
    SendRequest request;
    request.payload = "IN;PU0,0;";
    ASSERT_TRUE(controller.EnsureConnected(Tcp(port), message));
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    ASSERT_TRUE(first->WaitForBytes(9));
    const std::uint16_t sender = first->SenderPort();
    first.reset();  // the cutter is switched off
    ASSERT_TRUE(test_support::WaitUntilSenderSawTheEnd(sender, port));

    TextKey key{};
    message.clear();
    EXPECT_FALSE(controller.EnsureConnected(Tcp(port), message, &key));
    EXPECT_EQ(key, TextKey::TcpConnectFailed);
    EXPECT_EQ(message, "Failed to connect via TCP.");
    EXPECT_EQ(controller.PortType(), -1);
    EXPECT_FALSE(controller.ChannelConnected());
    EXPECT_FALSE(controller.BeginSend(request));
    EXPECT_TRUE(log.Has("WARN |SendController::EnsureConnected - Reused TCP connection was dead (the cutter closed the "
                        "connection); connecting afresh failed: Failed to connect via TCP."));
    EXPECT_EQ(log.Matching("TcpComm::Connect - connect failed").size(), 1u);  // once, no retries
    EXPECT_EQ(log.Matching("Send HPGL").size(), 1u);

    LoopbackCutter::Behaviour b;
    b.port = port;
    LoopbackCutter second(b);  // switched on again
    ASSERT_TRUE(second.Ok());
    request.payload = "IN;PD2,2;";
    ASSERT_TRUE(controller.EnsureConnected(Tcp(port), message));
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    EXPECT_EQ(controller.LastFailure(), "");
    ASSERT_TRUE(second.WaitForBytes(9));
    EXPECT_EQ(second.Received(), "IN;PD2,2;");
    EXPECT_EQ(log.Matching("connection was dead").size(), 1u);  // a fresh channel, not a reused one
}

// A send that fails half way (the cutter ends the connection after 20,000
// bytes) is reported with the bytes delivered and never sent again: the
// cutter may have cut part of the job. The cutter sees one connection with
// the start of the job; the next Cut the user starts connects afresh.
TEST_F(SendControllerTest, SendThatFailsHalfWayIsReportedAndNotSentAgain) {
    struct Case {
        const char* name;
        std::size_t resetAfter;
        std::size_t closeAfter;
    };
    const Case cases[] = {
        {"cutter resets", 20000, SIZE_MAX},
        {"cutter closes", SIZE_MAX, 20000},
    };
    const std::string job = HpglPayload(300000);
    const std::string next = "IN;PD2,2;";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t failedBefore = log.Matching("Send HPGL failed or cancelled via TCP").size();
        LoopbackCutter::Behaviour b;
        b.resetAfter = c.resetAfter;
        b.closeAfter = c.closeAfter;
        b.receiveBuffer = 4096;
        b.readChunk = 1024;
        LoopbackCutter peer(b);
        RecordingNotifier notifier;
        SendController controller(Options());
        std::string message;
        SendRequest request;
        request.payload = job;
        request.notifier = &notifier;
        ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
        ASSERT_TRUE(controller.BeginSend(request));
        ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
        EXPECT_EQ(notifier.Events().back(), "finished 0");
        EXPECT_EQ(log.Matching("Send HPGL failed or cancelled via TCP").size() - failedBefore, 1u);
        const std::string why = controller.LastFailure();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(why, m, std::regex(R"(^(write|connection) failed \(error \d+\) after (\d+) of 300000 bytes were delivered$)")))
            << why;
        const std::uint64_t delivered = std::stoull(m[2].str());
        EXPECT_GT(delivered, 0u);
        EXPECT_LT(delivered, job.size());

        // One connection, the start of the job on it, and nothing after.
        EXPECT_EQ(peer.SettledAccepts(), 1);
        const std::string got = peer.Received();
        EXPECT_GE(got.size(), 20000u);
        EXPECT_LT(got.size(), job.size());
        EXPECT_EQ(got, job.substr(0, got.size()));

        // The failed send closed its channel: the window still warns about the
        // connection, and the user's next Cut connects afresh.
        EXPECT_TRUE(controller.ChannelConnected());
        request.payload = next;
        ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message)) << message;
        ASSERT_TRUE(controller.BeginSend(request));
        ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
        EXPECT_EQ(notifier.Events().back(), "finished 1");
        ASSERT_TRUE(peer.WaitForBytes(got.size() + next.size()));
        EXPECT_EQ(peer.Received(), got + next);
        EXPECT_EQ(peer.SettledAccepts(), 2);
    }
    // A channel closed by its own failed send is connected afresh, not found dead.
    EXPECT_TRUE(log.Matching("connection was dead").empty());
}

// A serial cutter switched off behind a USB adapter hangs its port up: the
// next Cut finds it so and opens the port afresh (the adapter plugged in again
// under the same name). A cutter that only answered keeps its port.
TEST_F(SendControllerTest, SerialPortThatHungUpIsOpenedAfresh) {
    struct Case {
        const char* name;
        std::string sentBack;  // bytes the cutter sends unasked after job 1
        bool hangUp;           // then the port hangs up and comes back as a new device
    };
    const Case cases[] = {
        {"cutter answers", "OK\r", false},
        {"port hung up", "", true},
    };
    const std::string job1 = HpglPayload(3000);
    const std::string job2 = "IN;PU0,0;" + HpglPayload(2000);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t deadLinesBefore = log.Matching("connection was dead").size();
        const std::size_t opensBefore = log.Matching("COMComm::Connect - Connected to").size();
        comm_test::PtyPair first;
        ASSERT_TRUE(first.Ok());
        first.StartReading();
        // The name the user picked stays; the device behind it may change.
        const std::filesystem::path link = dir.Path() / ("ttyCUTTER" + std::to_string(round++));
        std::filesystem::create_symlink(first.FollowerPath(), link);
        ConnectionSettings com;
        com.portType = 1;
        com.comPortName = link.string();
        com.baudRate = 115200;
        SendController controller(Options());
        std::string message;
        SendRequest request;
        request.payload = job1;
        ASSERT_TRUE(controller.EnsureConnected(com, message)) << message;
        ASSERT_TRUE(controller.BeginSend(request));
        ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
        ASSERT_EQ(controller.LastFailure(), "");
        ASSERT_TRUE(first.WaitFor(job1.size()));
        if (!c.sentBack.empty()) {
            ASSERT_TRUE(first.Write(c.sentBack));
        }
        comm_test::PtyPair second;
        ASSERT_TRUE(second.Ok());
        second.StartReading();
        if (c.hangUp) {
            first.HangUp();
            std::filesystem::remove(link);
            std::filesystem::create_symlink(second.FollowerPath(), link);
        }

        request.payload = job2;
        ASSERT_TRUE(controller.EnsureConnected(com, message)) << message;
        ASSERT_TRUE(controller.BeginSend(request));
        ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
        EXPECT_EQ(controller.LastFailure(), "");
        comm_test::PtyPair& cutter = c.hangUp ? second : first;
        const std::string expected = c.hangUp ? job2 : job1 + job2;
        ASSERT_TRUE(cutter.WaitFor(expected.size()));
        EXPECT_EQ(cutter.Received(), expected);
        EXPECT_EQ(log.Matching("COMComm::Connect - Connected to").size() - opensBefore, c.hangUp ? 2u : 1u);
        const auto deadLines = log.Matching("connection was dead");
        ASSERT_EQ(deadLines.size() - deadLinesBefore, c.hangUp ? 1u : 0u);
        if (c.hangUp) {
            EXPECT_EQ(deadLines.back(),
                      "WARN |SendController::EnsureConnected - Reused COM connection was dead (the port hung up); connected afresh");
        }
    }
}

TEST_F(SendControllerTest, CancelDuringScanAndCutPauseStopsBeforeTheSegment) {
    LoopbackCutter peer;
    RecordingNotifier notifier;
    SendControllerOptions options = Options();
    options.scanCutPauseMs = 60000;  // cancelled long before it ends
    options.cancelWaitMs = 10000;
    SendController controller(options);
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    SendRequest request;
    request.notifier = &notifier;
    request.parts.push_back({"PA0,0;", "IN;PD1,1;"});
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(peer.WaitForBytes(6));
    EXPECT_TRUE(controller.CancelSend());
    EXPECT_EQ(notifier.Events().back(), "finished 0");
    // Everything written before the close is read once the close is.
    controller.DisconnectAll();
    ASSERT_TRUE(peer.WaitForClose());
    EXPECT_EQ(peer.Received(), "PA0,0;");
}

TEST_F(SendControllerTest, DisconnectAllEndsARunningSend) {
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter peer(b);
    RecordingNotifier notifier;
    SendController controller(Options());
    std::string message;
    ASSERT_TRUE(controller.EnsureConnected(Tcp(peer.Port()), message));
    SendRequest request;
    request.payload = HpglPayload(2 * 1024 * 1024);
    request.notifier = &notifier;
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(log.WaitFor("TcpComm::DoSendData - chunk #0 "));  // the send is under way
    controller.DisconnectAll();
    EXPECT_FALSE(controller.IsBusy());
    EXPECT_EQ(controller.PortType(), -1);
    EXPECT_EQ(notifier.Events().back(), "finished 0");
}

TEST(SendControllerSerial, SettingsFromConfigurationThenConnection) {
    cut_core::PluginConfig config;
    ConnectionSettings s;
    s.comPortName = "ttyUSB3";
    s.baudRate = 57600;
    auto plain = SendController::SerialSettingsFor(s, config);
    EXPECT_EQ(plain.portName, "ttyUSB3");
    EXPECT_EQ(plain.baudRate, 57600u);
    EXPECT_EQ(plain.parity, 0);
    EXPECT_EQ(plain.writeTimeoutMs, 1000u);
    config.hasComPort = true;
    config.com.parity = 2;
    config.com.dataBits = 7;
    config.com.writeTimeout = 250;
    config.com.baudRate = 4800;
    auto configured = SendController::SerialSettingsFor(s, config);
    EXPECT_EQ(configured.parity, 2);
    EXPECT_EQ(configured.dataBits, 7);
    EXPECT_EQ(configured.writeTimeoutMs, 250u);
    EXPECT_EQ(configured.baudRate, 57600u);  // the connection's baud rate wins
}

}  // namespace
