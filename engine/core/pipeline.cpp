// SPDX-License-Identifier: MIT
// Runs the conversion stages in their fixed order; the first failing step ends the call.
#include "core/pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/geometry/path_flattener.h"
#include "core/geometry/transform.h"
#include "core/knife/blade_offset.h"
#include "core/knife/speed_planner.h"
#include "core/leads/lead_inout.h"
#include "core/model/parallel.h"
#include "core/order/path_optimizer.h"
#include "core/svg/svg_intake.h"
#include "core/writer/mod.h"

namespace vexplot {
namespace {

// The speed to print a path with when the holder stage leaves it as it is.
std::optional<std::int32_t> speed_as_is(const CutPath& path, const CutConfig& config, bool plans_speed) {
    return plans_speed ? plan_speed(path.points, config) : path.speed;
}

// Besides its points and swivel ranges, a holder path `out` of `path` takes
// what blade offset compensation leaves in a path, and the speed it is cut with.
void holder_fields(const CutPath& path, CutPath& out, std::optional<std::int32_t> speed) {
    out.fill_color = path.fill_color;
    out.speed = speed;
    out.containment_depth = path.containment_depth;
    out.is_nested = path.is_nested;
    out.ends_meet = false;
    out.reversible = false;
    out.has_fill_color = path.has_fill_color;
    out.closed = path.closed;
}

// Swivel arcs of seven points and more at the corners: a few times the
// points of the input on shapes with many corners.
constexpr std::size_t kHolderPointsFactor = 4;

// From this many paths a second thread makes holder paths ahead of the writer.
constexpr std::size_t kWindowedFrom = 1024;
// A window ends after this many paths or input points, whichever comes
// first. Small windows are still in the cache when the writer reads them
// (windows of thousands of paths cost the stress sheet a sixth more time);
// much smaller ones start a thread too often.
constexpr std::size_t kWindowPaths = 256;
constexpr std::size_t kWindowPoints = std::size_t{1} << 15;

// Blade offset and speed planning look at one path at a time, so they run
// as the writer prints and the job's holder paths never exist all at once.
// Where the blade stands at each path is worked out first (a path leaves it
// along its last segment), so any path's holder path can be made on its own.
//
// A path of more than piece_points points is made in pieces as the writer
// prints them (with a first pass for its speed when the speed depends on
// it). Of a small job, each other holder path is made whole when the writer
// asks for it, in one reused buffer. A large job is taken in windows of
// consecutive paths, two windows in turn: while the writer prints one, one
// worker thread (started once for the job) makes the next, taking its paths
// one at a time from the window's counter. When the writer gets to that
// window it takes whatever paths are left the same way and then waits until
// the worker reports the window done. Each path is made by the thread that
// took it, into its own slot, so the threads never write the same memory;
// when no thread can be started, the writer makes the whole window itself.
class HolderStage final : public PathStage {
public:
    HolderStage(const CutConfig& config, bool plans_speed, const PathList& paths, const RunOptions& options)
        : config_(config), plans_speed_(plans_speed), paths_(paths), starts_(blade_starts(paths, config)),
          threading_(options.threading), piece_points_(std::max<std::size_t>(options.piece_points, 1)),
          windowed_(threading_.second_thread(paths.size(), kWindowedFrom)),
          window_paths_(threading_.block_or(kWindowPaths)) {}
    ~HolderStage() override {
        wait();
        if (!worker_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    HolderStage(const HolderStage&) = delete;
    HolderStage& operator=(const HolderStage&) = delete;

    bool start(std::size_t index, CutPath& path) override {
        maker_.reset();
        // The writer frees each path's points once it is printed, so the
        // second thread has to be done with this path's window first, also
        // when the writer makes the path itself in pieces.
        if (windowed_) {
            while (index >= current().end) next_window();
        }
        if (path.points.size() > piece_points_) return start_pieces(index, path);
        if (!windowed_) {
            if (!holder_path_from(path.points, starts_[index], config_, out_.points, out_.swivel_ranges)) {
                path.speed = speed_as_is(path, config_, plans_speed_);
                return false;
            }
            holder_fields(path, out_, plans_speed_ ? plan_speed(out_.points, config_) : path.speed);
            return true;
        }
        Holder& h = current().holders[index - current().begin];
        if (!h.made) {
            path.speed = h.speed;
            return false;
        }
        std::swap(out_, h.path);  // the buffers printed from go back with the window
        return true;
    }

    bool piece(std::vector<Point>& points, SwivelRanges& ranges) override {
        if (maker_) return maker_->next(piece_points_, points, ranges);
        points.swap(out_.points);
        ranges.swap(out_.swivel_ranges);
        return true;
    }

    const CutPath& fields() const override { return out_; }

    void restart() override {
        wait();
        error_ = nullptr;
        maker_.reset();
        for (Window& w : windows_) w.begin = w.end = 0;
        current_ = 0;
    }

    std::size_t expected_points(std::size_t points) const override { return kHolderPointsFactor * points; }

private:
    struct Holder {
        bool made = false;
        CutPath path;                       // made: the path to print
        std::optional<std::int32_t> speed;  // not made: the input path's speed
    };
    struct Window {
        std::size_t begin = 0, end = 0;  // paths [begin, end)
        std::vector<Holder> holders;     // one slot per path; slots keep their buffers from window to window
        std::atomic<std::size_t> next{0};  // the first slot nobody has taken
    };

    Window& current() { return windows_[current_]; }
    Window& ahead() { return windows_[1 - current_]; }

    // A long path, made in pieces as they are printed.
    bool start_pieces(std::size_t i, CutPath& path) {
        const BladeStart& start = starts_[i];
        if (!start.compensated) {
            path.speed = speed_as_is(path, config_, plans_speed_);
            return false;
        }
        std::optional<std::int32_t> speed = path.speed;
        if (plans_speed_) {
            SpeedPlan plan(config_);
            if (plan.measures()) {
                HolderPathMaker pass(path.points, start, config_);
                for (bool last = false; !last;) {
                    last = pass.next(piece_points_, out_.points, out_.swivel_ranges);
                    plan.add(out_.points);
                }
            }
            speed = plan.speed();
        }
        holder_fields(path, out_, speed);
        maker_.emplace(path.points, start, config_);
        return true;
    }

    // Makes `w` the window that starts at path `begin`, none of it made yet.
    void bound(Window& w, std::size_t begin) const {
        std::size_t end = begin;
        std::size_t points = 0;
        while (end < paths_.size() && end - begin < window_paths_ && points < kWindowPoints)
            points += paths_[end++].points.size();
        w.begin = begin;
        w.end = end;
        w.holders.resize(end - begin);
        w.next = 0;
    }

    // Takes the window's paths that nobody has taken until none is left.
    // Reads the job's paths and writes only into the slots it takes.
    void take_paths(Window& w) const {
        for (std::size_t k = w.next++; k < w.holders.size(); k = w.next++) {
            const std::size_t i = w.begin + k;
            const CutPath& path = paths_[i];
            Holder& h = w.holders[k];
            h.made = false;
            // The writer prints the shortest as they are and makes the longest in pieces.
            if (path.points.size() < 2 || path.points.size() > piece_points_) continue;
            h.made = holder_path_from(path.points, starts_[i], config_, h.path.points, h.path.swivel_ranges);
            if (h.made) {
                holder_fields(path, h.path, plans_speed_ ? plan_speed(h.path.points, config_) : path.speed);
            } else {
                h.speed = speed_as_is(path, config_, plans_speed_);
            }
        }
    }

    // The writer moves on to the window after its current one: the one the
    // worker has been making (finished here) or, at the start, one it makes
    // itself. Then the worker starts on the window after that, in the slots
    // of the window the writer has finished.
    void next_window() {
        if (ahead().end > ahead().begin) {
            take_paths(ahead());
            wait();
            if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
            current_ = 1 - current_;
        } else {
            bound(current(), current().end);
            take_paths(current());
        }
        Window& next = ahead();
        bound(next, current().end);
        if (next.end == next.begin || !has_worker()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            request_ = &next;
        }
        changed_.notify_all();
    }

    // Starts the worker the first time it is wanted; false when no thread
    // can be had, and the writer takes every path when it gets there.
    bool has_worker() {
        if (!worker_.joinable() && !no_worker_) {
            try {
                worker_ = threading_.start([this] { work(); });
            } catch (const std::system_error&) {
                no_worker_ = true;
            }
        }
        return worker_.joinable();
    }

    // The worker: makes each window it is given until the stage ends.
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || request_ != nullptr; });
            if (stop_) return;
            Window& w = *request_;
            lock.unlock();
            std::exception_ptr error;
            try {
                take_paths(w);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            request_ = nullptr;
            changed_.notify_all();
        }
    }

