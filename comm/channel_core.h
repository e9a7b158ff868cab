// SPDX-License-Identifier: MIT
// The worker, task queue and waits that TcpComm, COMComm and USBComm each hold
// as a member (they share no base class). Internal to comm/.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/send_task.h"
#include "platform/device_io.h"
#include "platform/event.h"

namespace cut_core::comm_detail {

class ChannelCore {
public:
    // ComTcp: one task at a time, freed by the worker, lastResult kept, lines
    // "<Class>::<Operation> - ...". Usb: the task is kept until replaced,
    // SendData waits for a previous send, lines "[USBComm] ...".
    enum class Style { ComTcp, Usb };
    using DoSend = std::function<bool(SendTask& task, const std::vector<std::uint8_t>& data)>;

    ChannelCore(Style style, const char* className);
    ~ChannelCore();
    ChannelCore(const ChannelCore&) = delete;
    ChannelCore& operator=(const ChannelCore&) = delete;

    ChannelTiming& Timing() { return timing_; }
    const ChannelTiming& Timing() const { return timing_; }

    // Creates the events and starts the worker; false when the thread cannot start.
    bool StartWorker(DoSend doSend);
    bool ThreadRunning() const { return threadRunning_.load(); }
    // Sets exitEvent; a send in progress sees it within one I/O slice and ends
    // as failed. Joins the worker, so no thread outlives the channel.
    void StopWorker();

    void SetProgressCallback(ProgressCallback callback);
    // A flag of the owner's (Ctrl-C) that cancels like CancelSend; it is
    // handed to every payload queued afterwards. Null: none.
    void SetCancelFlag(const std::atomic<bool>* flag) { cancelFlag_.store(flag); }
    bool SendData(bool connected, std::vector<std::uint8_t> payload);
    bool WaitForSendComplete(std::uint32_t timeoutMs);
    void CancelSend();
    // USB keeps the finished task; Cleanup frees it.
    void FreeTask();
    // Why the most recent send failed (English, with the bytes delivered);
    // empty after a success.
    std::string LastFailure() const;
    // The bytes of the most recent send the device took, as far as it could tell.
    std::uint64_t LastDelivered() const;

    // For DoSendData on the worker.
    // A cancel of either kind, or the worker being stopped.
    bool StopRequested(const SendTask& task);
    void PublishBytes(SendTask& task, std::uint64_t written, std::uint64_t delivered);
    void SetFailure(SendTask& task, std::string why);
    void ReportProgress(std::uint64_t offset, std::uint64_t size);
    void ReportComplete();
    // Sleeps in I/O slices; returns early (false) when StopRequested.
    bool Pause(const SendTask& task, std::uint32_t ms);

private:
    void WorkerComTcp();
    void WorkerUsb();
    void Finish(const std::shared_ptr<SendTask>& task, bool ok);
    std::string Line(const char* operation, const char* text) const;

    const Style style_;
    const std::string className_;
    ChannelTiming timing_;

    std::unique_ptr<platform::Event> exitEvent_;
    std::unique_ptr<platform::Event> sendTaskEvent_;
    platform::Event wake_{true, false};  // interrupts Pause
    std::thread sendThread_;
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<const std::atomic<bool>*> cancelFlag_{nullptr};

    mutable std::mutex lock_;
    std::shared_ptr<SendTask> currentTask_;
    std::atomic<bool> lastResult_{true};
    std::string lastFailure_;
    std::uint64_t lastDelivered_ = 0;

    std::mutex callbackLock_;
    ProgressCallback callback_;
    ProgressCallback workerCallback_;  // the worker's copy for the running task
    DoSend doSend_;
};

// Looks at a channel's open link between sends (`lock` guards it); a link
// that is not there or not connected is nothing to look at.
template <class Link>
platform::LinkCheck CheckOpenLink(std::mutex& lock, const std::unique_ptr<Link>& link, const std::atomic<bool>& connected) {
    std::lock_guard<std::mutex> g(lock);
    if (!link || !connected.load()) return {};
    return link->CheckPeer();
}

// "the port hung up" / "the port failed (error 5)": why a serial or USB link is gone.
inline std::string LinkGoneText(const platform::LinkCheck& check, const char* link) {
    return check.error == 0 ? std::string("the ") + link + " hung up"
                            : std::string("the ") + link + " failed (error " + std::to_string(check.error) + ")";
}

}  // namespace cut_core::comm_detail
