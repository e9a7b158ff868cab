// SPDX-License-Identifier: MIT
#include "comm/usb_comm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "comm/packet_loop.h"
#include "config/plugin_config.h"
#include "log/logger.h"

namespace cut_core {
namespace {

// Process-wide lock shared by SetPacketSizeSource and PacketSize. The function-local statics are
// built on first use, so their order of construction across files does not matter.
std::mutex& PacketSizeLock() {
    static std::mutex m;
    return m;
}
// The config path used for the packet size, shared by every USBComm in the process.
std::string& PacketSizeSource() {
    static std::string path;
    return path;
}
// Holds the packet size once read. It stays empty until the first PacketSize call, and again after
// each SetPacketSizeSource.
std::optional<std::uint32_t>& PacketSizeValue() {
    static std::optional<std::uint32_t> value;
    return value;
}

std::string Upper(std::string s) {
    // The unsigned char cast keeps toupper defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Characters after `key` up to the next '&' or the end.
std::string FieldAfter(const std::string& upper, const std::string& key) {
    // With "VID_AB&PID_CD", the key "VID_" gives "AB" and "PID_" gives "CD". With no '&' after the
    // key, the rest of the string is returned, and a missing key gives an empty string.
    const std::size_t at = upper.find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    const std::size_t end = upper.find('&', start);
    return upper.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// roots_ tells the device scan where to look; a non-empty write_ replaces the opened device's
// write in every send.
USBComm::USBComm(platform::UsbPrinterRoots roots, WriteFunction write)
    : roots_(std::move(roots)), write_(std::move(write)), core_(comm_detail::ChannelCore::Style::Usb, "USBComm") {}

USBComm::~USBComm() {
    // Cleanup runs only if it has not run since the last Initialize or connect.
    if (!cleanedUp_) Cleanup();
}

void USBComm::SetPacketSizeSource(std::string pluginConfigPath) {
    std::lock_guard<std::mutex> g(PacketSizeLock());
    PacketSizeSource() = std::move(pluginConfigPath);
    // Clearing the cache makes the next PacketSize call read from the new path.
    PacketSizeValue().reset();
}

std::uint32_t USBComm::PacketSize() {
    std::lock_guard<std::mutex> g(PacketSizeLock());
    // The file is read at most once per source: later calls return the cached value even if the
    // file changes. A 0 is cached as well, and DoSendData turns it into 1024.
    if (!PacketSizeValue()) PacketSizeValue() = LoadPluginConfig(PacketSizeSource()).usb.maxPacketSize;
    return *PacketSizeValue();
}

// Scans without opening any device and skips interfaces with no hardware ID. An empty list comes
// back both when nothing is found and when the scan fails.
std::vector<std::string> USBComm::GetAvailableHardwareIds(const platform::UsbPrinterRoots& roots) {
    Logger& log = Logger::Instance();
    log.Info("[USBComm] Getting all USB print device hardware IDs");
    std::vector<std::string> ids;
    std::vector<platform::UsbPrinterInterface> found;
    if (!platform::EnumerateUsbPrinters(roots, found)) {
        log.Error("[USBComm] Failed to get USB print device info set");
        return ids;
    }
    for (const auto& iface : found) {
        if (iface.hardwareId.empty()) continue;
        ids.push_back(iface.hardwareId);
        log.InfoF("[USBComm] Found USB print device hardware ID: %s", iface.hardwareId.c_str());
    }
    log.InfoF("[USBComm] Found %zu USB print device(s)", ids.size());
    return ids;
}

bool USBComm::Initialize() {
    Logger& log = Logger::Instance();
    log.Info("[USBComm] Initialize called");
    cleanedUp_ = false;
    // A call made while the worker runs returns true without starting another.
    if (core_.ThreadRunning()) return true;
    if (!core_.StartWorker([this](SendTask& task, const std::vector<std::uint8_t>& data) { return DoSendData(task, data); })) {
        log.Error("[USBComm] Failed to create send thread");
        return false;
    }
    log.Info("[USBComm] Send thread started");
    return true;
}

bool USBComm::ConnectToDeviceByHardwareId(const std::string& hardwareId) {
    Logger& log = Logger::Instance();
    log.InfoF("[USBComm] ConnectToDeviceByHardwareId: %s", hardwareId.c_str());
    // A second connect would otherwise leak the open handle.
    if (connected_.load()) Disconnect();
    std::vector<platform::UsbPrinterInterface> found;
    if (!platform::EnumerateUsbPrinters(roots_, found)) {
        log.Error("[USBComm] Failed to get USB print device info set");
        return false;
    }
    const std::string wanted = Upper(hardwareId);
    std::unique_ptr<platform::UsbPrinter> device;
    std::string path;
    // Tries each interface whose ID matches, ignoring case, in scan order, and keeps the first
    // that opens. A failed open is logged and the next match is tried.
    for (const auto& iface : found) {
        if (iface.hardwareId.empty() || Upper(iface.hardwareId) != wanted) continue;
        log.InfoF("[USBComm] Found matching USB print device with hardware ID: %s", iface.hardwareId.c_str());
        int err = 0;
        device = platform::UsbPrinter::Open(iface.devicePath, err);
        if (device) {
            path = iface.devicePath;
            break;
        }
        log.ErrorF("[USBComm] Failed to open device. Error: %lu", static_cast<unsigned long>(err));
    }
    if (!device) {
        log.ErrorF("[USBComm] USB print device not found with hardware ID: %s", hardwareId.c_str());
        log.Error("[USBComm] Please ensure the device is connected and recognized as a USB print device");
        return false;
    }
    log.Info("[USBComm] Successfully opened USB print device");
    // The path and IDs are set only after an open succeeds, so a failed connect leaves them as
    // they were.
    devicePath_ = path;
    vendorId_.clear();
    productId_.clear();
    // VID and PID are taken only when both markers appear; otherwise both stay empty. They are cut
    // from the upper-cased ID, so any letters in them are upper case.
    if (wanted.find("VID_") != std::string::npos && wanted.find("PID_") != std::string::npos) {
        vendorId_ = FieldAfter(wanted, "VID_");
        productId_ = FieldAfter(wanted, "PID_");
    }
    description_ = "USB Print Device";
    cleanedUp_ = false;
    {
        // device_ is set under ioLock_ because the worker's write and drain hooks and the link
        // check read it under that lock.
        std::lock_guard<std::mutex> g(ioLock_);
        device_ = std::move(device);
    }
    connected_.store(true);
    log.InfoF("[USBComm] Connected by hardware ID: %s", hardwareId.c_str());
    log.InfoF("[USBComm] Device path: %s", devicePath_.c_str());
    return true;
}

bool USBComm::IsConnected() const {
    return connected_.load();
}

void USBComm::SetProgressCallback(ProgressCallback callback) {
    core_.SetProgressCallback(std::move(callback));
}

bool USBComm::SendData(const std::vector<std::uint8_t>& data) {
    return core_.SendData(IsConnected(), data);
}

bool USBComm::SendData(const std::string& text) {
    return core_.SendData(IsConnected(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool USBComm::WaitForSendComplete(std::uint32_t timeoutMs) {
    return core_.WaitForSendComplete(timeoutMs);
}

void USBComm::CancelSend() {
    core_.CancelSend();
}

void USBComm::CloseDevice(const char* line) {
    // Taken out under the lock, closed and logged after it: the logger has a
    // lock of its own, and no lock is taken while holding another.
    std::unique_ptr<platform::UsbPrinter> device;
    {
        std::lock_guard<std::mutex> g(ioLock_);
        // Returns early when neither a device nor the connected flag is set, so repeated closes
        // log nothing.
        if (!device_ && !connected_.load()) return;
        device = std::move(device_);
        connected_.store(false);
    }
    // The object is destroyed here, outside the lock, so whatever its destruction does never holds
    // ioLock_.
    device.reset();
    Logger::Instance().Info(line);
}

bool USBComm::ConnectionLost(std::string* why) {
    const platform::LinkCheck c = comm_detail::CheckOpenLink(ioLock_, device_, connected_);
    // Uses the same check as the stream, with the reason text built by LinkGoneText for a device.
    if (c.gone && why) *why = comm_detail::LinkGoneText(c, "device");
    return c.gone;
}

bool USBComm::Disconnect() {
    core_.CancelSend();
    // The send is cancelled and given up to disconnectWaitMs to stop. The device closes even if
    // that wait runs out, so Disconnect always returns true.
    core_.WaitForSendComplete(core_.Timing().disconnectWaitMs);
    CloseDevice("[USBComm] USB print device disconnected");
    return true;
}

void USBComm::Cleanup() {
    Logger& log = Logger::Instance();
    // The worker is stopped only if it runs, so Cleanup after a failed Initialize still
    // disconnects and frees the task.
    if (core_.ThreadRunning()) {
        core_.StopWorker();
        log.Info("[USBComm] Send thread stopped");
    }
    Disconnect();
    // The task is freed only after the worker has stopped and the send was cancelled and waited
    // for.
    core_.FreeTask();
    cleanedUp_ = true;
    log.Info("[USBComm] USBComm cleaned up");
}

// Runs on the worker thread for each queued task. It logs a preview, takes the cached packet size,
// and drives SendInPackets with a fixed pause between packets and with hooks that write either to
// the test function or to the opened device.
bool USBComm::DoSendData(SendTask& task, const std::vector<std::uint8_t>& data) {
    Logger& log = Logger::Instance();
    if (!IsConnected()) {
        log.Error("[USBComm] No USB print device connected");
        return false;
    }
    const std::size_t size = data.size();
    log.InfoF("[USBComm] DoSendData start, total bytes=%zu", size);
    if (size > 0) {
        const std::size_t shown = std::min<std::size_t>(size, 256);
        // At most the first 256 bytes are logged as text. The %.*s precision bounds the read, so
        // the data needs no terminator.
        log.DebugF("[USBComm] DoSendData preview (first %zu of %zu bytes): %.*s", shown, size, static_cast<int>(shown),
                   reinterpret_cast<const char*>(data.data()));
    }
    // Only 0 falls back to 1024; any other value from the config is used as the packet size
    // without clamping.
    std::uint32_t packetSize = PacketSize();
    if (packetSize == 0) {
        log.Warn("[USBComm] Invalid maxpacketsize in config, using default 1024");
        packetSize = 1024;
    }
    log.InfoF("[USBComm] Using maxpacketsize=%lu from config", static_cast<unsigned long>(packetSize));

    const ChannelTiming& timing = core_.Timing();
    comm_detail::PacketPolicy policy;
    policy.window = packetSize;
    policy.linePrefix = "[USBComm] ";
    policy.checkEmptyPacket = false;
    // The device is expected to take each packet whole.
    policy.wholePacketPerWrite = true;
    policy.beforePacket = [&log](std::size_t index, std::size_t offset, std::size_t len, bool last) {
        // Every 256th packet and the last one are logged, such as packets 0, 256, 512 and the
        // final packet.
        if (index % 256 == 0 || last) {
            log.InfoF("[USBComm] Packet progress offset=%lu size=%lu packetIndex=%d", static_cast<unsigned long>(offset),
                      static_cast<unsigned long>(len), static_cast<int>(index));
        }
    };
    policy.pauseAfter = [&timing](std::size_t offset, std::size_t, std::size_t total) {
        // A fixed packetPauseMs follows each packet except the last, where offset has reached
        // total. Unlike the TCP hooks, there is no byte-count window.
        return offset < total ? timing.packetPauseMs : 0u;
    };
    policy.writeFailed = [&log](std::size_t, std::size_t written, std::size_t len, int err) {
        // Logs how much of the packet the device took before the write failed.
        log.ErrorF("[USBComm] WriteFile failed. Bytes written: %lu/%lu", static_cast<unsigned long>(written),
                   static_cast<unsigned long>(len));
        log.ErrorF("[USBComm] Error code: %lu", static_cast<unsigned long>(err));
    };
    policy.drainFailed = [&log](std::uint64_t delivered, std::size_t total, int err) {
        log.ErrorF("[USBComm] Device failed before it took the last byte: %llu of %zu bytes, error: %d",
                   static_cast<unsigned long long>(delivered), total, err);
    };

    comm_detail::PacketDevice device;
    if (write_) {
        // With a test write installed, each write is one call to it, and waitMs is ignored. errno
        // is cleared first so a negative return reports the error that call set; any other count
        // is taken as the bytes written. No drain hook is set.
        device.write = [this](const std::uint8_t* p, std::size_t n, std::uint32_t) {
            errno = 0;
            const long taken = write_(p, n);
            if (taken < 0) return platform::WriteResult{0, errno, false};
            return platform::WriteResult{static_cast<std::size_t>(taken), 0, false};
        };
    } else {
        // Otherwise writes and drains go to the opened device under ioLock_, one bounded step at a
        // time. A device closed during the send reports EBADF.
        device.write = [this](const std::uint8_t* p, std::size_t n, std::uint32_t waitMs) {
            std::lock_guard<std::mutex> g(ioLock_);
            if (!device_) return platform::WriteResult{0, EBADF, false};
            return device_->Write(p, n, waitMs);
        };
        device.drain = [this](std::uint32_t waitMs) {
            std::lock_guard<std::mutex> g(ioLock_);
            if (!device_) return platform::DrainResult{false, 0, EBADF};
            return device_->Drain(waitMs);
        };
    }
    // The discard flag is ignored. Closing goes through CloseDevice, which also clears the
    // connected flag.
    device.close = [this](bool) { CloseDevice("[USBComm] Closing the device; the next send opens it again"); };

    const comm_detail::PacketLoopResult r = comm_detail::SendInPackets(core_, task, data, policy, device);
    if (!r.ok) return false;
    // size is logged as sent because the loop reported success for the whole buffer.
    log.InfoF("[USBComm] DoSendData finished, sent %lu bytes in %d packets", static_cast<unsigned long>(size),
              static_cast<int>(r.packets));
    core_.ReportComplete();
    return true;
}

}  // namespace cut_core
