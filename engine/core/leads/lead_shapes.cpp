// SPDX-License-Identifier: MIT
#include "core/leads/lead_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace vexplot {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kArcStep = 0.19634954084936207;  // pi / 16
constexpr std::size_t kMinArcSteps = 4;

double dist(Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Round half away from zero; a non-number gives 0 and large values saturate.
std::size_t round_steps(double v) {
    if (std::isnan(v) || v <= 0.0) return 0;
    const double r = std::round(v);
    constexpr double kMax = 1.8e19;
    if (r >= kMax) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(r);
}

// Size of one lead arc: radius r, sweep angle phi in radians, and n steps along the sweep.
struct ArcSize {
    double r;
    double phi;
    std::size_t n;
};

// With a radius, the radius is floored at 1e-6 and the sweep is length / r, capped at a half turn;
// without one, the radius is the length and the sweep a quarter turn. For example, length 5 and
// radius 2 give phi 2.5 and 2.5 / (pi/16) ≈ 12.7, so 13 steps; length 3 with no radius gives r 3,
// phi pi/2 and 8 steps.
ArcSize arc_size(double length, std::optional<double> radius) {
    ArcSize a{};
    if (radius) {
        a.r = std::max(*radius, 1e-6);
        a.phi = std::min(length / a.r, kPi);
    } else {
        a.r = length;
        a.phi = kHalfPi;
    }
    // The sweep never exceeds pi, so the count stays at 16 or below; the cap
    // guards against a non-number slipping through min().
    a.n = std::max(round_steps(a.phi / kArcStep), kMinArcSteps);
    if (a.n > 16) a.n = 16;
    return a;
}

// A cap below 1e-6, zero or negative included, replaces the value outright. A NaN cap fails that
// test, and min() then returns the value unchanged.
double clamp_value(double value, double cap) {
    if (cap < 1e-6) return cap;
    return std::min(value, cap);
}

}  // namespace

// Copies the six lead settings as they stand; shape clamping happens separately in clamp_to_shape.
LeadParams configured_lead_params(const CutConfig& config) {
    LeadParams p;
    p.in_radius = config.lead_in_radius;
    p.out_radius = config.lead_out_radius;
    p.in_length = config.lead_in_length;
    p.out_length = config.lead_out_length;
    p.in_type = config.lead_in_type;
    p.out_type = config.lead_out_type;
    return p;
}

bool repeats_first_point(const std::vector<Point>& points) {
    return points.size() >= 2 && dist(points.front(), points.back()) <= 1e-12;
}

// The modulo adds the closing edge; a ring that repeats its first point adds a zero-length one.
// Empty and one-point rings give 0.
double ring_perimeter(const std::vector<Point>& ring) {
    const std::size_t n = ring.size();
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) total += dist(ring[i], ring[(i + 1) % n]);
    return total;
}

// The overlap is seam_length, replaced by ratio × perimeter when that share is positive and
// shorter, then capped at perimeter − 0.001 so it never reaches the seam again. Example: perimeter
// 100, seam 5, ratio 0.02 gives share 2, so 2; with ratio 0 the share is skipped and it stays 5.
// Negative inputs count as 0, and a NaN seam length fails the test below and gives 0.
double seam_overlap_length(const std::vector<Point>& ring, double seam_length, double seam_length_ratio) {
    const double s = std::max(seam_length, 0.0);
    const double ratio = std::max(seam_length_ratio, 0.0);
    if (!(s > 1e-9) || ring.size() < 2) return 0.0;
    const double perim = ring_perimeter(ring);
    if (perim <= 1e-9) return 0.0;
    double v = s;
    const double share = ratio * perim;
    if (share > 1e-9 && share < v) v = share;
    return std::min(v, std::max(perim - 0.001, 0.0));
}

Point ring_start_direction(const std::vector<Point>& ring) {
    if (ring.empty()) return {1.0, 0.0};
    const Point p0 = ring.front();
    for (std::size_t i = 1; i < ring.size(); ++i) {
        const double dx = ring[i].x - p0.x;
        const double dy = ring[i].y - p0.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > 1e-9) return {dx / len, dy / len};
    }
    return {1.0, 0.0};
}

