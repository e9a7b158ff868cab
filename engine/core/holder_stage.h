// SPDX-License-Identifier: MIT
// Blade offset and speed planning, run by the writer on each path as it prints.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/device/device_stream.h"
#include "core/knife/blade_offset.h"
#include "core/model/config.h"
#include "core/model/geometry_types.h"
#include "core/model/hand_off.h"
#include "core/model/parallel.h"

namespace vexplot {

// Blade offset and speed planning look at one path at a time, so they run
// as the writer prints and the job's holder paths never exist all at once.
// Where the blade stands at each path is worked out first (a path leaves it
// along its last segment), so any path's holder path can be made on its own.
//
// A path of more than piece_points points is made in pieces as the writer
// prints them (with a first pass for its speed when the speed depends on
// it). Of a small job, each other holder path is made whole when the writer
// asks for it, in one reused buffer. A large job is taken in windows of
// consecutive paths, two windows in turn: while the writer prints one, a
// worker thread (one for the whole job) makes the next, taking its paths one
// at a time from the window's counter. When the writer gets to that window
// it takes whatever paths are left the same way and then waits until the
// worker is done with it. Each path is made by the thread that took it, into
// its own slot, so the threads never write the same memory; when no thread
// can be started, the writer makes each window itself.
class HolderStage final : public PathStage {
public:
    // `paths` (in cutting order) and `config` are kept while the stage is used.
    HolderStage(const CutConfig& config, bool plans_speed, const PathList& paths, const Threading& threading,
                std::size_t piece_points);

    bool start(std::size_t index, CutPath& path) override;
    bool piece(std::vector<Point>& points, SwivelRanges& ranges) override;
    const CutPath& fields() const override { return out_; }
    void restart() override;
    std::size_t expected_points(std::size_t points) const override;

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

        // Takes the next slot for the calling thread; false once none is left.
        bool take(std::size_t& slot) {
            slot = next.fetch_add(1);
            return slot < holders.size();
        }
    };

    Window& current() { return windows_[current_]; }
    Window& ahead() { return windows_[1 - current_]; }

    bool start_pieces(std::size_t index, CutPath& path);
    void bound(Window& w, std::size_t begin);
    void take_paths(Window& w);
    void make_holder(std::size_t index, Holder& h) const;
    void next_window();

    const CutConfig& config_;
    const bool plans_speed_;
    const PathList& paths_;
    const std::vector<BladeStart> starts_;
    const std::size_t piece_points_;
    const bool windowed_;
    const std::size_t window_paths_;
    CutPath out_;                           // the path being printed: fields, and points when made whole
    std::optional<HolderPathMaker> maker_;  // of the path being printed in pieces
    Window windows_[2];
    std::size_t current_ = 0;  // the window the writer prints from
    // Last, so that it has waited for the worker before the windows go.
    HandOff worker_;
};

}  // namespace vexplot
