// SPDX-License-Identifier: MIT
// Per-path cutting speed, lowered for corners, tight curves and short segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

PathList plan_speeds(PathList paths, const CutConfig& config);

// The speed plan_speeds gives a path of these points: none unless
// adaptive_speed is on.
std::optional<std::int32_t> plan_speed(const std::vector<Point>& points, const CutConfig& config);

// The same for a path whose points are handed over in pieces, in order.
class SpeedPlan {
public:
    explicit SpeedPlan(const CutConfig& config);
    // Whether the plan looks at the points at all.
    bool measures() const { return config_.adaptive_speed; }
    void add(const std::vector<Point>& points);
    std::optional<std::int32_t> speed() const;

private:
    void measure_corner(Point next);

    const CutConfig& config_;
    const double turn_of_interest_;
    std::size_t count_ = 0;  // points so far
    Point before_{}, at_{};  // the last two of them
    double shortest_ = std::numeric_limits<double>::infinity();
    double largest_turn_ = 0.0;
    double smallest_radius_ = std::numeric_limits<double>::infinity();
};

}  // namespace vexplot
