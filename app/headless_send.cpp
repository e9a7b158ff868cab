// SPDX-License-Identifier: MIT
#include "app/headless_send.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>

#include "config/config_search.h"
#include "config/plugin_config.h"
#include "config/settings_store.h"
#include "config/stored_settings.h"
#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"
#include "log/logger.h"
#include "platform/file_sync.h"
#include "platform/terminal.h"

namespace cut_app {
using namespace cut_core;
namespace {

// At most nine digits are allowed, so ToNumber cannot overflow 32 bits (999999999 fits). Empty
// text is refused, so "tcp:host:" fails as not a number.
bool AllDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// No checking is done here; callers pass only text that AllDigits accepted.
std::uint32_t ToNumber(const std::string& digits) {
    std::uint32_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<std::uint32_t>(c - '0');
    return v;
}

// Draws the progress the send thread reports.
class ProgressPrinter final : public ISendNotifier {
public:
    // The send thread calls the Post* methods while RunHeadlessSend polls Success and calls
    // BreakLine on its own thread. For that reason, every member that changes after construction
    // is touched only under lock_.
    ProgressPrinter(std::ostream& out, ProgressStyle style) : out_(out), style_(style) {}

    void PostProgressReset() override { Show(0); }
    void PostProgress(int percent) override { Show(percent); }
    // This ends an unfinished bar line, so later messages start on a fresh line. Until this call
    // arrives, Success reports false whatever was drawn.
    void PostSendFinished(bool success) override {
        std::lock_guard<std::mutex> g(lock_);
        finished_ = true;
        success_ = success;
        if (style_ == ProgressStyle::Bar && drawn_) out_ << "\n";
        out_.flush();
    }
    bool Finished() {
        std::lock_guard<std::mutex> g(lock_);
        return finished_;
    }
    bool Success() {
        std::lock_guard<std::mutex> g(lock_);
        return finished_ && success_;
    }
    // Ends a bar line before another message is written.
    void BreakLine() {
        std::lock_guard<std::mutex> g(lock_);
        if (style_ == ProgressStyle::Bar && drawn_) out_ << "\n";
        drawn_ = false;
    }

private:
    // The value is clamped to 0..100 before locking. A value equal to the last one is not drawn
    // again; last_ starts at -1, so the first 0 of PostProgressReset is drawn. With None, last_ is
    // left unchanged and nothing is written.
    void Show(int percent) {
        if (percent < 0) percent = 0;
        if (percent > 100) percent = 100;
        std::lock_guard<std::mutex> g(lock_);
        if (percent == last_ || style_ == ProgressStyle::None) return;
        last_ = percent;
        if (style_ == ProgressStyle::Bar) {
            constexpr int kWidth = 40;
            // For example, 37 percent fills 37 * 40 / 100 = 14 of the 40 cells. The leading "\r"
            // returns to the start of the line so each draw overwrites the last, and "%3d%%" keeps
            // the width fixed, as in " 37%".
            const int filled = percent * kWidth / 100;
            std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                              std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] ";
            char pct[8];
            std::snprintf(pct, sizeof pct, "%3d%%", percent);
            out_ << bar << pct;
            drawn_ = true;
        } else {
            // Percentages go one per line, with no carriage return, so each change stays readable
            // in a log or a pipe.
            out_ << percent << "%\n";
        }
        out_.flush();
    }

