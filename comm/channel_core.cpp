// SPDX-License-Identifier: MIT
#include "comm/channel_core.h"

#include <algorithm>
#include <system_error>

#include "log/logger.h"
#include "platform/deadline.h"

namespace cut_core {

// Picks how many bytes of the next `window` bytes go into one packet, so a packet ends on a
// command boundary where it can: up to the last ';' if there is one, else up to the last space,
// else the whole window. For example, "PU0,0;PD10" with window 10 has its last ';' at index 5 and
// gives 6. A zero window gives 0.
std::size_t PacketLength(const std::uint8_t* data, std::size_t window) {
    if (window == 0) return 0;
    for (std::size_t i = window; i > 0; --i) {
        if (data[i - 1] == ';') return i;
    }
    for (std::size_t i = window; i > 0; --i) {
        if (data[i - 1] == ' ') return i;
    }
    return window;
}

namespace comm_detail {

// Only stores the style and name; no events or thread exist until StartWorker.
ChannelCore::ChannelCore(Style style, const char* className) : style_(style), className_(className) {}

ChannelCore::~ChannelCore() {
    // Owners stop the worker in Cleanup; this only guards against a thread
    // left running by an owner that forgot.
    if (sendThread_.joinable()) StopWorker();
}

// Builds a ComTcp log line, e.g. className "COMComm", Line("SendData", "Empty data") gives
// "COMComm::SendData - Empty data".
std::string ChannelCore::Line(const char* operation, const char* text) const {
    return className_ + "::" + operation + " - " + text;
}

// Every call makes fresh events, so a channel stopped by StopWorker can be started again.
bool ChannelCore::StartWorker(DoSend doSend) {
    doSend_ = std::move(doSend);
    const bool usb = style_ == Style::Usb;
    exitEvent_ = std::make_unique<platform::Event>(true, false);
    // Auto-reset for serial and TCP; USB resets its own after every wake.
    sendTaskEvent_ = std::make_unique<platform::Event>(usb, false);
    // Clears a wake left set by an earlier StopWorker or CancelSend, which would otherwise end
    // each Wait inside Pause at once.
    wake_.Reset();
    stopping_.store(false);
    // Set before the thread exists, so the worker loop's first check of threadRunning_ passes.
    threadRunning_.store(true);
    // std::thread reports a thread it cannot start by throwing std::system_error.
    try {
        sendThread_ = std::thread([this, usb] {
            if (usb) WorkerUsb();
            else WorkerComTcp();
        });
    } catch (const std::system_error&) {
        threadRunning_.store(false);
        // Serial and TCP also drop the events, so their SendData refuses tasks on the null task
        // event; USB keeps them and relies on threadRunning_ alone.
        if (!usb) {
            exitEvent_.reset();
            sendTaskEvent_.reset();
        }
        return false;
    }
    return true;
}

void ChannelCore::StopWorker() {
    // Serial and TCP stop through the exit event alone (the worker then says
    // so in the log); USB clears the running flag first.
    if (style_ == Style::Usb) threadRunning_.store(false);
    // Set before any event, so a worker woken in Pause or in the middle of a send already sees
    // StopRequested as true.
    stopping_.store(true);
    if (exitEvent_) exitEvent_->Set();
    // The USB worker may wake on this event rather than the exit event; its threadRunning_ check
    // after the reset then ends the loop.
    if (sendTaskEvent_ && style_ == Style::Usb) sendTaskEvent_->Set();
    wake_.Set();
    // Every wait of a send is one I/O slice at most, so this join is short.
    if (sendThread_.joinable()) sendThread_.join();
    threadRunning_.store(false);
    // A task queued but never finished must not leave a waiter hanging.
    std::shared_ptr<SendTask> task;
    {
        std::lock_guard<std::mutex> g(lock_);
        task = currentTask_;
        // A task not yet done is marked failed here and its waiter woken after the lock; ComTcp
        // also frees the slot and stores false in lastResult_, so a later WaitForSendComplete with
        // no task answers false. USB keeps the task in the slot.
        if (task && !task->done) {
            task->done = true;
            task->result = false;
            if (style_ == Style::ComTcp) {
                lastResult_.exchange(false);
                currentTask_.reset();
            }
        } else {
            // A finished task (or none) has no waiter to wake.
            task.reset();
        }
    }
    if (task) task->completionEvent.Set();
    // After the join no thread uses the events; dropping them makes ComTcp's SendData refuse until
    // StartWorker runs again.
    if (style_ == Style::ComTcp) {
        exitEvent_.reset();
        sendTaskEvent_.reset();
    }
}

void ChannelCore::SetProgressCallback(ProgressCallback callback) {
    std::lock_guard<std::mutex> g(callbackLock_);
    callback_ = std::move(callback);
}

// Two policies: ComTcp refuses a payload while any task holds the slot and accepts an empty
// payload without queuing it; USB waits up to usbPreviousSendWaitMs for a running send and queues
// even an empty payload.
bool ChannelCore::SendData(bool connected, std::vector<std::uint8_t> payload) {
    Logger& log = Logger::Instance();
    if (style_ == Style::ComTcp) {
        if (!connected) {
            log.Error(Line("SendData", "Not connected"));
            return false;
        }
        if (payload.empty()) {
            log.Warn(Line("SendData", "Empty data"));
            return true;
        }
        // Connected but never initialised (or already cleaned up): no worker
        // would ever take the task.
        if (!threadRunning_.load() || !sendTaskEvent_) {
            log.Error(Line("SendData", "Send thread is not running"));
            return false;
        }
        const std::size_t size = payload.size();
        bool busy = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            busy = currentTask_ != nullptr;
            if (!busy) {
                auto task = std::make_shared<SendTask>();
                task->data = std::move(payload);
                // The cancel flag is read when the task is queued, so SetCancelFlag affects only
                // payloads queued after it.
                task->externalCancel = cancelFlag_.load();
                currentTask_ = std::move(task);
            }
        }
        // Logged outside the lock: the logger takes a lock of its own.
        if (busy) {
            log.Warn(Line("SendData", "Previous task still in progress"));
            return false;
        }
        // Signalled after the lock is released; the worker then takes currentTask_ under lock_.
        sendTaskEvent_->Set();
        log.InfoF("%s::SendData - Queued %zu bytes for sending", className_.c_str(), size);
        return true;
    }

