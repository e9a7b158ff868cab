// SPDX-License-Identifier: MIT
// A cutter on a TCP port of 127.0.0.1 (or ::1) that records every byte it is
// sent, and a loopback port nothing listens on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

// One reading thread; accepts connection after connection (the newest
// replaces the last, whose unread bytes are kept first) and records what
// arrives. The waits give up after kEventCeiling.
class LoopbackCutter {
public:
    struct Behaviour {
        bool startPaused = false;           // accept, but do not read until Resume()
        std::size_t resetAfter = SIZE_MAX;  // abort (RST) once this many bytes arrived
        std::size_t closeAfter = SIZE_MAX;  // close (end of stream) once this many bytes arrived
        int receiveBuffer = 0;              // SO_RCVBUF before listen, 0 = system's
        std::size_t readChunk = 65536;
        bool ipv6 = false;
        std::uint16_t port = 0;  // 0: any free port
    };

    LoopbackCutter() : LoopbackCutter(Behaviour{}) {}
    explicit LoopbackCutter(Behaviour b);
    ~LoopbackCutter();
    LoopbackCutter(const LoopbackCutter&) = delete;
    LoopbackCutter& operator=(const LoopbackCutter&) = delete;

    bool Ok() const { return ok_; }
    std::uint16_t Port() const { return port_; }
    // As ormelcut-tool --send takes it: "tcp:127.0.0.1:<port>" or "tcp:[::1]:<port>".
    std::string Target() const;
    void Resume() { paused_ = false; }

    std::string Received();
    std::size_t ReceivedSize();
    int Accepts() const { return accepts_.load(); }
    bool WaitForBytes(std::size_t n);
    bool WaitForAccepts(int n);
    // Waits until the sender has closed `n` connections and everything sent
    // before each close has been read: after it, Received() is final for them.
    bool WaitForClose(int n = 1);
    // Ends the newest connection as a cutter that restarts does, and goes on
    // listening: an orderly close (end of stream), or with `reset` an abort
    // (RST, SO_LINGER 0). What arrived before is read first. Returns once the
    // sender's socket has seen it; false when there is no connection or the
    // sender never did.
    bool DropConnection(bool reset);
    // Sends `bytes` on the newest connection, unasked, as a cutter reporting
    // its state would; returns once they wait unread in the sender's socket.
    bool SendBack(const std::string& bytes);
    // The sender's port of the newest connection accepted; 0 before the first.
    std::uint16_t SenderPort() const { return senderPort_.load(); }
    // The connections accepted, once every connect made before this call has
    // been accepted: a connection of the cutter's own, queued behind them,
    // marks the point. -1 when the mark never arrives.
    int SettledAccepts();

private:
    void Run();
    bool IsMark(int connection) const;
    void Append(const char* data, std::size_t n);
    void CountClose();
    // Runs `work` on the reading thread, which owns the connection, and waits for it.
    bool OnReader(std::function<void()> work);

    Behaviour b_;
    int listen_ = -1;
    int conn_ = -1;
    bool ok_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_;
    std::atomic<int> accepts_{0};
    std::atomic<std::uint16_t> markPort_{0};
    std::atomic<std::uint16_t> senderPort_{0};
    std::function<void()> work_;
    std::uint64_t worksDone_ = 0;
    bool markSeen_ = false;
    int closes_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    std::string data_;
    std::thread thread_;
};

// A loopback port with nothing listening on it.
std::uint16_t ClosedPort();

// The sender's end of a loopback TCP connection as the kernel lists it
// (/proc/net/tcp and tcp6): found, its state (1 established, 8 the peer's end
// of stream arrived) and the bytes waiting unread in it.
struct SenderSocket {
    bool found = false;
    int state = 0;
    std::uint64_t unread = 0;
};
SenderSocket LookUpSender(std::uint16_t senderPort, std::uint16_t cutterPort);
// Waits until the sender's end of the connection from senderPort to
// cutterPort is no longer established: the cutter's end of stream or reset
// has reached it. A sender that could tell would now tell.
bool WaitUntilSenderSawTheEnd(std::uint16_t senderPort, std::uint16_t cutterPort);

}  // namespace test_support
