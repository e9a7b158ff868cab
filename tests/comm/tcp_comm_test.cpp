// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "comm/tcp_comm.h"
#include "comm_test_util.h"
#include "support/log_capture.h"
#include "support/loopback_cutter.h"
#include "support/temp_dir.h"

namespace {

using comm_test::HpglPayload;
using comm_test::ProgressLog;
using cut_core::ChannelTiming;
using cut_core::TcpComm;
using test_support::LogCapture;
using test_support::LoopbackCutter;
using test_support::TempDir;

ChannelTiming FastTiming() {
    ChannelTiming t;
    t.defaultInterPacketMs = 0;
    t.waitSliceMs = 20;
    t.disconnectWaitMs = 100;
    return t;
}

class TcpCommTest : public ::testing::Test {
protected:
    // A configuration file with the given "tcpIp"/"usbPrintPort" text, or none.
    std::unique_ptr<TcpComm> Open(LoopbackCutter& peer, const std::string& communication = "",
                                  ChannelTiming timing = FastTiming()) {
        auto tcp = std::make_unique<TcpComm>();
        tcp->SetTiming(timing);
        tcp->SetPluginConfigPath(communication.empty()
                                     ? (dir.Path() / "absent.json").string()
                                     : dir.Write("plugin_config.json", R"({"communication":{)" + communication + "}}"));
        tcp->SetProgressCallback([this](double p) { progress.Add(p); });
        EXPECT_TRUE(tcp->Initialize());
        EXPECT_TRUE(tcp->Connect("127.0.0.1", peer.Port()));
        return tcp;
    }

