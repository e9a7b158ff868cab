// SPDX-License-Identifier: MIT
// The serial send channel: a cutter on a serial port (termios device).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/channel_core.h"
#include "comm/send_task.h"

namespace platform {
class SerialPort;
}

namespace cut_core {

struct SerialPortSettings {
    std::string portName = "COM1";  // a name under /dev ("ttyUSB0") or an absolute path
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
    std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint32_t readTimeoutMs = 1000;
    std::uint32_t writeTimeoutMs = 1000;
};

class COMComm {
public:
    static constexpr std::size_t kPacketSize = 1024;

    COMComm();
    ~COMComm();
    COMComm(const COMComm&) = delete;
    COMComm& operator=(const COMComm&) = delete;

    // The machine's serial devices (see platform::ListSerialPorts), sorted by number.
    static std::vector<std::string> GetAvailableCOMPorts(const std::filesystem::path& sysRoot = "/sys");

    bool Initialize();
    bool Connect(const SerialPortSettings& settings);
    bool IsConnected() const;
    void SetProgressCallback(ProgressCallback callback);
    bool SendData(const std::vector<std::uint8_t>& data);
    bool SendData(const std::string& text);
    bool WaitForSendComplete(std::uint32_t timeoutMs);
    void CancelSend();
    // Between sends: whether the port hung up (a USB adapter unplugged, the
    // other side of a pseudo-terminal closed), looked at without writing or
    // reading anything; `why` (when given) gets the English reason. False
    // while it looks fine (a plain serial line cannot tell), and when not connected.
    bool ConnectionLost(std::string* why = nullptr);
    bool Disconnect();
    void Cleanup();

    // Cancels like CancelSend whenever *flag turns true (Ctrl-C); null: none.
    void SetCancelFlag(const std::atomic<bool>* flag) { core_.SetCancelFlag(flag); }
    // Why the last send failed, with the bytes written; empty after success.
    std::string LastFailure() const { return core_.LastFailure(); }
    std::uint64_t LastDelivered() const { return core_.LastDelivered(); }

    const SerialPortSettings& Settings() const { return settings_; }
    // Call before Initialize.
    void SetTiming(const ChannelTiming& timing) { core_.Timing() = timing; }

private:
    bool DoSendData(SendTask& task, const std::vector<std::uint8_t>& data);
    // Closes the port (if open) and marks the channel disconnected.
    void ClosePort(const char* line);

    comm_detail::ChannelCore core_;
    // Guards port_: held around each bounded write or drain step.
    std::mutex ioLock_;
    std::unique_ptr<platform::SerialPort> port_;
    SerialPortSettings settings_;
    std::atomic<bool> connected_{false};
    bool cleanedUp_ = true;
};

}  // namespace cut_core
