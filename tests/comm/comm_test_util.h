// SPDX-License-Identifier: MIT
// Payloads and progress records for the channel tests.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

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

}  // namespace comm_test
