// SPDX-License-Identifier: MIT
#include "core/holder_stage.h"

#include <algorithm>
#include <utility>

#include "core/knife/speed_planner.h"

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
// much smaller ones hand over too often.
constexpr std::size_t kWindowPaths = 256;
constexpr std::size_t kWindowPoints = std::size_t{1} << 15;

}  // namespace

HolderStage::HolderStage(const CutConfig& config, bool plans_speed, const PathList& paths,
                         const Threading& threading, std::size_t piece_points)
    : config_(config), plans_speed_(plans_speed), paths_(paths), starts_(blade_starts(paths, config)),
      piece_points_(std::max<std::size_t>(piece_points, 1)),
      windowed_(threading.second_thread(paths.size(), kWindowedFrom)),
      window_paths_(threading.block_or(kWindowPaths)), worker_(threading) {}

bool HolderStage::start(std::size_t index, CutPath& path) {
    maker_.reset();
    // The writer frees each path's points once it is printed, so the worker
    // has to be done with this path's window first, also when the writer
    // makes the path itself in pieces.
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

bool HolderStage::piece(std::vector<Point>& points, SwivelRanges& ranges) {
    if (maker_) return maker_->next(piece_points_, points, ranges);
    points.swap(out_.points);
    ranges.swap(out_.swivel_ranges);
    return true;
}

void HolderStage::restart() {
    worker_.wait();
    maker_.reset();
    for (Window& w : windows_) w.begin = w.end = 0;
    current_ = 0;
}

std::size_t HolderStage::expected_points(std::size_t points) const { return kHolderPointsFactor * points; }

// A long path, made in pieces as they are printed.
bool HolderStage::start_pieces(std::size_t i, CutPath& path) {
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

// Makes `w` the window that starts at path `begin`, none of it taken yet.
void HolderStage::bound(Window& w, std::size_t begin) {
    std::size_t end = begin;
    std::size_t points = 0;
    while (end < paths_.size() && end - begin < window_paths_ && points < kWindowPoints)
        points += paths_[end++].points.size();
    w.begin = begin;
    w.end = end;
    w.holders.resize(end - begin);
    w.next = 0;
}

// Takes the window's slots that nobody has taken until none is left; the
// writer and the worker both do this on the window ahead.
void HolderStage::take_paths(Window& w) {
    for (std::size_t k = 0; w.take(k);) make_holder(w.begin + k, w.holders[k]);
}

// The holder path of the job's path `i` into the slot `h` taken for it.
void HolderStage::make_holder(std::size_t i, Holder& h) const {
    const CutPath& path = paths_[i];
    h.made = false;
    // The writer prints the shortest as they are and makes the longest in pieces.
    if (path.points.size() < 2 || path.points.size() > piece_points_) return;
    h.made = holder_path_from(path.points, starts_[i], config_, h.path.points, h.path.swivel_ranges);
    if (h.made) {
        holder_fields(path, h.path, plans_speed_ ? plan_speed(h.path.points, config_) : path.speed);
    } else {
        h.speed = speed_as_is(path, config_, plans_speed_);
    }
}

// The writer moves on to the window after its current one: the one handed
// to the worker (finished here) or, at the start, one it makes itself. Then
// the worker gets the window after that, in the slots of the window the
// writer has finished.
void HolderStage::next_window() {
    if (ahead().end > ahead().begin) {
        take_paths(ahead());
        worker_.wait();
        current_ = 1 - current_;
    } else {
        bound(current(), current().end);
        take_paths(current());
    }
    Window& next = ahead();
    bound(next, current().end);
    if (next.end > next.begin) worker_.post([this, &next] { take_paths(next); });
}

}  // namespace vexplot
