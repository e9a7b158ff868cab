// SPDX-License-Identifier: MIT
// Backlash: the play of each drive, taken up whenever an axis reverses
// beyond the deadband. The device stage applies it over all device paths in
// cutting order (device/device_stream.cpp).
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/model/geometry_types.h"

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

}  // namespace vexplot
