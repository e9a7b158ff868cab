// SPDX-License-Identifier: MIT
// Curve flattening by midpoint subdivision, vertex thinning and closing.
#include "core/geometry/path_flattener.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "core/geometry/geometry.h"
#include "core/geometry/path_flattener_clip.h"
#include "core/model/parallel.h"

namespace vexplot {
namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Paths at least this long leave the stage's work buffer as they are.
constexpr std::size_t kHandOverPoints = std::size_t{1} << 16;

// The tolerance actually used for one curve. It never drops below a
// millionth of the curve's size, nor below the rounding noise of coordinates
// as large as the curve's (about a thousand times the last bit), so 0,
// negative or non-number tolerances and far-off or huge curves still settle
// within a few dozen halvings. Real tolerances lie far above both floors and
// are used unchanged.
double curve_tolerance(double tolerance, Point p0, std::initializer_list<Point> others) {
    double extent = 0.0;
    double magnitude = std::max(std::fabs(p0.x), std::fabs(p0.y));
    for (const Point& p : others) {
        extent = std::max({extent, std::fabs(p.x - p0.x), std::fabs(p.y - p0.y)});
        magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y)});
    }
    const double least = std::max(kRelativeFlatness * extent, kMagnitudeFlatness * magnitude);
    return (tolerance > least) ? tolerance : least;
}

double squared_distance(Point a, Point b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

struct QuadPiece {
    Point p0, c, p2;
    int depth;
};

struct CubicPiece {
    Point p0, c1, c2, p3;
    int depth;
};

// A deviation that overflows to infinity or not-a-number (coordinates near
// the limits of double) cannot be judged, and halving would take hundreds of
// levels to bring it back in range: such a piece counts as flat. Ordinary
// coordinates always give a finite deviation.
bool within(double d1, double d2, double t) {
    if (!std::isfinite(d1) || !std::isfinite(d2)) return true;
    return std::max(d1, d2) <= t;
}

// Where a control point projects onto the chord p0 + s * chord: before its
// start (s < 0), onto it, or past its end (s > 1). Not-a-number counts as on.
enum class Along { Before, On, After };

Along projection(Point c, Point p0, Point chord) {
    const double along = dot(c - p0, chord);
    if (along < 0.0) return Along::Before;
    if (along > dot(chord, chord)) return Along::After;
    return Along::On;
}

// The flatness tests measure a control point's distance from the chord as a
// segment. One that projects onto the chord is measured against its line
// exactly as a plain line test would, so such pieces are judged as they
// always were; one that projects beyond an end, as on a hairpin whose
// controls lie on the chord's line past its ends, is measured to that end,
// and the piece is split instead of being cut as its chord.
bool quad_is_flat(const QuadPiece& q, double t) {
    const Point chord = q.p2 - q.p0;
    const double len = length(chord);
    if (len >= 1e-12) {
        switch (projection(q.c, q.p0, chord)) {
            case Along::Before: return within(length(q.c - q.p0), 0.0, t);
            case Along::After: return within(length(q.c - q.p2), 0.0, t);
            case Along::On: break;
        }
        return within(std::fabs(cross(chord, q.c - q.p0)) / len, 0.0, t);
    }
    return within(length(q.c - q.p0), 0.0, t);
}

bool cubic_is_flat(const CubicPiece& k, double t) {
    const Point chord = k.p3 - k.p0;
    const double len = length(chord);
    if (len >= 1e-12) {
        const Point n{-chord.y / len, chord.x / len};
        const auto deviation = [&](Point c) {
            switch (projection(c, k.p0, chord)) {
                case Along::Before: return length(c - k.p0);
                case Along::After: return length(c - k.p3);
                case Along::On: break;
            }
            return std::fabs(dot(c - k.p0, n));
        };
        return within(deviation(k.c1), deviation(k.c2), t);
    }
    return within(length(k.c1 - k.p0), length(k.c2 - k.p0), t);
}

}  // namespace