    if (!connected) {
        log.Error("[USBComm] No USB print device connected");
        return false;
    }
    if (!threadRunning_.load()) {
        log.Error("[USBComm] Send thread is not running");
        return false;
    }
    bool previousRunning = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A finished task still kept in the slot does not count as running.
        previousRunning = currentTask_ && !currentTask_->done;
    }
    if (previousRunning) {
        WaitForSendComplete(timing_.usbPreviousSendWaitMs);
        // The wait also answers false for a previous send that finished with
        // failure; only one that is still running blocks the new payload.
        bool stillRunning = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            stillRunning = currentTask_ && !currentTask_->done;
        }
        if (stillRunning) {
            log.ErrorF("[USBComm] Previous send still active after %lu ms; refusing new SendData",
                       static_cast<unsigned long>(timing_.usbPreviousSendWaitMs));
            return false;
        }
    }
    const std::size_t size = payload.size();
    std::string preview;
    // The preview must be taken before the payload is moved into the task; a 1000-byte payload
    // gives a 256-byte preview.
    if (size > 0) preview.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(size, 256)));
    {
        std::lock_guard<std::mutex> g(lock_);
        // Replaces any finished task left in the slot; a running one was ruled out above.
        auto task = std::make_shared<SendTask>();
        task->data = std::move(payload);
        task->externalCancel = cancelFlag_.load();
        currentTask_ = std::move(task);
    }
    sendTaskEvent_->Set();
    log.InfoF("[USBComm] SendData queued %zu bytes", size);
    if (size > 0) {
        log.DebugF("[USBComm] SendData preview (first %zu of %zu bytes): %.*s", preview.size(), size,
                   static_cast<int>(preview.size()), preview.data());
    }
    return true;
}

