// SPDX-License-Identifier: MIT
// Backlash compensation over one sequence of points held whole. The engine
// compensates path by path as the writer prints; tests check it against this.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/device/backlash.h"

namespace vexplot {

// `points` are all device paths concatenated in cutting order;
// `swivel_ranges` index that sequence.
std::vector<Point> compensate_backlash(const std::vector<Point>& points,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& swivel_ranges,
                                       const BacklashParams& params);

}  // namespace vexplot
