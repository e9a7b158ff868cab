#include "blade_offset.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace vexplot {
namespace {

constexpr double kZeroLength = 1e-12;
constexpr double kStartTurnLimit = 1e-6;
constexpr double kRadiusDegenerate = 1e-9;
constexpr double kTightCurveFactor = 0.3;
constexpr double kBackwardsLimit = -1e-9;

double length(Point v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point along(Point p, double s, Point dir) { return {p.x + s * dir.x, p.y + s * dir.y}; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// An infinite length (coordinates at infinity) also gives the zero vector:
// dividing by it would make a direction of non-numbers that the blade then
// carries into every following path.
Point unit(Point v) {
    const double len = length(v);
    if (len >= kZeroLength && len <= std::numeric_limits<double>::max()) return {v.x / len, v.y / len};
    return {0.0, 0.0};
}

bool missing(Point dir) { return !(length(dir) >= kZeroLength); }

// |sweep| / step, rounded half away from zero; non-numbers count 0 and huge
// values saturate before the cap.
std::size_t arc_steps(double sweep) {
    const double q = std::abs(sweep) / kSwivelStep;
    std::uint64_t n = 0;
    if (std::isnan(q)) {
        n = 0;
    } else if (q >= 9.2233720368547758e18) {
        n = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    } else {
        n = static_cast<std::uint64_t>(std::round(q));
    }
    const std::uint64_t s = n >= 7 ? n : kSwivelMinSteps;
    return static_cast<std::size_t>(std::min<std::uint64_t>(s, kSwivelMaxSteps));
}

struct Corner {
    bool flagged = false;
    double turn = 0.0;
};

Corner corner_at(Point prev, Point at, Point next, const CutConfig& config) {
    const Point a = sub(at, prev);
    const Point b = sub(next, at);
    const Point u1 = unit(a);
    const Point u2 = unit(b);
    if (missing(u1) || missing(u2)) return {};
    const double turn = std::atan2(cross(u1, u2), dot(u1, u2));

    const double la = length(a);
    const double lb = length(b);
    const double ab = std::abs(cross(a, b));
    double radius = std::numeric_limits<double>::infinity();
    if (!(ab < kRadiusDegenerate || la < kRadiusDegenerate || lb < kRadiusDegenerate))
        radius = la * lb * length(sub(next, prev)) / (2.0 * ab);

    double threshold = config.blade_angle_threshold;
    if (config.continuous_blade_compensation && std::min(la, lb) <= config.blade_micro_segment_length &&
        radius <= config.blade_curve_radius_threshold)
        threshold = kTightCurveFactor * config.blade_angle_threshold;
    return {std::abs(turn) > threshold, turn};
}

}  // namespace

namespace {

// swivel_arc appended to `out`.
void append_swivel_arc(std::vector<Point>& out, Point centre, Point start_direction, double sweep, double radius) {
    const double theta0 = std::atan2(start_direction.y, start_direction.x);
    const std::size_t steps = arc_steps(sweep);
    for (std::size_t k = 0; k <= steps; ++k) {
        const double theta = theta0 + (static_cast<double>(k) / static_cast<double>(steps)) * sweep;
        out.push_back({centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta)});
    }
}

// The holder path of one path of at least 2 points, built in buffers that
// the stage reuses from path to path; returns the blade direction at the end.
struct HolderPath {
    std::vector<Point> points;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

Point build_holder_path(const std::vector<Point>& p, Point incoming, const CutConfig& config, HolderPath& h) {
    const std::size_t n = p.size();
    const Point l = incoming;
    const double d = config.blade_offset;
    const double r0 = config.blade_offset - config.blade_holder_slack;

    std::vector<Point>& out = h.points;
    out.clear();
    h.ranges.clear();
    const auto append_arc = [&](Point centre, Point start_direction, double sweep, double radius) {
        const std::size_t first = out.size();
        append_swivel_arc(out, centre, start_direction, sweep, radius);
        h.ranges.emplace_back(first, out.size() - 1);
    };

    // Start: swivel from the incoming blade direction into the first segment.
    Point m = unit(sub(p[1], p[0]));
    if (missing(m)) m = l;
    const double start_turn = std::atan2(cross(l, m), dot(l, m));
    if (std::abs(start_turn) > kStartTurnLimit) {
        append_arc(p[0], l, start_turn, r0);
    } else {
        out.push_back(along(p[0], r0, l));
    }

    bool previous_was_corner = true;  // the start counts as a corner
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Corner corner = corner_at(p[i - 1], p[i], p[i + 1], config);
        const Point w = unit(sub(p[i], p[i - 1]));
        if (corner.flagged) {
            append_arc(p[i], w, corner.turn, d);
        } else if (previous_was_corner && !out.empty()) {
            // A vertex still behind the end of the preceding arc would make the holder back up.
            if (dot(w, sub(p[i], out.back())) >= kBackwardsLimit) out.push_back(p[i]);
        } else {
            out.push_back(p[i]);
        }
        previous_was_corner = corner.flagged;
    }

    // End: overshoot so that the trailing tip reaches the last point.
    Point k = unit(sub(p[n - 1], p[n - 2]));
    if (missing(k)) k = l;
    out.push_back(along(p[n - 1], d, k));
    return k;
}

// Replaces the path's points and ranges with the holder path's, in blocks of
// exactly their size (the old block is released first so it can be reused);
// a very long path takes the buffer itself.
void take_holder_path(CutPath& path, HolderPath& h) {
    constexpr std::size_t kHandOverPoints = std::size_t{1} << 16;
    if (h.points.size() >= kHandOverPoints) {
        // Copying a very long path costs more than the slack it keeps.
        path.points = std::move(h.points);
        h.points = std::vector<Point>();
    } else {
        path.points.clear();
        path.points.shrink_to_fit();
        path.points.assign(h.points.begin(), h.points.end());
    }
    path.swivel_ranges.assign(h.ranges.begin(), h.ranges.end());
    path.ends_meet = false;
    path.reversible = false;
}

}  // namespace

std::vector<Point> swivel_arc(Point centre, Point start_direction, double sweep, double radius) {
    std::vector<Point> out;
    out.reserve(arc_steps(sweep) + 1);
    append_swivel_arc(out, centre, start_direction, sweep, radius);
    return out;
}

CompensatedPath compensate_path(CutPath path, Point incoming, const CutConfig& config) {
    if (path.points.size() < 2) return {std::move(path), incoming};
    HolderPath h;
    h.points.reserve(path.points.size() + 2);
    const Point k = build_holder_path(path.points, incoming, config, h);
    path.points = std::move(h.points);
    path.swivel_ranges = std::move(h.ranges);
    path.ends_meet = false;
    path.reversible = false;
    return {std::move(path), k};
}

PathList compensate_blade_offset(PathList paths, const CutConfig& config) {
    // A non-number offset is treated like a switched-off stage rather than
    // turning every coordinate into a non-number.
    if (!(config.blade_offset > 0) || paths.empty()) return paths;

    const double d = config.blade_offset;
    const double t = config.pre_align_length.value_or(2.0 * config.blade_offset);
    bool first = true;
    Point blade{0.0, 0.0};
    HolderPath h;

    for (CutPath& path : paths) {
        if (path.points.size() < 2) continue;
        const Point p0 = path.points[0];
        const Point g = unit(sub(path.points[1], p0));
        if (missing(g)) continue;

        if (first) {
            blade = build_holder_path(path.points, g, config, h);
            // The pre-alignment stroke replaces the start point: the blade is
            // dragged along the first segment until it faces it.
            h.points[0] = along(p0, d - t, g);
            h.points.insert(h.points.begin() + 1, along(p0, d, g));
            std::size_t kept = 0;
            for (const auto& [a, b] : h.ranges)
                if (a != 0) h.ranges[kept++] = {a + 1, b + 1};
            h.ranges.resize(kept);
            first = false;
        } else {
            blade = build_holder_path(path.points, blade, config, h);
        }
        take_holder_path(path, h);
    }
    return paths;
}

}  // namespace vexplot
