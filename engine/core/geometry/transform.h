// SPDX-License-Identifier: MIT
// Coordinate changes between intake and device units.
#pragma once

#include <utility>
#include <vector>

#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

PathList apply_pre_transform(PathList paths, const CutConfig& config);
PathList apply_force_winding(PathList paths, const CutConfig& config);

// One path in device units, paired with the index of the CutPath it came from.
struct DevicePath {
    std::vector<Point> points;
    std::size_t source = 0;
};

// Orientation, origin and unit factor as one map of single points, so device
// coordinates are made one path at a time as the writer prints.
class DeviceMap {
public:
    // The origin is found over the paths of two or more points (unless the
    // configuration keeps the drawing's origin).
    DeviceMap(const PathList& paths, const CutConfig& config);

    // Scale, swap, mirrors and rotation of one point.
    Point oriented(Point p) const {
        if (scaled_) {
            p.x = p.x * scale_;
            p.y = p.y * scale_;
        }
        if (swap_) std::swap(p.x, p.y);
        if (mirror_x_) p.x = -p.x;
        if (mirror_y_) p.y = -p.y;
        if (rotate_) {
            const double x = p.x * cos_ - p.y * sin_;
            const double y = p.x * sin_ + p.y * cos_;
            p.x = x;
            p.y = y;
        }
        return p;
    }
    Point device(Point p) const {
        p = oriented(p);
        return {(p.x - ox_) * unit_, (p.y - oy_) * unit_};
    }

    // An origin the caller found itself (the smallest x and y of oriented()
    // over the points it prints), for paths made one at a time while they
    // are printed; a non-finite value gives 0, as above.
    void set_origin(Point lowest);

private:
    explicit DeviceMap(const CutConfig& config);

    bool scaled_ = false, swap_ = false, mirror_x_ = false, mirror_y_ = false, rotate_ = false;
    double scale_ = 1.0, cos_ = 1.0, sin_ = 0.0;
    double ox_ = 0.0, oy_ = 0.0, unit_ = 1.0;
};

}  // namespace vexplot
