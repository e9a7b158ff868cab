#include "comm/com_comm.h"

#include <algorithm>
#include <cerrno>

#include "log/logger.h"
#include "platform/serial_posix.h"

namespace cut_core {

COMComm::COMComm() : core_(comm_detail::ChannelCore::Style::ComTcp, "COMComm") {}

COMComm::~COMComm() {
    if (!cleanedUp_) Cleanup();
}

std::vector<std::string> COMComm::GetAvailableCOMPorts(const std::filesystem::path& sysRoot) {
    std::vector<std::string> ports = platform::ListSerialPorts(sysRoot);
    Logger::Instance().InfoF("COMComm::GetAvailableCOMPorts - Found %zu COM ports", ports.size());
    return ports;
}

bool COMComm::Initialize() {
    Logger& log = Logger::Instance();
    log.Info("COMComm::Initialize - Initializing COM communication");
    cleanedUp_ = false;
    if (!core_.StartWorker([this](SendTask& task, const std::vector<std::uint8_t>& data) { return DoSendData(task, data); })) {
        log.Error("COMComm::Initialize - Failed to create send thread");
        return false;
    }
    log.Info("COMComm::Initialize - COM communication initialized successfully");
    return true;
}

bool COMComm::Connect(const SerialPortSettings& settings) {
    Logger& log = Logger::Instance();
    if (connected_.load()) {
        log.Warn("COMComm::Connect - Already connected, disconnecting first");
        Disconnect();
    }
    settings_ = settings;
    const std::string path = platform::SerialDevicePath(settings.portName);
    log.InfoF("COMComm::Connect - Opening COM port: %s", settings.portName.c_str());
    int err = 0;
    const int fd = settings.portName.empty() ? -1 : platform::SerialOpen(path, err);
    if (fd < 0) {
        if (settings.portName.empty()) err = ENOENT;
        log.ErrorF("COMComm::Connect - Failed to open COM port, error: %lu", static_cast<unsigned long>(err));
        return false;
    }
    platform::SerialLineSettings line;
    line.baudRate = settings.baudRate;
    line.dataBits = settings.dataBits;
    line.stopBits = settings.stopBits;
    line.parity = settings.parity;
    bool stateRead = false;
    if (!platform::SerialConfigure(fd, line, stateRead)) {
        log.Error(stateRead ? "COMComm::Connect - Failed to set COM state" : "COMComm::Connect - Failed to get COM state");
        platform::SerialClose(fd);
        return false;
    }
    // The read time-outs have no use here (nothing is read); the write time-out
    // is applied to every write by the packet loop.
    platform::SerialPurge(fd);
    abortIo_.store(false);
    port_.store(fd);
    connected_.store(true);
    cleanedUp_ = false;
    log.InfoF("COMComm::Connect - Connected to %s at %lu baud", settings.portName.c_str(),
              static_cast<unsigned long>(settings.baudRate));
    return true;
}

bool COMComm::IsConnected() const {
    return connected_.load() && port_.load() >= 0;
}

void COMComm::SetProgressCallback(ProgressCallback callback) {
    core_.SetProgressCallback(std::move(callback));
}

bool COMComm::SendData(const std::vector<std::uint8_t>& data) {
    return core_.SendData(IsConnected(), data);
}

bool COMComm::SendData(const std::string& text) {
    return core_.SendData(IsConnected(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool COMComm::WaitForSendComplete(std::uint32_t timeoutMs) {
    return core_.WaitForSendComplete(timeoutMs);
}

void COMComm::CancelSend() {
    core_.CancelSend();
}

bool COMComm::Disconnect() {
    core_.CancelSend();
    core_.WaitForSendComplete(core_.Timing().disconnectWaitMs);
    const int fd = port_.load();
    if (fd >= 0) {
        Logger::Instance().Info("COMComm::Disconnect - Disconnecting COM port");
        // A write still waiting for the device gives up within 50 ms.
        abortIo_.store(true);
        std::lock_guard<std::mutex> g(ioLock_);
        port_.store(-1);
        platform::SerialClose(fd);
    }
    connected_.store(false);
    return true;
}

void COMComm::Cleanup() {
    Logger& log = Logger::Instance();
    log.Info("COMComm::Cleanup - Cleaning up COM communication");
    core_.StopWorker([this] { abortIo_.store(true); });
    Disconnect();
    cleanedUp_ = true;
    log.Info("COMComm::Cleanup - COM communication cleanup completed");
}

bool COMComm::DoSendData(SendTask& task, const std::vector<std::uint8_t>& data) {
    Logger& log = Logger::Instance();
    if (port_.load() < 0) {
        log.Error("COMComm::DoSendData - Invalid handle");
        return false;
    }
    const ChannelTiming& timing = core_.Timing();
    const std::size_t size = data.size();
    log.InfoF("COMComm::DoSendData - Sending %zu bytes in %zu byte packets", size, kPacketSize);
    std::size_t offset = 0;
    while (offset < size) {
        if (core_.CancelRequested(task)) {
            log.Warn("COMComm::DoSendData - Send cancelled by user");
            return false;
        }
        const std::size_t len = PacketLength(data.data() + offset, std::min(kPacketSize, size - offset));
        if (len == 0) {
            log.Error("COMComm::DoSendData - computed chunk size is 0");
            return false;
        }
        std::size_t written = 0;
        while (written < len) {
            const std::size_t rest = len - written;
            const std::uint64_t budget =
                static_cast<std::uint64_t>(settings_.writeTimeoutMs) + static_cast<std::uint64_t>(timing.writeMultiplierMs) * rest;
            long n = 0;
            int err = 0;
            {
                std::lock_guard<std::mutex> g(ioLock_);
                const int fd = port_.load();
                if (fd < 0) {
                    n = -1;
                    err = EBADF;
                } else {
                    n = platform::SerialWrite(fd, data.data() + offset + written, rest,
                                              static_cast<std::uint32_t>(std::min<std::uint64_t>(budget, 0x7FFFFFFF)), &abortIo_, err);
                }
            }
            if (n < 0) {
                log.ErrorF("COMComm::DoSendData - Write failed at offset %zu, error: %lu", offset, static_cast<unsigned long>(err));
                return false;
            }
            if (n == 0) {
                log.Error("COMComm::DoSendData - WriteFile wrote 0 bytes");
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        offset += len;
        core_.PublishBytes(task, offset);
        core_.ReportProgress(offset, size);
        core_.Pause(timing.packetPauseMs);
    }
    log.InfoF("COMComm::DoSendData - Successfully sent %zu bytes", offset);
    core_.ReportComplete();
    return true;
}

}  // namespace cut_core