    TempDir dir;
    ProgressLog progress;
    LogCapture log;
};

TEST_F(TcpCommTest, DefaultsSendChunksOfAtMost512BytesEndingOnSemicolon) {
    LoopbackCutter peer;
    auto tcp = Open(peer);
    const std::string payload = HpglPayload(5000);
    ASSERT_TRUE(tcp->SendData(payload));
    ASSERT_TRUE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    ASSERT_TRUE(peer.WaitForBytes(payload.size()));
    EXPECT_EQ(peer.Received(), payload);

    const auto offsets = progress.Offsets(payload.size());
    ASSERT_GE(offsets.size(), 10u);
    std::size_t previous = 0;
    for (std::size_t end : offsets) {
        EXPECT_LE(end - previous, 512u);
        EXPECT_EQ(payload[end - 1], ';') << "packet ending at " << end;
        previous = end;
    }
    EXPECT_EQ(previous, payload.size());
    EXPECT_EQ(progress.Values().back(), 100.0);
    EXPECT_TRUE(log.HasSubstring("maxChunk=512 (tcpIp.maxPacketSize unset -> min(usb,max default)), usbMaxPacket=1024"));
    EXPECT_TRUE(log.HasSubstring("|TcpComm::DoSendData - Successfully sent 5000 bytes in "));
    EXPECT_TRUE(tcp->IsConnected());
}

TEST_F(TcpCommTest, PacingValuesFromConfigurationAreClamped) {
    struct Case {
        std::string communication;
        std::string header;
    } cases[] = {
        {R"("tcpIp":{"maxPacketSize":8})", "maxChunk=16 (tcpIp.maxPacketSize set), usbMaxPacket=1024, interPacketMs=15"},
        {R"("tcpIp":{"maxPacketSize":100000})", "maxChunk=65536 (tcpIp.maxPacketSize set)"},
        {R"("usbPrintPort":{"maxpacketsize":256},"tcpIp":{})", "maxChunk=256 (tcpIp.maxPacketSize unset -> min(usb,max default)), usbMaxPacket=256"},
        {R"("tcpIp":{"interPacketDelayMs":0})", "interPacketMs=15, drainWindow=32768 B / +120 ms, split prefer ';' then space"},
    };
    for (const Case& c : cases) {
        LoopbackCutter peer;
        ChannelTiming timing = FastTiming();
        timing.defaultInterPacketMs = 15;  // what the header reports when the file sets none
        auto tcp = Open(peer, c.communication, timing);
        ASSERT_TRUE(tcp->SendData(std::string("IN;PU0,0;")));
        ASSERT_TRUE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
        EXPECT_TRUE(log.HasSubstring(c.header)) << c.communication;
    }
}

TEST_F(TcpCommTest, HonoursMaxPacketSizeAndInterPacketDelay) {
    LoopbackCutter peer;
    auto tcp = Open(peer, R"("tcpIp":{"maxPacketSize":100,"interPacketDelayMs":20})");
    const std::string payload = HpglPayload(1000);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(tcp->SendData(payload));
    ASSERT_TRUE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(peer.WaitForBytes(payload.size()));
    EXPECT_EQ(peer.Received(), payload);
    const auto offsets = progress.Offsets(payload.size());
    std::size_t previous = 0;
    for (std::size_t end : offsets) {
        EXPECT_LE(end - previous, 100u);
        previous = end;
    }
    // A pause follows every chunk but the last.
    EXPECT_GE(elapsed, std::chrono::milliseconds(20 * (static_cast<int>(offsets.size()) - 1)));
}

TEST_F(TcpCommTest, DrainPauseAfterEvery32768Bytes) {
    LoopbackCutter peer;
    auto tcp = Open(peer);
    std::string payload;
    while (payload.size() < 70000) payload += "PD123,45;";  // 9-byte commands: 504-byte chunks
    ASSERT_TRUE(tcp->SendData(payload));
    ASSERT_TRUE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    ASSERT_TRUE(peer.WaitForBytes(payload.size()));

    // The rule worked through by hand: pause after the chunk that brings the
    // count since the last pause to 32768 or more, never after the last chunk.
    std::vector<std::string> expected;
    std::size_t offset = 0, since = 0;
    while (offset < payload.size()) {
        const std::size_t len = std::min<std::size_t>(504, payload.size() - offset);
        offset += len;
        since += len;
        if (offset == payload.size()) break;
        if (since >= 32768) {
            expected.push_back("DEBUG|TcpComm::DoSendData - drain window pause at offset " + std::to_string(offset) + " (+120 ms)");
            since = 0;
        }
    }
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(log.Matching("drain window pause"), expected);
    EXPECT_TRUE(log.Has("DEBUG|TcpComm::DoSendData - chunk #0 offset=0 len=504"));
    EXPECT_TRUE(log.Has("DEBUG|TcpComm::DoSendData - chunk #64 offset=32256 len=504"));
}

TEST_F(TcpCommTest, PeerResetFailsTheSendAndClosesTheChannel) {
    LoopbackCutter::Behaviour b;
    b.resetAfter = 20000;
    LoopbackCutter peer(b);
    auto tcp = Open(peer);
    const std::string payload = HpglPayload(4 * 1024 * 1024);
    ASSERT_TRUE(tcp->SendData(payload));
    EXPECT_FALSE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    EXPECT_TRUE(log.HasSubstring(
        ", err=10054 (WSAECONNRESET (peer closed connection, often buffer/overrun or device reset)). If 10054 near ~64KB: "
        "raise interPacketDelayMs (e.g. 40\xE2\x80\x93" "80), try maxPacketSize 256; built-in drain pause every 32768 B +120 ms "
        "(chunk cap 512, default interPacket 15 ms)."));
    // The next send connects afresh; this one is not sent again.
    EXPECT_FALSE(tcp->IsConnected());
    EXPECT_TRUE(log.Has("INFO |TcpComm::DoSendData - Closing the connection; the next send connects again"));
    EXPECT_LT(progress.Values().empty() ? 0.0 : progress.Values().back(), 100.0);
}

// A slow cutter that resets 20,000 bytes before the end: every byte was handed
// to the socket, yet the cutter never took the last of them.
TEST_F(TcpCommTest, ResetBeforeTheCutterTookTheLastBytesIsAFailure) {
    const std::string payload = HpglPayload(362029);
    LoopbackCutter::Behaviour b;
    b.resetAfter = payload.size() - 20000;
    b.receiveBuffer = 4096;
    b.readChunk = 1024;
    LoopbackCutter peer(b);
    auto tcp = Open(peer);
    ASSERT_TRUE(tcp->SendData(payload));
    EXPECT_FALSE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    EXPECT_FALSE(log.HasSubstring("Successfully sent"));
    EXPECT_NE(progress.Values().empty() ? 0.0 : progress.Values().back(), 100.0);
    // The reason names the bytes the cutter acknowledged, short of the whole.
    const std::string why = tcp->LastFailure();
    EXPECT_NE(why.find(" of 362029 bytes"), std::string::npos) << why;
    EXPECT_FALSE(tcp->IsConnected());
}

// The peer is reached again after it went away: the failed send closed the
// channel, a new listener on the same port gets the next send whole.
TEST_F(TcpCommTest, SendAfterAPeerRestartConnectsAfresh) {
    auto first = std::make_unique<LoopbackCutter>();
    const std::uint16_t port = first->Port();
    auto tcp = Open(*first);
    ASSERT_TRUE(tcp->SendData(std::string("IN;PU0,0;")));
    ASSERT_TRUE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    ASSERT_TRUE(first->WaitForBytes(9));
    first.reset();  // the cutter is switched off

    ASSERT_TRUE(tcp->SendData(std::string("IN;PD1,1;")));
    EXPECT_FALSE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    EXPECT_FALSE(tcp->IsConnected());

    LoopbackCutter::Behaviour b;
    b.port = port;
    LoopbackCutter second(b);
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(tcp->Connect("127.0.0.1", port));
    ASSERT_TRUE(tcp->SendData(std::string("IN;PD2,2;")));
    EXPECT_TRUE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    ASSERT_TRUE(second.WaitForBytes(9));
    EXPECT_EQ(second.Received(), "IN;PD2,2;");  // nothing of the failed send
}

// Between sends the channel tells a cutter that ended the connection from one
// that is quiet or talks back, without sending or reading anything.
TEST_F(TcpCommTest, ConnectionLostTellsAnEndedConnectionFromALiveOne) {
    enum class End { None, Close, Reset };
    struct Case {
        const char* name;
        std::string sentBack;  // the cutter sends these bytes unasked first
        End end;
        bool lost;
        std::string why;
    };
    const Case cases[] = {
        {"quiet", "", End::None, false, ""},
        {"talks back", "READY\r\n", End::None, false, ""},
        {"closed", "", End::Close, true, "the cutter closed the connection"},
        {"reset", "", End::Reset, true, "the cutter reset the connection (error 10054)"},
        {"talks back, then closes", "READY\r\n", End::Close, true, "the cutter closed the connection"},
        {"talks back, then resets", "READY\r\n", End::Reset, true, "the cutter reset the connection (error 10054)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackCutter peer;
        auto tcp = Open(peer);
        ASSERT_TRUE(peer.WaitForAccepts(1));
        if (!c.sentBack.empty()) {
            ASSERT_TRUE(peer.SendBack(c.sentBack));
        }
        if (c.end != End::None) {
            ASSERT_TRUE(peer.DropConnection(c.end == End::Reset));
        }
        std::string why;
        EXPECT_EQ(tcp->ConnectionLost(&why), c.lost);
        EXPECT_EQ(why, c.why);
        // Whatever it found, the owner decides what becomes of the channel.
        EXPECT_TRUE(tcp->IsConnected());
        if (!c.lost) {
            // Nothing was read: the cutter's bytes still wait, and a second look agrees.
            EXPECT_EQ(test_support::LookUpSender(peer.SenderPort(), peer.Port()).unread, c.sentBack.size());
            EXPECT_FALSE(tcp->ConnectionLost());
        }
    }
    // A channel that is not connected has nothing to lose.
    TcpComm idle;
    EXPECT_FALSE(idle.ConnectionLost());
}

// The first packet (64 KiB) is more than the socket and a cutter that never
// reads can hold, so the write is certainly stuck when the cancel comes.
TEST_F(TcpCommTest, CancelEndsAWriteThePeerNeverTakes) {
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter peer(b);
    ChannelTiming timing = FastTiming();
    timing.stallTimeoutMs = 20000;  // far beyond what the cancel may take
    auto tcp = Open(peer, R"("tcpIp":{"maxPacketSize":65536})", timing);
    std::string payload(300000, 'A');
    payload.back() = ';';
    ASSERT_TRUE(tcp->SendData(payload));
    ASSERT_TRUE(log.WaitFor("TcpComm::DoSendData - chunk #0 offset=0 len=65536"));
    tcp->CancelSend();
    EXPECT_FALSE(tcp->WaitForSendComplete(cut_core::kNoTimeLimit));
    EXPECT_TRUE(log.Has("WARN |TcpComm::DoSendData - Send cancelled by user"));
    EXPECT_FALSE(log.HasSubstring("stall timeout"));
    // The stuck packet is thrown away with the connection, not fed on.
    EXPECT_FALSE(tcp->IsConnected());
    EXPECT_TRUE(progress.Values().empty());
    peer.Resume();
    ASSERT_TRUE(peer.WaitForClose());
    EXPECT_LT(peer.ReceivedSize(), 65536u);
}

TEST_F(TcpCommTest, PeerThatStopsReadingEndsInStallTimeout) {
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter peer(b);
    ChannelTiming timing = FastTiming();
    timing.stallTimeoutMs = 200;
    auto tcp = Open(peer, "", timing);
    ASSERT_TRUE(tcp->SendData(HpglPayload(8 * 1024 * 1024)));
    EXPECT_FALSE(tcp->WaitForSendComplete(cut_core::kNoTimeLimit));
    EXPECT_TRUE(log.Has("WARN |TcpComm::WaitForSendComplete - stall timeout 200 ms (no byte progress)"));
    tcp->CancelSend();
    EXPECT_TRUE(log.Has("INFO |TcpComm::CancelSend - Send task cancelled"));
    // Closing wakes the send blocked on the full buffer.
    tcp->Disconnect();
    EXPECT_FALSE(tcp->IsConnected());
    EXPECT_FALSE(tcp->WaitForSendComplete(1000));
}

TEST_F(TcpCommTest, ProgressAndCancellationFollowWhatASlowReaderAccepted) {
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    b.receiveBuffer = 4096;
    LoopbackCutter peer(b);
    auto tcp = Open(peer);
    const std::string payload = HpglPayload(1024 * 1024);
    ASSERT_TRUE(tcp->SendData(payload));
    EXPECT_FALSE(tcp->WaitForSendComplete(300));
    EXPECT_TRUE(log.Has("WARN |TcpComm::WaitForSendComplete - absolute timeout 300 ms"));
    // With the send buffer capped, only the buffers' worth counts as sent, not
    // the megabyte a default socket would have swallowed.
    const auto sent = progress.Offsets(payload.size());
    const std::size_t reported = sent.empty() ? 0 : sent.back();
    EXPECT_LT(reported, 200u * 1024u);

    tcp->CancelSend();
    EXPECT_FALSE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    EXPECT_TRUE(log.Has("WARN |TcpComm::DoSendData - Send cancelled by user"));
    const auto finalOffsets = progress.Offsets(payload.size());
    ASSERT_FALSE(finalOffsets.empty());
    // A send stuck in a write drops its connection with what was still
    // queued: the cutter gets a prefix of what was reported, never more.
    peer.Resume();
    const std::string received = peer.Received();
    EXPECT_LE(received.size(), finalOffsets.back());
    EXPECT_EQ(received, payload.substr(0, received.size()));
    EXPECT_LT(finalOffsets.back(), payload.size());
}

TEST_F(TcpCommTest, NextPayloadRightAfterCompletionIsAccepted) {
    // Scan-and-cut queues each part the moment the previous one completes.
    LoopbackCutter peer;
    auto tcp = Open(peer);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string part = "PA" + std::to_string(i) + ",0;";
        expected += part;
        ASSERT_TRUE(tcp->SendData(part)) << i;
        ASSERT_TRUE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs)) << i;
    }
    ASSERT_TRUE(peer.WaitForBytes(expected.size()));
    EXPECT_EQ(peer.Received(), expected);
}

