// SPDX-License-Identifier: MIT
// Per-path cutting speed: slower for sharp corners, tight curves and very
// short segments, where a drag knife needs time to follow.
#include "core/knife/speed_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/geometry/geometry.h"

namespace vexplot {
namespace {

// Only whether the largest turn reaches half the slowdown angle or the whole
// of it matters. |atan2(c, d)| <= |c| / d for d > 0, so a turn whose tangent
// bound stays below half the angle by this margin can change neither answer
// and needs no arc tangent.
constexpr double kSureBelow = 0.999999;

// Round half away from zero into the signed 32-bit range; not a number is 0.
std::int32_t round_to_i32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

}  // namespace

SpeedPlan::SpeedPlan(const CutConfig& config)
    : config_(config), turn_of_interest_(0.5 * config.corner_slowdown_angle) {}

void SpeedPlan::add(const std::vector<Point>& points) {
    if (!config_.adaptive_speed) return;
    for (const Point& next : points) {
        if (count_ >= 2) measure_corner(next);
        before_ = at_;
        at_ = next;
        ++count_;
    }
}

// The vertex at_ between before_ and next: its two segments, its turn and
// the radius of the circle through the three points.
void SpeedPlan::measure_corner(Point next) {
    const Point a = at_ - before_;
    const Point b = next - at_;
    const double la = length(a);
    const double lb = length(b);
    if (!(la >= 1e-9 && lb >= 1e-9)) return;
    shortest_ = std::min({shortest_, la, lb});
    const Point ua{a.x / la, a.y / la};
    const Point ub{b.x / lb, b.y / lb};
    const double sine = cross(ua, ub);
    const double cosine = dot(ua, ub);
    if (!(cosine > 0.0 && std::fabs(sine) <= cosine * turn_of_interest_ * kSureBelow))
        largest_turn_ = std::max(largest_turn_, std::fabs(std::atan2(sine, cosine)));
    const double chord = length(next - before_);
    const double c = std::fabs(cross(a, b));
    if (chord > 1e-9 && c > 1e-9) {
        // Circumradius of the triangle of the vertex and its neighbours.
        const double r = chord * la * lb / (2.0 * c);
        smallest_radius_ = std::min(smallest_radius_, r);
    }
}

std::optional<std::int32_t> SpeedPlan::speed() const {
    if (!config_.adaptive_speed) return std::nullopt;
    // A lone segment counts by its length, however short.
    const double shortest = count_ == 2 ? length(at_ - before_) : shortest_;
    double f = 1.0;
    if (largest_turn_ >= config_.corner_slowdown_angle) {
        f = 0.7;
    } else if (largest_turn_ >= 0.5 * config_.corner_slowdown_angle) {
        f = 0.85;
    }
    if (smallest_radius_ <= config_.curve_slowdown_radius) f = f * 0.8;
    if (shortest <= config_.micro_segment_length) f = f * 0.75;

    std::int32_t planned = round_to_i32(f * static_cast<double>(config_.speed));
    planned = std::max(planned, config_.min_speed);
    planned = std::min(planned, config_.speed);
    return planned;
}

std::optional<std::int32_t> plan_speed(const std::vector<Point>& points, const CutConfig& config) {
    SpeedPlan plan(config);
    plan.add(points);
    return plan.speed();
}

PathList plan_speeds(PathList paths, const CutConfig& config) {
    for (CutPath& path : paths) path.speed = plan_speed(path.points, config);
    return paths;
}

}  // namespace vexplot
