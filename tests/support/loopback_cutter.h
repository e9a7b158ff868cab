// SPDX-License-Identifier: MIT
// A cutter on a TCP port of 127.0.0.1 (or ::1) that records every byte it is
// sent, and a loopback port nothing listens on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
    // The connections accepted, once every connect made before this call has
    // been accepted: a connection of the cutter's own, queued behind them,
    // marks the point. -1 when the mark never arrives.
    int SettledAccepts();

private:
    void Run();
    bool IsMark(int connection) const;
    void Append(const char* data, std::size_t n);
    void CountClose();

    Behaviour b_;
    int listen_ = -1;
    int conn_ = -1;
    bool ok_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_;
    std::atomic<int> accepts_{0};
    std::atomic<std::uint16_t> markPort_{0};
    bool markSeen_ = false;
    int closes_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    std::string data_;
    std::thread thread_;
};

// A loopback port with nothing listening on it.
std::uint16_t ClosedPort();

}  // namespace test_support
