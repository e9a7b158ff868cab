// SPDX-License-Identifier: MIT
// Geometry helpers shared by the seam and lead stages, plus the small vector
// operations every stage writes the same way (so results agree to the bit).
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "core/model/geometry_types.h"

namespace vexplot {

inline constexpr std::size_t kNoSourceIndex = std::numeric_limits<std::size_t>::max();

// --- vector operations -------------------------------------------------------

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline double length(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline double distance(Point a, Point b) { return length(b - a); }
inline Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }
// Unit vector; anything shorter than 1e-12 (or not a number) becomes (0, 0).
inline Point unit(Point a) {
    const double len = length(a);
    if (!(len >= 1e-12)) return {0.0, 0.0};
    return {a.x / len, a.y / len};
}

// Distance from p to segment ab, projection parameter clamped to [0, 1]; a
// segment with squared length below 1e-18 counts as its start point.
double point_segment_distance(Point p, Point a, Point b);

// Half the shoelace sum over the ring, wrapping from the last vertex to the
// first. With y pointing down, positive means clockwise on the drawing.
double signed_area(const std::vector<Point>& ring);

// The path's points without the repeated closing point: with at least 2
// points, the last is dropped when it lies within 1e-12 (Euclidean) of the first.
std::vector<Point> ring_of(const std::vector<Point>& points);

// --- helpers of the seam and lead stages ------------------------------------

// Absolute change of direction at ring vertex i (indices wrap), in [0, pi];
// 0 for rings of 2 vertices or fewer and at degenerate edges.
double turn_angle(const std::vector<Point>& ring, std::size_t i);
// Smallest distance between segments PQ and RS; 0 when they cross.
double segment_distance(Point p, Point q, Point r, Point s);
// Smallest segment_distance between the chains; infinity when either is
// empty. Returns 0 as soon as two segments come within 1e-9 (contact).
double polyline_distance(const std::vector<Point>& a, const std::vector<Point>& b);
// Points with their source indices; midpoints carry kNoSourceIndex.
std::pair<std::vector<Point>, std::vector<std::size_t>> insert_edge_midpoints(
    const std::vector<Point>& ring, double min_length);
// Inside by the even-odd rule, or outside but within margin of an edge on
// that edge's outer side.
bool inside_or_near(Point point, const std::vector<Point>& polygon, double margin);

}  // namespace vexplot
