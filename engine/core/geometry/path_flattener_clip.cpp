// SPDX-License-Identifier: MIT
// Flattened cut paths clipped to their clip areas (clip-path and the page),
// with Clipper: it fills self-intersecting outlines by the nonzero and
// even-odd rules as SVG does and clips open lines against polygons.
#include "core/geometry/path_flattener_clip.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "core/geometry/geometry.h"
#include "core/geometry/path_flattener.h"

namespace vexplot {
namespace {

namespace cl = ClipperLib;

// Clipper works on integers: a millionth of a millimetre, far below any
// cutter's resolution, and room for coordinates up to kilometres.
constexpr double kUnitsPerMm = 1e6;
constexpr double kLargestMm = 1e9;

bool to_int(Point p, cl::IntPoint& out) {
    if (!(std::fabs(p.x) <= kLargestMm) || !(std::fabs(p.y) <= kLargestMm)) return false;
    out = cl::IntPoint(static_cast<cl::cInt>(std::llround(p.x * kUnitsPerMm)),
                       static_cast<cl::cInt>(std::llround(p.y * kUnitsPerMm)));
    return true;
}

Point to_mm(const cl::IntPoint& p) {
    return {static_cast<double>(p.X) / kUnitsPerMm, static_cast<double>(p.Y) / kUnitsPerMm};
}

cl::Paths combine(const cl::Paths& a, const cl::Paths& b, cl::ClipType type) {
    cl::Clipper c;
    c.AddPaths(a, cl::ptSubject, true);
    c.AddPaths(b, cl::ptClip, true);
    cl::Paths out;
    c.Execute(type, out, cl::pftNonZero, cl::pftNonZero);
    return out;
}

class Areas {
public:
    Areas(const std::vector<ClipArea>& areas, double mm_per_unit, double tol_units)
        : areas_(areas), mm_per_unit_(mm_per_unit), tol_units_(tol_units), polygons_(areas.size()) {}

    // The area's polygons (nonzero, non-overlapping). Areas refer only to
    // areas before them, so computing them in order, each once, needs no
    // recursion however long the chains.
    const cl::Paths& polygons(std::int32_t k) {
        for (; next_ <= static_cast<std::size_t>(k); ++next_) compute(next_);
        return polygons_[static_cast<std::size_t>(k)];
    }

private:
    void compute(std::size_t i) {
        const ClipArea& area = areas_[i];
        const auto earlier = [&](std::int32_t j) { return j >= 0 && static_cast<std::size_t>(j) < i; };
        cl::Paths all;
        for (const ClipOutline& outline : area.outlines) {
            cl::Paths rings = outline_rings(outline);
            // Each outline filled by its own rule, then all of them united.
            cl::SimplifyPolygons(rings, outline.even_odd ? cl::pftEvenOdd : cl::pftNonZero);
            if (earlier(outline.clip)) {
                rings = combine(rings, polygons_[static_cast<std::size_t>(outline.clip)], cl::ctIntersection);
            }
            all.insert(all.end(), rings.begin(), rings.end());
        }
        cl::Paths united;
        if (!all.empty()) {
            cl::Clipper c;
            c.AddPaths(all, cl::ptSubject, true);
            c.Execute(cl::ctUnion, united, cl::pftNonZero, cl::pftNonZero);
        }
        if (earlier(area.within) && !united.empty()) {
            united = combine(united, polygons_[static_cast<std::size_t>(area.within)], cl::ctIntersection);
        }
        polygons_[i] = std::move(united);
    }

public:
    // The polygons a line is clipped to: grown by a hundredth of a
    // micrometre, so a line lying on the edge of the area (a shape clipped
    // to its own box) counts as inside, as its drawn stroke is half visible.
    const cl::Paths& for_lines(std::int32_t k) {
        const cl::Paths& exact = polygons(k);
        auto [it, fresh] = grown_.try_emplace(k);
        if (fresh && !exact.empty()) {
            cl::ClipperOffset offset;
            offset.AddPaths(exact, cl::jtMiter, cl::etClosedPolygon);
            offset.Execute(it->second, kEdgeSlack);
        }
        return it->second;
    }

private:
    static constexpr double kEdgeSlack = 10.0;  // Clipper units (1e-5 mm)
    std::unordered_map<std::int32_t, cl::Paths> grown_;

    cl::Paths outline_rings(const ClipOutline& outline) const {
        cl::Paths rings;
        std::vector<Point> pts;
        for (const SvgSubpath& sub : outline.subpaths) {
            if (sub.segments.empty()) continue;
            pts.clear();
            pts.push_back(sub.segments.front().start);
            for (const Segment& s : sub.segments) {
                switch (s.kind) {
                    case SegmentKind::Line: pts.push_back(s.end); break;
                    case SegmentKind::Quad: flatten_quad(s.start, s.c1, s.end, tol_units_, pts); break;
                    case SegmentKind::Cubic: flatten_cubic(s.start, s.c1, s.c2, s.end, tol_units_, pts); break;
                }
            }
            cl::Path ring;
            ring.reserve(pts.size());
            for (const Point& p : pts) {
                cl::IntPoint q;
                if (to_int({p.x * mm_per_unit_, p.y * mm_per_unit_}, q)) ring.push_back(q);
            }
            if (ring.size() >= 3) rings.push_back(std::move(ring));
        }
        return rings;
    }