    // Until the worker is done with the window it was given, if any.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return request_ == nullptr; });
    }

    const CutConfig& config_;
    const bool plans_speed_;
    const PathList& paths_;
    const std::vector<BladeStart> starts_;
    const Threading threading_;
    const std::size_t piece_points_;
    const bool windowed_;
    const std::size_t window_paths_;
    CutPath out_;                            // the path being printed: fields, and points when made whole
    std::optional<HolderPathMaker> maker_;   // of the path being printed in pieces
    Window windows_[2];
    std::size_t current_ = 0;  // the window the writer prints from
    std::thread worker_;
    bool no_worker_ = false;  // a thread could not be started
    std::mutex mutex_;
    std::condition_variable changed_;
    Window* request_ = nullptr;  // the window the worker makes; guarded by mutex_
    bool stop_ = false;          // guarded by mutex_
    std::exception_ptr error_;   // of the last window made; guarded by mutex_ while it works
};

// Every stage before the writer: the ordered job, with its leads. None of
// them looks at the output format.
Result<PathList> prepare_paths(std::string_view svg, const CutConfig& cfg, const Threading& threading) {
    const std::string_view trimmed = trim_unicode_white(svg);
    if (trimmed.empty()) return Result<PathList>::failure(ErrorKind::SvgParse, "输入 SVG 为空");

    auto intake = read_svg(trimmed, cfg);
    if (!intake.ok()) return Result<PathList>{std::nullopt, intake.error};

    PathList paths = flatten_paths(*intake.value, cfg, threading);
    intake.value.reset();  // the curves are no longer needed; large jobs free them early
    paths = apply_pre_transform(std::move(paths), cfg);
    paths = apply_force_winding(std::move(paths), cfg);
    paths = order_paths(std::move(paths), std::nullopt, cfg, threading);
    if (cfg.use_lead_in_out) paths = place_leads(std::move(paths), cfg, threading);
    return Result<PathList>::success(std::move(paths));
}

