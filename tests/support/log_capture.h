// SPDX-License-Identifier: MIT
// What the process-wide logger is asked to write, as "LEVEL|message" lines
// ("INFO |Send complete"), kept from construction to destruction.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines();
    bool Has(const std::string& line);
    bool HasSubstring(const std::string& piece);
    std::vector<std::string> Matching(const std::string& piece);
    // Waits until a line containing `piece` is logged (see kEventCeiling).
    bool WaitFor(const std::string& piece);

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

}  // namespace test_support
