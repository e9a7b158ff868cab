// SPDX-License-Identifier: MIT
#include "comm/packet_loop.h"

#include <algorithm>

#include "log/logger.h"
#include "platform/deadline.h"

namespace cut_core::comm_detail {
namespace {

std::string Reached(std::uint64_t bytes, std::size_t size, const char* how) {
    return " after " + std::to_string(bytes) + " of " + std::to_string(size) + " bytes " + how;
}

}  // namespace

PacketLoopResult SendInPackets(ChannelCore& core, SendTask& task, const std::vector<std::uint8_t>& data,
                               const PacketPolicy& policy, const PacketDevice& device) {
    Logger& log = Logger::Instance();
    const std::uint32_t slice = core.Timing().ioSliceMs;
    const std::size_t size = data.size();
    PacketLoopResult r;
    // Delivered so far: what was written less what the device still holds.
    std::uint64_t delivered = 0;

    auto fail = [&](const std::string& why, bool closeDevice, bool discardUnsent) {
        // The cutter confirmed `delivered`; more may have left, none of it for sure.
        core.SetFailure(task, why + Reached(delivered, size, device.drain ? "were delivered" : "were written"));
        if (closeDevice && device.close) device.close(discardUnsent);
        return r;
    };
    auto cancelled = [&](bool midWrite) {
        log.Warn(policy.linePrefix + "Send cancelled by user");
        // Between packets the stream is at a command boundary and the channel
        // stays usable; a write caught half way leaves it neither.
        return fail("cancelled", midWrite, true);
    };

    while (r.written < size) {
        if (core.StopRequested(task)) return cancelled(false);
        const std::size_t offset = r.written;
        const std::size_t len = PacketLength(data.data() + offset, std::min(policy.window, size - offset));
        if (len == 0 && policy.checkEmptyPacket) {
            log.Error(policy.linePrefix + "computed chunk size is 0");
            return fail("empty packet", false, false);
        }
        if (policy.beforePacket) policy.beforePacket(r.packets, offset, len, offset + len >= size);

        const bool limited = policy.writeTimeoutMs != 0 || policy.writeTimeoutPerByteMs != 0;
        auto writeLimit = [&](std::size_t rest) {
            const std::uint64_t ms = std::uint64_t{policy.writeTimeoutMs} + std::uint64_t{policy.writeTimeoutPerByteMs} * rest;
            return platform::Deadline(limited ? static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0x7FFFFFFF))
                                              : platform::kInfinite);
        };
        platform::Deadline limit = writeLimit(len);
        std::size_t taken = 0;
        while (taken < len) {
            if (core.StopRequested(task)) return cancelled(true);
            const platform::WriteResult w = device.write(data.data() + offset + taken, len - taken, limit.SliceMs(slice));
            taken += w.written;
            if (w.error != 0) {
                if (policy.writeFailed) policy.writeFailed(offset, taken, len, w.error);
                return fail("write failed (error " + std::to_string(w.error) + ")", true, true);
            }
            if (taken < len && !w.timedOut && policy.wholePacketPerWrite) {
                if (policy.writeFailed) policy.writeFailed(offset, taken, len, 0);
                return fail("short write", true, true);
            }
            if (w.written > 0) limit = writeLimit(len - taken);
            else if (limit.Expired()) {
                if (policy.writeTimedOut) policy.writeTimedOut();
                return fail("write time-out: the device took nothing", true, true);
            }
        }
        r.written += len;
        ++r.packets;
        if (!device.drain) {
            delivered = r.written;
        } else if (const platform::DrainResult d = device.drain(0); d.error == 0) {
            delivered = r.written - std::min<std::uint64_t>(d.pending, r.written);
        }
        core.PublishBytes(task, r.written, delivered);
        // 100 % waits for the drain below: the last packet written is not yet
        // taken, and a reset can still come.
        if (!device.drain || r.written < size) core.ReportProgress(r.written, size);
        const std::uint32_t pause = policy.pauseAfter ? policy.pauseAfter(r.written, len, size) : 0;
        if (pause != 0 && !core.Pause(task, pause) && r.written < size) return cancelled(false);
    }

    // Written is not delivered: the cutter may still reset with bytes in the
    // queues. Done means it has taken the last byte.
    if (device.drain) {
        for (;;) {
            if (core.StopRequested(task)) return cancelled(true);
            const platform::DrainResult d = device.drain(slice);
            if (d.error != 0) {
                if (policy.drainFailed) policy.drainFailed(delivered, size, d.error);
                return fail("connection failed (error " + std::to_string(d.error) + ")", true, true);
            }
            delivered = size - std::min<std::uint64_t>(d.pending, size);
            core.PublishBytes(task, r.written, delivered);
            if (d.drained) break;
        }
    }
    if (device.drain) core.ReportProgress(size, size);
    r.ok = true;
    return r;
}

}  // namespace cut_core::comm_detail
