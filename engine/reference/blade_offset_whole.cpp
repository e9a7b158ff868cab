// SPDX-License-Identifier: MIT
#include "reference/blade_offset_whole.h"

#include <cmath>
#include <limits>

namespace vexplot {
namespace {

// The zero vector for lengths below 1e-12 or beyond the largest double.
Point unit(Point v) {
    // Example: (3, 4) has length 5 and gives (0.6, 0.8). An infinite or NaN length fails the test
    // and gives the zero vector.
    const double len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len >= 1e-12 && len <= std::numeric_limits<double>::max()) return {v.x / len, v.y / len};
    return {0.0, 0.0};
}

// Written as a negated comparison so that a NaN length also counts as missing.
bool missing(Point dir) { return !(std::sqrt(dir.x * dir.x + dir.y * dir.y) >= 1e-12); }

// The blade leaves a path along its last segment, or as it came when that
// segment has no direction.
Point leaving(const std::vector<Point>& p, Point incoming) {
    // Reads the last two points, so p must hold at least two; both callers check this first.
    const Point k = unit({p[p.size() - 1].x - p[p.size() - 2].x, p[p.size() - 1].y - p[p.size() - 2].y});
    return missing(k) ? incoming : k;
}

}  // namespace

CompensatedPath compensate_path(CutPath path, Point incoming, const CutConfig& config) {
    // Short paths return here, before leaving() would index p[size - 2].
    if (path.points.size() < 2) return {std::move(path), incoming};
    const Point direction = leaving(path.points, incoming);
    std::vector<Point> points;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // holder_path_from fills the fresh vectors, which then replace the path's points and swivel
    // ranges together.
    holder_path_from(path.points, BladeStart{incoming, false, true}, config, points, ranges);
    path.points = std::move(points);
    path.swivel_ranges = std::move(ranges);
    path.ends_meet = false;
    path.reversible = false;
    return {std::move(path), direction};
}

bool BladeOffsetStream::next(const std::vector<Point>& path, std::vector<Point>& points,
                             std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    // !(x > 0) is also true for a NaN blade_offset, so that value switches the stage off too.
    if (!(config_.blade_offset > 0) || path.size() < 2) return false;
    const Point g = unit({path[1].x - path[0].x, path[1].y - path[0].y});
    if (missing(g)) return false;
    // The first path enters along its own first segment, and each later path along the direction
    // the previous one left in.
    const Point incoming = first_ ? g : blade_;
    holder_path_from(path, BladeStart{incoming, first_, true}, config_, points, ranges);
    // Since `incoming` is the fallback, a zero-length last segment carries the entry direction on
    // to the next path.
    blade_ = leaving(path, incoming);
    first_ = false;
    return true;
}

PathList compensate_blade_offset(PathList paths, const CutConfig& config) {
    BladeOffsetStream stage(config);
    std::vector<Point> points;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (CutPath& path : paths) {
        // A path the stage passes leaves first_ and blade_ unchanged, so the next path still
        // enters along the earlier direction.
        if (!stage.next(path.points, points, ranges)) continue;
        // Copied rather than moved, so the loop's vectors keep their memory for reuse by the next
        // call.
        path.points = points;
        path.swivel_ranges = ranges;
        path.ends_meet = false;
        path.reversible = false;
    }
    return paths;
}

}  // namespace vexplot
