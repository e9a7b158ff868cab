// SPDX-License-Identifier: MIT
#include "reference/device_whole.h"

#include <utility>

namespace vexplot {

// The points arrive by value and are rewritten in place, so a caller passing an lvalue keeps its
// own vector unchanged.
std::vector<Point> device_transform(std::vector<Point> points, const CutConfig& config) {
    const DeviceMap map(PathList{}, config);  // the orientation does not depend on the origin
    for (Point& p : points) p = map.oriented(p);
    return points;
}

std::vector<DevicePath> to_device_units(const PathList& paths, const CutConfig& config) {
    // The map sees the whole list, including the paths of fewer than two points that the loop
    // below leaves out.
    const DeviceMap map(paths, config);
    std::vector<DevicePath> out;
    out.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].points.size() < 2) continue;
        std::vector<Point> pts;
        pts.reserve(paths[i].points.size());
        for (const Point& p : paths[i].points) pts.push_back(map.device(p));
        // The input index travels with each result, so skipped paths leave gaps in the indices
        // instead of shifting them.
        out.push_back(DevicePath{std::move(pts), i});
    }
    return out;
}

}  // namespace vexplot