// Polls in slices until the task is done, the absolute timeout passes, or the byte count (written
// plus delivered) stays unchanged for stallTimeoutMs. With no task, USB answers true and ComTcp
// answers lastResult_, the result Finish stored when it freed the slot.
bool ChannelCore::WaitForSendComplete(std::uint32_t timeoutMs) {
    Logger& log = Logger::Instance();
    const bool usb = style_ == Style::Usb;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!currentTask_) return usb ? true : lastResult_.load();
    }
    const std::uint64_t start = platform::MonotonicMs();
    // Starts at the largest value so the first pass always counts as progress and moves
    // lastProgressTick to now.
    std::uint64_t lastProgress = ~std::uint64_t{0};
    std::uint64_t lastProgressTick = start;
    for (;;) {
        std::shared_ptr<SendTask> task;
        std::uint64_t bytes = 0;
        bool done = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            task = currentTask_;
            if (!task) return usb ? true : lastResult_.load();
            // Bytes written and bytes the device confirmed both count as
            // progress: the drain at the end moves only the second.
            bytes = task->bytesSent.load() + task->bytesDelivered.load();
            done = task->done;
        }
        const std::uint64_t now = platform::MonotonicMs();
        if (bytes != lastProgress) {
            lastProgress = bytes;
            lastProgressTick = now;
        }
        if (done) {
            std::lock_guard<std::mutex> g(lock_);
            return task->result;
        }
        const std::uint64_t elapsed = now - start;
        // kNoTimeLimit turns off only the absolute timeout; the stall timeout still applies.
        if (timeoutMs != kNoTimeLimit && elapsed >= timeoutMs) {
            if (usb) log.WarnF("[USBComm] WaitForSendComplete - absolute timeout %lu ms", static_cast<unsigned long>(timeoutMs));
            else log.WarnF("%s::WaitForSendComplete - absolute timeout %lu ms", className_.c_str(), static_cast<unsigned long>(timeoutMs));
            return false;
        }
        if (now - lastProgressTick >= timing_.stallTimeoutMs) {
            const unsigned long stall = timing_.stallTimeoutMs;
            if (usb) log.WarnF("[USBComm] WaitForSendComplete - stall timeout %lu ms (no byte progress)", stall);
            else log.WarnF("%s::WaitForSendComplete - stall timeout %lu ms (no byte progress)", className_.c_str(), stall);
            return false;
        }
        std::uint64_t slice = timing_.waitSliceMs;
        // Clipped to the time left: waitSliceMs 100, timeoutMs 250 and elapsed 200 give a 50 ms
        // slice; the check above keeps elapsed below timeoutMs, so the subtraction cannot wrap.
        if (timeoutMs != kNoTimeLimit) slice = std::min<std::uint64_t>(slice, timeoutMs - elapsed);
        // ComTcp answers lastResult_, which Finish sets before signalling; USB reads the task's
        // own result and answers false if the task is not marked done.
        if (task->completionEvent.Wait(static_cast<std::uint32_t>(slice))) {
            if (!usb) return lastResult_.load();
            std::lock_guard<std::mutex> g(lock_);
            return task->done ? task->result : false;
        }
    }
}

// Only flags the running task; the worker notices it through StopRequested, and wake_ ends any
// Pause early. With no running task nothing is flagged or logged.
void ChannelCore::CancelSend() {
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (currentTask_ && !currentTask_->done) {
            currentTask_->cancelRequested = true;
            cancelled = true;
        }
    }
    if (!cancelled) return;
    wake_.Set();
    if (style_ == Style::Usb) Logger::Instance().Info("[USBComm] Send task cancelled");
    else Logger::Instance().Info(Line("CancelSend", "Send task cancelled"));
}

// For USB, whose finished task otherwise stays in the slot.
void ChannelCore::FreeTask() {
    std::lock_guard<std::mutex> g(lock_);
    currentTask_.reset();
}

std::string ChannelCore::LastFailure() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastFailure_;
}

std::uint64_t ChannelCore::LastDelivered() const {
    std::lock_guard<std::mutex> g(lock_);
    return lastDelivered_;
}

// The two atomics are read without the lock; only cancelRequested, a plain field, needs lock_.
bool ChannelCore::StopRequested(const SendTask& task) {
    if (stopping_.load()) return true;
    if (task.externalCancel && task.externalCancel->load()) return true;
    std::lock_guard<std::mutex> g(lock_);
    return task.cancelRequested;
}

// Both counts change under lock_, the same lock WaitForSendComplete holds while it adds them, so a
// waiter never sees one count updated without the other.
void ChannelCore::PublishBytes(SendTask& task, std::uint64_t written, std::uint64_t delivered) {
    std::lock_guard<std::mutex> g(lock_);
    task.bytesSent.exchange(written);
    task.bytesDelivered.exchange(delivered);
}

void ChannelCore::SetFailure(SendTask& task, std::string why) {
    std::lock_guard<std::mutex> g(lock_);
    task.failure = std::move(why);
}