// Consumes edges from vertex 0 until the length runs out, ending partway along an edge with an
// interpolated point. Example: a 10 × 10 square from (0,0) counterclockwise, length 15: the first
// edge is used whole and (10,0) is added, then 5 of the next gives end (10,5) and direction (0,1).
RingWalk walk_ring(const std::vector<Point>& ring, double length) {
    RingWalk w;
    if (ring.empty()) return w;
    const Point p0 = ring.front();
    w.polyline.push_back(p0);
    w.end = p0;
    // A zero, negative or NaN length walks nowhere; the direction still comes from the first
    // distinct vertex.
    if (!(length > 1e-9)) {
        w.direction = ring_start_direction(ring);
        return w;
    }
    const std::size_t n = ring.size();
    double remaining = length;
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = ring[i];
        const std::size_t j = (i + 1) % n;
        const Point b = ring[j];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // Degenerate and NaN edges are skipped and leave the direction as it was.
        if (!(len >= 1e-12)) continue;
        w.direction = {dx / len, dy / len};
        // With the 1e-9 slack, a walk ending within 1e-9 of a vertex takes the vertex instead of
        // adding an interpolated point right next to it.
        if (remaining < len - 1e-9) {
            const double f = remaining / len;
            const Point p{a.x + dx * f, a.y + dy * f};
            w.polyline.push_back(p);
            w.end = p;
            return w;
        }
        if (j == 0) break;  // back at the seam: never go round twice
        const Point last = w.polyline.back();
        // A vertex within 1e-9 of the last kept point is not added again, so the polyline has no
        // repeated points.
        if (!(std::abs(b.x - last.x) <= 1e-9 && std::abs(b.y - last.y) <= 1e-9)) w.polyline.push_back(b);
        remaining -= len;
        if (remaining <= 1e-9) break;
    }
    // When the length outlasts the ring, the walk ends at the last vertex before the seam, with
    // the direction of the last edge it measured.
    w.end = w.polyline.back();
    return w;
}

std::pair<Point, Point> rotated_ring_start(const std::vector<Point>& points, std::size_t vertex) {
    if (points.empty()) return {Point{}, Point{1.0, 0.0}};
    // The rotated ring is points[vertex..n) then points[0..vertex), n leaving
    // out a repeated first point; a last vertex it drops as a repeat of its
    // start is within 1e-12 of it and so never gives the direction.
    const std::size_t n = repeats_first_point(points) ? points.size() - 1 : points.size();
    // An out-of-range vertex falls back to vertex 0.
    const std::size_t first = vertex < n ? vertex : 0;
    const Point p0 = points[first];
    for (std::size_t step = 1; step < n; ++step) {
        // Wraps the index without a modulo; first + step stays below 2n.
        const std::size_t i = first + step < n ? first + step : first + step - n;
        const double dx = points[i].x - p0.x;
        const double dy = points[i].y - p0.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > 1e-9) return {p0, {dx / len, dy / len}};
    }
    return {p0, {1.0, 0.0}};
}

double ring_half_min_side(const std::vector<Point>& ring) {
    // Empty and one-point rings have no box to clamp against. A ring lying flat along one axis
    // gives 0.
    if (ring.size() < 2) return std::numeric_limits<double>::infinity();
    double x0 = ring[0].x, x1 = ring[0].x, y0 = ring[0].y, y1 = ring[0].y;
    for (const Point& p : ring) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return 0.5 * std::min(x1 - x0, y1 - y0);
}

int lead_side(const CutPath& path) {
    const auto& pts = path.points;
    std::size_t n = pts.size();
    // A repeated closing point is dropped so the shoelace sum counts each edge once.
    if (n >= 2 && std::abs(pts.back().x - pts.front().x) <= 1e-12 &&
        std::abs(pts.back().y - pts.front().y) <= 1e-12)
        --n;
    // Fewer than 3 distinct points count as non-negative orientation.
    bool negative = false;
    if (n >= 3) {
        double twice = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = pts[i];
            const Point b = pts[(i + 1) % n];
            twice += a.x * b.y - b.x * a.y;
        }
        negative = 0.5 * twice < 0.0;
    }
    // Returns 1 when exactly one of "clockwise" and "filled" holds: a filled counterclockwise ring
    // gives 1, and an unfilled counterclockwise ring gives -1.
    return negative != path.has_fill_color ? 1 : -1;
}

// Caps lengths at length_ratio × h and radii at radius_ratio × h, h being half the smaller box
// side. Example: a 20 × 8 box gives h 4; with length ratio 0.5 a 5 mm lead becomes 2 mm. Unset
// radii stay unset.
LeadParams clamp_to_shape(const LeadParams& params, const std::vector<Point>& ring, double radius_ratio,
                          double length_ratio) {
    const double h = ring_half_min_side(ring);
    LeadParams out = params;
    const double length_cap = length_ratio * h;
    out.in_length = clamp_value(params.in_length, length_cap);
    out.out_length = clamp_value(params.out_length, length_cap);
    const double radius_cap = radius_ratio * h;
    if (params.in_radius) out.in_radius = clamp_value(*params.in_radius, radius_cap);
    if (params.out_radius) out.out_radius = clamp_value(*params.out_radius, radius_cap);
    return out;
}

