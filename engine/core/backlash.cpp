// Backlash compensation: shift every point by the play of each drive, taken up
// whenever an axis reverses beyond the deadband.
#include "backlash.h"

#include <cmath>

namespace vexplot {
namespace {

constexpr std::size_t kNoRef = static_cast<std::size_t>(-1);

}  // namespace

void compensate_backlash_in_place(const std::vector<std::vector<Point>*>& pieces,
                                  const std::vector<std::pair<std::size_t, std::size_t>>& swivel_ranges,
                                  const BacklashParams& params) {
    std::size_t n = 0;
    for (const std::vector<Point>* piece : pieces) n += piece->size();
    const bool any = params.x_pos > 0.0 || params.x_neg > 0.0 || params.y_pos > 0.0 || params.y_neg > 0.0;
    if (n < 2 || !any) return;

    // Swivel arcs are turned on the spot by the blade; their inner points
    // follow the offset in force at the arc's start, and the arc's end is
    // measured from its start rather than from the last arc point.
    // The marks are only built when there are arcs; most jobs have none.
    std::vector<bool> arc;
    std::vector<std::size_t> ref;
    for (const auto& [first, last] : swivel_ranges) {
        if (!(first < last && last < n)) continue;
        if (arc.empty()) {
            arc.assign(n, false);
            ref.assign(n, kNoRef);
        }
        for (std::size_t k = first + 1; k < last; ++k) arc[k] = true;
        ref[last] = first;
    }
    const bool has_arcs = !arc.empty();
    // Points are overwritten as we go; differences are taken between the
    // original points, so the previous one (and, with arcs, every one) is kept.
    std::vector<Point> original;
    if (has_arcs) original.resize(n);

    BacklashAxis ax;
    BacklashAxis ay;
    Point previous{};
    std::size_t m = 0;
    for (std::vector<Point>* piece : pieces) {
        for (Point& slot : *piece) {
            const Point p = slot;
            if (has_arcs) original[m] = p;
            if (m > 0) {  // the first point keeps its exact value
                if (!has_arcs || !arc[m]) {
                    const Point& r = has_arcs && ref[m] != kNoRef ? original[ref[m]] : previous;
                    ax.update(p.x - r.x, params.x_pos, params.x_neg, params.deadband);
                    ay.update(p.y - r.y, params.y_pos, params.y_neg, params.deadband);
                }
                slot = Point{p.x + ax.offset, p.y + ay.offset};
            }
            previous = p;
            ++m;
        }
    }
}

std::vector<Point> compensate_backlash(const std::vector<Point>& points,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& swivel_ranges,
                                       const BacklashParams& params) {
    std::vector<Point> out = points;
    std::vector<Point>* piece = &out;
    compensate_backlash_in_place({piece}, swivel_ranges, params);
    return out;
}

}  // namespace vexplot
