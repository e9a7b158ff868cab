// Backlash compensation over all device paths concatenated in cutting order.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "geometry_types.h"

namespace vexplot {

struct BacklashParams {
    double x_pos = 0.0;
    double x_neg = 0.0;
    double y_pos = 0.0;
    double y_neg = 0.0;
    double deadband = 0.0;
};

// swivel_ranges are already mapped onto the concatenated sequence.
std::vector<Point> compensate_backlash(const std::vector<Point>& points,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& swivel_ranges,
                                       const BacklashParams& params);

// The same compensation in place, over a sequence stored as consecutive
// pieces (the device paths in cutting order); swivel_ranges index the
// concatenation of the pieces.
void compensate_backlash_in_place(const std::vector<std::vector<Point>*>& pieces,
                                  const std::vector<std::pair<std::size_t, std::size_t>>& swivel_ranges,
                                  const BacklashParams& params);

}  // namespace vexplot