namespace {

// Centre c, radius r, angle theta0 of the touch point seen from c, side sign s, sweep phi and step
// count n.
struct LeadArc {
    Point c;
    double r;
    double theta0;
    double s;
    double phi;
    std::size_t n;
};

// The arc of a lead that touches the ring at `at`, heading `dir` there.
LeadArc lead_arc(Point at, Point dir, double length, std::optional<double> radius, int side) {
    const ArcSize a = arc_size(length, radius);
    const double s = static_cast<double>(side);
    // m is dir turned a quarter turn toward the side, and the centre sits r back along m, so `at`
    // lies at angle theta0 on the circle.
    const Point m{s * -dir.y, s * dir.x};
    const Point c{at.x - a.r * m.x, at.y - a.r * m.y};
    return {c, a.r, std::atan2(m.y, m.x), s, a.phi, a.n};
}

// Point k of a lead-in or lead-out arc; one function for all of them and for
// one alone, so both give the same bits.
Point lead_in_arc_point(const LeadArc& a, std::size_t k) {
    const double n = static_cast<double>(a.n);
    // k = 0 is the far end at theta0 + s·phi; k = n would be the touch point itself.
    const double theta = a.theta0 + a.s * (1.0 - static_cast<double>(k) / n) * a.phi;
    return {a.c.x + a.r * std::cos(theta), a.c.y + a.r * std::sin(theta)};
}
Point lead_out_arc_point(const LeadArc& a, std::size_t k) {
    const double n = static_cast<double>(a.n);
    // Runs from the touch point (k = 0) to theta0 − s·phi at k = n.
    const double theta = a.theta0 - a.s * (static_cast<double>(k) / n) * a.phi;
    return {a.c.x + a.r * std::cos(theta), a.c.y + a.r * std::sin(theta)};
}

}  // namespace

std::vector<Point> lead_in_points(Point start, Point dir, double length, LeadType type,
                                  std::optional<double> radius, int side) {
    // A zero, negative or NaN length gives no lead.
    if (!(length > 0.0)) return {};
    // A line lead is one point, length back along dir; the ring start follows it in the assembled
    // cut.
    if (type == LeadType::Line) return {Point{start.x - length * dir.x, start.y - length * dir.y}};
    const LeadArc a = lead_arc(start, dir, length, radius, side);
    std::vector<Point> out;
    out.reserve(a.n);
    // Stops before k = n so the ring's start point is not repeated.
    for (std::size_t k = 0; k < a.n; ++k) out.push_back(lead_in_arc_point(a, k));
    return out;
}

std::optional<Point> lead_in_first_point(Point start, Point dir, double length, LeadType type,
                                         std::optional<double> radius, int side) {
    if (!(length > 0.0)) return std::nullopt;
    if (type == LeadType::Line) return Point{start.x - length * dir.x, start.y - length * dir.y};
    const LeadArc a = lead_arc(start, dir, length, radius, side);
    if (a.n == 0) return std::nullopt;
    return lead_in_arc_point(a, 0);
}

std::vector<Point> lead_out_points(Point end, Point dir, double length, LeadType type,
                                   std::optional<double> radius, int side) {
    if (!(length > 0.0)) return {};
    if (type == LeadType::Line) return {Point{end.x + length * dir.x, end.y + length * dir.y}};
    const LeadArc a = lead_arc(end, dir, length, radius, side);
    std::vector<Point> out;
    out.reserve(a.n);
    // Starts at k = 1 so the ring's end point is not repeated.
    for (std::size_t k = 1; k <= a.n; ++k) out.push_back(lead_out_arc_point(a, k));
    return out;
}

std::optional<Point> lead_out_last_point(Point end, Point dir, double length, LeadType type,
                                         std::optional<double> radius, int side) {
    if (!(length > 0.0)) return std::nullopt;
    if (type == LeadType::Line) return Point{end.x + length * dir.x, end.y + length * dir.y};
    const LeadArc a = lead_arc(end, dir, length, radius, side);
    if (a.n == 0) return std::nullopt;
    return lead_out_arc_point(a, a.n);
}

CutPath assemble_leads(const LeadPlan& plan, double seam_length, double seam_length_ratio) {
    const std::vector<Point> ring = ring_of(plan.path.points);
    const double v = seam_overlap_length(ring, seam_length, seam_length_ratio);
    RingWalk walk;
    if (v > 1e-9) walk = walk_ring(ring, v);
    // Counts only the walked points past vertex 0, which the cut already holds.
    const std::size_t overlap = walk.polyline.size() >= 2 ? walk.polyline.size() - 1 : 0;

    CutPath out;
    out.swivel_ranges = plan.path.swivel_ranges;
    out.fill_color = plan.path.fill_color;
    out.speed = plan.path.speed;
    out.containment_depth = plan.path.containment_depth;
    out.is_nested = plan.path.is_nested;
    out.has_fill_color = plan.path.has_fill_color;
    // An unknown closed state becomes closed, since the assembled cut returns to its start.
    out.closed = plan.path.closed == Closed::Unknown ? Closed::Yes : plan.path.closed;
    out.ends_meet = false;
    out.reversible = false;

    // The extra 1 is the repeated first point that closes the ring.
    out.points.reserve(plan.lead_in.size() + ring.size() + 1 + overlap + plan.lead_out.size());
    out.points.insert(out.points.end(), plan.lead_in.begin(), plan.lead_in.end());
    out.points.insert(out.points.end(), ring.begin(), ring.end());
    // Closes the ring before the overlap runs on past the seam.
    if (!ring.empty()) out.points.push_back(ring.front());
    if (overlap > 0) out.points.insert(out.points.end(), walk.polyline.begin() + 1, walk.polyline.end());
    out.points.insert(out.points.end(), plan.lead_out.begin(), plan.lead_out.end());
    return out;
}

}  // namespace vexplot
