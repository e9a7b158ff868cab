// Placeholder until the geometry helpers land.
#include "geometry.h"

namespace vexplot {

// Whatever the input, this always returns 0; so do segment_distance and polyline_distance below.
double turn_angle(const std::vector<Point>&, std::size_t) { return 0.0; }
double segment_distance(Point, Point, Point, Point) { return 0.0; }
double polyline_distance(const std::vector<Point>&, const std::vector<Point>&) { return 0.0; }
std::pair<std::vector<Point>, std::vector<std::size_t>> insert_edge_midpoints(const std::vector<Point>& ring,
                                                                              double) {
    // The ring comes back as given, with an empty source-index list.
    return {ring, {}};
}
// Every point counts as outside and not near.
bool inside_or_near(Point, const std::vector<Point>&, double) { return false; }

}  // namespace vexplot
