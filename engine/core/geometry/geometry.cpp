// SPDX-License-Identifier: MIT
// Geometry helpers used to judge seam and lead positions.
#include "core/geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexplot {

double point_segment_distance(Point p, Point a, Point b) {
    const Point d = b - a;
    const double len2 = dot(d, d);
    // A segment of squared length under 1e-18 has no direction to project on, so the distance is
    // measured to its start; this also avoids dividing by zero.
    if (len2 < 1e-18) return distance(p, a);
    double t = dot(p - a, d) / len2;
    // t is p's projection in segment lengths; clamping keeps the closest point on the segment.
    // Example: a=(0,0), b=(2,0), p=(3,1) gives t=1.5, clamped to 1, so closest is (2,0) and
    // distance 1.
    t = std::clamp(t, 0.0, 1.0);
    const Point closest = a + d * t;
    return distance(p, closest);
}

double signed_area(const std::vector<Point>& ring) {
    const std::size_t n = ring.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = ring[i];
        // The wrap pairs the last vertex with the first. Example: (0,0),(1,0),(1,1),(0,1) sums to
        // 2, so the area is 1.
        const Point& b = ring[(i + 1 == n) ? 0 : i + 1];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

std::vector<Point> ring_of(const std::vector<Point>& points) {
    std::vector<Point> ring = points;
    // Only a closing point within 1e-12 of the first is dropped; a single point stays.
    if (ring.size() >= 2 && distance(ring.front(), ring.back()) <= 1e-12) ring.pop_back();
    return ring;
}

double turn_angle(const std::vector<Point>& ring, std::size_t i) {
    const std::size_t n = ring.size();
    if (n <= 2) return 0.0;
    i %= n;  // an index past the end wraps like the neighbours do
    const std::size_t prev = (i == 0) ? n - 1 : i - 1;
    const std::size_t next = (i + 1 == n) ? 0 : i + 1;
    const Point a = unit(ring[i] - ring[prev]);
    const Point b = unit(ring[next] - ring[i]);
    // A zero unit vector comes from a repeated vertex, which makes no turn.
    if ((a.x == 0.0 && a.y == 0.0) || (b.x == 0.0 && b.y == 0.0)) return 0.0;
    // atan2 of cross and dot is the signed angle from a to b; fabs folds it into [0, pi]. A
    // right-angle corner gives pi/2.
    return std::fabs(std::atan2(cross(a, b), dot(a, b)));
}

double segment_distance(Point p, Point q, Point r, Point s) {
    const Point d1 = q - p;
    const Point d2 = s - r;
    const double denom = cross(d1, d2);
    // Near-parallel segments skip the crossing test and go straight to the endpoint distances.
    if (std::fabs(denom) >= 1e-12) {
        const Point w = r - p;
        const double t = cross(w, d2) / denom;
        const double u = cross(w, d1) / denom;
        // t and u place the lines' intersection along PQ and RS; both in [0, 1] means the segments
        // cross.
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0) return 0.0;
    }
    const double d_p = point_segment_distance(p, r, s);
    const double d_q = point_segment_distance(q, r, s);
    const double d_r = point_segment_distance(r, p, q);
    const double d_s = point_segment_distance(s, p, q);
    // Segments that do not cross are closest at an endpoint of one of them, so the smallest of
    // these four distances is the answer.
    return std::min(std::min(d_p, d_q), std::min(d_r, d_s));
}

double polyline_distance(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.empty() || b.empty()) return std::numeric_limits<double>::infinity();
    // A one-point chain is a segment from that point to itself.
    const std::size_t na = (a.size() == 1) ? 1 : a.size() - 1;
    const std::size_t nb = (b.size() == 1) ? 1 : b.size() - 1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < na; ++i) {
        const Point& p = a[i];
        // Clamping the index makes a one-point chain's only segment start and end at that point.
        const Point& q = a[std::min(i + 1, a.size() - 1)];
        for (std::size_t j = 0; j < nb; ++j) {
            const Point& r = b[j];
            const Point& s = b[std::min(j + 1, b.size() - 1)];
            const double d = segment_distance(p, q, r, s);
            // Contact cannot be beaten, so the search stops early.
            if (d <= 1e-9) return 0.0;
            if (d < best) best = d;
        }
    }
    return best;
}

std::pair<std::vector<Point>, std::vector<std::size_t>> insert_edge_midpoints(
    const std::vector<Point>& ring, double min_length) {
    std::pair<std::vector<Point>, std::vector<std::size_t>> out;
    auto& [points, sources] = out;
    const std::size_t n = ring.size();
    // Fewer than 3 points form no ring to split; each point keeps its own index.
    if (n < 3) {
        points = ring;
        for (std::size_t i = 0; i < n; ++i) sources.push_back(i);
        return out;
    }
    points.reserve(2 * n);
    sources.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = ring[i];
        const Point& q = ring[(i + 1 == n) ? 0 : i + 1];
        points.push_back(p);
        sources.push_back(i);
        // Example: an edge of length 4 with min_length 3 gets its midpoint, marked kNoSourceIndex.
        if (distance(p, q) >= min_length) {
            points.push_back(midpoint(p, q));
            sources.push_back(kNoSourceIndex);
        }
    }
    return out;
}

bool inside_or_near(Point point, const std::vector<Point>& polygon, double margin) {
    const std::size_t n = polygon.size();
    if (n < 3) return false;

    bool inside = false;
    // j trails i by one and starts at the last vertex, so each edge is visited once.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        // Only edges straddling the point's horizontal line count, and a vertex on that line is
        // counted once. The straddle also guarantees a.y != b.y for the division.
        if ((a.y > point.y) != (b.y > point.y)) {
            const double x_cross = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
            // Each crossing to the right of the point toggles even-odd parity.
            if (point.x < x_cross) inside = !inside;
        }
    }
    if (inside) return true;
    // A margin that is not positive, or NaN, skips the near test.
    if (!(margin > 0.0)) return false;

    double area = signed_area(polygon);
    // A NaN area is treated as negative, so outer then means side above 1e-9.
    if (std::isnan(area)) area = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1 == n) ? 0 : i + 1];
        if (!(point_segment_distance(point, a, b) <= margin)) continue;
        // side is positive when the point lies left of the edge a to b.
        const double side = cross(b - a, point - a);
        // The outer side of an edge flips with the polygon's orientation.
        const bool outer = (area < 0.0) ? (side > 1e-9) : (side < -1e-9);
        if (outer) return true;
    }
    return false;
}

}  // namespace vexplot
