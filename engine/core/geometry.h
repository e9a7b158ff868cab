// Geometry helpers shared by the seam and lead stages.
#pragma once

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "geometry_types.h"

namespace vexplot {

inline constexpr std::size_t kNoSourceIndex = std::numeric_limits<std::size_t>::max();

double turn_angle(const std::vector<Point>& ring, std::size_t i);
double segment_distance(Point p, Point q, Point r, Point s);
double polyline_distance(const std::vector<Point>& a, const std::vector<Point>& b);
// Points with their source indices; midpoints carry kNoSourceIndex.
std::pair<std::vector<Point>, std::vector<std::size_t>> insert_edge_midpoints(
    const std::vector<Point>& ring, double min_length);
bool inside_or_near(Point point, const std::vector<Point>& polygon, double margin);

}  // namespace vexplot
