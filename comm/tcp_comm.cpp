// SPDX-License-Identifier: MIT
#include "comm/tcp_comm.h"

#include <algorithm>
#include <cstdio>

#include "config/plugin_config.h"
#include "comm/packet_loop.h"
#include "log/logger.h"
#include "platform/tcp.h"

namespace cut_core {
namespace {

// Counts bytes sent since the last extra pause. Once pauseAfter reaches this count, it adds
// timing.drainPauseMs to the gap and starts again from zero. With 512-byte chunks, for example,
// the extra pause falls after every 64th chunk.
constexpr std::uint32_t kDrainWindow = 32768;
// Only printed in the hint logged when a write fails with a named socket error; the pause actually
// added comes from the channel timing.
constexpr std::uint32_t kDrainPauseLogged = 120;
// Caps the chunk size when tcp.maxPacketSize is unset: the chunk is then the smaller of this and
// the USB packet size. It is also quoted in the failure hint.
constexpr std::uint32_t kDefaultChunkCap = 512;
// Only printed in the failure hint; when tcp.interPacketDelayMs is 0, the delay actually used
// comes from the channel timing.
constexpr std::uint32_t kDefaultInterPacketLogged = 15;

// Maps the platform's socket error codes to a label for log lines. It returns nullptr for any
// other code, which the callers take as having no label or hint.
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

TcpComm::TcpComm() : core_(comm_detail::ChannelCore::Style::ComTcp, "TcpComm") {}

// Cleanup runs only if it has not run since the last Initialize or Connect, so an explicit Cleanup
// before destruction is not repeated.
TcpComm::~TcpComm() {
    if (!cleanedUp_) Cleanup();
}

bool TcpComm::Initialize() {
    Logger& log = Logger::Instance();
    log.Info("TcpComm::Initialize - Initializing TCP communication");
    // POSIX sockets need no library start; the flag keeps the channel's shape.
    socketLibraryStarted_ = true;
    // Marks that the destructor must run Cleanup again.
    cleanedUp_ = false;
    // The worker is given DoSendData, which it calls for each queued task. The lambda captures
    // this, so the worker must be stopped (Cleanup does so) before the object is destroyed.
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
    // Disconnect cancels any running send and waits up to the timing's disconnect wait before
    // closing the old stream, so the new stream never replaces one still in use.
    if (connected_.load()) {
        log.Warn("TcpComm::Connect - Already connected, disconnecting first");
        Disconnect();
    }
    // Trailing NUL bytes are stripped first, then brackets around a literal, so "[::1]" becomes
    // "::1".
    std::string host = hostIn;
    while (!host.empty() && host.back() == '\0') host.pop_back();
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // A host that is empty, or that still has a NUL inside it, is refused before resolving, since
    // the name would be cut short at that NUL.
    if (host.empty() || host.find('\0') != std::string::npos) {
        log.Error("TcpComm::Connect - Invalid host string");
        return false;
    }
    // Sixteen bytes hold any uint16 port: at most five digits plus the terminator.
    char portText[16];
    std::snprintf(portText, sizeof portText, "%hu", port);

    // Resolving and connecting happen in one call, and the result tells them apart: resolved false
    // carries the resolver's error code, while a null stream means the connect failed.
    platform::TcpStream::ConnectResult r = platform::TcpStream::Connect(host, portText, sendBufferBytes_);
    if (!r.resolved) {
        log.ErrorF("TcpComm::Connect - getaddrinfo failed: %d", r.resolveError);
        return false;
    }
    if (!r.stream) {
        log.Error("TcpComm::Connect - connect failed");
        return false;
    }
    r.stream->SetNoDelay();
    r.stream->SetReceiveTimeout(1000);
    {
        // The stream is published under ioLock_ because the send hooks and the link check read
        // stream_ under that lock; connected_ is set only after the stream is in place.
        std::lock_guard<std::mutex> g(ioLock_);
        stream_ = std::move(r.stream);
    }
    connected_.store(true);
    cleanedUp_ = false;
    // The log shows the host as the caller passed it, before NULs and brackets were stripped.
    log.InfoF("TcpComm::Connect - Connected to %s:%hu", hostIn.c_str(), port);
    return true;
}

bool TcpComm::IsConnected() const {
    return connected_.load();
}

void TcpComm::SetProgressCallback(ProgressCallback callback) {
    core_.SetProgressCallback(std::move(callback));
}

bool TcpComm::SendData(const std::vector<std::uint8_t>& data) {
    // The connected state is sampled here and handed to the core, which decides whether to queue
    // the data.
    return core_.SendData(IsConnected(), data);
}

bool TcpComm::SendData(const std::string& text) {
    // The string overload copies the characters into a byte vector and follows the same path.
    return core_.SendData(IsConnected(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool TcpComm::WaitForSendComplete(std::uint32_t timeoutMs) {
    return core_.WaitForSendComplete(timeoutMs);
}

void TcpComm::CancelSend() {
    core_.CancelSend();
}

void TcpComm::CloseStream(bool discardUnsent, const char* line) {
    // Taken out under the lock, logged and closed after it: the logger has a
    // lock of its own, and no lock is taken while holding another.
    std::unique_ptr<platform::TcpStream> stream;
    {
        std::lock_guard<std::mutex> g(ioLock_);
        stream = std::move(stream_);
        connected_.store(false);
    }
    // A second call finds stream_ empty, so it logs nothing and closes nothing.
    if (stream) {
        Logger::Instance().Info(line);
        // discardUnsent comes from the send loop's close hook; Disconnect passes false.
        stream->Close(discardUnsent);
    }
}

bool TcpComm::ConnectionLost(std::string* why) {
    // CheckOpenLink inspects the stream under ioLock_. When the link is gone, an error of 0 means
    // an orderly close, a reset gets its own text, and any other code is reported by number.
    const platform::LinkCheck c = comm_detail::CheckOpenLink(ioLock_, stream_, connected_);
    if (c.gone && why) {
        if (c.error == 0) *why = "the cutter closed the connection";
        else if (c.error == platform::kSocketConnReset) *why = "the cutter reset the connection (error 10054)";
        else *why = "the connection failed (error " + std::to_string(c.error) + ")";
    }
    return c.gone;
}

bool TcpComm::Disconnect() {
    // The send is cancelled and given up to disconnectWaitMs to stop. The stream is closed even if
    // that wait runs out, and the wait's result is ignored, so Disconnect always returns true.
    core_.CancelSend();
    core_.WaitForSendComplete(core_.Timing().disconnectWaitMs);
    CloseStream(false, "TcpComm::Disconnect - Closing socket");
    return true;
}

void TcpComm::Cleanup() {
    Logger& log = Logger::Instance();
    log.Info("TcpComm::Cleanup - Cleaning up TCP communication");
    // The worker is stopped before Disconnect, so no DoSendData is running while the stream is
    // closed.
    core_.StopWorker();
    Disconnect();
    socketLibraryStarted_ = false;
    cleanedUp_ = true;
    log.Info("TcpComm::Cleanup - TCP communication cleanup completed");
}

// Runs on the worker thread for each queued task. It reads the config, derives the chunk size and
// pacing, and hands the byte loop to SendInPackets with hooks for logging, pauses, errors and the
// device itself.
bool TcpComm::DoSendData(SendTask& task, const std::vector<std::uint8_t>& data) {
    Logger& log = Logger::Instance();
    if (!IsConnected()) {
        log.Error("TcpComm::DoSendData - Invalid socket");
        return false;
    }
    const ChannelTiming& timing = core_.Timing();
    // The config file is read again on every send, so changes to it apply from the next job
    // without reconnecting.
    const PluginConfig config = LoadPluginConfig(pluginConfigPath_);
    std::uint32_t usbMaxPacket = config.usb.maxPacketSize;
    // The USB packet size matters here only as the default for the TCP chunk: 0 becomes 1024, and
    // anything above 65536 is cut to 65536.
    if (usbMaxPacket == 0) usbMaxPacket = 1024;
    if (usbMaxPacket > 65536) usbMaxPacket = 65536;
    const bool chunkSet = config.tcp.maxPacketSize != 0;
    // A set tcp.maxPacketSize is clamped to 16..65536; when it is unset, the chunk is min(usb
    // size, 512). For example, usb 1024 with tcp unset gives 512, tcp 8 gives 16, and tcp 100000
    // gives 65536.
    const std::uint32_t maxChunk =
        chunkSet ? std::clamp<std::uint32_t>(config.tcp.maxPacketSize, 16, 65536) : std::min<std::uint32_t>(usbMaxPacket, kDefaultChunkCap);
    // A zero interPacketDelayMs counts as unset and falls back to the timing's default.
    const std::uint32_t interPacketMs =
        config.tcp.interPacketDelayMs != 0 ? config.tcp.interPacketDelayMs : timing.defaultInterPacketMs;

    const std::size_t size = data.size();
    log.InfoF("TcpComm::DoSendData - Sending %zu bytes: maxChunk=%lu (tcpIp.maxPacketSize %s), usbMaxPacket=%lu, "
              "interPacketMs=%lu, drainWindow=%u B / +%u ms, split prefer ';' then space",
              size, static_cast<unsigned long>(maxChunk), chunkSet ? "set" : "unset -> min(usb,max default)",
              static_cast<unsigned long>(usbMaxPacket), static_cast<unsigned long>(interPacketMs), kDrainWindow,
              timing.drainPauseMs);

    comm_detail::PacketPolicy policy;
    policy.window = maxChunk;
    policy.linePrefix = "TcpComm::DoSendData - ";
    // Only every 64th chunk and the last one are logged, such as chunks 0, 64, 128 and the final
    // chunk, so a long job does not flood the debug log.
    policy.beforePacket = [&log](std::size_t index, std::size_t offset, std::size_t len, bool last) {
        if (index % 64 == 0 || last) {
            log.DebugF("TcpComm::DoSendData - chunk #%zu offset=%zu len=%zu%s", index, offset, len, last ? " (last)" : "");
        }
    };
    // Lives on this call's stack and is captured by reference, so the count spans every chunk of
    // this send and starts at zero for the next one.
    std::size_t bytesSinceDrain = 0;
    // Returns the wait after each chunk. After the last chunk, where offset equals total, there is
    // no wait. Otherwise the wait is interPacketMs, plus drainPauseMs once 32768 bytes have gone
    // since the last drain pause; with 512-byte chunks, the 64th chunk gets the extra pause and
    // the count restarts.
    policy.pauseAfter = [&](std::size_t offset, std::size_t len, std::size_t total) -> std::uint32_t {
        if (offset == total) return 0;
        bytesSinceDrain += len;
        std::uint32_t pause = interPacketMs;
        if (bytesSinceDrain >= kDrainWindow) {
            log.DebugF("TcpComm::DoSendData - drain window pause at offset %zu (+%u ms)", offset, timing.drainPauseMs);
            pause += timing.drainPauseMs;
            bytesSinceDrain = 0;
        }
        return pause;
    };
    // Known socket errors are logged with a tuning hint; any other code is logged with just the
    // offset and the number.
    policy.writeFailed = [&log](std::size_t offset, std::size_t, std::size_t, int err) {
        if (const char* name = SocketErrorName(err)) {
            log.ErrorF("TcpComm::DoSendData - send failed at offset %zu, err=%d (%s). If 10054 near ~64KB: raise "
                       "interPacketDelayMs (e.g. 40\xE2\x80\x93" "80), try maxPacketSize 256; built-in drain pause "
                       "every %u B +%u ms (chunk cap %u, default interPacket %u ms).",
                       offset, err, name, kDrainWindow, kDrainPauseLogged, kDefaultChunkCap, kDefaultInterPacketLogged);
        } else {
            log.ErrorF("TcpComm::DoSendData - send failed at offset %zu, err=%d", offset, err);
        }
    };
    // Reached when the loop's final wait finds the link broken. The log reports delivered as the
    // bytes the cutter acknowledged, next to the total.
    policy.drainFailed = [&log](std::uint64_t delivered, std::size_t total, int err) {
        const char* name = SocketErrorName(err);
        log.ErrorF("TcpComm::DoSendData - connection failed before the cutter acknowledged every byte: %llu of %zu "
                   "bytes acknowledged, err=%d (%s)",
                   static_cast<unsigned long long>(delivered), total, err, name ? name : "socket error");
    };

    comm_detail::PacketDevice device;
    // Each write holds ioLock_ for one bounded write of up to waitMs, so Disconnect or
    // ConnectionLost on another thread can take the lock between chunks. A stream that is already
    // closed reports a connection-aborted error instead of being dereferenced.
    device.write = [this](const std::uint8_t* p, std::size_t n, std::uint32_t waitMs) {
        std::lock_guard<std::mutex> g(ioLock_);
        if (!stream_) return platform::WriteResult{0, platform::kSocketConnAborted, false};  // closed under the send
        return stream_->Write(p, n, waitMs);
    };
    // The drain step follows the same rule: a missing stream returns a result carrying the
    // connection-aborted code.
    device.drain = [this](std::uint32_t waitMs) {
        std::lock_guard<std::mutex> g(ioLock_);
        if (!stream_) return platform::DrainResult{false, 0, platform::kSocketConnAborted};
        return stream_->Drain(waitMs);
    };
    // Closing goes through CloseStream, so it also clears connected_ under ioLock_.
    device.close = [this](bool discardUnsent) {
        CloseStream(discardUnsent, "TcpComm::DoSendData - Closing the connection; the next send connects again");
    };

    const comm_detail::PacketLoopResult r = comm_detail::SendInPackets(core_, task, data, policy, device);
    // On failure the hooks have already logged the cause. ReportComplete is reached only when the
    // loop reports success for the whole buffer.
    if (!r.ok) return false;
    log.InfoF("TcpComm::DoSendData - Successfully sent %zu bytes in %zu logical chunks (maxChunk=%lu)", r.written, r.packets,
              static_cast<unsigned long>(maxChunk));
    core_.ReportComplete();
    return true;
}

}  // namespace cut_core