    std::ostream& out_;
    ProgressStyle style_;
    std::mutex lock_;
    int last_ = -1;
    bool drawn_ = false;
    bool finished_ = false;
    bool success_ = false;
};

// Everything left on `in`; false on a read error.
bool ReadAll(std::istream& in, std::string& text) {
    // The final short chunk makes read() fail but leaves gcount() positive, so that tail is still
    // appended before the loop ends. Only badbit counts as an error, because eof and failbit are
    // expected at the end of input.
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

bool ReadFileBytes(const std::string& path, std::string& text, std::string& why) {
    std::error_code ec;
    // A folder gets its own reason before any open is tried. The error_code overload keeps a
    // failing check from throwing.
    if (std::filesystem::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        // The reason is the system's text for the current errno.
        why = std::strerror(errno);
        return false;
    }
    if (ReadAll(file, text)) return true;
    why = "read error";
    return false;
}

}  // namespace

bool ParseSendTarget(const std::string& text, SendTarget& target, std::string& error) {
    // The target is reset first so that no field from an earlier parse survives. Every failure
    // goes through `bad`, which writes the text together with the expected forms and returns
    // false.
    target = SendTarget{};
    auto bad = [&](const std::string& why) {
        error = "invalid --send target '" + text + "': " + why +
                " (expected tcp:HOST:PORT, serial:PORTNAME[:BAUD] or usb:HARDWAREID)";
        return false;
    };
    // For example, "tcp:cutter:9100" splits at the last colon into host "cutter" and port 9100.
    // "tcp:[::1]:9100" takes the bracket branch and gives host "::1", while an unbracketed host
    // that still contains a colon is refused.
    if (text.rfind("tcp:", 0) == 0) {
        const std::string rest = text.substr(4);
        std::string host;
        std::string port;
        if (!rest.empty() && rest.front() == '[') {
            const std::size_t close = rest.find(']');
            // The closing bracket must be followed directly by ':' and then at least one more
            // character. The port itself is checked by AllDigits below.
            if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
                return bad("an IPv6 host is written [ADDRESS]:PORT");
            host = rest.substr(1, close - 1);
            port = rest.substr(close + 2);
        } else {
            const std::size_t colon = rest.rfind(':');
            if (colon == std::string::npos) return bad("no port");
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (host.find(':') != std::string::npos) return bad("an IPv6 host needs brackets");
        }
        if (host.empty()) return bad("no host");
        if (!AllDigits(port)) return bad("the port is not a number");
        target.portType = 2;
        target.host = host;
        target.port = ToNumber(port);
        return true;
    }
    if (text.rfind("serial:", 0) == 0) {
        std::string rest = text.substr(7);
        // The last colon separates an optional baud rate. For example,
        // "serial:/dev/ttyUSB0:115200" gives the port "/dev/ttyUSB0" and baud 115200. A baud of 0
        // is refused. Without a colon, baudRate stays unset and ApplySendTarget keeps the stored
        // rate.
        const std::size_t colon = rest.rfind(':');
        if (colon != std::string::npos) {
            const std::string baud = rest.substr(colon + 1);
            if (!AllDigits(baud) || ToNumber(baud) == 0) return bad("the baud rate is not a number");
            target.baudRate = ToNumber(baud);
            rest.resize(colon);
        }
        if (rest.empty()) return bad("no port name");
        target.portType = 1;
        target.comPortName = rest;
        return true;
    }
    if (text.rfind("usb:", 0) == 0) {
        // Everything after "usb:" is taken as the hardware ID, colons included; only an empty ID
        // is refused.
        if (text.size() == 4) return bad("no hardware ID");
        target.portType = 0;
        target.hardwareId = text.substr(4);
        return true;
    }
    return bad("unknown port kind");
}

// The settings are taken by value. Only the fields of the chosen port kind are replaced, so every
// other stored field, such as the baud rate when none is given, carries over.
ConnectionSettings ApplySendTarget(ConnectionSettings settings, const SendTarget& target) {
    settings.portType = target.portType;
    switch (target.portType) {
        case 0:
            settings.hardwareId = target.hardwareId;
            break;
        case 1:
            settings.comPortName = target.comPortName;
            if (target.baudRate) settings.baudRate = *target.baudRate;
            break;
        case 2:
            settings.tcpHost = target.host;
            settings.tcpPort = target.port;
            break;
        default:
            break;
    }
    return settings;
}

CutJob LoadJobArgument(const std::string& value, std::istream& in) {
    // A drawing given as --job is taken as the hand-over and the menu entry take it.
    if (value != "-") return LoadJobFromFile(value);
    std::string text;
    // "-" reads all of `in`. A read error gives a job whose error names standard input.
    if (!ReadAll(in, text)) {
        CutJob job;
        job.error = "cannot read the job from standard input";
        return job;
    }
    return ParseCutJobText(std::move(text));
}

// When parts are present, `text` is not used, and the result is each part's premove command
// followed by its framed text, in order. This is the same order in which RunHeadlessSend hands the
// parts to the controller.
std::string DevicePayload::Bytes() const {
    if (parts.empty()) return text;
    std::string all;
    for (const ScanCutPart& part : parts) all += part.premoveCommand + part.framedText;
    return all;
}

DevicePayload PrepareDevicePayload(const CutJob& job, const PluginConfig& config, ISettingsStore& store,
                                   production::ProductionCommandLine production) {
    DevicePayload out;
    // The stored settings are loaded first. The command line's production options are then settled
    // into them, and a refusal there ends the payload with its reason.
    JobSettings settings = StoredJobSettings(config, store);
    std::string productionError;
    if (!production::SettleProductionRun(production, config, store, settings, productionError)) {
        out.logLine = out.message = "Failed to convert cut job: " + productionError;
        return out;
    }
    PreparedJob prepared = production::PrepareProductionJob(job, settings, production.options, PrepareMode::Send);
    if (!prepared.ok) {
        out.logLine = out.message = prepared.FailureLine();
        return out;
    }
    // Neither text nor parts means there is nothing for the cutter. The log keeps its own line,
    // while the user gets a plainer message.
    if (prepared.deviceText.empty() && prepared.parts.empty()) {
        out.logLine = "StartCut: HPGL empty, abort";
        out.message = "the job gives no cutter text to send";
        return out;
    }
    // Parts are kept only for a scan-and-cut job. For any other job, only the text is sent.
    if (job.isScanAndCut) {
        for (auto& part : prepared.parts)
            out.parts.push_back(ScanCutPart{std::move(part.premoveCommand), std::move(part.framedText)});
    }
    // The text is moved in even when parts were taken, but Bytes and RunHeadlessSend both prefer
    // the parts.
    out.text = std::move(prepared.deviceText);
    out.ok = true;
    return out;
}

namespace {

// Logs as every headless run keeps them: in the files, nothing on the console.
void StartHeadlessLogs(const HeadlessSendRequest& request, const char* startLine) {
    // Both roots are set before the logger is started or a log line is written. Console echo is
    // off, so the terminal sees only what is written to `err`. A logger that is already enabled is
    // kept, and only the start lines are added.
    SetSettingsRoot(kOrmelDeskSettingsRoot);
    if (request.tempRoot) SetToolTempRoot(*request.tempRoot);
    Logger& log = Logger::Instance();
    log.SetConsoleEcho(false);
    if (!log.IsEnabled()) {
        const std::string folder = GetToolTempFolder();
        if (!folder.empty()) log.Initialize(folder, LogLevel::Info, "cut-tool");
    }
    AppendToolLog(startLine);
    log.Info(PluginConfigLogLine(request.pluginConfigPath.empty() ? DefaultPluginConfigPath()
                                                                   : request.pluginConfigPath));
}

// The payload of a job (its conversion) or of --send-file (the file itself);
// a failure is already on `err` and in the tool log.
std::optional<DevicePayload> LoadPayload(const HeadlessSendRequest& request, ISettingsStore& store,
                                         PluginConfig& config, std::ostream& err) {
    // When the request gives no stream, "-" reads from std::cin.
    std::istream& in = request.in ? *request.in : std::cin;
    // `fail` writes both the log line and the user message, and returns nullopt so that the caller
    // exits with 1.
    auto fail = [&](const std::string& logLine, const std::string& message) -> std::optional<DevicePayload> {
        AppendToolLog(logLine);
        err << "ormelcut-tool: " << message << "\n";
        err.flush();
        return std::nullopt;
    };
    if (!request.sendFile.empty()) {
        // --send-file takes precedence over any job: the bytes go out exactly as read. The plugin
        // configuration is still loaded, after a successful nonempty read, because the caller
        // builds the connection settings from it.
        const bool fromStdin = request.sendFile == "-";
        const std::string name = fromStdin ? std::string("standard input") : request.sendFile;
        DevicePayload file;
        std::string why;
        if (!(fromStdin ? ReadAll(in, file.text) : ReadFileBytes(request.sendFile, file.text, why)))
            return fail("Failed to read send file: " + name, "cannot read " + name + (why.empty() ? "" : ": " + why));
        if (file.text.empty())
            return fail("Failed to read send file: " + name + " is empty", name + " is empty: nothing to send");
        config = LoadPluginConfig(request.pluginConfigPath);
        file.ok = true;
        return file;
    }
    // Without a job, only --test-cut supplies one. Otherwise the usage message goes to `err`
    // alone, not to the tool log.
    const bool testCutOnly = request.jobPath.empty() && request.production.options.testCut;
    if (request.jobPath.empty() && !testCutOnly) {
        err << "ormelcut-tool: --send needs --job <cutjob.json> or --svg <drawing.svg>\n";
        return std::nullopt;
    }
    // A drawing from --svg goes to LoadJob with its kind. A --job value goes to LoadJobArgument,
    // so "-" means standard input there.
    const CutJob job = testCutOnly                                      ? production::TestCutOnlyJob()
                       : request.jobKind == JobFileKind::Drawing ? LoadJob(request.jobPath, request.jobKind)
                                                                        : LoadJobArgument(request.jobPath, in);
    if (!job.ok) {
        const std::string line = "Failed to load cut job: " + job.error;
        return fail(line, line);
    }
    // Skipped elements are only a warning, written to the log and to `err`; the run continues with
    // the rest of the job.
    if (const std::string skipped = SkippedSummary(job.skipped); !skipped.empty()) {
        AppendToolLog(job.documentName + ": " + skipped);
        err << "ormelcut-tool: " << skipped << "\n";
    }
    config = LoadPluginConfig(request.pluginConfigPath);
    DevicePayload payload = PrepareDevicePayload(job, config, store, request.production);
    if (!payload.ok) return fail(payload.logLine, payload.message);
    return payload;
}

}  // namespace

// The target is parsed before the logs start, so a bad target fails without touching the logs or
// the settings. After that come the payload, the connection settings, the progress style, the
// connection, the send and the wait.
int RunHeadlessSend(const HeadlessSendRequest& request) {
    std::ostream& err = request.err ? *request.err : std::cerr;
    auto fail = [&](const std::string& message) {
        err << "ormelcut-tool: " << message << "\n";
        err.flush();
        return 1;
    };

    SendTarget target;
    std::string targetError;
    if (!ParseSendTarget(request.target, target, targetError)) return fail(targetError);

    StartHeadlessLogs(request, request.sendFile.empty() ? "ormelcut-tool send started" : "ormelcut-tool send-file started");
    ISettingsStore& store = request.settings ? *request.settings : DefaultSettingsStore();
    PluginConfig config;
    std::optional<DevicePayload> payload = LoadPayload(request, store, config, err);
    if (!payload) return 1;

    // The stored connection settings are used, with the target's fields laid over them. The
    // payload is logged together with the chosen port type.
    const ConnectionSettings settings = ApplySendTarget(StoredConnectionSettings(store, config), target);
    LogSendPayload(settings.portType, payload->text);

    SendControllerOptions options = request.controller;
    options.pluginConfigPath = request.pluginConfigPath;
    // The packet-size source is changed only when a configuration path is given.
    if (!request.pluginConfigPath.empty()) USBComm::SetPacketSizeSource(request.pluginConfigPath);

    ProgressStyle style = request.progress;
    if (style == ProgressStyle::Auto) {
        // Auto becomes a bar only when `err` really is std::cerr and stderr is a terminal. A
        // stream supplied by a test or caller always gets percentages.
        style = (&err == &std::cerr && platform::StderrIsTerminal()) ? ProgressStyle::Bar : ProgressStyle::Percent;
    }
    ProgressPrinter printer(err, style);

    // The scope lives until the function returns, so Ctrl-C handling covers the connect, the send
    // and the wait. Its flag is the cancel source unless the request supplies its own.
    const platform::InterruptScope interrupt(request.handleSigint);
    SendController controller(options);
    std::string message;
    if (!controller.EnsureConnected(settings, message)) {
        AppendToolLog("StartCut: connect failed: " + message);
        return fail(message);
    }
    // Ctrl-C (or a test's flag) reaches the packet loop itself: it stops
    // before the next packet, or gives up the one the cutter does not take.
    const std::atomic<bool>* cancel =
        request.cancel ? request.cancel : (request.handleSigint ? &platform::InterruptScope::Flag() : nullptr);
    SendRequest send;
    send.settings = settings;
    send.notifier = &printer;
    send.cancel = cancel;
    // The parts or the whole text are moved out of the payload, which is not read again
    // afterwards.
    if (!payload->parts.empty()) send.parts = std::move(payload->parts);
    else send.payload = std::move(payload->text);
    if (!controller.BeginSend(send)) {
        AppendToolLog("StartCut: BeginSend failed");
        return fail("Failed to start cut send.");
    }

    bool told = false;
    // The cancel note is printed at most once, and only after the flag is set. Any bar line is
    // ended first so the note starts on its own line.
    auto tellCancel = [&] {
        if (told || !cancel || !cancel->load()) return;
        told = true;
        printer.BreakLine();
        err << "ormelcut-tool: cancelling the send...\n";
        err.flush();
    };
    while (!controller.WaitForSendThread(100)) tellCancel();
    tellCancel();  // the send may have ended on the flag before a look at it
    // Success requires PostSendFinished to have reported success. If the thread ended without that
    // call, the send counts as failed.
    const bool ok = printer.Success();
    const std::string reason = controller.LastFailure();
    // The failure reason is read first, and then every connection is dropped on both the success
    // and the failure path.
    controller.DisconnectAll();
    if (!ok) {
        // The reason (a reset, a stall, the bytes the cutter took) goes to the
        // terminal, not only to the run log.
        const std::string line = "Send failed or cancelled." + (reason.empty() ? std::string() : " " + reason);
        AppendToolLog(line);
        printer.BreakLine();
        return fail(line);
    }
    AppendToolLog("Send complete");
    err << "Cut data sent successfully.\n";
    err.flush();
    return 0;
}

// This shares StartHeadlessLogs and LoadPayload with RunHeadlessSend, so the bytes written are
// exactly what --send would transmit, with parts joined by Bytes. No target is parsed and no
// connection is made.
int RunDeviceExport(const HeadlessSendRequest& request, const std::string& outPath, std::ostream* out) {
    std::ostream& err = request.err ? *request.err : std::cerr;
    StartHeadlessLogs(request, "ormelcut-tool export-device started");
    ISettingsStore& store = request.settings ? *request.settings : DefaultSettingsStore();
    PluginConfig config;
    std::optional<DevicePayload> payload = LoadPayload(request, store, config, err);
    if (!payload) return 1;
    const std::string bytes = payload->Bytes();
    bool written = false;
    // "-" writes to `out`, or std::cout when it is null, and failbit or badbit after the flush
    // counts as not written. A path is written through ReplaceFileContents.
    if (outPath == "-") {
        std::ostream& stream = out ? *out : std::cout;
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.flush();
        written = !stream.fail();
    } else {
        written = platform::ReplaceFileContents(outPath, bytes);
    }
    if (!written) {
        AppendToolLog("Failed to write export device file");
        err << "ormelcut-tool: Failed to write export device file: " << outPath << "\n";
        return 1;
    }
    AppendToolLog("export-device completed");
    return 0;
}

}  // namespace cut_app