// A percentage, e.g. offset 512 of 2048 gives 25.0; a zero size reports nothing. workerCallback_
// is read without a lock because only the worker sets it and uses it.
void ChannelCore::ReportProgress(std::uint64_t offset, std::uint64_t size) {
    if (workerCallback_ && size > 0) workerCallback_(static_cast<double>(offset) / static_cast<double>(size) * 100.0);
}

void ChannelCore::ReportComplete() {
    if (workerCallback_) workerCallback_(100.0);
}

// Returns true once the whole pause has passed (a zero slice from the deadline) and false as soon
// as a stop or cancel is seen; a wake from wake_ only sends the loop back to that check.
bool ChannelCore::Pause(const SendTask& task, std::uint32_t ms) {
    const platform::Deadline deadline(ms);
    while (!StopRequested(task)) {
        const std::uint32_t slice = deadline.SliceMs(timing_.ioSliceMs);
        if (slice == 0) return true;
        wake_.Wait(slice);
    }
    return false;
}

void ChannelCore::Finish(const std::shared_ptr<SendTask>& task, bool ok) {
    {
        // The slot is freed together with the result (serial, TCP): a caller
        // woken by the completion event may queue the next payload at once
        // (scan-and-cut parts do), and must not find this task in the way.
        std::lock_guard<std::mutex> g(lock_);
        task->result = ok;
        task->done = true;
        // A failed send without a reason from DoSend still gets a non-empty text, so LastFailure
        // is empty only after a success.
        lastFailure_ = ok ? std::string() : (task->failure.empty() ? "the send failed" : task->failure);
        lastDelivered_ = task->bytesDelivered.load();
        if (style_ == Style::ComTcp) {
            lastResult_.exchange(ok);
            if (currentTask_ == task) currentTask_.reset();
        }
    }
    // Set after the lock is released, so a woken waiter can take lock_ at once.
    task->completionEvent.Set();
}

// Waits for either event, and for each wake-up sends the task in the slot through doSend_ on the
// task's own data, then hands the result to Finish, which frees the slot.
void ChannelCore::WorkerComTcp() {
    Logger& log = Logger::Instance();
    log.Info(Line("SendThreadWorker", "Send thread started"));
    while (threadRunning_.load()) {
        const int which = platform::WaitForEither(*exitEvent_, *sendTaskEvent_);
        if (which == 0) {
            log.Info(Line("SendThreadWorker", "Exit event signaled"));
            break;
        }
        std::shared_ptr<SendTask> task;
        {
            std::lock_guard<std::mutex> g(lock_);
            task = currentTask_;
            if (task) task->bytesSent.exchange(0);
        }
        // A wake-up with an empty slot (for example, after StopWorker freed it) goes back to
        // waiting.
        if (!task) continue;
        log.InfoF("%s::SendThreadWorker - Processing send task, %zu bytes", className_.c_str(), task->data.size());
        {
            std::lock_guard<std::mutex> g(callbackLock_);
            // The worker's own copy, so a SetProgressCallback during a send does not change the
            // callback the running task reports to.
            workerCallback_ = callback_;
        }
        // Drops a wake left by an earlier cancel, so it does not cut short the Pause calls of this
        // task.
        wake_.Reset();
        Finish(task, doSend_(*task, task->data));
    }
    log.Info(Line("SendThreadWorker", "Send thread exiting"));
}

// Like WorkerComTcp, but it takes only a task not yet done and sends a copy of its data made under
// lock_; the finished task stays in the slot.
void ChannelCore::WorkerUsb() {
    while (threadRunning_.load()) {
        const int which = platform::WaitForEither(*exitEvent_, *sendTaskEvent_);
        if (which == 0) break;
        // Reset at once, not after the send: a payload queued while this one is
        // written would otherwise lose its wake-up.
        sendTaskEvent_->Reset();
        // USB's StopWorker clears the running flag and sets both events, so a wake-up through the
        // task event still ends here.
        if (!threadRunning_.load()) break;
        std::shared_ptr<SendTask> task;
        std::vector<std::uint8_t> copy;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (currentTask_ && !currentTask_->done) {
                task = currentTask_;
                task->bytesSent.exchange(0);
                copy = task->data;
            }
        }
        if (!task) continue;
        {
            std::lock_guard<std::mutex> g(callbackLock_);
            workerCallback_ = callback_;
        }
        wake_.Reset();
        Finish(task, doSend_(*task, copy));
    }
    Logger::Instance().Info("[USBComm] Send thread exiting");
}

}  // namespace comm_detail
}  // namespace cut_core
