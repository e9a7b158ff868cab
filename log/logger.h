// SPDX-License-Identifier: MIT
// Run log, tool log and the copy of the last payload sent to a cutter.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define CUT_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define CUT_PRINTF_FORMAT(fmt, args)
#endif

namespace cut_core {

// Written as "DEBUG", "INFO ", "WARN ", "ERROR".
enum class LogLevel : int { Debug = 0, Info = 1, Warn = 2, Error = 3 };

// The five-character name written into a line; "UNKNOWN" for other numbers.
const char* LogLevelName(LogLevel level);

// Tag rule of the run log file name: characters other than ASCII letters,
// digits, '-' and '_' become '_', then leading/trailing '.' and '_' go.
std::string SanitizeLogTag(std::string_view source);

// "[YYYY-MM-DD hh:mm:ss] [LEVEL] message" (no line break).
std::string FormatLogLine(const std::tm& local, LogLevel level, std::string_view message);

class Logger {
public:
    // The process-wide run log; destroyed (and shut down) at process exit.
    static Logger& Instance();

    // A private logger; the process uses Instance(), tests their own.
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Opens "<tag>-YYYY-MM-DD-hhmmss.log" in `logDirectory` (created if
    // missing), removes the run logs of the same tag beyond the newest
    // kRunLogsKept, and writes the banner. A second call changes nothing.
    bool Initialize(const std::string& logDirectory, LogLevel minLevel, const std::string& tagSource);
    // Writes the closing line and closes the file.
    void Shutdown();

    void Log(LogLevel level, std::string_view message);
    void LogFormat(LogLevel level, const char* format, ...) CUT_PRINTF_FORMAT(3, 4);
    void LogFormatV(LogLevel level, const char* format, va_list args);

    void Debug(std::string_view message) { Log(LogLevel::Debug, message); }
    void Info(std::string_view message) { Log(LogLevel::Info, message); }
    void Warn(std::string_view message) { Log(LogLevel::Warn, message); }
    void Error(std::string_view message) { Log(LogLevel::Error, message); }
    void DebugF(const char* format, ...) CUT_PRINTF_FORMAT(2, 3);
    void InfoF(const char* format, ...) CUT_PRINTF_FORMAT(2, 3);
    void WarnF(const char* format, ...) CUT_PRINTF_FORMAT(2, 3);
    void ErrorF(const char* format, ...) CUT_PRINTF_FORMAT(2, 3);

    bool IsEnabled() const { return enabled_.load(std::memory_order_acquire); }
    LogLevel MinLevel() const { return static_cast<LogLevel>(minLevel_.load(std::memory_order_relaxed)); }
    // Every line also on standard error; on by default when that is a terminal.
    void SetConsoleEcho(bool on) { consoleEcho_.store(on); }
    std::string LogDirectory() const;
    std::string FileName() const;
    std::string Tag() const;
    // Full path of the run log file, empty before Initialize.
    std::string FilePath() const;

    // Sees every message at or above the minimum level, whether or not the
    // file is open: lets tests (and a UI, later) watch the log. Pass {} to remove.
    // Called under the logger's lock, so it must not log itself.
    using Observer = std::function<void(LogLevel, std::string_view)>;
    void SetObserver(Observer observer);

    // Replaces the wall clock (tests: names and timestamps, midnight).
    using Clock = std::function<std::tm()>;
    void SetClock(Clock clock);

private:
    void WriteLocked(LogLevel level, std::string_view message);
    bool OpenFileLocked();
    void PruneRunLogsLocked() const;
    std::tm Now() const;

    mutable std::mutex lock_;
    std::string logDirectory_;
    std::string fileName_;
    std::ofstream file_;
    std::atomic<int> minLevel_{0};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> consoleEcho_;
    std::atomic<bool> hasObserver_{false};
    std::string startTime_;
    std::string tag_;
    Observer observer_;
    Clock clock_;
};

// Shorthands on the process-wide logger.
void LogDebug(const char* format, ...) CUT_PRINTF_FORMAT(1, 2);
void LogInfo(const char* format, ...) CUT_PRINTF_FORMAT(1, 2);
void LogWarn(const char* format, ...) CUT_PRINTF_FORMAT(1, 2);
void LogError(const char* format, ...) CUT_PRINTF_FORMAT(1, 2);

// The working folder of the logs: the user's private "OrmelDesk" folder
// (platform::PrivateFolderPath), created 0700 when missing; empty, with one
// line on stderr saying why, when it cannot be made or is not the user's own
// (a link, another user's folder). UTF-8.
std::string GetToolTempFolder();
// Replaces the folder the working folder lives in (tests). An empty path
// restores the user's private place; a path that cannot hold the folder
// makes GetToolTempFolder() return empty.
void SetToolTempRoot(const std::filesystem::path& root);

// tool.log is started again once it holds this much; the previous one stays as tool.log.1.
inline constexpr std::uintmax_t kToolLogRotateBytes = 8u * 1024u * 1024u;
// Run logs of one tag kept in their folder; older ones go when a run starts.
inline constexpr std::size_t kRunLogsKept = 20;

// Appends "YYYY-MM-DD hh:mm:ss message" to tool.log in the working folder.
void AppendToolLog(std::string_view message);

// Logs a payload about to be sent (port type 0 USB, 1 COM, 2 TCP) to the run
// log and the tool log and keeps a copy in last-send.hpgl.
void LogSendPayload(int portType, std::string_view payload);

// Writes last-send.hpgl in the working folder; returns its full path, or empty
// when nothing was written (no folder, empty payload, open failure).
std::string WriteLastSendFile(std::string_view payload);

}  // namespace cut_core
