// SPDX-License-Identifier: MIT
// The device stage every writer starts with: paths in cutting order turned
// into device units (orientation, origin, unit), backlash and overcut
// applied, one path at a time, and a very long path in pieces along it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/device/backlash.h"
#include "core/geometry/transform.h"
#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

// Paths of more points than this are made and printed in pieces of about
// this many input points, so that no stage holds a second whole copy of them.
inline constexpr std::size_t kPiecePoints = std::size_t{1} << 16;

using SwivelRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// A whole device path or, for a very long one, consecutive points of it.
struct DevicePiece {
    std::vector<Point> points;  // device units, backlash applied; the path's last piece ends with its overcut
    std::size_t source = 0;     // the index of the job's path
    bool first = true;          // points[0] is where the knife goes down
    bool last = true;
    // Swivel arcs within the piece (inclusive index ranges). arc_ended_before:
    // an arc ended on the previous piece's last point.
    SwivelRanges swivel_ranges;
    bool arc_ended_before = false;
};

// Device units, backlash and overcut applied, one entry per path (its
// pieces joined); DevicePath::source indexes `paths`.
std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config);

// A stage that looks at one path at a time (blade offset, speeds), run on
// each path right before it is printed, so that its output never exists for
// the whole job at once.
class PathStage {
public:
    virtual ~PathStage() = default;
    // Starts on the job's path `index`, the next in cutting order (of two or
    // more points). False: `path` is printed as it is (the stage may have set
    // its fields, not its points; the stream consumes the job). True: the
    // stage's path follows in pieces, with fields() for everything else.
    virtual bool start(std::size_t index, CutPath& path) = 0;
    // The next piece of the path started, in place of the contents of
    // `points` and `ranges` (the stage may swap its own blocks in); returns
    // whether it is the path's last piece. Together at least two points.
    virtual bool piece(std::vector<Point>& points, SwivelRanges& ranges) = 0;
    // The fields of the stage's path besides its points and swivel ranges.
    virtual const CutPath& fields() const = 0;
    // Back to the job's first path: when the origin moves, it is found in a
    // first pass over the stage's output.
    virtual void restart() = 0;
    // About how many points the stage makes of `points` points; it only
    // sizes the text in advance.
    virtual std::size_t expected_points(std::size_t points) const { return points; }
};

// The device paths in pieces, in cutting order. Writers print from it
// directly, so a job is never held a second time in device units.
class DeviceStream {
public:
    DeviceStream(const PathList& paths, const CutConfig& config, std::size_t piece_points = kPiecePoints);
    // With release_written, each path's points are freed once it is printed,
    // so the text can grow while the geometry shrinks.
    DeviceStream(PathList& paths, const CutConfig& config, bool release_written,
                 std::size_t piece_points = kPiecePoints);
    // The same with `stage` run on each path before it is printed.
    DeviceStream(PathList& paths, const CutConfig& config, bool release_written, PathStage& stage,
                 std::size_t piece_points = kPiecePoints);
    // The next piece, or null after the last. Valid until the following call.
    const DevicePiece* next();
    // Paths it yields in all, and their points (one spare each for an overcut).
    std::size_t path_count() const { return path_count_; }
    std::size_t point_bound() const { return point_bound_; }
    // The path the last piece comes from: paths()[source] or, with a stage,
    // the stage's fields for it. Writers read its speed; the pieces carry
    // the points and swivel arcs.
    const CutPath& source() const { return *source_; }

private:
    DeviceStream(const PathList& paths, const CutConfig& config, PathStage* stage, std::size_t piece_points);
    bool start_next_path();
    bool fill_piece();
    void apply_backlash();
    void add_overcut();

    const PathList& paths_;
    const CutConfig& config_;
    const std::size_t piece_points_;
    PathStage* stage_ = nullptr;
    PathList* staged_ = nullptr;  // the job a stage works on
    PathList* consumed_ = nullptr;
    DeviceMap map_;
    std::size_t index_ = 0;        // the next path to start
    bool in_path_ = false;         // a path started and not all of it yielded
    bool own_ = false;             // the stage makes the path
    std::size_t offset_ = 0;       // input points yielded so far, when not own
    const CutPath* source_ = nullptr;
    Point tail_{};                 // the previous piece's last device point
    std::size_t path_count_ = 0;
    std::size_t point_bound_ = 0;
    DevicePiece piece_;
    // Backlash state carried across pieces and paths: travel between paths counts too.
    bool backlash_on_ = false;
    BacklashParams play_;
    BacklashAxis ax_, ay_;
    Point previous_{};
    bool first_point_ = true;
    std::vector<Point> original_;
    std::vector<std::size_t> ref_;
    std::vector<bool> arc_;
};

}  // namespace vexplot
