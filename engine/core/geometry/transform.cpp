// SPDX-License-Identifier: MIT
// Pre-transform of the flattened drawing and forced winding of closed paths.
#include <algorithm>
#include <cmath>

#include "core/geometry/geometry.h"
#include "core/geometry/transform.h"

namespace vexplot {

PathList apply_pre_transform(PathList paths, const CutConfig& config) {
    const double s = config.svg_pre_scale;
    const double degrees = config.svg_pre_rotate;
    const bool mirror_x = config.svg_pre_mirror_x;
    const bool mirror_y = config.svg_pre_mirror_y;
    const double ox = config.svg_pre_offset_x;
    const double oy = config.svg_pre_offset_y;
    // Exact comparisons: the neutral settings must leave every bit alone.
    if (s == 1.0 && degrees == 0.0 && !mirror_x && !mirror_y && ox == 0.0 && oy == 0.0) return paths;

    const bool rotate = degrees != 0.0;
    const double theta = degrees * 3.141592653589793 / 180.0;
    const double c = rotate ? std::cos(theta) : 1.0;
    const double sn = rotate ? std::sin(theta) : 0.0;
    const bool offset = ox != 0.0 || oy != 0.0;
    for (CutPath& path : paths) {
        for (Point& p : path.points) {
            if (s != 1.0) {
                p.x = p.x * s;
                p.y = p.y * s;
            }
            // Mirroring flips the sign: about the axes through the origin.
            if (mirror_x) p.x = -p.x;
            if (mirror_y) p.y = -p.y;
            if (rotate) {
                const double x = p.x * c - p.y * sn;
                const double y = p.x * sn + p.y * c;
                p.x = x;
                p.y = y;
            }
            if (offset) {
                p.x = p.x + ox;
                p.y = p.y + oy;
            }
        }
    }
    return paths;
}

namespace {

// Area of the vertex ring: the repeated closing point (within 1e-12 on both
// axes) is left out.
double winding_area(const std::vector<Point>& pts) {
    std::size_t n = pts.size();
    if (std::fabs(pts[n - 1].x - pts[0].x) <= 1e-12 && std::fabs(pts[n - 1].y - pts[0].y) <= 1e-12) --n;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1 == n) ? 0 : i + 1];
        sum += a.x * b.y - b.x * a.y;
    }
    return 0.5 * sum;
}

// Reverse the cutting direction; a path that returns to its start keeps
// starting (and ending) there.
void reverse_path(std::vector<Point>& pts) {
    if (distance(pts.front(), pts.back()) < 1e-12) {
        const Point first = pts.front();
        std::reverse(pts.begin() + 1, pts.end() - 1);
        pts.back() = first;
    } else {
        std::reverse(pts.begin(), pts.end());
    }
}

}  // namespace

PathList apply_force_winding(PathList paths, const CutConfig& config) {
    if (config.force_winding == ForceWinding::Preserve) return paths;
    const bool want_cw = config.force_winding == ForceWinding::Cw;
    for (CutPath& path : paths) {
        if (!path.is_closed() || path.points.size() < 3) continue;
        const double area = winding_area(path.points);
        // y points down, so a positive area runs clockwise on the drawing; a
        // non-number area counts as counter-clockwise.
        const bool is_cw = area >= 0.0;
        if (is_cw != want_cw) reverse_path(path.points);
    }
    return paths;
}

}  // namespace vexplot
