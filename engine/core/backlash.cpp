// Placeholder until backlash compensation lands.
#include "backlash.h"

namespace vexplot {

std::vector<Point> compensate_backlash(const std::vector<Point>& points,
                                       const std::vector<std::pair<std::size_t, std::size_t>>&,
                                       const BacklashParams&) {
    return points;
}

}  // namespace vexplot
