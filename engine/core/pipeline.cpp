// Runs the conversion stages in their fixed order; the first failing step ends the call.
#include "pipeline.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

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

// A holder stage's answer for `path` once its holder path was made in
// `out` (made) or not: besides the points, `out` takes what
// compensate_blade_offset leaves in a path; speeds are planned on what is
// printed.
bool holder_answer(bool made, CutPath& path, CutPath& out, const CutConfig& config, bool plans_speed) {
    if (!made) {
        if (plans_speed) path.speed = plan_speed(path.points, config);
        return false;
    }
    out.fill_color = path.fill_color;
    out.speed = plans_speed ? plan_speed(out.points, config) : path.speed;
    out.containment_depth = path.containment_depth;
    out.is_nested = path.is_nested;
    out.ends_meet = false;
    out.reversible = false;
    out.has_fill_color = path.has_fill_color;
    out.closed = path.closed;
    return true;
}

// Swivel arcs of seven points and more at the corners: a few times the
// points of the input on shapes with many corners.
constexpr std::size_t kHolderPointsFactor = 4;

// Blade offset and speed planning look at one path at a time, so they run
// as the writer prints: each holder path is made in one reused buffer and
// printed at once, instead of the whole job being held a second time.
class HolderStage final : public PathStage {
public:
    HolderStage(const CutConfig& config, bool plans_speed)
        : config_(config), blade_(config), plans_speed_(plans_speed) {}

    bool apply(CutPath& path, CutPath& out) override {
        return holder_answer(blade_.next(path.points, out.points, out.swivel_ranges), path, out, config_,
                             plans_speed_);
    }

    void restart() override { blade_.restart(); }

    std::size_t expected_points(std::size_t points) const override { return kHolderPointsFactor * points; }

private:
    const CutConfig& config_;
    BladeOffsetStream blade_;
    bool plans_speed_;
};

// The same stage on two threads for large jobs. Where the blade stands at
// each path is worked out first, so any path's holder path can be made on
// its own. The paths are then taken in blocks in cutting order: a worker
// thread makes blocks ahead of the writer; the writer makes a block itself,
// path by path as it prints, when the worker has not taken it yet, and
// rather than wait for one the worker is still making, it makes the next
// block nobody has taken. So neither waits for the other for long. A
// bounded ring of finished blocks keeps the memory in flight small.
class SplitHolderStage final : public PathStage {
public:
    SplitHolderStage(const CutConfig& config, bool plans_speed, PathList& paths)
        : config_(config), plans_speed_(plans_speed), paths_(paths), starts_(blade_starts(paths, config)),
          // Tests that force small jobs onto this route get blocks of two, so that both threads take some.
          block_(threaded_from_override.load() != 0 ? 2 : kBlock),
          blocks_((paths.size() + block_ - 1) / block_) {
        start();
    }
    ~SplitHolderStage() override { stop(); }
    SplitHolderStage(const SplitHolderStage&) = delete;
    SplitHolderStage& operator=(const SplitHolderStage&) = delete;

    bool apply(CutPath& path, CutPath& out) override {
        const std::size_t i = static_cast<std::size_t>(&path - paths_.data());
        if (i >= paths_.size()) throw std::logic_error("path stage asked for a path of another job");
        const std::size_t block = i / block_;
        std::unique_lock<std::mutex> lock(mutex_);
        if (block != current_) {
            if (block < current_) throw std::logic_error("path stage asked out of order");
            // The writer is done with the blocks before: their slots are free.
            current_ = block;
            if (worker_waits_) room_.notify_one();
        }
        if (block >= next_) {
            next_ = block + 1;  // the worker has not taken it: the writer makes this block
            writer_block_ = block;
        }
        if (writer_block_ == block) {
            lock.unlock();
            return make(i, path, out);
        }
        Slot& slot = slots_[block % kSlots];
        while (!slot.done && error_ == nullptr) {
            if (next_ < blocks_ && next_ < current_ + kSlots) {
                // Rather than wait for the worker, make the next block nobody has taken.
                const std::size_t extra = next_++;
                Slot& other = slots_[extra % kSlots];
                other.done = false;
                lock.unlock();
                fill(extra, other);
                lock.lock();
                other.done = true;
                continue;
            }
            writer_waits_ = true;
            ready_.wait(lock);
            writer_waits_ = false;
        }
        if (!slot.done) std::rethrow_exception(error_);
        lock.unlock();
        const std::size_t k = i - block * block_;
        const bool own = slot.own[k] != 0;
        if (own) std::swap(out, slot.out[k]);  // the writer's spare blocks go back for reuse
        return own;
    }

    void restart() override {
        stop();
        start();
    }

