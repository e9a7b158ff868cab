// Backlash compensation over all device paths concatenated in cutting order.
#pragma once

#include <cmath>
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

// One drive's play: the offset in force and the travel against it so far.
struct BacklashAxis {
    int direction = 0;  // 0 until the axis first moves
    double opposite_travel = 0.0;
    double offset = 0.0;

    // d: the move along this axis; pos/neg: the play taken up when the axis
    // turns positive/negative beyond the deadband.
    void update(double d, double pos, double neg, double deadband) {
        // A NaN difference carries no direction either.
        if (!(std::fabs(d) >= 1e-9)) return;
        const int s = d > 0.0 ? 1 : -1;
        if (direction == 0) {
            direction = s;
        } else if (s == direction) {
            opposite_travel = 0.0;
        } else {
            opposite_travel += std::fabs(d);
            if (deadband <= opposite_travel + 1e-9) {
                direction = s;
                opposite_travel = 0.0;
                offset = s > 0 ? pos : -neg;
            }
        }
    }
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
