// SPDX-License-Identifier: MIT
#include "log/logger.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <system_error>
#include <vector>

#include "platform/local_time.h"
#include "platform/terminal.h"

namespace cut_core {

namespace {

// Used as the first and last banner lines around the initialization messages in the log.
const char* const kRule = "=========================================";

// Packs hour, minute and second into six digits with no separators, e.g. 14:05:09 gives "140509".
// This becomes startTime_, the six-digit block of a run log name.
std::string TwoDigits3(const std::tm& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// tm_year counts from 1900 and tm_mon from 0, so both are shifted to give the calendar year and
// month.
std::string DateText(const std::tm& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

}  // namespace

// "INFO " and "WARN " carry a trailing space so every level name is five characters wide and the
// message text lines up. Values outside the four enumerators fall through to "UNKNOWN".
const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Info: return "INFO ";
        case LogLevel::Warn: return "WARN ";
        case LogLevel::Error: return "ERROR";
    }
    return "UNKNOWN";
}

// Each character other than an ASCII letter, digit, '-' or '_' becomes '_', so the tag can sit
// inside a file name. Then leading and trailing '_' are trimmed: "..my plugin." becomes
// "__my_plugin_" and then "my_plugin". An empty or all-symbol source yields an empty tag, which
// the run log name treats as having no tag.
std::string SanitizeLogTag(std::string_view source) {
    std::string tag;
    tag.reserve(source.size());
    for (char c : source) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_';
        tag.push_back(keep ? c : '_');
    }
    auto strip = [](char c) { return c == '.' || c == '_'; };
    size_t b = 0, e = tag.size();
    while (b < e && strip(tag[b])) ++b;
    while (e > b && strip(tag[e - 1])) --e;
    return tag.substr(b, e - b);
}

