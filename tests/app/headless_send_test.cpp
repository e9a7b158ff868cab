// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "app/headless_send.h"
#include "config/settings_store.h"
#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"
#include "log/logger.h"
#include "support/cut_jobs.h"
#include "support/log_capture.h"
#include "support/loopback_cutter.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using cut_app::HeadlessSendRequest;
using test_support::CutJobJson;
using test_support::LogCapture;
using test_support::LoopbackCutter;
using test_support::ManySmallPaths;
using test_support::TempDir;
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
    // The rejected forms cover an empty string, a missing, empty or non-numeric port, an
    // unbracketed IPv6 host, a bracket with no colon after it, an empty host, a non-numeric baud,
    // empty serial and usb names and an unknown scheme. Each one must give the same usage text in
    // error.
    for (const char* bad : {"", "tcp:host", "tcp::1:9100", "tcp:[::1]9100", "tcp::9100", "tcp:h:port", "serial:",
                            "serial:ttyS0:fast", "usb:", "lpt:1"}) {
        EXPECT_FALSE(cut_app::ParseSendTarget(bad, t, error)) << bad;
        EXPECT_NE(error.find("expected tcp:HOST:PORT, serial:PORTNAME[:BAUD] or usb:HARDWAREID"), std::string::npos);
    }
}

// Each test gets a fresh temp folder with a two-path job and a config with one default tool
// carrier and a 1 ms packet delay. Tests may overwrite job or config before calling Request or
// Expected, because both read the members at call time.
class HeadlessSendTest : public ::testing::Test {
protected:
    // store is built from dir.Path(), so dir must be declared before store. Declaration order, not
    // the initializer list, decides which member is constructed first.
    HeadlessSendTest() : store(dir.Path() / "settings") {
        cut_core::SetSettingsRoot(cut_core::kOrmelDeskSettingsRoot);
        job = dir.Write("job.cutjob.json",
                        CutJobJson(std::string(test_support::kSquarePath) + "," + test_support::kTrianglePath));
        config = dir.Write("plugin_config.json", R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                                                 R"("toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1","speed":"VS30;","pressure":"FS120;"}}})");
    }
    // Clears the tool temp root so it does not carry over into the next test.
    ~HeadlessSendTest() override { cut_core::SetToolTempRoot({}); }
    // Short controller waits keep the failure and cancel paths quick: 20 ms wait slices, 100 ms
    // for a disconnect, 10 ms between scan parts and 200 ms for a cancel. handleSigint starts off,
    // so only the tests that raise SIGINT touch the process handler.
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
    // Runs the same load, stored settings and PrepareMode::Send steps as the send, using the
    // current job, config and store. Comparing against this checks the transport rather than the
    // conversion.
    std::string Expected() {
        const cut_core::CutJob loaded = cut_core::LoadCutJob(job);
        return cut_core::PrepareJob(loaded, cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store), cut_core::PrepareMode::Send).deviceText;
    }

    TempDir dir;
    cut_core::JsonSettingsStore store;
    std::string job;
    std::string config;
    // RunHeadlessSend writes its progress and status text here, and the tests search it.
    std::ostringstream err;
    // Captures logger lines, so the cancel tests can wait for the TcpComm messages that mark each
    // stage of the send.
    LogCapture log;
};

TEST_F(HeadlessSendTest, DeliversTheDeviceTextAndExitsZero) {
    LoopbackCutter cutter;
    const std::string expected = Expected();
    // An empty expectation would let both WaitForBytes and the equality check pass with nothing
    // sent.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(cut_app::RunHeadlessSend(Request(cutter.Target())), 0) << err.str();
    // Waits until the cutter has read every expected byte before comparing, so the check does not
    // race the cutter's reader.
    ASSERT_TRUE(cutter.WaitForBytes(expected.size()));
    EXPECT_EQ(cutter.Received(), expected);
    // The Percent progress style must reach a final "100%" line.
    EXPECT_NE(err.str().find("100%\n"), std::string::npos);
    EXPECT_NE(err.str().find("Cut data sent successfully."), std::string::npos);
}

