// SPDX-License-Identifier: MIT
// Behind the Cut button, without widgets: connecting or reusing the channel of
// the chosen port type, one send thread per send, progress and completion
// reported to the owner, cancellation and disconnection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/com_comm.h"
#include "comm/send_task.h"
#include "comm/tcp_comm.h"
#include "comm/usb_comm.h"
#include "config/plugin_config.h"
#include "config/settings.h"
#include "platform/event.h"
#include "ui/texts.h"

namespace cut_core {

// How the send thread reaches its owner. Called on the send thread or on a
// channel's worker; the window implements each as a posted message
// (0x8041, 0x8042, 0x8043) so nothing here touches a widget.
class ISendNotifier {
public:
    virtual ~ISendNotifier() = default;
    virtual void PostProgressReset() = 0;
    virtual void PostProgress(int percent) = 0;  // 0..100
    virtual void PostSendFinished(bool success) = 0;
};

// One scan-and-cut part: the filled pre-move command and the framed segment.
struct ScanCutPart {
    std::string premoveCommand;
    std::string framedText;
};

struct SendRequest {
    ConnectionSettings settings;
    std::string payload;
    std::vector<ScanCutPart> parts;  // non-empty: sent part by part instead of payload
    ISendNotifier* notifier = nullptr;
    // The owner's own cancel flag (Ctrl-C): the packet loop looks at it before
    // every packet and in every wait, like CancelSend. Must outlive the send.
    const std::atomic<bool>* cancel = nullptr;
};

struct SendControllerOptions {
    // plugin_config.json for the serial section and the TCP pacing (empty: beside the executable).
    std::string pluginConfigPath;
    platform::UsbPrinterRoots usbRoots;
    USBComm::WriteFunction usbWrite;  // empty: the device's own write
    ChannelTiming channelTiming;
    int tcpSendBufferBytes = kTcpSendBufferBytes;
    std::uint32_t sendWaitLimitMs = kSendWaitLimitMs;
    std::uint32_t scanCutPauseMs = 3000;  // after a pre-move command
    std::uint32_t cancelWaitMs = 10000;   // CancelSend's bound on the send thread (it ends within an I/O slice)
};

class SendController {
public:
    explicit SendController(SendControllerOptions options = {});
    // Disconnects every channel and waits for the send thread.
    ~SendController();
    SendController(const SendController&) = delete;
    SendController& operator=(const SendController&) = delete;

    // True when a connected channel of settings.portType is ready. One whose
    // settings are unchanged is reused after a look that sends nothing: when
    // its peer has gone meanwhile (a TCP cutter that closed or reset the
    // connection, a port or device that hung up) it is closed and connected
    // afresh, once, and a line in the logs says so. Otherwise `message` gets
    // the English text of the failure (a failed reconnect gives the usual
    // connect failure) and `textKey` (when given) its interface text.
    bool EnsureConnected(const ConnectionSettings& settings, std::string& message, TextKey* textKey = nullptr);

    // Starts the send thread; false when a send runs, the request has nothing to
    // send, or the channel of the open port type is missing or not connected.
    bool BeginSend(const SendRequest& request);

    // Asks the running send to stop and returns at once: the send thread
    // ends within an I/O slice and reports through the notifier as usual.
    void RequestCancel();
    // Cancels the running send (a write the cutter does not take is given up
    // within an I/O slice and its channel closed) and waits up to cancelWaitMs
    // for the send thread. True when it ended; the owner then shows the
    // failure as its OnSendFinished would.
    bool CancelSend();

    // Cancels, disconnects, cleans up and destroys every channel; portType -1.
    // A running send thread ends with failure and is joined first.
    void DisconnectAll();

    bool IsBusy() const { return busy_.load(); }
    // Waits for the running send thread to end (kNoTimeLimit: no bound).
    bool WaitForSendThread(std::uint32_t timeoutMs);
    int PortType() const { return portType_; }
    // A channel is set up for the port type: connected, or closed by its own
    // failed send (the next EnsureConnected connects it afresh). The window
    // warns "check the device connection" after a failed send while this holds.
    bool ChannelConnected() const;
    // Why the last send failed (English, with the bytes the device took);
    // empty after a success.
    std::string LastFailure() const;
    // The bytes of the last send (all its parts) the device took, and of how many.
    std::uint64_t LastDelivered() const { return delivered_.load(); }
    std::uint64_t LastTotal() const { return total_.load(); }

    // The serial settings the window hands to COMComm::Connect.
    static SerialPortSettings SerialSettingsFor(const ConnectionSettings& settings, const PluginConfig& config);

private:
    void SendThreadMain(SendRequest request, int portType);
    // `before` bytes of `total` went out before `text`.
    bool SendOne(int portType, const std::string& text, ISendNotifier* notifier, std::size_t before, std::size_t total,
                 const std::atomic<bool>* cancel);
    bool SameSettings(const ConnectionSettings& a, const ConnectionSettings& b) const;
    // Creates and connects the channel of settings.portType (none may exist).
    bool Connect(const ConnectionSettings& settings, std::string& message, TextKey* textKey);
    // The connected channel of the open port type has lost its peer; `why` says how.
    bool ChannelLost(std::string& why);
    // The channel of the port type exists and is connected.
    bool ChannelReady() const;
    // Waits up to ms; false when a cancel of either kind came first.
    bool PauseUnlessCancelled(std::uint32_t ms, const std::atomic<bool>* external);
    void JoinSendThread();

    SendControllerOptions options_;
    std::unique_ptr<USBComm> usb_;
    std::unique_ptr<COMComm> com_;
    std::unique_ptr<TcpComm> tcp_;
    int portType_ = -1;
    ConnectionSettings lastSettings_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelRequested_{false};
    mutable std::mutex failureLock_;
    std::string lastFailure_;
    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> total_{0};
    std::thread sendThread_;
    platform::Event threadEnded_{true, true};
    platform::Event cancelWake_{true, false};
};

}  // namespace cut_core