// The head looks like "[YYYY-MM-DD hh:mm:ss] [LEVEL] " and fits the 96-byte buffer. The message is
// appended after it in full, with no length limit.
std::string FormatLogLine(const std::tm& t, LogLevel level, std::string_view message) {
    char head[96];
    std::snprintf(head, sizeof head, "[%04d-%02d-%02d %02d:%02d:%02d] [%s] ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, LogLevelName(level));
    std::string line(head);
    line.append(message);
    return line;
}

// A function-local static, built on the first call. Its destructor runs at program exit and ends
// with Shutdown.
Logger& Logger::Instance() {
    static Logger instance;
    return instance;
}

// Standard output belongs to the tool's results (an export to "-", --help);
// the log is echoed on a terminal's standard error only.
Logger::Logger() : consoleEcho_(platform::StderrIsTerminal()) {}

Logger::~Logger() { Shutdown(); }

// An installed clock replaces local time for the start time, the file name and every line's
// timestamp.
std::tm Logger::Now() const { return clock_ ? clock_() : platform::LocalTimeNow(); }

void Logger::SetClock(Clock clock) {
    std::lock_guard<std::mutex> g(lock_);
    clock_ = std::move(clock);
}

// hasObserver_ mirrors whether the observer is set, so Log and LogFormatV can decide without the
// lock whether any work is needed. Passing an empty observer clears the flag.
void Logger::SetObserver(Observer observer) {
    std::lock_guard<std::mutex> g(lock_);
    observer_ = std::move(observer);
    hasObserver_.store(static_cast<bool>(observer_), std::memory_order_release);
}

std::string Logger::LogDirectory() const {
    std::lock_guard<std::mutex> g(lock_);
    return logDirectory_;
}

std::string Logger::FileName() const {
    std::lock_guard<std::mutex> g(lock_);
    return fileName_;
}

std::string Logger::Tag() const {
    std::lock_guard<std::mutex> g(lock_);
    return tag_;
}

// Stays empty until a file name has been built by Initialize or OpenFileLocked.
std::string Logger::FilePath() const {
    std::lock_guard<std::mutex> g(lock_);
    if (fileName_.empty()) return {};
    return (std::filesystem::path(logDirectory_) / fileName_).string();
}

// With tag "cut" and start time "140509" the name is "cut-<date>-140509.log". Without a tag the
// name starts with the date.
static std::string RunLogName(const std::string& tag, const std::tm& now, const std::string& startTime) {
    std::string date = DateText(now);
    return tag.empty() ? date + "-" + startTime + ".log" : tag + "-" + date + "-" + startTime + ".log";
}

// The caller holds lock_. fileName_ is rebuilt even when there is no directory. The file opens in
// append mode, so reopening under the same name continues the file.
bool Logger::OpenFileLocked() {
    // The date is taken when the file is opened, so a run past midnight keeps its name.
    fileName_ = RunLogName(tag_, Now(), startTime_);
    if (logDirectory_.empty()) return false;
    file_.open(std::filesystem::path(logDirectory_) / fileName_, std::ios::out | std::ios::app | std::ios::binary);
    return file_.is_open();
}

// "<tag>-YYYY-MM-DD-hhmmss.log" (no tag: "YYYY-MM-DD-hhmmss.log").
static bool IsRunLogName(const std::string& name, const std::string& tag) {
    const std::string prefix = tag.empty() ? std::string() : tag + "-";
    // In the shape, '0' stands for any digit and every other character must match exactly. The
    // length check above keeps the indexing inside the name.
    constexpr std::string_view kShape = "0000-00-00-000000.log";
    if (name.size() != prefix.size() + kShape.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = name[prefix.size() + i];
        if (kShape[i] == '0' ? (c < '0' || c > '9') : c != kShape[i]) return false;
    }
    return true;
}

void Logger::PruneRunLogsLocked() const {
    // Each run adds a log with every payload it sent; only the newest are kept.
    std::error_code ec;
    std::vector<std::string> names;
    // If the directory cannot be read, ec is set and the loop sees no entries, so nothing is
    // pruned. Only names with this logger's tag are counted, so logs of other tags are never
    // removed.
    for (const auto& entry : std::filesystem::directory_iterator(logDirectory_, ec)) {
        std::string name = entry.path().filename().string();
        if (IsRunLogName(name, tag_)) names.push_back(std::move(name));
    }
    if (names.size() <= kRunLogsKept) return;
    // The names sort by date and time.
    std::sort(names.begin(), names.end());
    // The sorted list runs oldest first, so this removes the names.size() - kRunLogsKept oldest.
    // With two over the limit, indexes 0 and 1 go. The current run's file is skipped even if it
    // falls among them.
    for (std::size_t i = 0; i + kRunLogsKept < names.size(); ++i) {
        if (names[i] == fileName_) continue;
        std::filesystem::remove(std::filesystem::path(logDirectory_) / names[i], ec);
    }
}

bool Logger::Initialize(const std::string& logDirectory, LogLevel minLevel, const std::string& tagSource) {
    std::lock_guard<std::mutex> g(lock_);
    // A second call while enabled returns true and keeps the first call's directory, level and
    // tag.
    if (enabled_.load()) return true;
    logDirectory_ = logDirectory;
    minLevel_.store(static_cast<int>(minLevel));
    tag_ = SanitizeLogTag(tagSource);
    startTime_ = TwoDigits3(Now());

    std::error_code ec;
    std::filesystem::path dir(logDirectory_);
    bool dirOk = !logDirectory_.empty();
    if (dirOk) {
        std::filesystem::create_directories(dir, ec);
        dirOk = std::filesystem::is_directory(dir, ec);
    }
    bool opened = dirOk && OpenFileLocked();
    if (!opened) {
        if (file_.is_open()) file_.close();
        // OpenFileLocked was not reached in this case, so the name is built here for the error
        // message and for FilePath.
        if (!dirOk) fileName_ = RunLogName(tag_, Now(), startTime_);
        if (consoleEcho_.load())
            std::cerr << "Failed to open log file: " << (dir / fileName_).string() << std::endl;
        return false;
    }
    // Set before the banner because WriteLocked returns early while disabled. Pruning runs after
    // the open, so the new file counts among those kept.
    enabled_.store(true, std::memory_order_release);
    PruneRunLogsLocked();
    WriteLocked(LogLevel::Info, kRule);
    WriteLocked(LogLevel::Info, "Logger initialized successfully");
    WriteLocked(LogLevel::Info, "Log directory: " + logDirectory_);
    WriteLocked(LogLevel::Info, std::string("Log level: ") + LogLevelName(minLevel));
    WriteLocked(LogLevel::Info, "Log file tag: " + (tag_.empty() ? std::string("(none)") : tag_));
    WriteLocked(LogLevel::Info, kRule);
    return true;
}

void Logger::Shutdown() {
    std::lock_guard<std::mutex> g(lock_);
    if (!enabled_.load()) return;
    // Written directly rather than through WriteLocked, so the observer never sees this line.
    // After this, Initialize can run again with a new start time.
    std::string line = FormatLogLine(Now(), LogLevel::Info, "Logger shutting down...");
    if (consoleEcho_.load()) std::cerr << line << '\n' << std::flush;
    if (file_.is_open() && file_.good()) {
        file_ << line << '\n';
        file_.flush();
    }
    file_.close();
    enabled_.store(false, std::memory_order_release);
}

void Logger::WriteLocked(LogLevel level, std::string_view message) {
    // The observer gets the raw message, with no timestamp or level head, and gets it even while
    // file logging is off. It runs with lock_ held, so it must not call back into the logger.
    if (observer_) observer_(level, message);
    if (!enabled_.load(std::memory_order_relaxed)) return;
    // If the file is not open, it is reopened under a name rebuilt with the current date.
    if (!file_.is_open()) OpenFileLocked();
    std::string line = FormatLogLine(Now(), level, message);
    if (consoleEcho_.load(std::memory_order_relaxed)) std::cerr << line << '\n' << std::flush;
    if (file_.is_open() && file_.good()) {
        file_ << line << '\n';
        file_.flush();
    }
}

void Logger::Log(LogLevel level, std::string_view message) {
    // Checked before any work so dropped levels cost a comparison.
    if (static_cast<int>(level) < minLevel_.load(std::memory_order_relaxed)) return;
    // Once the level passes, the lock is taken only when a file or an observer will receive the
    // line.
    if (!enabled_.load(std::memory_order_acquire) && !hasObserver_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> g(lock_);
    WriteLocked(level, message);
}

// Formats in two passes: a copy of args measures the length, then the original fills a buffer of
// exactly that size plus the terminator. For "%d items" with 12, n is 8 and the buffer holds 9
// bytes. The copy is needed because a va_list cannot be walked twice.
void Logger::LogFormatV(LogLevel level, const char* format, va_list args) {
    if (static_cast<int>(level) < minLevel_.load(std::memory_order_relaxed)) return;
    if (!enabled_.load(std::memory_order_acquire) && !hasObserver_.load(std::memory_order_acquire)) return;
    if (!format) return;
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) return;  // a formatting error drops the message
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    if (std::vsnprintf(buf.data(), buf.size(), format, args) < 0) return;
    Log(level, std::string_view(buf.data(), static_cast<size_t>(n)));
}

void Logger::LogFormat(LogLevel level, const char* format, ...) {
    va_list a;
    va_start(a, format);
    LogFormatV(level, format, a);
    va_end(a);
}

// Each generated method fixes one level and forwards its arguments to LogFormatV. The free
// functions below do the same through the process-wide instance.
#define CUT_LOGGER_FORWARD(Name, Level)             \
    void Logger::Name(const char* format, ...) {    \
        va_list a;                                  \
        va_start(a, format);                        \
        LogFormatV(LogLevel::Level, format, a);     \
        va_end(a);                                  \
    }
CUT_LOGGER_FORWARD(DebugF, Debug)
CUT_LOGGER_FORWARD(InfoF, Info)
CUT_LOGGER_FORWARD(WarnF, Warn)
CUT_LOGGER_FORWARD(ErrorF, Error)
#undef CUT_LOGGER_FORWARD

#define CUT_FREE_FORWARD(Name, Level)                                \
    void Name(const char* format, ...) {                             \
        va_list a;                                                   \
        va_start(a, format);                                         \
        Logger::Instance().LogFormatV(LogLevel::Level, format, a);   \
        va_end(a);                                                   \
    }
CUT_FREE_FORWARD(LogDebug, Debug)
CUT_FREE_FORWARD(LogInfo, Info)
CUT_FREE_FORWARD(LogWarn, Warn)
CUT_FREE_FORWARD(LogError, Error)
#undef CUT_FREE_FORWARD

}  // namespace cut_core
