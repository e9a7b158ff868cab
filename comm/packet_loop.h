// SPDX-License-Identifier: MIT
// The one packet loop of the three send channels: packet split, bounded
// writes that see cancel within an I/O slice, pauses, progress and the wait
// for the device to take the last byte before a send counts as done.
// Internal to comm/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/channel_core.h"
#include "comm/send_task.h"
#include "platform/device_io.h"

namespace cut_core::comm_detail {

// A channel's open device as the loop uses it. Each call waits at most waitMs.
struct PacketDevice {
    std::function<platform::WriteResult(const std::uint8_t* data, std::size_t len, std::uint32_t waitMs)> write;
    // Empty: the device cannot tell, a written byte counts as delivered.
    std::function<platform::DrainResult(std::uint32_t waitMs)> drain;
    // The channel closes its device after a failure or a cancel that caught
    // a write half way, so that the next send connects afresh. discardUnsent:
    // what the device has not taken yet is thrown away.
    std::function<void(bool discardUnsent)> close;
};

// How one channel cuts, paces and reports its packets. The hooks write the
// channel's own log lines; empty hooks write nothing.
struct PacketPolicy {
    std::size_t window = 1024;  // packet split window W
    std::string linePrefix;     // "COMComm::DoSendData - ", "[USBComm] "
    bool checkEmptyPacket = true;     // a packet length of 0 fails ("computed chunk size is 0")
    bool wholePacketPerWrite = false; // a write that takes part of a packet and stops fails
    // A write that takes nothing for writeTimeoutMs + writeTimeoutPerByteMs
    // per byte left fails (serial); 0 and 0: a write may wait as long as the
    // caller's limits allow.
    std::uint32_t writeTimeoutMs = 0;
    std::uint32_t writeTimeoutPerByteMs = 0;

    std::function<void(std::size_t index, std::size_t offset, std::size_t len, bool last)> beforePacket;
    // Pause in ms after the packet that ended at `offset`.
    std::function<std::uint32_t(std::size_t offset, std::size_t len, std::size_t size)> pauseAfter;
    // written: bytes of the packet taken before it failed; error 0: a short write.
    std::function<void(std::size_t packetOffset, std::size_t written, std::size_t len, int error)> writeFailed;
    std::function<void()> writeTimedOut;
    std::function<void(std::uint64_t delivered, std::size_t size, int error)> drainFailed;
};

struct PacketLoopResult {
    bool ok = false;
    std::size_t written = 0;  // offset reached
    std::size_t packets = 0;
};

// Writes `data` in packets. True only when every byte was written and the
// device took (TCP: acknowledged) the last of them. On failure the reason and
// the bytes delivered are recorded on the task.
PacketLoopResult SendInPackets(ChannelCore& core, SendTask& task, const std::vector<std::uint8_t>& data,
                               const PacketPolicy& policy, const PacketDevice& device);

}  // namespace cut_core::comm_detail
