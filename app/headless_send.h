// SPDX-License-Identifier: MIT
// Sending a cut job without a window: ormelcut-tool --job JOB --send TARGET.
// The job is converted as the window converts it with the stored settings and
// sent through SendController; progress goes to stderr. --export-device
// writes the same bytes to a file instead, --send-file sends a file as it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "comm/send_controller.h"
#include "config/plugin_config.h"
#include "config/settings.h"
#include "cutjob/cut_job.h"
#include "production/command_options.h"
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

// The job a --job value names: the file (a drawing when it holds one, as a
// hand-over and the menu entry may give), or standard input (`in`) for "-".
cut_core::CutJob LoadJobArgument(const std::string& value, std::istream& in);

// What --send transmits for a job, converted as the window converts it with
// the stored settings; --export-device writes the same.
struct DevicePayload {
    bool ok = false;
    std::string logLine;  // the tool-log line of a failure
    std::string message;  // what the user is told of it
    std::string text;     // the framed device text, sent whole unless there are parts
    std::vector<cut_core::ScanCutPart> parts;  // scan-and-cut: sent part by part
    // Every byte that goes to the cutter, in order.
    std::string Bytes() const;
};
// `production`: copies, weeding, passes, test cut and preset of the command
// line (none by default); settled here against the configuration and store.
DevicePayload PrepareDevicePayload(const cut_core::CutJob& job, const cut_core::PluginConfig& config,
                                   cut_core::ISettingsStore& store,
                                   cut_core::production::ProductionCommandLine production = {});

enum class ProgressStyle { Auto, Bar, Percent, None };

struct HeadlessSendRequest {
    std::string jobPath;  // "-": read from `in`
    // A cut job file (--job) or a drawing (--svg).
    cut_core::JobFileKind jobKind = cut_core::JobFileKind::CutJob;
    std::string target;
    // --send-file: this file is sent as it is, no job ("-": read from `in`).
    std::string sendFile;
    // Standard input for "-"; null: std::cin.
    std::istream* in = nullptr;
    // plugin_config.json (empty: DefaultPluginConfigPath()).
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
    // Copies, weeding, passes, preset, test cut.
    cut_core::production::ProductionCommandLine production;
};

// 0 when every byte was written, 1 otherwise (the failure is on `err`).
int RunHeadlessSend(const HeadlessSendRequest& request);

// --export-device OUT: the bytes --send would transmit for the request's job,
// written to OUT ("-": to `out`, null std::cout). 0 when written whole, else 1.
int RunDeviceExport(const HeadlessSendRequest& request, const std::string& outPath, std::ostream* out = nullptr);

}  // namespace cut_app
