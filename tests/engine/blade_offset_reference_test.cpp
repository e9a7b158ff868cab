// SPDX-License-Identifier: MIT
// The stage measures each segment once and skips the arc tangent of turns
// that are surely below the threshold. The plain computation, one corner at
// a time with every turn measured, is kept here as the reference; both must
// give the same holder paths bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/knife/blade_offset.h"
#include "reference/blade_offset_whole.h"

namespace vexplot {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

double len(Point v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point along(Point p, double s, Point dir) { return {p.x + s * dir.x, p.y + s * dir.y}; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
// Returns the unit vector, or the zero vector when the length is below 1e-12, infinite or NaN
// (every comparison with NaN is false); {3, 4} gives {0.6, 0.8}.
Point unit(Point v) {
    const double l = len(v);
    if (l >= 1e-12 && l <= std::numeric_limits<double>::max()) return {v.x / l, v.y / l};
    return {0.0, 0.0};
}
// Written as a negated >= so that a NaN length also counts as missing.
bool missing(Point d) { return !(len(d) >= 1e-12); }

// Result of measuring one vertex: flagged means the holder swivels there on an arc, and turn is
// the signed angle from the incoming to the outgoing segment.
struct Corner {
    bool flagged = false;
    double turn = 0.0;
};

Corner plain_corner(Point prev, Point at, Point next, const CutConfig& c) {
    const Point a = sub(at, prev), b = sub(next, at);
    const Point u1 = unit(a), u2 = unit(b);
    // A zero-length or non-finite neighbouring segment leaves the vertex unflagged with no turn,
    // even when the threshold is negative.
    if (missing(u1) || missing(u2)) return {};
    // Signed turn in (-pi, pi], positive to the left; for {1, 0} then {0, 1} cross is 1 and dot is
    // 0, so the turn is pi/2.
    const double turn = std::atan2(cross(u1, u2), dot(u1, u2));
    const double la = len(a), lb = len(b), ab = std::abs(cross(a, b));
    double radius = std::numeric_limits<double>::infinity();
    // Circumradius of prev, at, next: the three side lengths multiplied, over twice |cross(a, b)|,
    // which is twice the triangle's area. Legs of 1 at a right angle give 1 x 1 x 1.414 / 2 =
    // 0.707. Straight or near-zero triples keep infinity and never count as tight.
    if (!(ab < 1e-9 || la < 1e-9 || lb < 1e-9)) radius = la * lb * len(sub(next, prev)) / (2.0 * ab);
    double threshold = c.blade_angle_threshold;
    // On a tight curve, meaning a short segment on a small radius, the threshold drops to 0.3 of
    // the configured one.
    if (c.continuous_blade_compensation && std::min(la, lb) <= c.blade_micro_segment_length &&
        radius <= c.blade_curve_radius_threshold)
        threshold = 0.3 * c.blade_angle_threshold;
    // Strictly greater: a turn equal to the threshold is not flagged.
    return {std::abs(turn) > threshold, turn};
}

// Builds one holder path from at least two points, with the blade facing l on entry: a start point
// or start arc, then an arc or the vertex itself at each interior point, then the end overshoot.
// Each entry in ranges holds the first and last index in out of one arc. The returned direction is
// where the blade faces at the end.
Point plain_holder(const std::vector<Point>& p, Point l, const CutConfig& c, std::vector<Point>& out, Ranges& ranges) {
    const std::size_t n = p.size();
    // Corners and the end use the full offset d; the start uses r0, the offset less the holder
    // slack.
    const double d = c.blade_offset, r0 = c.blade_offset - c.blade_holder_slack;
    out.clear();
    ranges.clear();
    const auto arc = [&](Point centre, Point dir, double sweep, double radius) {
        const std::vector<Point> pts = swivel_arc(centre, dir, sweep, radius);
        ranges.emplace_back(out.size(), out.size() + pts.size() - 1);
        out.insert(out.end(), pts.begin(), pts.end());
    };
    // The start turns the blade from l to the first segment; a zero-length first segment takes l,
    // so start is 0 and no arc is drawn.
    Point m = unit(sub(p[1], p[0]));
    if (missing(m)) m = l;
    const double start = std::atan2(cross(l, m), dot(l, m));
    if (std::abs(start) > 1e-6) {
        arc(p[0], l, start, r0);
    } else {
        out.push_back(along(p[0], r0, l));
    }
    // Starting true puts the first interior vertex through the backwards test against the start
    // point.
    bool previous_was_corner = true;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Corner corner = plain_corner(p[i - 1], p[i], p[i + 1], c);
        const Point w = unit(sub(p[i], p[i - 1]));
        if (corner.flagged) {
            arc(p[i], w, corner.turn, d);
        } else if (!previous_was_corner || dot(w, sub(p[i], out.back())) >= -1e-9) {
            out.push_back(p[i]);
        }
        previous_was_corner = corner.flagged;
    }
    // The overshoot runs d past the last point along the last segment, or along l when that
    // segment has no direction; k is also returned as the next path's blade direction.
    Point k = unit(sub(p[n - 1], p[n - 2]));
    if (missing(k)) k = l;
    out.push_back(along(p[n - 1], d, k));
    return k;
}

// Paths with fewer than two points, or with no usable first direction, pass untouched; they
// neither use up the first-path treatment nor move the blade. An offset that is not positive, NaN
// included, returns the list as it is.
PathList plain_stage(PathList paths, const CutConfig& c) {
    if (!(c.blade_offset > 0)) return paths;
    const double t = c.pre_align_length.value_or(2.0 * c.blade_offset);
    bool first = true;
    Point blade{};
    for (CutPath& path : paths) {
        if (path.points.size() < 2) continue;
        const Point p0 = path.points[0];
        const Point g = unit(sub(path.points[1], p0));
        if (missing(g)) continue;
        std::vector<Point> out;
        Ranges ranges;
        // The first path is entered along its own first segment, so plain_holder draws no start
        // arc. Its start point is then replaced by p0 + (offset - t) g, followed by p0 + offset g;
        // with offset 0.4 and t 0.8 these are p0 - 0.4 g and p0 + 0.4 g.
        if (first) {
            blade = plain_holder(path.points, g, c, out, ranges);
            out[0] = along(p0, c.blade_offset - t, g);
            out.insert(out.begin() + 1, along(p0, c.blade_offset, g));
            Ranges shifted;
            // The inserted point moves every arc index up by one; a range starting at index 0 is
            // not carried over.
            for (const auto& [a, b] : ranges)
                if (a != 0) shifted.emplace_back(a + 1, b + 1);
            ranges = shifted;
            first = false;
        } else {
            blade = plain_holder(path.points, blade, c, out, ranges);
        }
        path.points = out;
        path.swivel_ranges = ranges;
        // The holder path ends past the cut's end, so ends_meet and reversible are cleared on
        // every compensated path.
        path.ends_meet = false;
        path.reversible = false;
    }
    return paths;
}

// Corners at angles spread over the whole circle and bunched around the
// threshold, tight zig-zags, repeated points and non-finite coordinates.
PathList random_paths(std::mt19937& rng, double threshold) {
    std::uniform_real_distribution<double> unit_dist(0.0, 1.0);
    PathList paths;
    const int count = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < count; ++i) {
        CutPath path;
        Point at{unit_dist(rng) * 100.0, unit_dist(rng) * 100.0};
        double heading = unit_dist(rng) * 6.283185307179586;
        const int n = static_cast<int>(rng() % 14);
        for (int k = 0; k < n; ++k) {
            path.points.push_back(at);
            double turn = (unit_dist(rng) - 0.5) * 6.283185307179586;
            // Half the turns land within a relative 1e-6 of plus or minus the threshold, and a
            // third within 1e-3 of the reduced threshold, so both strict comparisons are exercised
            // at their edges.
            if (rng() % 2 == 0) turn = threshold * (1.0 + (unit_dist(rng) - 0.5) * 2e-6) * (rng() % 2 ? 1 : -1);
            if (rng() % 3 == 0) turn = threshold * 0.3 * (1.0 + (unit_dist(rng) - 0.5) * 1e-3);
            heading += turn;
            // A quarter of the steps are shorter than 0.2, which gives micro segments for the
            // tight-curve rule.
            const double step = rng() % 4 == 0 ? 0.2 * unit_dist(rng) : 5.0 * unit_dist(rng);
            // One step in ten does not move, which repeats the point and leaves a segment with no
            // direction.
            if (rng() % 10 != 0) at = {at.x + step * std::cos(heading), at.y + step * std::sin(heading)};
        }
        if (rng() % 25 == 0 && !path.points.empty()) path.points.back().x = std::numeric_limits<double>::quiet_NaN();
        if (rng() % 25 == 0 && !path.points.empty())
            path.points.front().y = std::numeric_limits<double>::infinity();
        paths.push_back(std::move(path));
    }
    return paths;
}

TEST(BladeOffsetReference, SameHolderPathsAsThePlainComputation) {
    std::mt19937 rng(99);
    for (int round = 0; round < 400; ++round) {
        CutConfig c;
        // The four settings run in turn: defaults; a wide threshold; continuous compensation off
        // with a tiny threshold; and a negative threshold with no pre-alignment length.
        switch (round % 4) {
            case 0: break;
            case 1: c.blade_angle_threshold = 1.2; break;
            case 2: c.continuous_blade_compensation = false; c.blade_angle_threshold = 0.001; break;
            default: c.blade_angle_threshold = -0.1; c.pre_align_length = 0.0; break;  // every corner swivels
        }
        const PathList in = random_paths(rng, c.blade_angle_threshold);
        const PathList want = plain_stage(in, c);
        const PathList got = compensate_blade_offset(in, c);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].points.size(), want[i].points.size()) << "round " << round << ", path " << i;
            for (std::size_t k = 0; k < got[i].points.size(); ++k) {
                // Bit for bit, with NaN equal to NaN.
                EXPECT_EQ(std::memcmp(&got[i].points[k], &want[i].points[k], sizeof(Point)), 0)
                    << "round " << round << ", path " << i << ", point " << k;
            }
            EXPECT_EQ(got[i].swivel_ranges, want[i].swivel_ranges) << "round " << round << ", path " << i;
        }

        // One path at a time gives the same, and again after a restart.
        BladeOffsetStream stream(c);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Point> points;
            Ranges ranges;
            for (std::size_t i = 0; i < in.size(); ++i) {
                if (!stream.next(in[i].points, points, ranges)) {
                    EXPECT_EQ(want[i].points.size(), in[i].points.size());
                    continue;
                }
                ASSERT_EQ(points.size(), want[i].points.size());
                EXPECT_EQ(std::memcmp(points.data(), want[i].points.data(), points.size() * sizeof(Point)), 0);
                EXPECT_EQ(ranges, want[i].swivel_ranges);
            }
            // restart must bring the stream back to its state before the first path, because the
            // second pass compares against the same results, pre-alignment included.
            stream.restart();
        }
    }
}

}  // namespace
}  // namespace vexplot
