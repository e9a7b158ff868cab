// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <sstream>
#include <sys/wait.h>

#include "app/headless_send.h"
#include "comm_test_util.h"
#include "config/settings_store.h"
#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"

namespace {

using comm_test::LogCapture;
using comm_test::TcpPeer;
using comm_test::TempDir;
using cut_app::HeadlessSendRequest;
using cut_app::SendTarget;

TEST(SendTarget, ParsesTheThreeKinds) {
    SendTarget t;
    std::string error;
    ASSERT_TRUE(cut_app::ParseSendTarget("tcp:127.0.0.1:9100", t, error));
    EXPECT_EQ(t.portType, 2);
    EXPECT_EQ(t.host, "127.0.0.1");
    EXPECT_EQ(t.port, 9100u);
    ASSERT_TRUE(cut_app::ParseSendTarget("tcp:[::1]:9101", t, error));
    EXPECT_EQ(t.host, "::1");
    EXPECT_EQ(t.port, 9101u);
    ASSERT_TRUE(cut_app::ParseSendTarget("serial:ttyUSB0:115200", t, error));
    EXPECT_EQ(t.portType, 1);
    EXPECT_EQ(t.comPortName, "ttyUSB0");
    EXPECT_EQ(t.baudRate.value_or(0), 115200u);
    ASSERT_TRUE(cut_app::ParseSendTarget("serial:/dev/pts/4", t, error));
    EXPECT_EQ(t.comPortName, "/dev/pts/4");
    EXPECT_FALSE(t.baudRate.has_value());
    ASSERT_TRUE(cut_app::ParseSendTarget("usb:USB\\VID_04B8&PID_0E28", t, error));
    EXPECT_EQ(t.portType, 0);
    EXPECT_EQ(t.hardwareId, "USB\\VID_04B8&PID_0E28");
    for (const char* bad : {"", "tcp:host", "tcp::1:9100", "tcp:[::1]9100", "tcp::9100", "tcp:h:port", "serial:",
                            "serial:ttyS0:fast", "usb:", "lpt:1"}) {
        EXPECT_FALSE(cut_app::ParseSendTarget(bad, t, error)) << bad;
        EXPECT_NE(error.find("expected tcp:HOST:PORT, serial:PORTNAME[:BAUD] or usb:HARDWAREID"), std::string::npos);
    }
}

class HeadlessSendTest : public ::testing::Test {
protected:
    HeadlessSendTest() : store(dir.Path() / "settings") {
        cut_core::SetSettingsRoot(cut_core::kOrmelDeskSettingsRoot);
        job = dir.Write("job.cutjob.json",
                        R"({"schema":"ormelcut.cutjob.v1","unit":"mm","paths":[{"id":"p1","d":"M0 0 L10 0 L10 10 L0 10 Z"},)"
                        R"({"id":"p2","d":"M20 0 L30 0 L25 8 Z"}]})");
        config = dir.Write("plugin_config.json", R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                                                 R"("toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1","speed":"VS30;","pressure":"FS120;"}}})");
    }
    ~HeadlessSendTest() override { cut_core::SetToolTempRoot({}); }
    HeadlessSendRequest Request(const std::string& target) {
        HeadlessSendRequest r;
        r.jobPath = job;
        r.target = target;
        r.pluginConfigPath = config;
        r.settings = &store;
        r.tempRoot = dir.Path() / "tmp";
        r.err = &err;
        r.progress = cut_app::ProgressStyle::Percent;
        r.handleSigint = false;
        r.controller.channelTiming.waitSliceMs = 20;
        r.controller.channelTiming.disconnectWaitMs = 100;
        r.controller.scanCutPauseMs = 10;
        r.controller.cancelWaitMs = 200;
        return r;
    }
    std::string Expected() {
        const cut_core::CutJob loaded = cut_core::LoadCutJob(job);
        return cut_core::PrepareJob(loaded, cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store), cut_core::PrepareMode::Send).deviceText;
    }

    TempDir dir;
    cut_core::JsonSettingsStore store;
    std::string job;
    std::string config;
    std::ostringstream err;
    LogCapture log;
};

TEST_F(HeadlessSendTest, DeliversTheDeviceTextAndExitsZero) {
    TcpPeer peer;
    const std::string expected = Expected();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(peer.Port()))), 0) << err.str();
    ASSERT_TRUE(peer.WaitForBytes(expected.size()));
    EXPECT_EQ(peer.Received(), expected);
    EXPECT_NE(err.str().find("100%\n"), std::string::npos);
    EXPECT_NE(err.str().find("Cut data sent successfully."), std::string::npos);
}

