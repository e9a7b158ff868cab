// SPDX-License-Identifier: MIT
// SVG path data as the production features need it: read into absolute
// segments, written back moved by an offset, and flattened into polylines
// for sizes, clearances and lengths. Millimetres, y down, as in the job.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace cut_core::production {

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};
using Polyline = std::vector<Point2>;

struct Box {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool Empty() const { return !(minX <= maxX && minY <= maxY); }
    double Width() const { return Empty() ? 0.0 : maxX - minX; }
    double Height() const { return Empty() ? 0.0 : maxY - minY; }
    void Add(Point2 p);
    void Add(const Box& b);
    Box Grown(double by) const;
};

// One piece of path data with absolute coordinates. H/V become lines, S/T
// their full curves, and drawing after a close starts with an explicit move,
// so every piece stands on its own.
struct PathSegment {
    enum class Kind { Move, Line, Cubic, Quad, Arc, Close };
    Kind kind = Kind::Move;
    Point2 p[3];  // Cubic: c1 c2 end; Quad: c end; others: end in p[0]
    double rx = 0.0, ry = 0.0, rotationDeg = 0.0;
    bool largeArc = false, sweep = false;

    Point2 End() const;
};

struct ParsedPath {
    std::vector<PathSegment> segments;
    // False when the data has an error; `segments` then holds what came
    // before it, which is what a renderer draws.
    bool complete = true;
};

ParsedPath ParsePathData(std::string_view d);
std::string WritePathData(const std::vector<PathSegment>& segments);
// `d` moved by (dx, dy); what follows an error in the data is dropped.
std::string TranslatePathData(std::string_view d, double dx, double dy);

// Polylines of the drawn sub-paths (at least two points each); no point of
// the true curve is farther than `tolerance` from them.
std::vector<Polyline> FlattenPathData(std::string_view d, double tolerance);
std::vector<Polyline> FlattenSegments(const std::vector<PathSegment>& segments, double tolerance);

Box BoundsOf(const std::vector<Polyline>& lines);
double LengthOf(const std::vector<Polyline>& lines);
double DistanceToSegment(Point2 p, Point2 a, Point2 b);
// Smallest distance between two segments (0 when they cross).
double SegmentDistance(Point2 a, Point2 b, Point2 c, Point2 d);

// Shortest text that reads back as the same double ("12.5", "-0.1").
std::string FormatNumber(double v);

}  // namespace cut_core::production
