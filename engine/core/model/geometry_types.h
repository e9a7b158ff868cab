// SPDX-License-Identifier: MIT
// Shared geometric records of the engine: every stage takes and returns a
// list of CutPath by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexplot {

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

enum class SegmentKind : std::uint8_t { Line, Quad, Cubic };

// One curve piece in SVG user units. Line uses start/end; Quad uses
// start/c1/end; Cubic uses all four points.
struct Segment {
    SegmentKind kind = SegmentKind::Line;
    Point start;
    Point c1;
    Point c2;
    Point end;

    static Segment line(Point a, Point b) { return {SegmentKind::Line, a, {}, {}, b}; }
    static Segment quad(Point a, Point c, Point b) { return {SegmentKind::Quad, a, c, {}, b}; }
    static Segment cubic(Point a, Point c1, Point c2, Point b) {
        return {SegmentKind::Cubic, a, c1, c2, b};
    }
};

// Declared closedness: 0 no, 1 yes, 2 unknown.
enum class Closed : std::uint8_t { No = 0, Yes = 1, Unknown = 2 };

struct CutPath {
    std::vector<Point> points;
    // Inclusive (first, last) index ranges of swivel arcs inside points.
    std::vector<std::pair<std::size_t, std::size_t>> swivel_ranges;
    std::optional<std::string> fill_color;
    std::optional<std::int32_t> speed;
    std::uint32_t containment_depth = 0;
    bool is_nested = false;
    bool ends_meet = false;
    bool reversible = true;
    bool has_fill_color = false;
    Closed closed = Closed::No;

    // Closed for every stage: declared closed, or unknown and the ends meet.
    bool is_closed() const {
        return closed == Closed::Yes || (closed == Closed::Unknown && ends_meet);
    }
};

using PathList = std::vector<CutPath>;

}  // namespace vexplot