TEST_F(HeadlessSendTest, StoredToolSettingsShapeTheText) {
    // The tool switches are stored on: the default carrier's command, speed and
    // pressure lead the text of a family that frames it with a tool prefix.
    config = dir.Write("toleno.json", R"({"clientname":"toleno","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                                      R"("toolSet":{"toolcarrier1":{"default":true,"cmd":"SP1","speed":"VS30;","pressure":"FS120;"}}})");
    // Both switches are saved into the store before Expected runs, because Expected and the send
    // each read them from there.
    ASSERT_TRUE(cut_core::SaveApplyCmdToHpgl(store, true));
    ASSERT_TRUE(cut_core::SaveApplyToHpgl(store, true));
    const std::string expected = Expected();
    // rfind with position 0 is a starts-with check: the default carrier's SP1, VS30 and FS120 must
    // follow IN at the very start.
    EXPECT_EQ(expected.rfind("IN;SP1;VS30;FS120;", 0), 0u) << expected;
    LoopbackCutter cutter;
    EXPECT_EQ(cut_app::RunHeadlessSend(Request(cutter.Target())), 0) << err.str();
    ASSERT_TRUE(cutter.WaitForBytes(expected.size()));
    EXPECT_EQ(cutter.Received(), expected);
}

TEST_F(HeadlessSendTest, ClosedPortExitsOneWithTheConnectMessage) {
    // ClosedPort gives a port that nothing listens on, so the TCP connect fails and the run
    // returns 1.
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(test_support::ClosedPort()))), 1);
    EXPECT_NE(err.str().find("Failed to connect via TCP."), std::string::npos) << err.str();
}

TEST_F(HeadlessSendTest, BadTargetAndBadJobExitOne) {
    // err accumulates across both runs, so each find only shows that its message appeared at some
    // point.
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("carrier-pigeon:1")), 1);
    EXPECT_NE(err.str().find("invalid --send target"), std::string::npos);
    // The target is well formed, so the failure here comes from the missing job path.
    HeadlessSendRequest r = Request("tcp:127.0.0.1:9");
    r.jobPath = (dir.Path() / "missing.json").string();
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    EXPECT_NE(err.str().find("Failed to load cut job: "), std::string::npos);
}

// The cutter stops reading, so the send is certainly running when the cancel
// comes; it reads again only once the send has given up, and then gets the start
// of the text and the end of the connection.
TEST_F(HeadlessSendTest, CancelEndsCleanlyWithExitOne) {
    // The cutter starts paused with a 4096-byte receive buffer. Once the socket buffers fill, the
    // send blocks mid-write and cannot finish before the cancel arrives.
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter cutter(b);
    job = dir.Write("big.cutjob.json", CutJobJson(ManySmallPaths(2000)));  // more than the buffers hold
    std::atomic<bool> cancel{false};
    HeadlessSendRequest r = Request(cutter.Target());
    r.cancel = &cancel;
    // The trigger sets cancel only after the send has logged that it is sending. It resumes the
    // cutter only after the cancel is logged, so the cutter's later reads cannot let the send
    // complete first.
    std::thread trigger([&] {
        EXPECT_TRUE(log.WaitFor("TcpComm::DoSendData - Sending"));
        cancel = true;
        EXPECT_TRUE(log.WaitFor("TcpComm::DoSendData - Send cancelled by user"));
        cutter.Resume();
    });
    // The send runs on the test thread, and the trigger is joined afterwards so its EXPECTs finish
    // before the checks below.
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    trigger.join();
    EXPECT_NE(err.str().find("Send failed or cancelled."), std::string::npos) << err.str();
    ASSERT_TRUE(cutter.WaitForClose());
    // Receiving fewer bytes than the full text shows the send stopped early rather than completing
    // after Resume.
    EXPECT_LT(cutter.ReceivedSize(), Expected().size());
}