TEST_F(HeadlessSendTest, StoredToolSettingsShapeTheText) {
    // The tool switches are stored on: the default carrier's command, speed and
    // pressure lead the text of a family that frames it with a tool prefix.
    config = dir.Write("toleno.json", R"({"clientname":"toleno","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                                      R"("toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1","speed":"VS30;","pressure":"FS120;"}}})");
    ASSERT_TRUE(cut_core::SaveApplyCmdToHpgl(store, true));
    ASSERT_TRUE(cut_core::SaveApplyToHpgl(store, true));
    const std::string expected = Expected();
    EXPECT_EQ(expected.rfind("IN;SP1;VS30;FS120;", 0), 0u) << expected;
    TcpPeer peer;
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(peer.Port()))), 0) << err.str();
    ASSERT_TRUE(peer.WaitForBytes(expected.size()));
    EXPECT_EQ(peer.Received(), expected);
}

TEST_F(HeadlessSendTest, ClosedPortExitsOneWithTheConnectMessage) {
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(comm_test::ClosedPort()))), 1);
    EXPECT_NE(err.str().find("Failed to connect via TCP."), std::string::npos) << err.str();
}

TEST_F(HeadlessSendTest, BadTargetAndBadJobExitOne) {
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("carrier-pigeon:1")), 1);
    EXPECT_NE(err.str().find("invalid --send target"), std::string::npos);
    HeadlessSendRequest r = Request("tcp:127.0.0.1:9");
    r.jobPath = (dir.Path() / "missing.json").string();
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    EXPECT_NE(err.str().find("Failed to load cut job: "), std::string::npos);
}