// Every stage up to the writer, which prints into `out`.
Result<TextBuffer> convert_into(std::string_view svg, std::string_view config_text, OutputFormat format,
                                TextBuffer out, const RunOptions& options) {
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Result<TextBuffer>{std::nullopt, config.error};
    auto paths = prepare_paths(svg, *config.value, options.threading);
    if (!paths.ok()) return Result<TextBuffer>{std::nullopt, std::move(paths.error)};
    return Result<TextBuffer>::success(
        write_job(std::move(*paths.value), *config.value, format, std::move(out), options));
}

}  // namespace

Result<TextBuffer> run_pipeline_text(std::string_view svg, std::string_view config_text, OutputFormat format,
                                     const RunOptions& options) {
    return convert_into(svg, config_text, format, TextBuffer(), options);
}

Result<std::vector<TextBuffer>> run_pipeline_texts(std::string_view svg, std::string_view config_text,
                                                   const std::vector<OutputFormat>& formats,
                                                   const RunOptions& options) {
    using Texts = Result<std::vector<TextBuffer>>;
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Texts{std::nullopt, config.error};
    auto paths = prepare_paths(svg, *config.value, options.threading);
    if (!paths.ok()) return Texts{std::nullopt, std::move(paths.error)};
    std::vector<TextBuffer> texts;
    texts.reserve(formats.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // The writer consumes the job: every format but the last prints a copy.
        PathList job = i + 1 < formats.size() ? *paths.value : std::move(*paths.value);
        texts.push_back(write_job(std::move(job), *config.value, formats[i], TextBuffer(), options));
    }
    return Texts::success(std::move(texts));
}

std::optional<ConvertError> run_pipeline_to(std::string_view svg, std::string_view config_text, OutputFormat format,
                                            TextSink sink, const RunOptions& options) {
    auto done = convert_into(svg, config_text, format, TextBuffer(sink), options);
    if (!done.ok()) return std::move(done.error);
    return std::nullopt;
}

TextBuffer write_job(PathList paths, const CutConfig& cfg, OutputFormat format, TextBuffer out,
                     const RunOptions& options) {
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
    if (!blade) return write_output_text(std::move(paths), writer_cfg, format, std::move(out), options.piece_points);
    HolderStage stage(cfg, plans_speed, paths, options);
    return write_output_text(paths, writer_cfg, format, stage, std::move(out), options.piece_points);
}

Result<std::string> run_pipeline(std::string_view svg, std::string_view config_text, OutputFormat format,
                                 const RunOptions& options) {
    auto text = run_pipeline_text(svg, config_text, format, options);
    if (!text.ok()) return Result<std::string>{std::nullopt, std::move(text.error)};
    return Result<std::string>::success(text.value->str());
}

}  // namespace vexplot
