// The serial send channel: a cutter on a serial port (termios device).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "comm/channel_core.h"
#include "comm/send_task.h"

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
    bool Disconnect();
    void Cleanup();

    const SerialPortSettings& Settings() const { return settings_; }
    // Call before Initialize.
    void SetTiming(const ChannelTiming& timing) { core_.Timing() = timing; }

private:
    bool DoSendData(SendTask& task, const std::vector<std::uint8_t>& data);

    comm_detail::ChannelCore core_;
    std::atomic<int> port_{-1};
    SerialPortSettings settings_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> abortIo_{false};
    bool cleanedUp_ = true;
    std::mutex ioLock_;
};

}  // namespace cut_core
