// SPDX-License-Identifier: MIT
// Device orientation, origin and unit conversion: the last coordinate change
// before the writers print anything.
#include <cmath>
#include <limits>

#include "core/geometry/transform.h"

namespace vexplot {

DeviceMap::DeviceMap(const CutConfig& config) {
    scaled_ = config.scale != 1.0;
    scale_ = config.scale;
    swap_ = config.orientation_swap_xy;
    // The machine's own mirror and the job's mirror cancel when both are set.
    mirror_x_ = config.orientation_mirror_x != config.mirror_x;
    mirror_y_ = config.orientation_mirror_y != config.mirror_y;
    const double degrees = config.orientation_rotate + config.rotate;
    rotate_ = degrees != 0.0;
    if (rotate_) {
        const double theta = degrees * 3.141592653589793 / 180.0;
        cos_ = std::cos(theta);
        sin_ = std::sin(theta);
    }
    unit_ = config.hpgl_units_per_mm;
}

DeviceMap::DeviceMap(const PathList& paths, const CutConfig& config) : DeviceMap(config) {
    if (config.preserve_origin) return;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double min_x = inf;
    double min_y = inf;
    for (const CutPath& path : paths) {
        if (path.points.size() < 2) continue;
        for (const Point& q : path.points) {
            const Point p = oriented(q);
            if (p.x < min_x) min_x = p.x;
            if (p.y < min_y) min_y = p.y;
        }
    }
    set_origin({min_x, min_y});
}

// No points, or only non-finite ones: an infinite origin would turn every
// coordinate into NaN, so the origin stays at zero.
void DeviceMap::set_origin(Point lowest) {
    ox_ = std::isfinite(lowest.x) ? lowest.x : 0.0;
    oy_ = std::isfinite(lowest.y) ? lowest.y : 0.0;
}

}  // namespace vexplot
