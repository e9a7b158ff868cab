// SPDX-License-Identifier: MIT
#include "support/log_capture.h"

#include <algorithm>

#include "log/logger.h"
#include "support/wait_for.h"

namespace test_support {

// The observer runs on whatever thread logs, so each line is appended under m_ and cv_ wakes any
// WaitFor; the lambda holds this, which is why the destructor clears the observer.
LogCapture::LogCapture() {
    cut_core::Logger::Instance().SetObserver([this](cut_core::LogLevel level, std::string_view msg) {
        std::lock_guard<std::mutex> g(m_);
        lines_.push_back(std::string(cut_core::LogLevelName(level)) + "|" + std::string(msg));
        cv_.notify_all();
    });
}

// Once the observer is cleared, the logger no longer calls into this object after it is gone.
LogCapture::~LogCapture() { cut_core::Logger::Instance().SetObserver({}); }

// Callers get a copy, so they can search it without holding m_ while logging goes on.
std::vector<std::string> LogCapture::Lines() {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
}

bool LogCapture::Has(const std::string& line) {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool LogCapture::HasSubstring(const std::string& piece) { return !Matching(piece).empty(); }

std::vector<std::string> LogCapture::Matching(const std::string& piece) {
    std::vector<std::string> out;
    for (const auto& l : Lines())
        if (l.find(piece) != std::string::npos) out.push_back(l);
    return out;
}

// Every wake rescans all lines, so a matching line logged before the call also satisfies it; false
// once kEventCeiling passes without a match.
bool LogCapture::WaitFor(const std::string& piece) {
    std::unique_lock<std::mutex> lk(m_);
    auto contains = [&](const std::string& l) { return l.find(piece) != std::string::npos; };
    return cv_.wait_for(lk, kEventCeiling, [&] { return std::any_of(lines_.begin(), lines_.end(), contains); });
}

}  // namespace test_support