TEST_F(TcpCommTest, SecondSendDataWhileSendingIsRefused) {
    LoopbackCutter::Behaviour b;
    b.startPaused = true;
    LoopbackCutter peer(b);
    auto tcp = Open(peer);
    ASSERT_TRUE(tcp->SendData(HpglPayload(4 * 1024 * 1024)));
    EXPECT_FALSE(tcp->SendData(std::string("IN;")));
    EXPECT_TRUE(log.Has("WARN |TcpComm::SendData - Previous task still in progress"));
    tcp->CancelSend();
    peer.Resume();
    EXPECT_FALSE(tcp->WaitForSendComplete(cut_core::kSendWaitLimitMs));
    // Nothing is re-sent by itself: the peer got a prefix of the first payload only.
    EXPECT_LT(peer.ReceivedSize(), 4u * 1024u * 1024u);
}

TEST_F(TcpCommTest, RefusedPortFailsConnect) {
    TcpComm tcp;
    ASSERT_TRUE(tcp.Initialize());
    EXPECT_FALSE(tcp.Connect("127.0.0.1", test_support::ClosedPort()));
    EXPECT_TRUE(log.Has("ERROR|TcpComm::Connect - connect failed"));
    EXPECT_FALSE(tcp.IsConnected());
    EXPECT_FALSE(tcp.SendData(std::string("IN;")));
    EXPECT_TRUE(log.Has("ERROR|TcpComm::SendData - Not connected"));
}

