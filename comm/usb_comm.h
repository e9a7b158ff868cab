// SPDX-License-Identifier: MIT
// The USB print channel: a cutter that is a USB printer-class device (usblp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/channel_core.h"
#include "comm/send_task.h"
#include "platform/usb_printer.h"

namespace cut_core {

class USBComm {
public:
    // Stands in for the device's write (tests): the bytes taken, or -1 with
    // errno set; fewer bytes than asked is a short write. Such a device has
    // nothing to drain.
    using WriteFunction = std::function<long(const void* data, std::size_t len)>;

    explicit USBComm(platform::UsbPrinterRoots roots = {}, WriteFunction write = {});
    ~USBComm();
    USBComm(const USBComm&) = delete;
    USBComm& operator=(const USBComm&) = delete;

    static std::vector<std::string> GetAvailableHardwareIds(const platform::UsbPrinterRoots& roots = {});

    bool Initialize();
    // Case-insensitive match on the whole hardware ID.
    bool ConnectToDeviceByHardwareId(const std::string& hardwareId);
    bool IsConnected() const;
    void SetProgressCallback(ProgressCallback callback);
    bool SendData(const std::vector<std::uint8_t>& data);
    bool SendData(const std::string& text);
    bool WaitForSendComplete(std::uint32_t timeoutMs);
    void CancelSend();
    // Between sends: whether the device went away (usblp reports an unplugged
    // printer as a hang-up), looked at without writing or reading anything;
    // `why` (when given) gets the English reason. False while it looks fine,
    // and when not connected.
    bool ConnectionLost(std::string* why = nullptr);
    bool Disconnect();
    void Cleanup();

    // Cancels like CancelSend whenever *flag turns true (Ctrl-C); null: none.
    void SetCancelFlag(const std::atomic<bool>* flag) { core_.SetCancelFlag(flag); }
    // Why the last send failed, with the bytes written; empty after success.
    std::string LastFailure() const { return core_.LastFailure(); }
    std::uint64_t LastDelivered() const { return core_.LastDelivered(); }

    const std::string& DevicePath() const { return devicePath_; }
    const std::string& VendorId() const { return vendorId_; }
    const std::string& ProductId() const { return productId_; }
    const std::string& Description() const { return description_; }

    // Call before Initialize.
    void SetTiming(const ChannelTiming& timing) { core_.Timing() = timing; }

    // The packet size is "usbPrintPort" -> "maxpacketsize" of plugin_config.json,
    // read on the first USB send of the process and kept until it ends. This
    // names the file to read (empty: beside the executable) and forgets a value
    // already read, for tests and for a tool that was given another file.
    static void SetPacketSizeSource(std::string pluginConfigPath);

private:
    bool DoSendData(SendTask& task, const std::vector<std::uint8_t>& data);
    static std::uint32_t PacketSize();
    // Closes the device (if open) and marks the channel disconnected.
    void CloseDevice(const char* line);

    platform::UsbPrinterRoots roots_;
    WriteFunction write_;
    comm_detail::ChannelCore core_;
    std::string devicePath_;
    std::string vendorId_;
    std::string productId_;
    std::string description_;
    // Guards device_: held around each bounded write or drain step.
    std::mutex ioLock_;
    std::unique_ptr<platform::UsbPrinter> device_;
    std::atomic<bool> connected_{false};
    bool cleanedUp_ = true;
};

}  // namespace cut_core
