// SPDX-License-Identifier: MIT
// The TCP send channel: a cutter listening on a TCP port.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/channel_core.h"
#include "comm/send_task.h"

namespace platform {
class TcpStream;
}

namespace cut_core {

// The socket's send buffer is capped to this many bytes (the kernel's default
// is megabytes): a cutter slower than the pacing would otherwise let a whole
// job vanish into the buffer, so "100 %" and "cancelled" would be reported
// long before the cutter had the data or stopped cutting.
inline constexpr int kTcpSendBufferBytes = 16 * 1024;

class TcpComm {
public:
    TcpComm();
    ~TcpComm();
    TcpComm(const TcpComm&) = delete;
    TcpComm& operator=(const TcpComm&) = delete;

    bool Initialize();
    // Host as a name or a numeric IPv4/IPv6 address ("[::1]" is accepted too).
    bool Connect(const std::string& host, std::uint16_t port);
    bool IsConnected() const;
    void SetProgressCallback(ProgressCallback callback);
    bool SendData(const std::vector<std::uint8_t>& data);
    bool SendData(const std::string& text);
    bool WaitForSendComplete(std::uint32_t timeoutMs);
    void CancelSend();
    // Between sends: whether the cutter has ended the connection (closed or
    // reset it), looked at without sending or reading anything; `why` (when
    // given) gets the English reason. False while it looks open (bytes the
    // cutter sent back unasked are no sign), and when not connected.
    bool ConnectionLost(std::string* why = nullptr);
    bool Disconnect();
    void Cleanup();

    // Cancels like CancelSend whenever *flag turns true (Ctrl-C); null: none.
    void SetCancelFlag(const std::atomic<bool>* flag) { core_.SetCancelFlag(flag); }
    // Why the last send failed, with the bytes the cutter acknowledged; empty after success.
    std::string LastFailure() const { return core_.LastFailure(); }
    std::uint64_t LastDelivered() const { return core_.LastDelivered(); }

    // plugin_config.json read at the start of every send (empty: beside the executable).
    void SetPluginConfigPath(std::string path) { pluginConfigPath_ = std::move(path); }
    // Call before Initialize.
    void SetTiming(const ChannelTiming& timing) { core_.Timing() = timing; }
    // 0 keeps the system's send buffer.
    void SetSendBufferBytes(int bytes) { sendBufferBytes_ = bytes; }

private:
    bool DoSendData(SendTask& task, const std::vector<std::uint8_t>& data);
    // Closes the socket (if open) and marks the channel disconnected.
    void CloseStream(bool discardUnsent, const char* line);

    comm_detail::ChannelCore core_;
    // Guards stream_: held around each bounded write or drain step.
    std::mutex ioLock_;
    std::unique_ptr<platform::TcpStream> stream_;
    std::atomic<bool> connected_{false};
    bool socketLibraryStarted_ = false;
    bool cleanedUp_ = true;
    std::string pluginConfigPath_;
    int sendBufferBytes_ = kTcpSendBufferBytes;
};

}  // namespace cut_core
