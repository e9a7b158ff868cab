// Runs the conversion stages in their fixed order; the first failing step ends the call.
#include "pipeline.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "blade_offset.h"
#include "lead_inout.h"
#include "path_flattener.h"
#include "parallel.h"
#include "path_optimizer.h"
#include "speed_planner.h"
#include "svg_intake.h"
#include "transform.h"
#include "writer/mod.h"

namespace vexplot {
namespace {

// Blade offset and speed planning look at one path at a time, so they run
// as the writer prints: each holder path is made in one reused buffer and
// printed at once, instead of the whole job being held a second time.
class HolderStage final : public PathStage {
public:
    HolderStage(const CutConfig& config, bool plans_speed)
        : config_(config), blade_(config), plans_speed_(plans_speed) {}

    bool apply(CutPath& path, CutPath& out) override {
        if (!blade_.next(path.points, out.points, out.swivel_ranges)) {
            if (plans_speed_) path.speed = plan_speed(path.points, config_);
            return false;
        }
        // What compensate_blade_offset leaves in the path besides its points.
        out.fill_color = path.fill_color;
        out.speed = plans_speed_ ? plan_speed(out.points, config_) : path.speed;
        out.containment_depth = path.containment_depth;
        out.is_nested = path.is_nested;
        out.ends_meet = false;
        out.reversible = false;
        out.has_fill_color = path.has_fill_color;
        out.closed = path.closed;
        return true;
    }

    void restart() override { blade_.restart(); }

    // Swivel arcs of seven points and more at the corners: a few times the
    // points of the input on shapes with many corners.
    std::size_t expected_points(std::size_t points) const override { return 4 * points; }

private:
    const CutConfig& config_;
    BladeOffsetStream blade_;
    bool plans_speed_;
};

// Runs another stage one path ahead of the writer on a second thread, for
// large jobs: the holder paths (blade offset, speeds) are made while the
// writer prints the ones before. The inner stage still sees every path in
// cutting order on one thread, so its output is the same; a bounded ring of
// finished paths keeps the memory in flight small.
class AheadStage final : public PathStage {
public:
    AheadStage(PathStage& inner, PathList& paths) : inner_(inner), paths_(paths) { start(); }
    ~AheadStage() override { stop(); }
    AheadStage(const AheadStage&) = delete;
    AheadStage& operator=(const AheadStage&) = delete;

    bool apply(CutPath& path, CutPath& out) override {
        std::unique_lock<std::mutex> lock(mutex_);
        while (made_ == taken_ && error_ == nullptr && !done_) {
            writer_waits_ = true;
            ready_.wait(lock);
            writer_waits_ = false;
        }
        if (made_ == taken_) {
            if (error_ != nullptr) std::rethrow_exception(error_);
            throw std::logic_error("path stage asked for more paths than the job has");
        }
        Slot& slot = slots_[taken_ % kSlots];
        lock.unlock();
        // The writer asks for the paths in the order the worker made them.
        if (&paths_[slot.index] != &path) throw std::logic_error("path stage asked out of order");
        const bool own = slot.own;
        if (own) std::swap(out, slot.out);  // the writer's spare blocks go back for reuse
        lock.lock();
        ++taken_;
        const bool wake = worker_waits_ && made_ - taken_ <= kSlots - kBatch;
        lock.unlock();
        if (wake) room_.notify_one();
        return own;
    }

    void restart() override {
        stop();
        inner_.restart();
        start();
    }

    std::size_t expected_points(std::size_t points) const override { return inner_.expected_points(points); }

private:
    // A side that has to wait is woken only once the other has made or
    // taken a batch of paths: waking it for every path costs a thread
    // switch per path, more than the work of a small one.
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kBatch = 16;
    struct Slot {
        std::size_t index = 0;
        bool own = false;
        CutPath out;
    };

