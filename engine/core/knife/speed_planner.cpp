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

struct PathMeasures {
    double shortest = std::numeric_limits<double>::infinity();
    double largest_turn = 0.0;
    double smallest_radius = std::numeric_limits<double>::infinity();
};

// Only whether the largest turn reaches half the slowdown angle or the whole
// of it matters. |atan2(c, d)| <= |c| / d for d > 0, so a turn whose tangent
// bound stays below half the angle by this margin can change neither answer
// and needs no arc tangent.
constexpr double kSureBelow = 0.999999;

PathMeasures measure(const std::vector<Point>& pts, double turn_of_interest) {
    PathMeasures m;
    const std::size_t n = pts.size();
    if (n == 2) {
        m.shortest = length(pts[1] - pts[0]);
        return m;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Point a = pts[i] - pts[i - 1];
        const Point b = pts[i + 1] - pts[i];
        const double la = length(a);
        const double lb = length(b);
        if (!(la >= 1e-9 && lb >= 1e-9)) continue;
        m.shortest = std::min({m.shortest, la, lb});
        const Point ua{a.x / la, a.y / la};
        const Point ub{b.x / lb, b.y / lb};
        const double sine = cross(ua, ub);
        const double cosine = dot(ua, ub);
        if (!(cosine > 0.0 && std::fabs(sine) <= cosine * turn_of_interest * kSureBelow))
            m.largest_turn = std::max(m.largest_turn, std::fabs(std::atan2(sine, cosine)));
        const double chord = length(pts[i + 1] - pts[i - 1]);
        const double c = std::fabs(cross(a, b));
        if (chord > 1e-9 && c > 1e-9) {
            // Circumradius of the triangle of the vertex and its neighbours.
            const double r = chord * la * lb / (2.0 * c);
            m.smallest_radius = std::min(m.smallest_radius, r);
        }
    }
    return m;
}

// Round half away from zero into the signed 32-bit range; not a number is 0.
std::int32_t round_to_i32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

}  // namespace

std::optional<std::int32_t> plan_speed(const std::vector<Point>& points, const CutConfig& config) {
    if (!config.adaptive_speed) return std::nullopt;
    const PathMeasures m = measure(points, 0.5 * config.corner_slowdown_angle);
    double f = 1.0;
    if (m.largest_turn >= config.corner_slowdown_angle) {
        f = 0.7;
    } else if (m.largest_turn >= 0.5 * config.corner_slowdown_angle) {
        f = 0.85;
    }
    if (m.smallest_radius <= config.curve_slowdown_radius) f = f * 0.8;
    if (m.shortest <= config.micro_segment_length) f = f * 0.75;

    std::int32_t planned = round_to_i32(f * static_cast<double>(config.speed));
    planned = std::max(planned, config.min_speed);
    planned = std::min(planned, config.speed);
    return planned;
}

PathList plan_speeds(PathList paths, const CutConfig& config) {
    for (CutPath& path : paths) path.speed = plan_speed(path.points, config);
    return paths;
}

}  // namespace vexplot
