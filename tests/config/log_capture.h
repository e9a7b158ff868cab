// SPDX-License-Identifier: MIT
// Collects what the process-wide logger is asked to write ("LEVEL|message"), for assertions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "log/logger.h"

class LogCapture {
public:
    // Installs an observer on the process-wide logger. Each call appends "LEVEL|message" under the
    // mutex; the tests expect the level name padded, as in "INFO |".
    LogCapture() {
        cut_core::Logger::Instance().SetObserver([this](cut_core::LogLevel level, std::string_view msg) {
            std::lock_guard<std::mutex> g(m_);
            lines_.push_back(std::string(cut_core::LogLevelName(level)) + "|" + std::string(msg));
            // Wakes any WaitFor so it can re-check the lines.
            cv_.notify_all();
        });
    }
    // The observer captures this, so it is removed here before the capture goes away.
    ~LogCapture() { cut_core::Logger::Instance().SetObserver({}); }
    // Returns a copy taken under the lock, so callers can iterate while the logger keeps
    // appending. Has, HasSubstring and Matching all work on such a snapshot.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(m_);
        return lines_;
    }
    bool Has(const std::string& line) {
        for (const auto& l : Lines())
            if (l == line) return true;
        return false;
    }
    bool HasSubstring(const std::string& part) {
        for (const auto& l : Lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Matching(const std::string& part) {
        std::vector<std::string> out;
        for (const auto& l : Lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }

    // Waits until a line containing `part` is logged (or 20 s passed, which
    // only a broken build sees).
    bool WaitFor(const std::string& part) {
        std::unique_lock<std::mutex> lk(m_);
        // The predicate also sees lines logged before the call, and is re-checked on every
        // wake-up. The result is false only if 20 s pass without a match.
        return cv_.wait_for(lk, std::chrono::seconds(20), [&] {
            for (const auto& l : lines_)
                if (l.find(part) != std::string::npos) return true;
            return false;
        });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};
