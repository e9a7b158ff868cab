// SPDX-License-Identifier: MIT
#include "reference/backlash_whole.h"

namespace vexplot {

std::vector<Point> compensate_backlash(const std::vector<Point>& points,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& swivel_ranges,
                                       const BacklashParams& params) {
    const std::size_t n = points.size();
    std::vector<Point> out = points;
    const bool any = params.x_pos > 0.0 || params.x_neg > 0.0 || params.y_pos > 0.0 || params.y_neg > 0.0;
    if (n < 2 || !any) return out;

    // Swivel arcs are turned on the spot by the blade: their inner points
    // follow the offset in force at the arc's start, and the arc's end is
    // measured from its start rather than from the last arc point.
    constexpr std::size_t kNoRef = static_cast<std::size_t>(-1);
    std::vector<bool> arc(n, false);
    std::vector<std::size_t> ref(n, kNoRef);
    for (const auto& [first, last] : swivel_ranges) {
        if (!(first < last && last < n)) continue;
        for (std::size_t k = first + 1; k < last; ++k) arc[k] = true;
        ref[last] = first;
    }
    BacklashAxis ax;
    BacklashAxis ay;
    for (std::size_t m = 1; m < n; ++m) {  // the first point keeps its exact value
        if (!arc[m]) {
            const Point& r = ref[m] != kNoRef ? points[ref[m]] : points[m - 1];
            ax.update(points[m].x - r.x, params.x_pos, params.x_neg, params.deadband);
            ay.update(points[m].y - r.y, params.y_pos, params.y_neg, params.deadband);
        }
        out[m] = Point{points[m].x + ax.offset, points[m].y + ay.offset};
    }
    return out;
}

}  // namespace vexplot
