// Sending a cut job without a window: ormelcut-tool --job JOB --send TARGET.
// The job is converted as the window converts it with the stored settings and
// sent through SendController; progress goes to stderr.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "comm/send_controller.h"
#include "config/settings.h"
#include "conversion/drawing_job.h"

namespace cut_app {


// TARGET of --send: "tcp:HOST:PORT" (an IPv6 host in brackets),
// "serial:PORTNAME[:BAUD]" or "usb:HARDWAREID".
struct SendTarget {
    int portType = -1;  // 0 USB, 1 serial, 2 TCP
    std::string host;
    std::uint32_t port = 0;
    std::string comPortName;
    std::optional<std::uint32_t> baudRate;
    std::string hardwareId;
};
bool ParseSendTarget(const std::string& text, SendTarget& target, std::string& error);

// `stored` with the port type and the fields named by the target replaced.
cut_core::ConnectionSettings ApplySendTarget(cut_core::ConnectionSettings stored, const SendTarget& target);

enum class ProgressStyle { Auto, Bar, Percent, None };

struct HeadlessSendRequest {
    std::string jobPath;
    // A cut job file (--job) or a drawing (--svg).
    cut_core::JobFileKind jobKind = cut_core::JobFileKind::CutJob;
    std::string target;
    // plugin_config.json (empty: beside the executable).
    std::string pluginConfigPath;
    // User settings; null: the user's default store.
    cut_core::ISettingsStore* settings = nullptr;
    // Folder that takes the place of the system temp folder for the logs.
    std::optional<std::filesystem::path> tempRoot;
    // Progress and messages; null: std::cerr.
    std::ostream* err = nullptr;
    // Auto: a bar when the stream is std::cerr on a terminal, else percentages.
    ProgressStyle progress = ProgressStyle::Auto;
    // Ctrl-C cancels the send cleanly (a second one ends the process).
    bool handleSigint = true;
    // Set by a test to cancel as Ctrl-C would.
    const std::atomic<bool>* cancel = nullptr;
    // Time-outs, pauses and device roots (its pluginConfigPath is replaced by the one above).
    cut_core::SendControllerOptions controller;
};

// 0 when every byte was written, 1 otherwise (the failure is on `err`).
int RunHeadlessSend(const HeadlessSendRequest& request);

}  // namespace cut_app
