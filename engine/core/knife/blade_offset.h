// SPDX-License-Identifier: MIT
// Drag-knife compensation: the holder path that makes the trailing tip cut the given path.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

// Angular step of swivel arcs (pi/16) and their fewest steps.
inline constexpr double kSwivelStep = 0.19634954084936207;
inline constexpr std::size_t kSwivelMinSteps = 6;
// Upper bound on the steps of one arc, so that an absurd sweep from a direct
// caller cannot exhaust memory; turns inside the stage never exceed pi (16 steps).
inline constexpr std::size_t kSwivelMaxSteps = 65536;

// Where the blade stands when it reaches a path: the job's first path that
// has a first direction is entered along it (after the pre-alignment
// stroke), every later one along the last segment of the path before. So it
// is known for every path of a job beforehand, and holder paths can be made
// in any order or on several threads.
struct BladeStart {
    Point incoming{};
    bool first = false;         // the job's first compensated path (pre-alignment)
    bool compensated = false;   // false: the path passes unchanged
};
std::vector<BladeStart> blade_starts(const PathList& paths, const CutConfig& config);
// The holder path of a path with this start replaces the contents of
// `points` and `ranges` (their blocks are reused); false, leaving both
// untouched, when the path passes unchanged: fewer than 2 points, no first
// direction, or the stage switched off.
bool holder_path_from(const std::vector<Point>& path, const BladeStart& start, const CutConfig& config,
                      std::vector<Point>& points, std::vector<std::pair<std::size_t, std::size_t>>& ranges);

// The holder path of one path in pieces along it, so that a very long path
// need not be held whole: each piece holds what is made for the next input
// vertices, with its swivel arcs indexed within the piece (an arc never
// spans two pieces). One after the other, the pieces are what
// holder_path_from makes in one go.
class HolderPathMaker {
public:
    // `path` (at least 2 points, and kept while the maker is used) with a start that compensates it.
    HolderPathMaker(const std::vector<Point>& path, const BladeStart& start, const CutConfig& config);
    // The next piece, made for at most `vertices` (at least 1) more input
    // vertices, in place of the contents of `points` and `ranges`. Returns
    // whether it is the path's last piece.
    bool next(std::size_t vertices, std::vector<Point>& points,
              std::vector<std::pair<std::size_t, std::size_t>>& ranges);

private:
    const std::vector<Point>& path_;
    const CutConfig& config_;
    Point incoming_;
    bool first_;
    std::size_t vertex_ = 0;            // 0: the start is still to be made; then the next vertex
    bool previous_was_corner_ = true;   // the start counts as a corner
    Point last_{};                      // the last point made
};

// Arc points about centre, starting at radius along start_direction and turning
// by sweep (positive: from the x axis towards the y axis).
std::vector<Point> swivel_arc(Point centre, Point start_direction, double sweep, double radius);

}  // namespace vexplot
