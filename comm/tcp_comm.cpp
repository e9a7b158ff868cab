#include "comm/tcp_comm.h"

#include <algorithm>
#include <cstdio>

#include "config/plugin_config.h"
#include "log/logger.h"
#include "platform/tcp_socket_posix.h"

namespace cut_core {
namespace {

constexpr std::uint32_t kDrainWindow = 32768;
constexpr std::uint32_t kDrainPauseLogged = 120;
constexpr std::uint32_t kDefaultChunkCap = 512;
constexpr std::uint32_t kDefaultInterPacketLogged = 15;

const char* SocketErrorName(int code) {
    switch (code) {
        case platform::kSocketConnAborted: return "WSAECONNABORTED";
        case platform::kSocketConnReset: return "WSAECONNRESET (peer closed connection, often buffer/overrun or device reset)";
        case platform::kSocketTimedOut: return "WSAETIMEDOUT";
        case platform::kSocketConnRefused: return "WSAECONNREFUSED";
        default: return nullptr;
    }
}

}  // namespace

TcpComm::TcpComm() : core_(comm_detail::ChannelCore::Style::ComTcp, "TcpComm"), socket_(platform::kInvalidSocket) {}

TcpComm::~TcpComm() {
    if (!cleanedUp_) Cleanup();
}

bool TcpComm::Initialize() {
    Logger& log = Logger::Instance();
    log.Info("TcpComm::Initialize - Initializing TCP communication");
    // POSIX sockets need no library start; the flag keeps the channel's shape.
    socketLibraryStarted_ = true;
    cleanedUp_ = false;
    if (!core_.StartWorker([this](SendTask& task, const std::vector<std::uint8_t>& data) { return DoSendData(task, data); })) {
        log.Error("TcpComm::Initialize - Failed to create send thread");
        socketLibraryStarted_ = false;
        return false;
    }
    log.Info("TcpComm::Initialize - TCP communication initialized successfully");
    return true;
}

bool TcpComm::Connect(const std::string& hostIn, std::uint16_t port) {
    Logger& log = Logger::Instance();
    if (connected_.load()) {
        log.Warn("TcpComm::Connect - Already connected, disconnecting first");
        Disconnect();
    }
    std::string host = hostIn;
    while (!host.empty() && host.back() == '\0') host.pop_back();
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty() || host.find('\0') != std::string::npos) {
        log.Error("TcpComm::Connect - Invalid host string");
        return false;
    }
    char portText[16];
    std::snprintf(portText, sizeof portText, "%hu", port);

    const platform::TcpConnectResult r = platform::TcpConnect(host, portText, sendBufferBytes_);
    if (!r.resolved) {
        log.ErrorF("TcpComm::Connect - getaddrinfo failed: %d", r.resolveError);
        return false;
    }
    if (r.socket == platform::kInvalidSocket) {
        log.Error("TcpComm::Connect - connect failed");
        return false;
    }
    platform::TcpSetNoDelay(r.socket);
    platform::TcpSetReceiveTimeout(r.socket, 1000);
    socket_.store(r.socket);
    connected_.store(true);
    cleanedUp_ = false;
    log.InfoF("TcpComm::Connect - Connected to %s:%hu", hostIn.c_str(), port);
    return true;
}

bool TcpComm::IsConnected() const {
    return connected_.load() && socket_.load() != platform::kInvalidSocket;
}

void TcpComm::SetProgressCallback(ProgressCallback callback) {
    core_.SetProgressCallback(std::move(callback));
}

bool TcpComm::SendData(const std::vector<std::uint8_t>& data) {
    return core_.SendData(IsConnected(), data);
}