    const std::vector<ClipArea>& areas_;
    double mm_per_unit_, tol_units_;
    std::size_t next_ = 0;  // areas before it are computed
    std::vector<cl::Paths> polygons_;
};

struct IntPointHash {
    std::size_t operator()(const cl::IntPoint& p) const {
        return std::hash<std::int64_t>()(p.X) * 31u ^ std::hash<std::int64_t>()(p.Y);
    }
};

// One path clipped to polygons: the pieces that lie inside, each a new
// open path with the original's colour. A path wholly inside comes back
// as it was.
void clip_one(CutPath&& path, const cl::Paths& polygons, PathList& out) {
    if (polygons.empty()) return;
    cl::Path line;
    line.reserve(path.points.size());
    // Vertices that survive keep their exact coordinates, and tell which
    // way a piece runs.
    struct Vertex {
        Point exact;
        std::size_t index;
    };
    std::unordered_map<cl::IntPoint, Vertex, IntPointHash> exact;
    for (std::size_t k = 0; k < path.points.size(); ++k) {
        const Point& p = path.points[k];
        cl::IntPoint q;
        if (!to_int(p, q)) return;  // beyond any page: nothing of it is inside
        line.push_back(q);
        exact.emplace(q, Vertex{p, k});
    }
    // Clipper may hand an open piece back reversed; each is turned to run
    // the way the path was drawn. The direction of the original segment
    // that the piece's first edge follows decides.
    const auto forwards = [&](const cl::Path& piece) {
        const Point a = to_mm(piece[0]), b = to_mm(piece[1]);
        const Point d{b.x - a.x, b.y - a.y};
        std::size_t seg = path.points.size();  // segment k runs from point k-1 to point k
        const auto at_b = exact.find(piece[1]);
        const auto at_a = exact.find(piece[0]);
        if (at_b != exact.end() && at_b->second.index > 0) {
            seg = at_b->second.index;
        } else if (at_a != exact.end() && at_a->second.index + 1 < path.points.size()) {
            seg = at_a->second.index + 1;
        } else {
            // Both ends new: the segment that passes nearest to the piece's middle.
            const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t k = 1; k < path.points.size(); ++k) {
                const double dist = point_segment_distance(mid, path.points[k - 1], path.points[k]);
                if (dist < best) {
                    best = dist;
                    seg = k;
                }
            }
        }
        if (seg >= path.points.size()) return true;
        const Point s{path.points[seg].x - path.points[seg - 1].x, path.points[seg].y - path.points[seg - 1].y};
        return d.x * s.x + d.y * s.y >= 0;
    };
    cl::Clipper c;
    c.AddPath(line, cl::ptSubject, false);
    c.AddPaths(polygons, cl::ptClip, true);
    cl::PolyTree tree;
    c.Execute(cl::ctIntersection, tree, cl::pftNonZero, cl::pftNonZero);
    cl::Paths pieces;
    cl::OpenPathsFromPolyTree(tree, pieces);
    if (pieces.empty()) return;

    // Wholly inside: one piece with the same ends and as many points.
    if (pieces.size() == 1 && pieces[0].size() == line.size()) {
        const cl::Path& p = pieces[0];
        const bool same = (p.front() == line.front() && p.back() == line.back()) ||
                          (p.front() == line.back() && p.back() == line.front());
        if (same) {
            out.push_back(std::move(path));
            return;
        }
    }
    for (cl::Path& piece : pieces) {
        if (piece.size() >= 2 && !forwards(piece)) std::reverse(piece.begin(), piece.end());
    }
    // A closed path cut open: the piece ending on its start and the one
    // starting there are one cut.
    if (path.is_closed() && line.front() == line.back() && pieces.size() > 1) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].back() != line.front()) continue;
            for (std::size_t j = 0; j < pieces.size(); ++j) {
                if (j == i || pieces[j].front() != line.front()) continue;
                pieces[i].insert(pieces[i].end(), pieces[j].begin() + 1, pieces[j].end());
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
                break;
            }
            break;
        }
    }
    for (const cl::Path& piece : pieces) {
        if (piece.size() < 2) continue;
        CutPath cut;
        cut.points.reserve(piece.size());
        for (const cl::IntPoint& q : piece) {
            const auto it = exact.find(q);
            cut.points.push_back(it != exact.end() ? it->second.exact : to_mm(q));
        }
        cut.fill_color = path.fill_color;
        cut.has_fill_color = path.has_fill_color;
        cut.reversible = true;
        cut.closed = Closed::No;
        cut.ends_meet = false;
        out.push_back(std::move(cut));
    }
}

}  // namespace

PathList clip_to_areas(PathList paths, const std::vector<std::int32_t>& clip_of, const SvgIntake& intake,
                       double tol_units) {
    Areas areas(intake.clips, intake.mm_per_unit, tol_units);
    PathList out;
    out.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::int32_t k = clip_of[i];
        if (k < 0 || static_cast<std::size_t>(k) >= intake.clips.size()) {
            out.push_back(std::move(paths[i]));
            continue;
        }
        clip_one(std::move(paths[i]), areas.for_lines(k), out);
    }
    return out;
}

}  // namespace vexplot
