// Drag-knife compensation: the holder path that makes the trailing tip cut the given path.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "config.h"
#include "geometry_types.h"

namespace vexplot {

// Angular step of swivel arcs (pi/16) and their fewest steps.
inline constexpr double kSwivelStep = 0.19634954084936207;
inline constexpr std::size_t kSwivelMinSteps = 6;
// Upper bound on the steps of one arc, so that an absurd sweep from a direct
// caller cannot exhaust memory; turns inside the stage never exceed pi (16 steps).
inline constexpr std::size_t kSwivelMaxSteps = 65536;

struct CompensatedPath {
    CutPath path;
    Point direction;  // blade direction when the path ends
};

// The whole stage: one output path per input path, same order; the blade
// direction is carried from each path to the next.
PathList compensate_blade_offset(PathList paths, const CutConfig& config);

// The same stage one path at a time, in cutting order, for a caller that is
// done with each holder path before it asks for the next: the writers print
// straight from it, so a large job never exists twice.
class BladeOffsetStream {
public:
    explicit BladeOffsetStream(const CutConfig& config);

    // The holder path of `path` (the next one in cutting order) replaces the
    // contents of `points` and `ranges`, whose blocks are reused from call to
    // call. False, leaving both untouched, when the path passes unchanged:
    // fewer than 2 points, no first direction, or the stage switched off.
    bool next(const std::vector<Point>& path, std::vector<Point>& points,
              std::vector<std::pair<std::size_t, std::size_t>>& ranges);

    // Back to the state before the first path.
    void restart() {
        first_ = true;
        blade_ = Point{};
    }

private:
    const CutConfig& config_;
    bool on_ = false;
    bool first_ = true;
    Point blade_{};
};

// Where the blade stands when BladeOffsetStream reaches a path: known for
// every path of a job beforehand (a path leaves the blade along its last
// segment), so that holder paths can be made in any order or on several
// threads with the stream's result.
struct BladeStart {
    Point incoming{};
    bool first = false;         // the job's first compensated path (pre-alignment)
    bool compensated = false;   // false: the stream passes the path unchanged
};
std::vector<BladeStart> blade_starts(const PathList& paths, const CutConfig& config);
// What BladeOffsetStream::next gives for the path with this start.
bool holder_path_from(const std::vector<Point>& path, const BladeStart& start, const CutConfig& config,
                      std::vector<Point>& points, std::vector<std::pair<std::size_t, std::size_t>>& ranges);

// One path of at least 2 points; a shorter path comes back unchanged with the
// incoming direction.
CompensatedPath compensate_path(CutPath path, Point incoming, const CutConfig& config);

// Arc points about centre, starting at radius along start_direction and turning
// by sweep (positive: from the x axis towards the y axis).
std::vector<Point> swivel_arc(Point centre, Point start_direction, double sweep, double radius);

}  // namespace vexplot