// Depth-first subdivision on a fixed stack: the left half is always split
// first and the right half waits on the stack, which emits exactly the order
// of splitting the left half recursively and looping on the right. At most one
// waiting half per depth level, so the stack never exceeds the halving cap.
void flatten_quad(Point p0, Point c, Point p2, double tolerance, std::vector<Point>& out) {
    const double t = curve_tolerance(tolerance, p0, {c, p2});
    QuadPiece stack[kMaxCurveHalvings + 1];
    int top = 0;
    stack[top++] = {p0, c, p2, 0};
    while (top > 0) {
        QuadPiece q = stack[--top];
        for (;;) {
            // A piece with a non-finite point can never test flat; halving it
            // again gains nothing.
            if (q.depth >= kMaxCurveHalvings || !(finite(q.p0) && finite(q.c) && finite(q.p2)) ||
                quad_is_flat(q, t)) {
                out.push_back(q.p2);
                break;
            }
            const Point q0 = midpoint(q.p0, q.c);
            const Point q1 = midpoint(q.c, q.p2);
            const Point m = midpoint(q0, q1);
            const int depth = q.depth + 1;
            stack[top++] = {m, q1, q.p2, depth};
            q = {q.p0, q0, m, depth};
        }
    }
}

void flatten_cubic(Point p0, Point c1, Point c2, Point p3, double tolerance, std::vector<Point>& out) {
    const double t = curve_tolerance(tolerance, p0, {c1, c2, p3});
    CubicPiece stack[kMaxCurveHalvings + 1];
    int top = 0;
    stack[top++] = {p0, c1, c2, p3, 0};
    while (top > 0) {
        CubicPiece k = stack[--top];
        for (;;) {
            if (k.depth >= kMaxCurveHalvings ||
                !(finite(k.p0) && finite(k.c1) && finite(k.c2) && finite(k.p3)) || cubic_is_flat(k, t)) {
                out.push_back(k.p3);
                break;
            }
            const Point a = midpoint(k.p0, k.c1);
            const Point b = midpoint(k.c1, k.c2);
            const Point d = midpoint(k.c2, k.p3);
            const Point e = midpoint(a, b);
            const Point f = midpoint(b, d);
            const Point m = midpoint(e, f);
            const int depth = k.depth + 1;
            stack[top++] = {m, f, d, k.p3, depth};
            k = {k.p0, a, e, m, depth};
        }
    }
}

namespace {

struct FlattenScale {
    double mm_per_unit, tol_mm, tol_units, tol_mm2;
};

// One subpath into `path`, built in the reused buffer `pts`; false when it
// gives no path (no segments, or fewer than 2 points left).
bool flatten_one(const SvgSubpath& sub, const FlattenScale& f, std::vector<Point>& pts, CutPath& path) {
    if (sub.segments.empty()) return false;
    const double mm_per_unit = f.mm_per_unit;
    const double tol_mm = f.tol_mm;
    const double tol_units = f.tol_units;
    const double tol_mm2 = f.tol_mm2;

    pts.clear();
    // Every segment gives at least one point. A long path is sized once from
    // the points its first 64th gave, so it does not grow by doubling:
    // on a path of a million curves the copies left behind by doubling were
    // the largest part of the memory the whole conversion used. Reserved
    // pages nobody writes cost no memory, so the estimate is generous; a path
    // whose end needs more grows as before.
    const std::size_t count = sub.segments.size();
    pts.reserve(count + 1);
    const std::size_t sample = count >= kHandOverPoints ? count / 64 : count;
    pts.push_back(sub.segments.front().start);
    for (std::size_t i = 0; i < count; ++i) {
        if (i == sample && i != 0) {
            // At most 64 points a segment: a dense start must not ask for
            // more than the machine has.
            const double per_segment = std::min(1.25 * static_cast<double>(pts.size()) / static_cast<double>(sample), 64.0);
            pts.reserve(static_cast<std::size_t>(per_segment * static_cast<double>(count)) + 1);
        }
        const Segment& s = sub.segments[i];
        switch (s.kind) {
            case SegmentKind::Line:
                pts.push_back(s.end);
                break;
            case SegmentKind::Quad:
                flatten_quad(s.start, s.c1, s.end, tol_units, pts);
                break;
            case SegmentKind::Cubic:
                flatten_cubic(s.start, s.c1, s.c2, s.end, tol_units, pts);
                break;
        }
    }
    for (Point& p : pts) {
        p.x = p.x * mm_per_unit;
        p.y = p.y * mm_per_unit;
    }

    // Thinning in place: drop vertices closer than the tolerance to the
    // last kept one, but always end on the true last point.
    const std::size_t n = pts.size();
    if (n >= 3) {
        std::size_t kept = 1;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (squared_distance(pts[i], pts[kept - 1]) >= tol_mm2) pts[kept++] = pts[i];
        }
        const Point last = pts[n - 1];
        if (kept == 1 || !(squared_distance(last, pts[kept - 1]) < tol_mm2)) {
            pts[kept++] = last;
        } else {
            pts[kept - 1] = last;
        }
        pts.resize(kept);
    }

