// SPDX-License-Identifier: MIT
#include "comm/send_controller.h"

#include <system_error>

#include "log/logger.h"
#include "platform/deadline.h"

namespace cut_core {

namespace {

const char* PortName(int portType) {
    switch (portType) {
        case 0: return "USB";
        case 1: return "COM";
        case 2: return "TCP";
        default: return "unknown";
    }
}

}  // namespace

SendController::SendController(SendControllerOptions options) : options_(std::move(options)) {}

SendController::~SendController() {
    DisconnectAll();
    JoinSendThread();
}

SerialPortSettings SendController::SerialSettingsFor(const ConnectionSettings& settings, const PluginConfig& config) {
    SerialPortSettings s;  // "COM1", 9600, 8, one stop bit, no parity, 1000/1000 ms
    if (config.hasComPort) {
        s.portName = config.com.portName;
        s.baudRate = config.com.baudRate;
        s.dataBits = config.com.dataBits;
        s.stopBits = config.com.stopBits;
        s.parity = config.com.parity;
        s.readTimeoutMs = config.com.readTimeout;
        s.writeTimeoutMs = config.com.writeTimeout;
    }
    s.portName = settings.comPortName;
    s.baudRate = settings.baudRate;
    return s;
}

bool SendController::SameSettings(const ConnectionSettings& a, const ConnectionSettings& b) const {
    switch (a.portType) {
        case 0: return a.hardwareId == b.hardwareId;
        case 1: return a.comPortName == b.comPortName && a.baudRate == b.baudRate && a.flowControl == b.flowControl;
        case 2: return a.tcpHost == b.tcpHost && a.tcpPort == b.tcpPort;
        default: return false;
    }
}

bool SendController::ChannelConnected() const {
    return portType_ >= 0 && (usb_ || com_ || tcp_);
}

std::string SendController::LastFailure() const {
    std::lock_guard<std::mutex> g(failureLock_);
    return lastFailure_;
}

bool SendController::ChannelReady() const {
    switch (portType_) {
        case 0: return usb_ && usb_->IsConnected();
        case 1: return com_ && com_->IsConnected();
        case 2: return tcp_ && tcp_->IsConnected();
        default: return false;
    }
}

bool SendController::ChannelLost(std::string& why) {
    switch (portType_) {
        case 0: return usb_ && usb_->ConnectionLost(&why);
        case 1: return com_ && com_->ConnectionLost(&why);
        case 2: return tcp_ && tcp_->ConnectionLost(&why);
        default: return false;
    }
}

bool SendController::EnsureConnected(const ConnectionSettings& settings, std::string& message, TextKey* textKey) {
    // A channel that closed itself after a failed send is not ready and is
    // opened afresh. A ready one is looked at first: a cutter restarted while
    // the window was idle has closed or reset the connection, and a send on it
    // would fail after a few packets.
    bool lost = false;
    std::string why;
    if (portType_ == settings.portType && portType_ >= 0 && ChannelReady() && SameSettings(lastSettings_, settings)) {
        // A running send owns the channel (BeginSend refuses a second one); a
        // failure of its own closes the channel.
        if (busy_.load()) return true;
        lost = ChannelLost(why);
        if (!lost) return true;
    }
    DisconnectAll();
    // Once: the payload is the caller's to send, nothing of an earlier send is
    // sent again.
    const bool connected = Connect(settings, message, textKey);
    if (lost) {
        const std::string line = std::string("Reused ") + PortName(settings.portType) + " connection was dead (" + why +
                                 (connected ? "); connected afresh" : "); connecting afresh failed: " + message);
        Logger::Instance().Warn("SendController::EnsureConnected - " + line);
        AppendToolLog(line);
    }
    return connected;
}

bool SendController::Connect(const ConnectionSettings& settings, std::string& message, TextKey* textKey) {
    auto fail = [&](TextKey key) {
        message = TextIn(static_cast<int>(Language::English), key);
        if (textKey) *textKey = key;
        return false;
    };

    switch (settings.portType) {
        case 0: {
            if (settings.hardwareId.empty()) return fail(TextKey::SelectUsbId);
            auto usb = std::make_unique<USBComm>(options_.usbRoots, options_.usbWrite);
            usb->SetTiming(options_.channelTiming);
            if (!usb->Initialize()) return fail(TextKey::UsbInitFailed);
            if (!usb->ConnectToDeviceByHardwareId(settings.hardwareId)) return fail(TextKey::UsbConnectFailed);
            usb_ = std::move(usb);
            break;
        }
        case 1: {
            if (settings.comPortName.empty()) return fail(TextKey::SelectComPort);
            auto com = std::make_unique<COMComm>();
            com->SetTiming(options_.channelTiming);
            if (!com->Initialize()) return fail(TextKey::ComInitFailed);
            const PluginConfig config = LoadPluginConfig(options_.pluginConfigPath);
            if (!com->Connect(SerialSettingsFor(settings, config))) return fail(TextKey::ComConnectFailed);
            com_ = std::move(com);
            break;
        }
        case 2: {
            if (settings.tcpHost.empty()) return fail(TextKey::EnterTcpHost);
            if (settings.tcpPort < 1 || settings.tcpPort > 65535) return fail(TextKey::InvalidTcpPort);
            auto tcp = std::make_unique<TcpComm>();
            tcp->SetTiming(options_.channelTiming);
            tcp->SetPluginConfigPath(options_.pluginConfigPath);
            tcp->SetSendBufferBytes(options_.tcpSendBufferBytes);
            if (!tcp->Initialize()) return fail(TextKey::TcpInitFailed);
            if (!tcp->Connect(settings.tcpHost, static_cast<std::uint16_t>(settings.tcpPort))) return fail(TextKey::TcpConnectFailed);
            tcp_ = std::move(tcp);
            break;
        }
        default:
            return fail(TextKey::UnknownConnection);
    }
    portType_ = settings.portType;
    lastSettings_ = settings;
    return true;
}

bool SendController::BeginSend(const SendRequest& request) {
    if (busy_.exchange(true)) return false;
    if ((request.payload.empty() && request.parts.empty()) || !ChannelReady()) {
        busy_.store(false);
        return false;
    }
    JoinSendThread();  // a finished thread that has not been joined yet
    cancelRequested_.store(false);
    cancelWake_.Reset();
    threadEnded_.Reset();
    try {
        sendThread_ = std::thread(&SendController::SendThreadMain, this, request, portType_);
    } catch (const std::system_error&) {
        threadEnded_.Set();
        busy_.store(false);
        return false;
    }
    return true;
}

bool SendController::SendOne(int portType, const std::string& text, ISendNotifier* notifier, std::size_t before,
                             std::size_t total, const std::atomic<bool>* cancel) {
    // The payload was logged by whoever asked for the send; logging it here
    // too put every job twice into both logs.
    if (cancelRequested_.load() || (cancel && cancel->load())) return false;
    ProgressCallback progress;
    if (notifier) {
        // The bar follows the bytes of the whole job: a scan-and-cut job's
        // pre-move commands count for their few bytes, its pauses for nothing.
        const double size = static_cast<double>(text.size());
        progress = [notifier, before, total, size](double pct) {
            const double overall =
                total == 0 ? pct : (static_cast<double>(before) + pct / 100.0 * size) / static_cast<double>(total) * 100.0;
            notifier->PostProgress(static_cast<int>(overall + 0.5));
        };
    }
    auto run = [&](auto& channel) {
        channel.SetProgressCallback(std::move(progress));
        channel.SetCancelFlag(cancel);
        // A refused payload is a failed send, whatever an earlier one left behind.
        if (!channel.SendData(text)) {
            std::lock_guard<std::mutex> g(failureLock_);
            lastFailure_ = "the channel refused the payload";
            return false;
        }
        // A cancel that came before the task existed is applied now.
        if (cancelRequested_.load()) channel.CancelSend();
        const bool ok = channel.WaitForSendComplete(options_.sendWaitLimitMs);
        if (!ok) {
            channel.CancelSend();
            // A wait that gave up (time limit, stall) leaves the send running
            // until it sees the cancel, within an I/O slice; its reason then
            // is the one to report.
            channel.WaitForSendComplete(options_.cancelWaitMs);
        }
        delivered_ += ok ? text.size() : channel.LastDelivered();
        std::lock_guard<std::mutex> g(failureLock_);
        lastFailure_ = ok ? std::string() : channel.LastFailure();
        return ok;
    };
    switch (portType) {
        case 0: return usb_ && run(*usb_);
        case 1: return com_ && run(*com_);
        case 2: return tcp_ && run(*tcp_);
        default: return false;
    }
}

void SendController::SendThreadMain(SendRequest request, int portType) {
    ISendNotifier* notifier = request.notifier;
    if (notifier) notifier->PostProgressReset();
    bool ok = true;
    std::size_t payloadCount = 0;
    delivered_ = 0;
    total_ = request.payload.size();
    for (const ScanCutPart& part : request.parts) total_ += part.premoveCommand.size() + part.framedText.size();
    if (request.parts.empty()) {
        payloadCount = request.payload.size();
        ok = SendOne(portType, request.payload, notifier, 0, request.payload.size(), request.cancel);
    } else {
        const std::size_t n = request.parts.size();
        payloadCount = n;
        std::size_t total = 0;
        for (const ScanCutPart& part : request.parts) total += part.premoveCommand.size() + part.framedText.size();
        std::size_t sent = 0;
        for (std::size_t i = 0; i < n && ok; ++i) {
            const ScanCutPart& part = request.parts[i];
            if (!part.premoveCommand.empty()) {
                ok = SendOne(portType, part.premoveCommand, notifier, sent, total, request.cancel);
                sent += part.premoveCommand.size();
                if (!ok) break;
                // The cutter moves to the segment before it is cut; a cancel
                // during the pause stops here instead of cutting the segment.
                if (!PauseUnlessCancelled(options_.scanCutPauseMs, request.cancel)) {
                    ok = false;
                    std::lock_guard<std::mutex> g(failureLock_);
                    lastFailure_ = "cancelled";
                    break;
                }
            }
            ok = SendOne(portType, part.framedText, notifier, sent, total, request.cancel);
            sent += part.framedText.size();
        }
    }
    // The result is in the logs before the owner hears of it.
    const char* result = ok ? "completed" : "failed or cancelled";
    Logger::Instance().InfoF("Send HPGL %s via %s, payload=%zu", result, PortName(portType), payloadCount);
    AppendToolLog(std::string("Send HPGL ") + result + " via " + PortName(portType) + ", payload=" + std::to_string(payloadCount));
    if (notifier) notifier->PostSendFinished(ok);
    busy_.store(false);
    threadEnded_.Set();
}

bool SendController::PauseUnlessCancelled(std::uint32_t ms, const std::atomic<bool>* external) {
    const platform::Deadline deadline(ms);
    for (;;) {
        if (cancelRequested_.load() || (external && external->load())) return false;
        const std::uint32_t slice = deadline.SliceMs(options_.channelTiming.ioSliceMs);
        if (slice == 0) return true;
        cancelWake_.Wait(slice);
    }
}

void SendController::RequestCancel() {
    if (!sendThread_.joinable()) return;
    cancelRequested_.store(true);
    cancelWake_.Set();
    switch (portType_) {
        case 0: if (usb_) usb_->CancelSend(); break;
        case 1: if (com_) com_->CancelSend(); break;
        case 2: if (tcp_) tcp_->CancelSend(); break;
        default: break;
    }
}

bool SendController::CancelSend() {
    if (!sendThread_.joinable()) return true;
    RequestCancel();
    if (!threadEnded_.Wait(options_.cancelWaitMs)) return false;
    JoinSendThread();
    return true;
}

bool SendController::WaitForSendThread(std::uint32_t timeoutMs) {
    if (!threadEnded_.Wait(timeoutMs)) return false;
    JoinSendThread();
    return true;
}

void SendController::JoinSendThread() {
    if (sendThread_.joinable()) sendThread_.join();
}

void SendController::DisconnectAll() {
    cancelRequested_.store(true);
    cancelWake_.Set();
    // Ending the send comes first: the send thread is inside a channel's wait,
    // so no channel may be destroyed before it has returned.
    if (usb_) {
        usb_->CancelSend();
        usb_->Disconnect();
    }
    if (com_) {
        com_->CancelSend();
        com_->Disconnect();
    }
    if (tcp_) {
        tcp_->CancelSend();
        tcp_->Disconnect();
    }
    JoinSendThread();
    if (usb_) {
        usb_->Cleanup();
        usb_.reset();
    }
    if (com_) {
        com_->Cleanup();
        com_.reset();
    }
    if (tcp_) {
        tcp_->Cleanup();
        tcp_.reset();
    }
    portType_ = -1;
}

}  // namespace cut_core
