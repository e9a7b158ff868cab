// SPDX-License-Identifier: MIT
// Loopback peers, log capture and small helpers for the channel tests.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../config/log_capture.h"
#include "log/logger.h"

namespace comm_test {

using ::LogCapture;

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/ormel-comm-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string Write(const std::string& name, const std::string& text) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

private:
    std::filesystem::path path_;
};

// An HPGL-like payload of `size` bytes: commands of varying length ending in ';'.
inline std::string HpglPayload(std::size_t size) {
    std::string out;
    unsigned n = 1;
    while (out.size() < size) {
        out += "PD" + std::to_string(n * 37 % 100000) + "," + std::to_string(n * 91 % 7000) + ";";
        ++n;
    }
    out.resize(size);
    if (!out.empty()) out.back() = ';';
    return out;
}

// Packet ends recovered from the progress callback's percentages.
class ProgressLog {
public:
    void Add(double pct) {
        std::lock_guard<std::mutex> g(m_);
        values_.push_back(pct);
    }
    std::vector<double> Values() {
        std::lock_guard<std::mutex> g(m_);
        return values_;
    }
    // The byte offsets after each packet (the final 100.0 report is left out).
    std::vector<std::size_t> Offsets(std::size_t size) {
        std::vector<std::size_t> out;
        auto v = Values();
        if (!v.empty() && v.back() == 100.0) v.pop_back();
        for (double p : v) out.push_back(static_cast<std::size_t>(p * static_cast<double>(size) / 100.0 + 0.5));
        return out;
    }

private:
    std::mutex m_;
    std::vector<double> values_;
};

// A TCP listener on loopback with one reading thread; accepts connection after
// connection (the newest replaces the last) and records what arrives.
class TcpPeer {
public:
    struct Behaviour {
        bool startPaused = false;            // accept, but do not read until Resume()
        std::size_t resetAfter = SIZE_MAX;   // abort (RST) once this many bytes arrived
        int receiveBuffer = 0;               // SO_RCVBUF before listen, 0 = system's
        std::size_t readChunk = 65536;
        bool ipv6 = false;
        std::uint16_t port = 0;              // 0: any free port
    };

    TcpPeer() : TcpPeer(Behaviour{}) {}
    explicit TcpPeer(Behaviour b) : b_(b), paused_(b.startPaused) {
        const int family = b.ipv6 ? AF_INET6 : AF_INET;
        listen_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (b.receiveBuffer > 0) ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &b.receiveBuffer, sizeof b.receiveBuffer);
        if (b.ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(b.port);
            ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(b.port);
            ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        }
        ok_ = ok_ && ::listen(listen_, 4) == 0;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&ss), &len);
        port_ = ntohs(b.ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TcpPeer() {
        stop_ = true;
        thread_.join();
        if (conn_ >= 0) ::close(conn_);
        ::close(listen_);
    }
    bool Ok() const { return ok_; }
    std::uint16_t Port() const { return port_; }
    void Resume() { paused_ = false; }
    int Accepts() const { return accepts_.load(); }
    std::string Received() {
        std::lock_guard<std::mutex> g(m_);
        return data_;
    }
    std::size_t ReceivedSize() {
        std::lock_guard<std::mutex> g(m_);
        return data_.size();
    }
    // Waits until `n` bytes arrived (or 10 s passed, which only a broken build sees).
    bool WaitForBytes(std::size_t n) {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return data_.size() >= n; });
    }
    bool WaitForAccepts(int n) {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return accepts_.load() >= n; });
    }

private:
    void Run() {
        std::vector<char> buf(b_.readChunk);
        while (!stop_) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {conn_, static_cast<short>(paused_ ? 0 : POLLIN), 0}};
            const int nfds = conn_ >= 0 ? 2 : 1;
            if (::poll(fds, static_cast<nfds_t>(nfds), 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    if (conn_ >= 0) {
                        // Keep what the previous sender already wrote before serving the next one.
                        for (ssize_t n; !paused_ && (n = ::recv(conn_, buf.data(), buf.size(), MSG_DONTWAIT)) > 0;) {
                            std::lock_guard<std::mutex> g(m_);
                            data_.append(buf.data(), static_cast<std::size_t>(n));
                        }
                        ::close(conn_);
                    }
                    conn_ = c;
                    std::lock_guard<std::mutex> g(m_);
                    accepts_++;
                    cv_.notify_all();
                }
                continue;
            }
            if (nfds == 2 && !paused_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(conn_, buf.data(), buf.size(), 0);
                if (n <= 0) {
                    ::close(conn_);
                    conn_ = -1;
                    continue;
                }
                std::size_t total = 0;
                {
                    std::lock_guard<std::mutex> g(m_);
                    data_.append(buf.data(), static_cast<std::size_t>(n));
                    total = data_.size();
                    cv_.notify_all();
                }
                if (total >= b_.resetAfter) {
                    linger l{1, 0};
                    ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                    ::close(conn_);
                    conn_ = -1;
                    b_.resetAfter = SIZE_MAX;
                }
            }
        }
    }

    Behaviour b_;
    int listen_ = -1;
    int conn_ = -1;
    bool ok_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_;
    std::atomic<int> accepts_{0};
    std::mutex m_;
    std::condition_variable cv_;
    std::string data_;
    std::thread thread_;
};

// A loopback port with nothing listening on it.
inline std::uint16_t ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

}  // namespace comm_test
