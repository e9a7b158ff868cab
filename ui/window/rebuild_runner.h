// SPDX-License-Identifier: MIT
// The window's conversions, off its event loop: a large job takes seconds to
// convert, and the window must go on painting and answering meanwhile.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"
#include "production/production_job.h"
#include "ui/preview/preview_model.h"

namespace cut_ui {

// What one conversion of the window's job takes: all of it copied (the job
// shared) when asked for, so later edits on screen cannot reach a running one.
struct RebuildRequest {
    std::uint64_t number = 0;  // answers are matched to requests by it
    std::shared_ptr<const cut_core::CutJob> job;
    cut_core::JobSettings settings;
    cut_core::production::ProductionOptions production;
    bool swapPreviewAxes = false;  // how the preview drawing is read
};

struct RebuildResult {
    std::uint64_t number = 0;
    // The production choices did not fit; `prepared` is then the job as it is.
    bool productionFailed = false;
    cut_core::production::ProductionJob production;  // its job left empty
    cut_core::PreparedJob prepared;
    PreviewDrawing drawing;  // of prepared.previewText
};

// The conversion the window shows and cuts: production applied when any of
// it is on (and the job as it is when it does not fit), both texts, and the
// preview drawing read from the preview text. Any thread.
RebuildResult Rebuild(const RebuildRequest& request);

// One worker thread converting the newest request: a request that arrives
// while a conversion runs waits for it and replaces any request still
// waiting, so a burst of setting changes costs at most one conversion more.
class RebuildRunner {
public:
    // Called on the worker thread with each finished conversion.
    using Finished = std::function<void(RebuildResult)>;
    explicit RebuildRunner(Finished finished);
    // Waits for the conversion that runs; drops the one waiting.
    ~RebuildRunner();
    RebuildRunner(const RebuildRunner&) = delete;
    RebuildRunner& operator=(const RebuildRunner&) = delete;

    void Request(RebuildRequest request);

private:
    void Work();

    Finished finished_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<RebuildRequest> waiting_;  // guarded by mutex_
    bool stop_ = false;                      // guarded by mutex_
    std::thread worker_;
};

}  // namespace cut_ui
