// SPDX-License-Identifier: MIT
// Payloads, progress records and a pseudo-terminal cutter for the channel tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_for.h"

namespace comm_test {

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

// A pseudo-terminal pair: the channel opens the follower side as its port and
// the test reads (or refuses to read) the leader side like a cutter would.
class PtyPair {
public:
    PtyPair() {
        leader_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (leader_ < 0 || ::grantpt(leader_) != 0 || ::unlockpt(leader_) != 0) return;
        follower_ = ::ptsname(leader_);
        // Keep the follower side open once, so the leader never sees a hang-up
        // between the channel's open and close.
        keep_ = ::open(follower_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PtyPair() {
        HangUp();
        if (keep_ >= 0) ::close(keep_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    bool Ok() const { return leader_ >= 0 && !follower_.empty(); }
    const std::string& FollowerPath() const { return follower_; }
    int KeepFd() const { return keep_; }

    void StartReading() {
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{leader_, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0) continue;
                const ssize_t n = ::read(leader_, buf, sizeof buf);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> g(m_);
                data_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    void StopReading() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }
    // The cutter sends `bytes` to the port unasked; returns once the port can read them.
    bool Write(const std::string& bytes) {
        if (::write(leader_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
        return test_support::WaitFor([&] {
            pollfd p{keep_, POLLIN, 0};
            return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
        });
    }
    // The cutter side goes away (switched off, adapter unplugged): every
    // descriptor of the follower side is hung up.
    void HangUp() {
        StopReading();
        if (leader_ >= 0) ::close(leader_);
        leader_ = -1;
    }
    std::string Received() {
        std::lock_guard<std::mutex> g(m_);
        return data_;
    }
    bool WaitFor(std::size_t n) {
        return test_support::WaitFor([&] { return Received().size() >= n; });
    }

private:
    int leader_ = -1;
    int keep_ = -1;
    std::string follower_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::string data_;
};

}  // namespace comm_test