    std::size_t expected_points(std::size_t points) const override { return kHolderPointsFactor * points; }

private:
    static constexpr std::size_t kBlock = 32;
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        bool done = false;
        std::vector<char> own = std::vector<char>(kBlock, 0);
        std::vector<CutPath> out = std::vector<CutPath>(kBlock);
    };

    bool make(std::size_t i, CutPath& path, CutPath& out) const {
        return holder_answer(holder_path_from(path.points, starts_[i], config_, out.points, out.swivel_ranges), path,
                             out, config_, plans_speed_);
    }

    void fill(std::size_t block, Slot& slot) const {
        const std::size_t from = block * block_;
        const std::size_t to = std::min(paths_.size(), from + block_);
        for (std::size_t i = from; i < to; ++i) {
            // The writer skips paths of fewer points; it prints them as they are.
            slot.own[i - from] = paths_[i].points.size() >= 2 && make(i, paths_[i], slot.out[i - from]);
        }
    }

    void start() {
        current_ = next_ = 0;
        writer_block_ = static_cast<std::size_t>(-1);
        stopping_ = writer_waits_ = worker_waits_ = false;
        error_ = nullptr;
        for (Slot& slot : slots_) slot.done = false;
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
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex_);
                while (next_ < blocks_ && next_ >= current_ + kSlots && !stopping_) {
                    worker_waits_ = true;
                    room_.wait(lock);
                    worker_waits_ = false;
                }
                if (stopping_ || next_ >= blocks_) return;
                const std::size_t block = next_++;
                Slot& slot = slots_[block % kSlots];
                slot.done = false;
                lock.unlock();
                fill(block, slot);
                lock.lock();
                slot.done = true;
                const bool wake = writer_waits_;
                lock.unlock();
                if (wake) ready_.notify_one();
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                error_ = std::current_exception();
            }
            ready_.notify_one();
        }
    }

    const CutConfig& config_;
    const bool plans_speed_;
    PathList& paths_;
    const std::vector<BladeStart> starts_;
    const std::size_t block_;
    const std::size_t blocks_;
    Slot slots_[kSlots];
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::size_t current_ = 0;       // the block the writer is in
    std::size_t next_ = 0;          // the first block nobody has taken
    std::size_t writer_block_ = 0;  // the block the writer makes itself, if any
    bool stopping_ = false, writer_waits_ = false, worker_waits_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

// Below this many paths the writer runs the holder stage itself.
constexpr std::size_t kAheadFrom = 1024;

// Every stage before the writer: the ordered job, with its leads. None of
// them looks at the output format.
Result<PathList> prepare_paths(std::string_view svg, const CutConfig& cfg) {
    const std::string_view trimmed = trim_unicode_white(svg);
    if (trimmed.empty()) return Result<PathList>::failure(ErrorKind::SvgParse, "输入 SVG 为空");

    auto intake = read_svg(trimmed, cfg);
    if (!intake.ok()) return Result<PathList>{std::nullopt, intake.error};

    PathList paths = flatten_paths(*intake.value, cfg);
    intake.value.reset();  // the curves are no longer needed; large jobs free them early
    paths = apply_pre_transform(std::move(paths), cfg);
    paths = apply_force_winding(std::move(paths), cfg);
    paths = order_paths(std::move(paths), std::nullopt, cfg);
    if (cfg.use_lead_in_out) paths = place_leads(std::move(paths), cfg);
    return Result<PathList>::success(std::move(paths));
}

// Every stage up to the writer, which prints into `out`.
Result<TextBuffer> convert_into(std::string_view svg, std::string_view config_text, OutputFormat format,
                                TextBuffer out) {
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Result<TextBuffer>{std::nullopt, config.error};
    auto paths = prepare_paths(svg, *config.value);
    if (!paths.ok()) return Result<TextBuffer>{std::nullopt, std::move(paths.error)};
    return Result<TextBuffer>::success(write_job(std::move(*paths.value), *config.value, format, std::move(out)));
}

}  // namespace

Result<TextBuffer> run_pipeline_text(std::string_view svg, std::string_view config_text, OutputFormat format) {
    return convert_into(svg, config_text, format, TextBuffer());
}

Result<std::vector<TextBuffer>> run_pipeline_texts(std::string_view svg, std::string_view config_text,
                                                   const std::vector<OutputFormat>& formats) {
    using Texts = Result<std::vector<TextBuffer>>;
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Texts{std::nullopt, config.error};
    auto paths = prepare_paths(svg, *config.value);
    if (!paths.ok()) return Texts{std::nullopt, std::move(paths.error)};
    std::vector<TextBuffer> texts;
    texts.reserve(formats.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // The writer consumes the job: every format but the last prints a copy.
        PathList job = i + 1 < formats.size() ? *paths.value : std::move(*paths.value);
        texts.push_back(write_job(std::move(job), *config.value, formats[i]));
    }
    return Texts::success(std::move(texts));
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
    if (!blade) return write_output_text(std::move(paths), writer_cfg, format, std::move(out));
    if (!use_second_thread(paths.size(), kAheadFrom)) {
        HolderStage stage(cfg, plans_speed);
        return write_output_text(std::move(paths), writer_cfg, format, stage, std::move(out));
    }
    SplitHolderStage split(cfg, plans_speed, paths);
    return write_output_text(std::move(paths), writer_cfg, format, split, std::move(out));
}

Result<std::string> run_pipeline(std::string_view svg, std::string_view config_text, OutputFormat format) {
    auto text = run_pipeline_text(svg, config_text, format);
    if (!text.ok()) return Result<std::string>{std::nullopt, std::move(text.error)};
    return Result<std::string>::success(text.value->str());
}

}  // namespace vexplot
