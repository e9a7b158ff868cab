// SPDX-License-Identifier: MIT
#include "core/knife/blade_offset.h"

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

// A usable direction has a length in [kZeroLength, max]; `unit` gives the
// zero vector for every other length, which `missing` then reports.
struct Leg {
    Point v;
    double len = 0.0;
    Point u;
    bool ok = false;
};

Leg leg(Point from, Point to) {
    Leg s;
    s.v = sub(to, from);
    s.len = length(s.v);
    s.ok = s.len >= kZeroLength && s.len <= std::numeric_limits<double>::max();
    if (s.ok) s.u = {s.v.x / s.len, s.v.y / s.len};
    return s;
}

struct Corner {
    bool flagged = false;
    double turn = 0.0;
};

// |atan2(c, d)| <= |c| / d for d > 0, so a turn whose tangent bound stays
// below the threshold by this margin cannot be flagged whatever the last
// bits of the arc tangent; only turns near or above it pay for one.
constexpr double kSureBelow = 0.999999;

// The corner between segments a (prev -> at) and b (at -> next).
Corner corner_at(const Leg& a, const Leg& b, Point prev, Point next, const CutConfig& config) {
    if (!a.ok || !b.ok) return {};
    const double c = cross(a.u, b.u);
    const double dt = dot(a.u, b.u);

    double threshold = config.blade_angle_threshold;
    if (config.continuous_blade_compensation && std::min(a.len, b.len) <= config.blade_micro_segment_length) {
        const double ab = std::abs(cross(a.v, b.v));
        double radius = std::numeric_limits<double>::infinity();
        if (!(ab < kRadiusDegenerate || a.len < kRadiusDegenerate || b.len < kRadiusDegenerate))
            radius = a.len * b.len * length(sub(next, prev)) / (2.0 * ab);
        if (radius <= config.blade_curve_radius_threshold) threshold = kTightCurveFactor * config.blade_angle_threshold;
    }
    if (dt > 0.0 && std::abs(c) <= dt * threshold * kSureBelow) return {};
    const double turn = std::atan2(c, dt);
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

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// The blade's direction when it leaves a path of at least 2 points that it
// entered along `incoming`: the last segment's, or `incoming` when that
// segment has none.
Point leaving_direction(const std::vector<Point>& p, Point incoming) {
    const Point k = unit(sub(p[p.size() - 1], p[p.size() - 2]));
    return missing(k) ? incoming : k;
}

}  // namespace

std::vector<Point> swivel_arc(Point centre, Point start_direction, double sweep, double radius) {
    std::vector<Point> out;
    out.reserve(arc_steps(sweep) + 1);
    append_swivel_arc(out, centre, start_direction, sweep, radius);
    return out;
}

namespace {

// The first segment's direction, or missing when the path passes unchanged.
Point first_direction(const std::vector<Point>& path) {
    if (path.size() < 2) return Point{};
    return unit(sub(path[1], path[0]));
}

}  // namespace

std::vector<BladeStart> blade_starts(const PathList& paths, const CutConfig& config) {
    std::vector<BladeStart> starts(paths.size());
    if (!(config.blade_offset > 0)) return starts;
    bool first = true;
    Point blade{};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::vector<Point>& p = paths[i].points;
        const Point g = first_direction(p);
        if (missing(g)) continue;
        const Point incoming = first ? g : blade;
        starts[i] = {incoming, first, true};
        blade = leaving_direction(p, incoming);
        first = false;
    }
    return starts;
}

HolderPathMaker::HolderPathMaker(const std::vector<Point>& path, const BladeStart& start, const CutConfig& config)
    : path_(path), config_(config), incoming_(start.incoming), first_(start.first) {}

bool HolderPathMaker::next(std::size_t vertices, std::vector<Point>& out, Ranges& ranges) {
    const std::vector<Point>& p = path_;
    const std::size_t n = p.size();
    const Point l = incoming_;
    const double d = config_.blade_offset;
    const double r0 = config_.blade_offset - config_.blade_holder_slack;

    out.clear();
    ranges.clear();
    const auto append_arc = [&](Point centre, Point start_direction, double sweep, double radius) {
        const std::size_t first = out.size();
        append_swivel_arc(out, centre, start_direction, sweep, radius);
        ranges.emplace_back(first, out.size() - 1);
    };

    const bool starts = vertex_ == 0;
    if (starts) {
        // Start: swivel from the incoming blade direction into the first segment.
        Point m = unit(sub(p[1], p[0]));
        if (missing(m)) m = l;
        const double start_turn = std::atan2(cross(l, m), dot(l, m));
        if (std::abs(start_turn) > kStartTurnLimit) {
            append_arc(p[0], l, start_turn, r0);
        } else {
            out.push_back(along(p[0], r0, l));
        }
        vertex_ = 1;
    }

    // The corners of vertices [vertex_, stop).
    const std::size_t stop = n - 1 - vertex_ > vertices ? vertex_ + vertices : n - 1;
    if (vertex_ < stop) {
        // Each segment is measured once: it is the outgoing side of one
        // corner and the incoming side of the next.
        Leg in = leg(p[vertex_ - 1], p[vertex_]);
        for (std::size_t i = vertex_; i < stop; ++i) {
            const Leg outgoing = leg(p[i], p[i + 1]);
            const Corner corner = corner_at(in, outgoing, p[i - 1], p[i + 1], config_);
            const Point w = in.u;
            in = outgoing;
            if (corner.flagged) {
                append_arc(p[i], w, corner.turn, d);
            } else if (previous_was_corner_) {
                // A vertex still behind the end of the preceding arc would make the holder back up.
                const Point back = out.empty() ? last_ : out.back();
                if (dot(w, sub(p[i], back)) >= kBackwardsLimit) out.push_back(p[i]);
            } else {
                out.push_back(p[i]);
            }
            previous_was_corner_ = corner.flagged;
        }
        vertex_ = stop;
    }

    const bool ends = vertex_ == n - 1;
    if (ends) {
        // End: overshoot so that the trailing tip reaches the last point.
        out.push_back(along(p[n - 1], d, leaving_direction(p, l)));
    }
    if (!out.empty()) last_ = out.back();

    if (starts && first_) {
        // The job's first path: the pre-alignment stroke replaces the start
        // point, dragging the blade along the first segment until it faces it.
        const Point p0 = p[0];
        const double t = config_.pre_align_length.value_or(2.0 * config_.blade_offset);
        out[0] = along(p0, d - t, l);
        out.insert(out.begin() + 1, along(p0, d, l));
        std::size_t kept = 0;
        for (const auto& [a, b] : ranges)
            if (a != 0) ranges[kept++] = {a + 1, b + 1};
        ranges.resize(kept);
    }
    return ends;
}

bool holder_path_from(const std::vector<Point>& path, const BladeStart& start, const CutConfig& config,
                      std::vector<Point>& points, Ranges& ranges) {
    if (!start.compensated) return false;
    HolderPathMaker(path, start, config).next(path.size(), points, ranges);
    return true;
}

}  // namespace vexplot