TEST_F(HeadlessSendTest, CancelEndsCleanlyWithExitOne) {
    TcpPeer::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    TcpPeer peer(b);
    // A job big enough to outlast the buffers.
    std::string paths;
    for (int i = 0; i < 2000; ++i) {
        if (i) paths += ",";
        paths += R"({"id":"p)" + std::to_string(i) + R"(","d":"M0 0 L10 )" + std::to_string(i % 97) + R"( L5 20 Z"})";
    }
    job = dir.Write("big.cutjob.json", R"({"schema":"ormelcut.cutjob.v1","unit":"mm","paths":[)" + paths + "]}");
    std::atomic<bool> cancel{false};
    HeadlessSendRequest r = Request("tcp:127.0.0.1:" + std::to_string(peer.Port()));
    r.cancel = &cancel;
    std::thread trigger([&] {
        peer.WaitForAccepts(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        peer.Resume();  // the cutter takes the packet it was given, then nothing more comes
    });
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    trigger.join();
    EXPECT_NE(err.str().find("Send failed or cancelled."), std::string::npos) << err.str();
    EXPECT_LT(peer.ReceivedSize(), Expected().size());
}

TEST_F(HeadlessSendTest, CtrlCCancelsTheSendAndRestoresTheHandler) {
    TcpPeer::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    TcpPeer peer(b);
    std::string paths;
    for (int i = 0; i < 2000; ++i) {
        if (i) paths += ",";
        paths += R"({"id":"p)" + std::to_string(i) + R"(","d":"M0 0 L10 )" + std::to_string(i % 97) + R"( L5 20 Z"})";
    }
    job = dir.Write("big.cutjob.json", R"({"schema":"ormelcut.cutjob.v1","unit":"mm","paths":[)" + paths + "]}");
    HeadlessSendRequest r = Request("tcp:127.0.0.1:" + std::to_string(peer.Port()));
    r.handleSigint = true;
    std::thread trigger([&] {
        // The handler is in place before the connection is made.
        peer.WaitForAccepts(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        peer.Resume();
    });
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    trigger.join();
    EXPECT_NE(err.str().find("cancelling the send"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Send failed or cancelled."), std::string::npos);
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A job of `count` small paths, large enough to take many packets.
std::string BigJobText(int count) {
    std::string paths;
    for (int i = 0; i < count; ++i) {
        if (i) paths += ",";
        paths += R"({"id":"p)" + std::to_string(i) + R"(","d":"M0 0 L10 )" + std::to_string(i % 97) + R"( L5 20 Z"})";
    }
    return R"({"schema":"ormelcut.cutjob.v1","unit":"mm","paths":[)" + paths + "]}";
}

TEST_F(HeadlessSendTest, CtrlCStopsWithinAPacketOfTheSignal) {
    // 1 KiB packets 20 ms apart to a cutter that reads everything at once.
    config = dir.Write("paced.json", R"({"clientname":"brevan","communication":{"tcpIp":)"
                                     R"({"interPacketDelayMs":20,"maxPacketSize":1024}}})");
    job = dir.Write("big.cutjob.json", BigJobText(3000));
    const std::size_t total = Expected().size();
    ASSERT_GT(total, 60u * 1024);
    TcpPeer peer;
    HeadlessSendRequest r = Request("tcp:127.0.0.1:" + std::to_string(peer.Port()));
    r.handleSigint = true;
    std::size_t atSignal = 0;
    std::thread trigger([&] {
        ASSERT_TRUE(peer.WaitForBytes(8 * 1024));
        atSignal = peer.ReceivedSize();
        ::kill(::getpid(), SIGINT);
    });
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    trigger.join();
    // The packet being written when the signal came may still arrive, and one
    // more that left between the count and the signal; not the several that
    // a check every 100 ms let through.
    EXPECT_LE(peer.ReceivedSize(), atSignal + 2 * 1024) << err.str();
    EXPECT_LT(peer.ReceivedSize(), total);
    EXPECT_NE(err.str().find("Send failed or cancelled. cancelled"), std::string::npos) << err.str();
}

TEST_F(HeadlessSendTest, CtrlCEndsASendTheCutterStoppedTaking) {
    // The cutter accepts and then never reads: the write is stuck in the
    // socket, and only the two-hour stall limit would have ended it.
    TcpPeer::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    TcpPeer peer(b);
    job = dir.Write("big.cutjob.json", BigJobText(4000));
    HeadlessSendRequest r = Request("tcp:127.0.0.1:" + std::to_string(peer.Port()));
    r.handleSigint = true;
    r.controller.sendWaitLimitMs = 7200000;
    auto run = std::async(std::launch::async, [&] { return cut_app::RunHeadlessSend(r); });
    ASSERT_TRUE(peer.WaitForAccepts(1));
    // The send has begun; the cutter's small buffer is full at once.
    ASSERT_TRUE(log.WaitFor("DoSendData - Sending"));
    ::kill(::getpid(), SIGINT);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "Ctrl-C did not end the send";
    EXPECT_EQ(run.get(), 1);
    EXPECT_NE(err.str().find("cancelling the send"), std::string::npos) << err.str();
    peer.Resume();
}

TEST_F(HeadlessSendTest, AResetCutterIsAFailureWithTheReasonAndTheBytesReached) {
    job = dir.Write("big.cutjob.json", BigJobText(3000));
    const std::size_t total = Expected().size();
    TcpPeer::Behaviour b;
    b.resetAfter = total - 20000;
    TcpPeer peer(b);
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(peer.Port()))), 1);
    const std::string text = err.str();
    EXPECT_EQ(text.find("Cut data sent successfully."), std::string::npos) << text;
    EXPECT_NE(text.find("Send failed or cancelled. "), std::string::npos) << text;
    EXPECT_NE(text.find("of " + std::to_string(total)), std::string::npos) << text;
}

TEST_F(HeadlessSendTest, ScanAndCutJobIsSentInParts) {
    job = dir.Write("scan.cutjob.json", R"({"schema":"ormelcut.cutjob.v1","unit":"mm","mode":"ScanAndCut",)"
                                        R"("scanArea":{"left":10,"top":10,"right":110,"bottom":210,"segments":2},)"
                                        R"("paths":[{"id":"a","d":"M0 0 L80 0 L80 50 L0 50 Z"}],)"
                                        R"("pagePaths":[{"id":"a","d":"M20 30 L100 30 L100 80 L20 80 Z"},)"
                                        R"({"id":"b","d":"M20 140 L100 140 L100 190 L20 190 Z"}]})");
    config = dir.Write("scan_config.json", R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                                           R"("controlCmdSet":{"scancutSet":{"cmd":"SC{XLENGTH},{YLENGTH};","premoveCmd":"PA{OFFSETX},{OFFSETY};"}}})");
    const cut_core::PreparedJob prepared =
        cut_core::PrepareJob(cut_core::LoadCutJob(job), cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store), cut_core::PrepareMode::Send);
    ASSERT_TRUE(prepared.ok) << prepared.error;
    ASSERT_EQ(prepared.parts.size(), 2u);
    TcpPeer peer;
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(peer.Port()))), 0) << err.str();
    ASSERT_TRUE(peer.WaitForBytes(prepared.deviceText.size()));
    EXPECT_EQ(peer.Received(), prepared.deviceText);
    EXPECT_TRUE(log.HasSubstring("Send HPGL completed via TCP, payload=2"));

    // --export-device writes every byte the cutter got, pre-moves included.
    std::ostringstream exported;
    EXPECT_EQ(cut_app::RunDeviceExport(Request(""), "-", &exported), 0) << err.str();
    EXPECT_EQ(exported.str(), peer.Received());
    EXPECT_NE(exported.str().find("PA"), std::string::npos);
}

// socat, a program nobody here wrote, as the cutter: it writes what it gets to a file.
TEST_F(HeadlessSendTest, SocatListenerReceivesExactlyTheDeviceText) {
    if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat not installed";
    const std::uint16_t port = comm_test::ClosedPort();
    const std::string out = (dir.Path() / "out.plt").string();
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
        const std::string file = "OPEN:" + out + ",creat";
        ::execlp("socat", "socat", "-u", listen.c_str(), file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Wait until socat listens (its one accept must go to the send).
    bool listening = false;
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    for (int i = 0; i < 500 && !listening; ++i) {
        std::ifstream tcp("/proc/net/tcp");
        std::string line;
        while (std::getline(tcp, line)) {
            if (line.find(std::string("0100007F") + hexPort) != std::string::npos && line.find(" 0A ") != std::string::npos)
                listening = true;
        }
        if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(listening);
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(port))), 0) << err.str();
    int status = 0;
    ::waitpid(child, &status, 0);  // socat ends when the connection closes
    std::ifstream in(out, std::ios::binary);
    std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received, Expected());
}

}  // namespace
