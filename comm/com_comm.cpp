// SPDX-License-Identifier: MIT
#include "comm/com_comm.h"

#include <algorithm>
#include <cerrno>

#include "comm/packet_loop.h"
#include "log/logger.h"
#include "platform/serial.h"

namespace cut_core {

// The core uses the ComTcp style, with "COMComm" as the class name in its log lines.
COMComm::COMComm() : core_(comm_detail::ChannelCore::Style::ComTcp, "COMComm") {}

// cleanedUp_ starts true, so an object that was never initialised or connected skips Cleanup.
COMComm::~COMComm() {
    if (!cleanedUp_) Cleanup();
}

std::vector<std::string> COMComm::GetAvailableCOMPorts(const std::filesystem::path& sysRoot) {
    std::vector<std::string> ports = platform::ListSerialPorts(sysRoot);
    Logger::Instance().InfoF("COMComm::GetAvailableCOMPorts - Found %zu COM ports", ports.size());
    return ports;
}

// Clears cleanedUp_ so the destructor will clean up; the worker runs DoSendData for each queued
// payload.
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

// Connecting while connected first disconnects, which cancels and waits for a running send. An
// empty port name opens nothing and logs ENOENT.
bool COMComm::Connect(const SerialPortSettings& settings) {
    Logger& log = Logger::Instance();
    if (connected_.load()) {
        log.Warn("COMComm::Connect - Already connected, disconnecting first");
        Disconnect();
    }
    settings_ = settings;
    const std::string path = platform::SerialDevicePath(settings.portName);
    log.InfoF("COMComm::Connect - Opening COM port: %s", settings.portName.c_str());
    int err = ENOENT;
    std::unique_ptr<platform::SerialPort> port = settings.portName.empty() ? nullptr : platform::SerialPort::Open(path, err);
    if (!port) {
        log.ErrorF("COMComm::Connect - Failed to open COM port, error: %lu", static_cast<unsigned long>(err));
        return false;
    }
    platform::SerialLineSettings line;
    line.baudRate = settings.baudRate;
    line.dataBits = settings.dataBits;
    line.stopBits = settings.stopBits;
    line.parity = settings.parity;
    bool stateRead = false;
    if (!port->Configure(line, stateRead)) {
        // stateRead tells which step of Configure failed; on failure the port, never stored in
        // port_, is released on return.
        log.Error(stateRead ? "COMComm::Connect - Failed to set COM state" : "COMComm::Connect - Failed to get COM state");
        return false;
    }
    // The read time-outs have no use here (nothing is read); the write time-out
    // is applied to every write by the packet loop.
    port->Purge();
    {
        // Installed under ioLock_ because the worker's write and drain steps read port_ under the
        // same lock.
        std::lock_guard<std::mutex> g(ioLock_);
        port_ = std::move(port);
    }
    // Set only after port_ is in place, so a payload SendData accepts finds a port.
    connected_.store(true);
    cleanedUp_ = false;
    log.InfoF("COMComm::Connect - Connected to %s at %lu baud", settings.portName.c_str(),
              static_cast<unsigned long>(settings.baudRate));
    return true;
}

bool COMComm::IsConnected() const {
    return connected_.load();
}

void COMComm::SetProgressCallback(ProgressCallback callback) {
    core_.SetProgressCallback(std::move(callback));
}

// The by-value payload parameter of the core's SendData copies the bytes into the task.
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

void COMComm::ClosePort(const char* line) {
    // Taken out under the lock, logged and closed after it: the logger has a
    // lock of its own, and no lock is taken while holding another.
    std::unique_ptr<platform::SerialPort> port;
    {
        std::lock_guard<std::mutex> g(ioLock_);
        port = std::move(port_);
        connected_.store(false);
    }
    if (port) {
        Logger::Instance().Info(line);
        port.reset();
    }
}

// CheckOpenLink answers a default check, which this treats as not gone, when there is no port or
// the channel is not connected; a reason is written only when the port is gone.
bool COMComm::ConnectionLost(std::string* why) {
    const platform::LinkCheck c = comm_detail::CheckOpenLink(ioLock_, port_, connected_);
    if (c.gone && why) *why = comm_detail::LinkGoneText(c, "port");
    return c.gone;
}

// Cancels first, so the worker stops between writes, then waits up to disconnectWaitMs before
// closing the port under it. It always answers true.
bool COMComm::Disconnect() {
    core_.CancelSend();
    core_.WaitForSendComplete(core_.Timing().disconnectWaitMs);
    ClosePort("COMComm::Disconnect - Disconnecting COM port");
    return true;
}

// The worker is stopped and joined first; StopWorker fails and frees any unfinished task, so
// Disconnect's wait returns at once and only the port is left to close.
void COMComm::Cleanup() {
    Logger& log = Logger::Instance();
    log.Info("COMComm::Cleanup - Cleaning up COM communication");
    core_.StopWorker();
    Disconnect();
    cleanedUp_ = true;
    log.Info("COMComm::Cleanup - COM communication cleanup completed");
}

// Runs on the worker thread; it builds the packet policy and device hooks and leaves the packet
// writing, pauses, progress and cancel checks to SendInPackets.
bool COMComm::DoSendData(SendTask& task, const std::vector<std::uint8_t>& data) {
    Logger& log = Logger::Instance();
    if (!IsConnected()) {
        log.Error("COMComm::DoSendData - Invalid handle");
        return false;
    }
    const ChannelTiming& timing = core_.Timing();
    log.InfoF("COMComm::DoSendData - Sending %zu bytes in %zu byte packets", data.size(), kPacketSize);

    comm_detail::PacketPolicy policy;
    policy.window = kPacketSize;
    policy.linePrefix = "COMComm::DoSendData - ";
    policy.writeTimeoutMs = settings_.writeTimeoutMs;
    policy.writeTimeoutPerByteMs = timing.writeMultiplierMs;
    // The same pause follows every packet, whatever its offset or size.
    policy.pauseAfter = [&timing](std::size_t, std::size_t, std::size_t) { return timing.packetPauseMs; };
    policy.writeFailed = [&log](std::size_t offset, std::size_t, std::size_t, int err) {
        log.ErrorF("COMComm::DoSendData - Write failed at offset %zu, error: %lu", offset, static_cast<unsigned long>(err));
    };
    policy.writeTimedOut = [&log] { log.Error("COMComm::DoSendData - WriteFile wrote 0 bytes"); };
    policy.drainFailed = [&log](std::uint64_t delivered, std::size_t size, int err) {
        log.ErrorF("COMComm::DoSendData - Port failed before the last byte went out: %llu of %zu bytes, error: %d",
                   static_cast<unsigned long long>(delivered), size, err);
    };

    comm_detail::PacketDevice device;
    // Each write takes ioLock_; a port closed by Disconnect during the send gives EBADF instead of
    // a write.
    device.write = [this](const std::uint8_t* p, std::size_t n, std::uint32_t waitMs) {
        std::lock_guard<std::mutex> g(ioLock_);
        if (!port_) return platform::WriteResult{0, EBADF, false};
        return port_->Write(p, n, waitMs);
    };
    device.drain = [this](std::uint32_t waitMs) {
        std::lock_guard<std::mutex> g(ioLock_);
        if (!port_) return platform::DrainResult{false, 0, EBADF};
        return port_->Drain(waitMs);
    };
    // The close hook marks the channel disconnected as well, so later SendData calls are refused
    // until Connect runs again.
    device.close = [this](bool) { ClosePort("COMComm::DoSendData - Closing the port; the next send opens it again"); };

    const comm_detail::PacketLoopResult r = comm_detail::SendInPackets(core_, task, data, policy, device);
    if (!r.ok) return false;
    log.InfoF("COMComm::DoSendData - Successfully sent %zu bytes", r.written);
    // Reached only on success, so the callback sees 100 only for a send that completed.
    core_.ReportComplete();
    return true;
}

}  // namespace cut_core