    if (sub.closed && pts.size() >= 3) {
        const double d = distance(pts.front(), pts.back());
        if (d > tol_mm) {
            const Point start = pts.front();
            pts.push_back(start);
        } else if (d > 1e-9) {
            pts.back() = pts.front();
        }
    }
    if (pts.size() < 2) return false;

    const Point first = pts.front();
    const Point last = pts.back();
    path.ends_meet = sub.closed && pts.size() != 2 && std::fabs(first.x - last.x) <= 1e-9 &&
                     std::fabs(first.y - last.y) <= 1e-9;
    if (pts.size() >= kHandOverPoints) {
        path.points = std::move(pts);  // a copy of a very long path would cost more than its slack
        pts = std::vector<Point>();
    } else {
        path.points.assign(pts.begin(), pts.end());
    }
    path.closed = sub.closed ? Closed::Yes : Closed::No;
    path.reversible = true;
    path.fill_color = sub.fill_color;
    path.has_fill_color = sub.fill_color.has_value();
    return true;
}

constexpr std::size_t kThreadedFlattenFrom = 1024;

}  // namespace

PathList flatten_paths(const SvgIntake& intake, const CutConfig& config, const Threading& threading) {
    // A positive tolerance is used as given (the subdivision guards bound tiny ones); zero, negative
    // and NaN mean "as fine as sensible" rather than an endless subdivision.
    const double tol_mm = config.flatness_tolerance > 0.0 ? config.flatness_tolerance : kFinestFlatnessMm;
    const FlattenScale f{intake.mm_per_unit, tol_mm, tol_mm / intake.mm_per_unit, tol_mm * tol_mm};

    // Subpaths flatten independently (on two threads for large jobs), each
    // into its own slot; the empty ones are then squeezed out in order.
    // Every path is built in a per-thread buffer and copied out at its final
    // size: no regrowth per curve, no slack kept per path.
    const std::size_t count = intake.subpaths.size();
    PathList paths(count);
    std::vector<char> made(count, 0);
    for_blocks(
        count, kThreadedFlattenFrom, threading, [] { return std::vector<Point>(); },
        [&](std::size_t from, std::size_t to, std::vector<Point>& pts) {
            for (std::size_t i = from; i < to; ++i) made[i] = flatten_one(intake.subpaths[i], f, pts, paths[i]) ? 1 : 0;
        });
    std::size_t kept = 0;
    std::vector<std::int32_t> clip_of;
    if (!intake.clips.empty()) clip_of.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (made[i] == 0) continue;
        if (kept != i) paths[kept] = std::move(paths[i]);
        if (!intake.clips.empty()) clip_of.push_back(intake.subpaths[i].clip);
        ++kept;
    }
    paths.resize(kept);
    if (!intake.clips.empty()) return clip_to_areas(std::move(paths), clip_of, intake, f.tol_units);
    return paths;
}

}  // namespace vexplot