bool TcpComm::SendData(const std::string& text) {
    return core_.SendData(IsConnected(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool TcpComm::WaitForSendComplete(std::uint32_t timeoutMs) {
    return core_.WaitForSendComplete(timeoutMs);
}

void TcpComm::CancelSend() {
    core_.CancelSend();
}

bool TcpComm::Disconnect() {
    core_.CancelSend();
    core_.WaitForSendComplete(core_.Timing().disconnectWaitMs);
    const int s = socket_.load();
    if (s != platform::kInvalidSocket) {
        Logger::Instance().Info("TcpComm::Disconnect - Closing socket");
        // A send still blocked on a peer that does not read is woken first; it
        // then fails, and the descriptor is closed only once it has let go.
        platform::TcpShutdown(s);
        std::lock_guard<std::mutex> g(ioLock_);
        socket_.store(platform::kInvalidSocket);
        platform::TcpClose(s);
    }
    connected_.store(false);
    return true;
}

void TcpComm::Cleanup() {
    Logger& log = Logger::Instance();
    log.Info("TcpComm::Cleanup - Cleaning up TCP communication");
    core_.StopWorker([this] { platform::TcpShutdown(socket_.load()); });
    Disconnect();
    socketLibraryStarted_ = false;
    cleanedUp_ = true;
    log.Info("TcpComm::Cleanup - TCP communication cleanup completed");
}

bool TcpComm::DoSendData(SendTask& task, const std::vector<std::uint8_t>& data) {
    Logger& log = Logger::Instance();
    if (socket_.load() == platform::kInvalidSocket) {
        log.Error("TcpComm::DoSendData - Invalid socket");
        return false;
    }
    const ChannelTiming& timing = core_.Timing();
    const PluginConfig config = LoadPluginConfig(pluginConfigPath_);
    std::uint32_t usbMaxPacket = config.usb.maxPacketSize;
    if (usbMaxPacket == 0) usbMaxPacket = 1024;
    if (usbMaxPacket > 65536) usbMaxPacket = 65536;
    const bool chunkSet = config.tcp.maxPacketSize != 0;
    const std::uint32_t maxChunk =
        chunkSet ? std::clamp<std::uint32_t>(config.tcp.maxPacketSize, 16, 65536) : std::min<std::uint32_t>(usbMaxPacket, kDefaultChunkCap);
    const std::uint32_t interPacketMs =
        config.tcp.interPacketDelayMs != 0 ? config.tcp.interPacketDelayMs : timing.defaultInterPacketMs;

    const std::size_t size = data.size();
    log.InfoF("TcpComm::DoSendData - Sending %zu bytes: maxChunk=%lu (tcpIp.maxPacketSize %s), usbMaxPacket=%lu, "
              "interPacketMs=%lu, drainWindow=%u B / +%u ms, split prefer ';' then space",
              size, static_cast<unsigned long>(maxChunk), chunkSet ? "set" : "unset -> min(usb,max default)",
              static_cast<unsigned long>(usbMaxPacket), static_cast<unsigned long>(interPacketMs), kDrainWindow,
              timing.drainPauseMs);

    std::size_t chunkIndex = 0;
    std::size_t offset = 0;
    std::size_t bytesSinceDrain = 0;
    while (offset < size) {
        if (core_.CancelRequested(task)) {
            log.Warn("TcpComm::DoSendData - Send cancelled by user");
            return false;
        }
        const std::size_t len = PacketLength(data.data() + offset, std::min<std::size_t>(maxChunk, size - offset));
        if (len == 0) {
            log.Error("TcpComm::DoSendData - computed chunk size is 0");
            return false;
        }
        const bool last = offset + len >= size;
        if (chunkIndex % 64 == 0 || last) {
            log.DebugF("TcpComm::DoSendData - chunk #%zu offset=%zu len=%zu%s", chunkIndex, offset, len, last ? " (last)" : "");
        }
        std::size_t sent = 0;
        while (sent < len) {
            long n = 0;
            int err = 0;
            {
                std::lock_guard<std::mutex> g(ioLock_);
                const int s = socket_.load();
                if (s == platform::kInvalidSocket) {
                    n = -1;
                    err = platform::kSocketConnAborted;  // closed under the send
                } else {
                    n = platform::TcpSend(s, data.data() + offset + sent, len - sent, err);
                }
            }
            if (n == 0) {
                log.Error("TcpComm::DoSendData - send returned 0");
                return false;
            }
            if (n < 0) {
                if (const char* name = SocketErrorName(err)) {
                    log.ErrorF("TcpComm::DoSendData - send failed at offset %zu, err=%d (%s). If 10054 near ~64KB: raise "
                               "interPacketDelayMs (e.g. 40\xE2\x80\x93" "80), try maxPacketSize 256; built-in drain pause "
                               "every %u B +%u ms (chunk cap %u, default interPacket %u ms).",
                               offset, err, name, kDrainWindow, kDrainPauseLogged, kDefaultChunkCap, kDefaultInterPacketLogged);
                } else {
                    log.ErrorF("TcpComm::DoSendData - send failed at offset %zu, err=%d", offset, err);
                }
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        ++chunkIndex;
        bytesSinceDrain += len;
        offset += len;
        core_.PublishBytes(task, offset);
        core_.ReportProgress(offset, size);
        if (offset == size) break;
        if (bytesSinceDrain >= kDrainWindow) {
            log.DebugF("TcpComm::DoSendData - drain window pause at offset %zu (+%u ms)", offset, timing.drainPauseMs);
            core_.Pause(timing.drainPauseMs);
            bytesSinceDrain = 0;
        }
        core_.Pause(interPacketMs);
    }
    log.InfoF("TcpComm::DoSendData - Successfully sent %zu bytes in %zu logical chunks (maxChunk=%lu)", offset, chunkIndex,
              static_cast<unsigned long>(maxChunk));
    core_.ReportComplete();
    return true;
}

}  // namespace cut_core