TEST_F(TcpCommTest, SendWithoutAWorkerIsRefused) {
    LoopbackCutter peer;
    TcpComm tcp;
    ASSERT_TRUE(tcp.Connect("127.0.0.1", peer.Port()));  // Initialize was never called
    EXPECT_FALSE(tcp.SendData(std::string("IN;")));
    EXPECT_TRUE(log.Has("ERROR|TcpComm::SendData - Send thread is not running"));
    EXPECT_TRUE(tcp.WaitForSendComplete(0));  // nothing queued
}

TEST_F(TcpCommTest, ConnectsOverIpv6AndAcceptsBracketedHost) {
    LoopbackCutter::Behaviour b;
    b.ipv6 = true;
    LoopbackCutter peer(b);
    if (!peer.Ok()) GTEST_SKIP() << "no ::1 on this machine";
    std::size_t expected = 0;
    for (const char* host : {"::1", "[::1]"}) {
        TcpComm tcp;
        tcp.SetTiming(FastTiming());
        tcp.SetPluginConfigPath((dir.Path() / "absent.json").string());
        ASSERT_TRUE(tcp.Initialize());
        ASSERT_TRUE(tcp.Connect(host, peer.Port())) << host;
        ASSERT_TRUE(tcp.SendData(std::string("IN;PU0,0;")));
        EXPECT_TRUE(tcp.WaitForSendComplete(cut_core::kSendWaitLimitMs));
        // The peer serves one connection at a time: let it read this one before the next arrives.
        expected += 9;
        EXPECT_TRUE(peer.WaitForBytes(expected)) << host;
    }
    EXPECT_EQ(peer.Received(), "IN;PU0,0;IN;PU0,0;");
}

