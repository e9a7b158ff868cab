// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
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
        int key;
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
        {usbEmpty, 66, "Please select a USB hardware ID."},
        {usbMissing, 68, "Failed to connect to USB device."},
        {comEmpty, 69, "Please select a COM port."},
        {comMissing, 71, "Failed to connect to COM port."},
        {hostEmpty, 72, "Please enter a TCP host address."},
        {Tcp(0), 73, "Invalid TCP port."},
        {[] {
             ConnectionSettings s = Tcp(0);
             s.tcpPort = 65536;
             return s;
         }(),
         73, "Invalid TCP port."},
        {Tcp(test_support::ClosedPort()), 75, "Failed to connect via TCP."},
        {other, 76, "Unknown connection type."},
    };
    SendControllerOptions options = Options();
    options.usbRoots.sysRoot = dir.Path() / "sys";
    options.usbRoots.devRoot = dir.Path() / "dev";
    std::filesystem::create_directories(options.usbRoots.sysRoot / "class");
    SendController controller(options);
    for (const Case& c : cases) {
        std::string message;
        int key = 0;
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

// A cutter that went away is reached again once it is back: the failed send
// closed the channel, so the next one connects afresh. Nothing is re-sent.
TEST_F(SendControllerTest, NextSendAfterAPeerRestartConnectsAfresh) {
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
    first.reset();  // the cutter is switched off

    request.payload = "IN;PD1,1;";
    ASSERT_TRUE(controller.EnsureConnected(Tcp(port), message));  // the old connection is still taken as open
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    EXPECT_TRUE(log.Has("INFO |Send HPGL failed or cancelled via TCP, payload=9"));
    EXPECT_NE(controller.LastFailure().find("error 10054"), std::string::npos) << controller.LastFailure();

    LoopbackCutter::Behaviour b;
    b.port = port;
    LoopbackCutter second(b);  // switched on again
    ASSERT_TRUE(second.Ok());
    request.payload = "IN;PD2,2;";
    ASSERT_TRUE(controller.EnsureConnected(Tcp(port), message));
    ASSERT_TRUE(controller.BeginSend(request));
    ASSERT_TRUE(controller.WaitForSendThread(cut_core::kNoTimeLimit));
    EXPECT_TRUE(log.Has("INFO |Send HPGL completed via TCP, payload=9"));
    ASSERT_TRUE(second.WaitForBytes(9));
    EXPECT_EQ(second.Received(), "IN;PD2,2;");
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
