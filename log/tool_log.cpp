// SPDX-License-Identifier: MIT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <system_error>

#include "log/logger.h"
#include "platform/local_time.h"
#include "platform/paths.h"

namespace cut_core {

namespace {

// Guards the override path below: SetToolTempRoot and GetToolTempFolder both take it, so a test
// can change the root while other threads log.
std::mutex& RootMutex() {
    static std::mutex m;
    return m;
}

// Empty until SetToolTempRoot is called with a path; an empty path means the platform's private
// folder is used.
std::filesystem::path& RootOverride() {
    static std::filesystem::path p;
    return p;
}

}  // namespace

void SetToolTempRoot(const std::filesystem::path& root) {
    std::lock_guard<std::mutex> g(RootMutex());
    RootOverride() = root;
}

std::string GetToolTempFolder() {
    std::filesystem::path root;
    {
        std::lock_guard<std::mutex> g(RootMutex());
        // The root is copied and the lock released at once, so the folder checks and the creation
        // below run without holding it.
        root = RootOverride();
    }
    // The logs hold the user's jobs: a private folder of the user's own, never
    // one shared by every user under one name.
    const std::filesystem::path folder = root.empty() ? platform::PrivateFolderPath("OrmelDesk") : root / "OrmelDesk";
    std::string why;
    // The folder is checked on every call, so a folder removed or replaced while the process runs
    // is noticed by the next log line.
    if (!platform::EnsurePrivateFolder(folder, why)) {
        static std::once_flag told;
        // Only the first failure in the process is printed; later failures return empty just the
        // same, with nothing on stderr.
        std::call_once(told, [&] { std::cerr << "ormelcut-tool: no logs are written: " << why << "\n"; });
        return {};
    }
    return folder.string();
}

void AppendToolLog(std::string_view message) {
    std::string folder = GetToolTempFolder();
    if (folder.empty()) return;
    const std::filesystem::path file = std::filesystem::path(folder) / "tool.log";
    // Each send used to add its payload for good; past the limit the log
    // starts again and the previous one is kept as tool.log.1.
    std::error_code ec;
    // A missing tool.log sets ec, so nothing is rotated and the append below creates the file.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size >= kToolLogRotateBytes) {
        std::filesystem::path old = file;
        old += ".1";
        // Renaming over an existing tool.log.1 replaces it, so only one earlier log is kept beside
        // the current one.
        std::filesystem::rename(file, old, ec);
    }
    std::ofstream out(file, std::ios::out | std::ios::app);
    if (!out.is_open()) return;
    std::tm t = platform::LocalTimeNow();
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0: tm_mon 0 prints as "01".
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // One write per line so concurrent appends interleave whole lines only.
    std::string line = std::string(stamp) + " " + std::string(message) + "\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
}

std::string WriteLastSendFile(std::string_view payload) {
    // An empty payload returns before anything is opened, so the previous last-send.hpgl stays as
    // it was.
    if (payload.empty()) return {};
    std::string folder = GetToolTempFolder();
    if (folder.empty()) return {};
    std::filesystem::path file = std::filesystem::path(folder) / "last-send.hpgl";
    // trunc makes each send replace the previous copy; binary writes the payload bytes unchanged.
    std::ofstream out(file, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return {};
    out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
    out.flush();
    // A failed write or flush (a full disk) gives an empty path, and no path line is logged for
    // it.
    if (!out.good()) return {};
    return file.string();
}

void LogSendPayload(int portType, std::string_view payload) {
    // Port types other than 0, 1 and 2 are logged as "unknown" rather than rejected.
    const char* port = portType == 0 ? "USB" : portType == 1 ? "COM" : portType == 2 ? "TCP" : "unknown";
    std::string summary = std::string("Sending HPGL via ") + port + ", length=" + std::to_string(payload.size());
    std::string content = "Sending HPGL content: " + std::string(payload);
    Logger& log = Logger::Instance();
    // The run log drops these lines when its minimum level is above Info; the tool log below takes
    // them whatever the Logger's state.
    log.Info(summary);
    log.Info(content);
    AppendToolLog(summary);
    AppendToolLog(content);
    std::string path = WriteLastSendFile(payload);
    if (!path.empty()) {
        std::string line = "Cut send payload file: " + path;
        log.Info(line);
        AppendToolLog(line);
    }
}

}  // namespace cut_core
