// The TCP send channel: a cutter listening on a TCP port.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/channel_core.h"
#include "comm/send_task.h"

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
    bool Disconnect();
    void Cleanup();

    // plugin_config.json read at the start of every send (empty: beside the executable).
    void SetPluginConfigPath(std::string path) { pluginConfigPath_ = std::move(path); }
    // Call before Initialize.
    void SetTiming(const ChannelTiming& timing) { core_.Timing() = timing; }
    // 0 keeps the system's send buffer.
    void SetSendBufferBytes(int bytes) { sendBufferBytes_ = bytes; }

private:
    bool DoSendData(SendTask& task, const std::vector<std::uint8_t>& data);

    comm_detail::ChannelCore core_;
    std::atomic<int> socket_;
    std::atomic<bool> connected_{false};
    bool socketLibraryStarted_ = false;
    bool cleanedUp_ = true;
    // Held around each send call; closing takes it after waking the call.
    std::mutex ioLock_;
    std::string pluginConfigPath_;
    int sendBufferBytes_ = kTcpSendBufferBytes;
};

}  // namespace cut_core
