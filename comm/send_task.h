// SPDX-License-Identifier: MIT
// What the three send channels share: the queued task, the packet split rule,
// the progress callback and the waits and pauses a test may shorten.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/event.h"

namespace cut_core {

// Receives the percentage of the payload written so far (0..100), on the
// channel's worker thread, after every packet and once with exactly 100.0.
using ProgressCallback = std::function<void(double)>;

// Every payload is waited for this long, and a send without byte progress for
// this long counts as stalled.
inline constexpr std::uint32_t kSendWaitLimitMs = 7200000;
inline constexpr std::uint32_t kNoTimeLimit = 0xFFFFFFFFu;

// The waits and pauses of a channel. Defaults are the product's; tests shorten them.
struct ChannelTiming {
    std::uint32_t waitSliceMs = 500;
    // Longest single wait inside a send (a write the device does not take, the
    // drain at the end, a pause): cancel is seen within this.
    std::uint32_t ioSliceMs = 100;
    std::uint32_t stallTimeoutMs = kSendWaitLimitMs;
    std::uint32_t disconnectWaitMs = 2000;
    std::uint32_t packetPauseMs = 1;          // serial after every packet, USB between packets
    std::uint32_t drainPauseMs = 120;         // TCP, after every drain window
    std::uint32_t defaultInterPacketMs = 15;  // TCP, when the configuration sets none
    std::uint32_t writeMultiplierMs = 10;     // serial write time-out per byte
    std::uint32_t usbPreviousSendWaitMs = kSendWaitLimitMs;
};

// One queued payload. The lock of the owning channel guards done, result,
// cancelRequested, bytesSent, bytesDelivered and failure.
struct SendTask {
    std::vector<std::uint8_t> data;
    bool done = false;
    bool result = false;
    bool cancelRequested = false;
    // The owner's own cancel flag (Ctrl-C), looked at like cancelRequested.
    const std::atomic<bool>* externalCancel = nullptr;
    platform::Event completionEvent{true, false};
    std::atomic<std::uint64_t> bytesSent{0};
    // Bytes the device confirmed it has (TCP: acknowledged); the send is done
    // only when this reaches the payload size.
    std::atomic<std::uint64_t> bytesDelivered{0};
    std::string failure;  // English, why the send failed
};

// Length of the next packet of a window of `window` bytes at `data`: up to and
// including the last ';', else the last space, else the whole window.
std::size_t PacketLength(const std::uint8_t* data, std::size_t window);

}  // namespace cut_core
