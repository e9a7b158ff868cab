// SPDX-License-Identifier: MIT
// Blade offset compensation over a whole job, carrying the blade's direction
// from each path to the next as it goes. The engine works the blade's
// position at each path out beforehand and makes holder paths as the writer
// prints; tests check it against this.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/knife/blade_offset.h"

namespace vexplot {

struct CompensatedPath {
    CutPath path;
    Point direction;  // blade direction when the path ends
};

// One path of at least 2 points entered along `incoming`; a shorter path
// comes back unchanged with the incoming direction.
CompensatedPath compensate_path(CutPath path, Point incoming, const CutConfig& config);

// The stage one path at a time, in cutting order.
class BladeOffsetStream {
public:
    explicit BladeOffsetStream(const CutConfig& config) : config_(config) {}

    // The holder path of `path` (the next one in cutting order) replaces the
    // contents of `points` and `ranges`. False, leaving both untouched, when
    // the path passes unchanged: fewer than 2 points, no first direction, or
    // the stage switched off.
    bool next(const std::vector<Point>& path, std::vector<Point>& points,
              std::vector<std::pair<std::size_t, std::size_t>>& ranges);

    // Back to the state before the first path.
    void restart() {
        first_ = true;
        blade_ = Point{};
    }

private:
    const CutConfig& config_;
    bool first_ = true;
    Point blade_{};
};

// One output path per input path, same order.
PathList compensate_blade_offset(PathList paths, const CutConfig& config);

}  // namespace vexplot
