// SPDX-License-Identifier: MIT
#include "ui/window/rebuild_runner.h"

#include <exception>
#include <utility>

#include "log/logger.h"

namespace cut_ui {

// Applies production only when it is active; on success the produced job and settings are
// prepared, otherwise the failure is logged, flagged and the unchanged job is prepared instead.
// The preview drawing is read only when preparing succeeded.
RebuildResult Rebuild(const RebuildRequest& request) {
    namespace production = cut_core::production;
    RebuildResult result;
    result.number = request.number;
    const cut_core::CutJob& job = *request.job;
    const cut_core::PrepareMode mode = cut_core::PrepareMode::Window;
    if (production::ProductionActive(request.production)) {
        result.production = production::ApplyProduction(job, request.settings, request.production);
        if (result.production.ok) {
            result.prepared = cut_core::PrepareJob(std::move(result.production.job), result.production.settings, mode);
            // The produced job was moved into PrepareJob, so it is reset to empty, as the result
            // promises.
            result.production.job = {};
        } else {
            // The job is shown as it is, and nothing is cut or saved until
            // the production choices fit again.
            cut_core::AppendToolLog("RebuildTexts: production: " + result.production.error);
            result.productionFailed = true;
            result.prepared = cut_core::PrepareJob(job, request.settings, mode);
        }
    } else {
        result.prepared = cut_core::PrepareJob(job, request.settings, mode);
    }
    if (result.prepared.ok) result.drawing = ReadPreviewDrawing(result.prepared.previewText, request.swapPreviewAxes);
    return result;
}

RebuildRunner::RebuildRunner(Finished finished) : finished_(std::move(finished)) {
    // worker_ is declared last, so every other member exists before the thread starts running
    // Work.
    worker_ = std::thread([this] { Work(); });
}

RebuildRunner::~RebuildRunner() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        // Clearing the waiting request under the lock means the worker never starts it after stop.
        waiting_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

void RebuildRunner::Request(RebuildRequest request) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = std::move(request);
    }
    wake_.notify_all();
}

void RebuildRunner::Work() {
    for (;;) {
        RebuildRequest request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || waiting_.has_value(); });
            // stop_ is checked before waiting_, so a pending request is dropped rather than
            // converted.
            if (stop_) return;
            request = std::move(*waiting_);
            // Emptying the slot lets a Request made during this conversion queue the newest one.
            waiting_.reset();
        }
        RebuildResult result;
        try {
            result = Rebuild(request);
        } catch (const std::exception& e) {
            // Out of memory on a huge job, say: reported as a failed conversion.
            result = {};
            // The number is kept so the window can match the failure to its request.
            result.number = request.number;
            result.prepared.error = e.what();
        }
        // Called with the lock released, so the callback may call Request without deadlocking.
        finished_(std::move(result));
    }
}

}  // namespace cut_ui