TEST_F(TcpCommTest, EmptyPayloadQueuesNothingAndWaitGivesLastResult) {
    LoopbackCutter peer;
    auto tcp = Open(peer);
    EXPECT_TRUE(tcp->SendData(std::string()));
    EXPECT_TRUE(log.Has("WARN |TcpComm::SendData - Empty data"));
    EXPECT_TRUE(tcp->WaitForSendComplete(0));
    tcp->CancelSend();  // no task: nothing happens, nothing is logged
    EXPECT_FALSE(log.HasSubstring("CancelSend"));
}

TEST_F(TcpCommTest, LifecycleLogLines) {
    {
        LoopbackCutter peer;
        auto tcp = Open(peer);
        tcp->Cleanup();
    }
    for (const char* line : {"INFO |TcpComm::Initialize - Initializing TCP communication",
                             "INFO |TcpComm::Initialize - TCP communication initialized successfully",
                             "INFO |TcpComm::SendThreadWorker - Send thread started",
                             "INFO |TcpComm::Cleanup - Cleaning up TCP communication",
                             "INFO |TcpComm::SendThreadWorker - Exit event signaled",
                             "INFO |TcpComm::SendThreadWorker - Send thread exiting",
                             "INFO |TcpComm::Disconnect - Closing socket",
                             "INFO |TcpComm::Cleanup - TCP communication cleanup completed"}) {
        EXPECT_TRUE(log.Has(line)) << line;
    }
    EXPECT_EQ(log.Matching("cleanup completed").size(), 1u);  // the destructor does not repeat it
}

}  // namespace