TEST_F(HeadlessSendTest, CtrlCCancelsTheSendAndRestoresTheHandler) {
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter cutter(b);
    job = dir.Write("big.cutjob.json", CutJobJson(ManySmallPaths(2000)));
    HeadlessSendRequest r = Request(cutter.Target());
    // With handleSigint set, the run installs its own SIGINT handler and must put the default back
    // when it returns.
    r.handleSigint = true;
    std::thread trigger([&] {
        // The handler is in place before the connection is made, long before the send.
        EXPECT_TRUE(log.WaitFor("TcpComm::DoSendData - Sending"));
        ::kill(::getpid(), SIGINT);
        EXPECT_TRUE(log.WaitFor("TcpComm::DoSendData - Send cancelled by user"));
        cutter.Resume();
    });
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    trigger.join();
    EXPECT_NE(err.str().find("cancelling the send"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Send failed or cancelled."), std::string::npos);
    // Passing nullptr as the new action only reads the current disposition. SIG_DFL shows the
    // run's handler was removed.
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(HeadlessSendTest, CtrlCStopsWithinAPacketOfTheSignal) {
    // 1 KiB packets 20 ms apart to a cutter that reads everything at once.
    config = dir.Write("paced.json", R"({"clientname":"brevan","communication":{"tcpIp":)"
                                     R"({"interPacketDelayMs":20,"maxPacketSize":1024}}})");
    // 3000 paths give more than 60 KiB, which is at least 60 packets of 1 KiB. A signal at 8 KiB
    // therefore lands well before the end.
    job = dir.Write("big.cutjob.json", CutJobJson(ManySmallPaths(3000)));
    const std::size_t total = Expected().size();
    ASSERT_GT(total, 60u * 1024);
    LoopbackCutter cutter;
    HeadlessSendRequest r = Request(cutter.Target());
    r.handleSigint = true;
    std::size_t atSignal = 0;
    std::thread trigger([&] {
        // An ASSERT inside the lambda only returns from the lambda, leaving atSignal at 0 and the
        // SIGINT unsent.
        ASSERT_TRUE(cutter.WaitForBytes(8 * 1024));
        atSignal = cutter.ReceivedSize();
        ::kill(::getpid(), SIGINT);
    });
    EXPECT_EQ(cut_app::RunHeadlessSend(r), 1);
    trigger.join();
    // The packet being written when the signal came may still arrive, and one
    // more that left between the count and the signal; not the several that
    // a check every 100 ms let through.
    EXPECT_LE(cutter.ReceivedSize(), atSignal + 2 * 1024) << err.str();
    // Receiving fewer bytes than the total shows the signal really cut the send short.
    EXPECT_LT(cutter.ReceivedSize(), total);
    // The cancel reason follows the failure message in err.
    EXPECT_NE(err.str().find("Send failed or cancelled. cancelled"), std::string::npos) << err.str();
}

TEST_F(HeadlessSendTest, CtrlCEndsASendTheCutterStoppedTaking) {
    // The cutter accepts and then never reads: the write is stuck in the
    // socket, and only the two-hour stall limit would have ended it.
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter cutter(b);
    job = dir.Write("big.cutjob.json", CutJobJson(ManySmallPaths(4000)));
    HeadlessSendRequest r = Request(cutter.Target());
    r.handleSigint = true;
    // 7200000 ms is the two-hour stall limit, so the send could not have ended on its own within
    // the test.
    r.controller.sendWaitLimitMs = 7200000;
    // Runs the send on another thread so this thread can deliver SIGINT and bound how long the
    // send takes to end.
    auto run = std::async(std::launch::async, [&] { return cut_app::RunHeadlessSend(r); });
    ASSERT_TRUE(cutter.WaitForAccepts(1));
    // The send has begun; the cutter's small buffer is full at once.
    ASSERT_TRUE(log.WaitFor("DoSendData - Sending"));
    ::kill(::getpid(), SIGINT);
    // kEventCeiling caps the wait. A future that is not ready by then means the blocked write
    // ignored Ctrl-C.
    ASSERT_EQ(run.wait_for(test_support::kEventCeiling), std::future_status::ready) << "Ctrl-C did not end the send";
    EXPECT_EQ(run.get(), 1);
    EXPECT_NE(err.str().find("cancelling the send"), std::string::npos) << err.str();
    // Resumes the cutter only after the send has ended, so its reads cannot unblock the write.
    cutter.Resume();
}

TEST_F(HeadlessSendTest, AResetCutterIsAFailureWithTheReasonAndTheBytesReached) {
    job = dir.Write("big.cutjob.json", CutJobJson(ManySmallPaths(3000)));
    const std::size_t total = Expected().size();
    LoopbackCutter::Behaviour b;
    // The cutter resets the connection 20000 bytes short of the end. The run must report a failure
    // and give the bytes reached "of" the full total.
    b.resetAfter = total - 20000;
    LoopbackCutter cutter(b);
    EXPECT_EQ(cut_app::RunHeadlessSend(Request(cutter.Target())), 1);
    const std::string text = err.str();
    EXPECT_EQ(text.find("Cut data sent successfully."), std::string::npos) << text;
    EXPECT_NE(text.find("Send failed or cancelled. "), std::string::npos) << text;
    EXPECT_NE(text.find("of " + std::to_string(total)), std::string::npos) << text;
}

TEST_F(HeadlessSendTest, ScanAndCutJobIsSentInParts) {
    // A 100 by 200 scan area in two segments with two page paths. The prepared job is checked to
    // have two parts before sending.
    job = dir.Write("scan.cutjob.json",
                    CutJobJson(R"({"id":"a","d":"M0 0 L80 0 L80 50 L0 50 Z"})",
                               R"("mode":"ScanAndCut","scanArea":{"left":10,"top":10,"right":110,"bottom":210,"segments":2},)"
                               R"("pagePaths":[{"id":"a","d":"M20 30 L100 30 L100 80 L20 80 Z"},)"
                               R"({"id":"b","d":"M20 140 L100 140 L100 190 L20 190 Z"}],)"));
    config = dir.Write("scan_config.json", R"({"clientname":"brevan","communication":{"tcpIp":{"interPacketDelayMs":1}},)"
                                           R"("controlCmdSet":{"scancutSet":{"cmd":"SC{XLENGTH},{YLENGTH};","premoveCmd":"PA{OFFSETX},{OFFSETY};"}}})");
    const cut_core::PreparedJob prepared =
        cut_core::PrepareJob(cut_core::LoadCutJob(job), cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store), cut_core::PrepareMode::Send);
    ASSERT_TRUE(prepared.ok) << prepared.error;
    ASSERT_EQ(prepared.parts.size(), 2u);
    LoopbackCutter cutter;
    EXPECT_EQ(cut_app::RunHeadlessSend(Request(cutter.Target())), 0) << err.str();
    ASSERT_TRUE(cutter.WaitForBytes(prepared.deviceText.size()));
    EXPECT_EQ(cutter.Received(), prepared.deviceText);
    // The log line shows the send went out as two payloads, not one.
    EXPECT_TRUE(log.HasSubstring("Send HPGL completed via TCP, payload=2"));

    // --export-device writes every byte the cutter got, pre-moves included.
    std::ostringstream exported;
    // Device export ignores the target, so an empty one is used. "-" sends the bytes to the given
    // stream.
    EXPECT_EQ(cut_app::RunDeviceExport(Request(""), "-", &exported), 0) << err.str();
    EXPECT_EQ(exported.str(), cutter.Received());
    EXPECT_NE(exported.str().find("PA"), std::string::npos);
}

// socat, a program nobody here wrote, as the cutter: it writes what it gets to a file.
TEST_F(HeadlessSendTest, SocatListenerReceivesExactlyTheDeviceText) {
    // Skips rather than fails on machines without socat.
    if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat not installed";
    // ClosedPort supplies a port that is free for socat to bind.
    const std::uint16_t port = test_support::ClosedPort();
    const std::string out = (dir.Path() / "out.plt").string();
    const pid_t child = ::fork();
    // In the child, socat accepts one connection on loopback and copies it one-way into the file,
    // creating it if needed. _exit(127) ends the child if exec fails, without running the parent's
    // test machinery.
    if (child == 0) {
        const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
        const std::string file = "OPEN:" + out + ",creat";
        ::execlp("socat", "socat", "-u", listen.c_str(), file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Wait until socat listens (its one accept must go to the send).
    char local[16];
    // Builds the local-address column that /proc/net/tcp shows for loopback with this port in four
    // hex digits.
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    // Polls the kernel's socket table until a row for that address shows the state the loop takes
    // as listening. Sending earlier could be refused.
    ASSERT_TRUE(test_support::WaitFor([&] {
        std::ifstream tcp("/proc/net/tcp");
        for (std::string line; std::getline(tcp, line);)
            if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
        return false;
    }));
    // Runs only after socat is listening, so its single accept goes to this send.
    EXPECT_EQ(cut_app::RunHeadlessSend(Request("tcp:127.0.0.1:" + std::to_string(port))), 0) << err.str();
    int status = 0;
    ::waitpid(child, &status, 0);  // socat ends when the connection closes
    // Compares the file socat wrote against Expected. Matching shows the send's bytes arrive
    // intact at a listener outside the test support code.
    EXPECT_EQ(test_support::ReadFile(out), Expected());
}

}  // namespace