    void start() {
        made_ = taken_ = 0;
        stopping_ = done_ = false;
        writer_waits_ = worker_waits_ = false;
        error_ = nullptr;
        worker_ = std::thread([this] { work(); });
    }

    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    void work() {
        try {
            for (std::size_t i = 0; i < paths_.size(); ++i) {
                if (paths_[i].points.size() < 2) continue;  // the writer skips these too
                std::unique_lock<std::mutex> lock(mutex_);
                while (made_ - taken_ >= kSlots && !stopping_) {
                    worker_waits_ = true;
                    room_.wait(lock);
                    worker_waits_ = false;
                }
                if (stopping_) return;
                Slot& slot = slots_[made_ % kSlots];
                lock.unlock();
                slot.index = i;
                slot.own = inner_.apply(paths_[i], slot.out);
                lock.lock();
                ++made_;
                const bool wake = writer_waits_ && made_ - taken_ >= kBatch;
                lock.unlock();
                if (wake) ready_.notify_one();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            error_ = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
    }

    PathStage& inner_;
    PathList& paths_;
    Slot slots_[kSlots];
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::size_t made_ = 0, taken_ = 0;
    bool stopping_ = false, done_ = false;
    bool writer_waits_ = false, worker_waits_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

// Below this many paths the writer runs the holder stage itself.
constexpr std::size_t kAheadFrom = 1024;

// The stages before the writer leave their scratch memory with the
// allocator. Handing it back before the text grows lowers the peak of a
// large job by that much (a fifth on big sheets) for one walk over the free
// blocks; small jobs skip the walk. A host that has the allocator keep large
// blocks on its heap (no block mapped on its own) keeps its freed memory on
// purpose, for reuse within its run, and is left to it.
void return_free_memory() {
#if defined(__GLIBC__) && defined(__GLIBC_PREREQ)
#if __GLIBC_PREREQ(2, 33)
    constexpr std::size_t kWorthIt = std::size_t{16} << 20;
    const struct mallinfo2 now = mallinfo2();
    if (now.fordblks >= kWorthIt && now.hblks > 0) malloc_trim(0);
#endif
#endif
}

}  // namespace

namespace {

// Every stage up to the writer, which prints into `out`.
Result<TextBuffer> convert_into(std::string_view svg, std::string_view config_text, OutputFormat format,
                                TextBuffer out) {
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Result<TextBuffer>{std::nullopt, config.error};
    const CutConfig& cfg = *config.value;

    const std::string_view trimmed = trim_unicode_white(svg);
    if (trimmed.empty()) return Result<TextBuffer>::failure(ErrorKind::SvgParse, "输入 SVG 为空");

    auto intake = read_svg(trimmed, cfg);
    if (!intake.ok()) return Result<TextBuffer>{std::nullopt, intake.error};

    PathList paths = flatten_paths(*intake.value, cfg);
    intake.value.reset();  // the curves are no longer needed; large jobs free them early
    paths = apply_pre_transform(std::move(paths), cfg);
    paths = apply_force_winding(std::move(paths), cfg);
    paths = order_paths(std::move(paths), std::nullopt, cfg);
    if (cfg.use_lead_in_out) paths = place_leads(std::move(paths), cfg);
    return Result<TextBuffer>::success(write_job(std::move(paths), cfg, format, std::move(out)));
}

}  // namespace

Result<TextBuffer> run_pipeline_text(std::string_view svg, std::string_view config_text, OutputFormat format) {
    return convert_into(svg, config_text, format, TextBuffer());
}

std::optional<ConvertError> run_pipeline_to(std::string_view svg, std::string_view config_text, OutputFormat format,
                                            TextSink sink) {
    auto done = convert_into(svg, config_text, format, TextBuffer(sink));
    if (!done.ok()) return std::move(done.error);
    return std::nullopt;
}

TextBuffer write_job(PathList paths, const CutConfig& cfg, OutputFormat format, TextBuffer out) {
    const bool plans_speed = format == OutputFormat::Brevan || format == OutputFormat::Toleno ||
                             format == OutputFormat::Hpgl;
    const bool blade = cfg.blade_offset > 0;
    if (!blade && plans_speed) paths = plan_speeds(std::move(paths), cfg);

    CutConfig brevan_cfg;
    if (format == OutputFormat::Brevan) {
        brevan_cfg = cfg;
        brevan_cfg.brevan_zc1 = false;
    }
    const CutConfig& writer_cfg = format == OutputFormat::Brevan ? brevan_cfg : cfg;
    return_free_memory();
    if (!blade) return write_output_text(std::move(paths), writer_cfg, format, std::move(out));
    HolderStage stage(cfg, plans_speed);
    if (!use_second_thread(paths.size(), kAheadFrom))
        return write_output_text(std::move(paths), writer_cfg, format, stage, std::move(out));
    AheadStage ahead(stage, paths);
    return write_output_text(std::move(paths), writer_cfg, format, ahead, std::move(out));
}

Result<std::string> run_pipeline(std::string_view svg, std::string_view config_text, OutputFormat format) {
    auto text = run_pipeline_text(svg, config_text, format);
    if (!text.ok()) return Result<std::string>{std::nullopt, std::move(text.error)};
    return Result<std::string>::success(text.value->str());
}

}  // namespace vexplot
