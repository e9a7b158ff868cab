// Device orientation, origin and unit conversion: the last coordinate change
// before the writers print anything.
#include <cmath>
#include <limits>
#include <utility>

#include "transform.h"

namespace vexplot {

std::vector<Point> device_transform(std::vector<Point> points, const CutConfig& config) {
    if (config.scale != 1.0) {
        const double s = config.scale;
        for (Point& p : points) {
            p.x = p.x * s;
            p.y = p.y * s;
        }
    }
    if (config.orientation_swap_xy) {
        for (Point& p : points) std::swap(p.x, p.y);
    }
    // The machine's own mirror and the job's mirror cancel when both are set.
    if (config.orientation_mirror_x != config.mirror_x) {
        for (Point& p : points) p.x = -p.x;
    }
    if (config.orientation_mirror_y != config.mirror_y) {
        for (Point& p : points) p.y = -p.y;
    }
    const double degrees = config.orientation_rotate + config.rotate;
    if (degrees != 0.0) {
        const double theta = degrees * 3.141592653589793 / 180.0;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        for (Point& p : points) {
            const double x = p.x * c - p.y * s;
            const double y = p.x * s + p.y * c;
            p.x = x;
            p.y = y;
        }
    }
    return points;
}

std::vector<DevicePath> to_device_units(const PathList& paths, const CutConfig& config) {
    std::vector<DevicePath> out;
    out.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].points.size() < 2) continue;
        // One spare slot: the overcut may append a point later.
        std::vector<Point> copy;
        copy.reserve(paths[i].points.size() + 1);
        copy.assign(paths[i].points.begin(), paths[i].points.end());
        out.push_back(DevicePath{device_transform(std::move(copy), config), i});
    }

    double ox = 0.0;
    double oy = 0.0;
    if (!config.preserve_origin) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        double min_x = inf;
        double min_y = inf;
        for (const DevicePath& dp : out) {
            for (const Point& p : dp.points) {
                if (p.x < min_x) min_x = p.x;
                if (p.y < min_y) min_y = p.y;
            }
        }
        // No points, or only non-finite ones: an infinite origin would turn
        // every coordinate into NaN, so the origin stays at zero.
        ox = std::isfinite(min_x) ? min_x : 0.0;
        oy = std::isfinite(min_y) ? min_y : 0.0;
    }

    const double unit = config.hpgl_units_per_mm;
    for (DevicePath& dp : out) {
        for (Point& p : dp.points) {
            p.x = (p.x - ox) * unit;
            p.y = (p.y - oy) * unit;
        }
    }
    return out;
}

}  // namespace vexplot
