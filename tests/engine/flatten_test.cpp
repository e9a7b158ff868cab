// SPDX-License-Identifier: MIT
// Flattening: curve subdivision checked against the curve itself, thinning
// and closing against hand-built subpaths, and the guards against tolerances
// and coordinates the subdivision could never settle.
#include "core/geometry/path_flattener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/model/parallel.h"

namespace vexplot {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Plain recursive subdivision: the oracle for the stack-based routines on
// ordinary inputs. A control point's deviation is its distance from the chord
// as a segment: from the chord's line when it projects onto the chord, else
// from the nearer end. With `line_only` it is the distance from the line
// whatever the projection (the rule as first written, which cut hairpins as
// their chord); `beyond` then counts the pieces that rule judged with a
// control point projecting past an end of the chord.
struct Deviation {
    bool line_only = false;
    int beyond = 0;

    double operator()(Point c, Point p0, Point p1, double line_distance) {
        const Point d = p1 - p0;
        const double along = dot(c - p0, d);
        if (along >= 0.0 && along <= dot(d, d)) return line_distance;
        ++beyond;
        if (line_only) return line_distance;
        return along < 0.0 ? length(c - p0) : length(c - p1);
    }
};

void ReferenceQuad(Point p0, Point c, Point p2, double t, std::vector<Point>& out, Deviation& dev) {
    for (;;) {
        const Point d = p2 - p0;
        const double len = length(d);
        const bool flat =
            (len >= 1e-12) ? dev(c, p0, p2, std::fabs(cross(d, c - p0)) / len) <= t : length(c - p0) <= t;
        if (flat) break;
        const Point q0 = midpoint(p0, c);
        const Point q1 = midpoint(c, p2);
        const Point m = midpoint(q0, q1);
        ReferenceQuad(p0, q0, m, t, out, dev);
        p0 = m;
        c = q1;
    }
    out.push_back(p2);
}

void ReferenceCubic(Point p0, Point c1, Point c2, Point p3, double t, std::vector<Point>& out, Deviation& dev) {
    for (;;) {
        const Point d = p3 - p0;
        const double len = length(d);
        bool flat;
        if (len >= 1e-12) {
            const Point n{-d.y / len, d.x / len};
            flat = std::max(dev(c1, p0, p3, std::fabs(dot(c1 - p0, n))), dev(c2, p0, p3, std::fabs(dot(c2 - p0, n)))) <= t;
        } else {
            flat = std::max(length(c1 - p0), length(c2 - p0)) <= t;
        }
        if (flat) break;
        const Point a = midpoint(p0, c1);
        const Point b = midpoint(c1, c2);
        const Point dd = midpoint(c2, p3);
        const Point e = midpoint(a, b);
        const Point f = midpoint(b, dd);
        const Point m = midpoint(e, f);
        ReferenceCubic(p0, a, e, m, t, out, dev);
        p0 = m;
        c1 = f;
        c2 = dd;
    }
    out.push_back(p3);
}

void ReferenceQuad(Point p0, Point c, Point p2, double t, std::vector<Point>& out) {
    Deviation dev;
    ReferenceQuad(p0, c, p2, t, out, dev);
}

void ReferenceCubic(Point p0, Point c1, Point c2, Point p3, double t, std::vector<Point>& out) {
    Deviation dev;
    ReferenceCubic(p0, c1, c2, p3, t, out, dev);
}

struct Cubic {
    Point p0, c1, c2, p3;
    Point at(double t) const {
        const double s = 1.0 - t;
        const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        return {b0 * p0.x + b1 * c1.x + b2 * c2.x + b3 * p3.x, b0 * p0.y + b1 * c1.y + b2 * c2.y + b3 * p3.y};
    }
    // Parameter of the curve point nearest to v: coarse scan, then bisection
    // narrowing around the best sample.
    double nearest(Point v) const {
        const int n = 4096;
        int best = 0;
        for (int i = 1; i <= n; ++i)
            if (distance(at(double(i) / n), v) < distance(at(double(best) / n), v)) best = i;
        double lo = std::max(0.0, (best - 1.0) / n), hi = std::min(1.0, (best + 1.0) / n);
        for (int k = 0; k < 200; ++k) {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (distance(at(m1), v) < distance(at(m2), v)) hi = m2; else lo = m1;
        }
        return (lo + hi) / 2;
    }
};

// Radius-10 quarter circle written as one cubic.
const Cubic kQuarter{{10, 0}, {10, 5.5228474983079339}, {5.5228474983079339, 10}, {0, 10}};

SvgIntake OneSubpath(std::vector<Segment> segments, bool closed, double mm_per_unit = 1.0) {
    SvgIntake in;
    in.mm_per_unit = mm_per_unit;
    in.subpaths.push_back(SvgSubpath{std::move(segments), std::nullopt, closed});
    return in;
}

std::vector<Segment> Polyline(const std::vector<Point>& pts) {
    std::vector<Segment> segs;
    for (std::size_t i = 1; i < pts.size(); ++i) segs.push_back(Segment::line(pts[i - 1], pts[i]));
    return segs;
}

CutConfig Tolerance(double t) {
    CutConfig c;
    c.flatness_tolerance = t;
    return c;
}

// Every vertex on the curve, in curve order, and every chord within tol of
// the arc of the curve it replaces.
void ExpectFaithful(const Cubic& curve, const std::vector<Point>& pts, double tol) {
    ASSERT_GE(pts.size(), 2u);
    EXPECT_EQ(pts.front(), curve.p0);
    EXPECT_EQ(pts.back(), curve.p3);
    std::vector<double> ts;
    for (const Point& v : pts) {
        const double t = curve.nearest(v);
        EXPECT_LT(distance(curve.at(t), v), 1e-9) << v.x << "," << v.y;
        ts.push_back(t);
    }
    for (std::size_t i = 1; i < ts.size(); ++i) {
        ASSERT_GT(ts[i], ts[i - 1]);
        for (int k = 1; k < 32; ++k) {
            const Point on = curve.at(ts[i - 1] + (ts[i] - ts[i - 1]) * k / 32);
            EXPECT_LE(point_segment_distance(on, pts[i - 1], pts[i]), tol + 1e-12);
        }
    }
}

TEST(FlattenCurves, MatchesPlainRecursionDigitForDigit) {
    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> coord(-200.0, 200.0);
    std::uniform_real_distribution<double> tol(0.002, 2.0);
    auto pt = [&] { return Point{coord(rng), coord(rng)}; };
    for (int i = 0; i < 2000; ++i) {
        const Point a = pt(), b = pt(), c = pt(), d = pt();
        const double t = tol(rng);
        std::vector<Point> got, want;
        flatten_cubic(a, b, c, d, t, got);
        ReferenceCubic(a, b, c, d, t, want);
        ASSERT_EQ(got, want) << "cubic " << i;
        got.clear();
        want.clear();
        flatten_quad(a, b, c, t, got);
        ReferenceQuad(a, b, c, t, want);
        ASSERT_EQ(got, want) << "quad " << i;
    }
    // Loops and cusps, where the chord is degenerate.
    std::vector<Point> got, want;
    flatten_cubic({0, 0}, {50, 50}, {-50, 50}, {0, 0}, 0.01, got);
    ReferenceCubic({0, 0}, {50, 50}, {-50, 50}, {0, 0}, 0.01, want);
    EXPECT_EQ(got, want);
}

// Curves whose pieces all have their control points projecting onto the
// chord are cut exactly as under the line-only rule; the others differ only
// by being split further.
TEST(FlattenCurves, PiecesProjectingOntoTheirChordAreJudgedAsBefore) {
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> coord(-200.0, 200.0);
    std::uniform_real_distribution<double> tol(0.002, 2.0);
    auto pt = [&] { return Point{coord(rng), coord(rng)}; };
    int same = 0, beyond = 0;
    for (int i = 0; i < 2000; ++i) {
        const Point a = pt(), b = pt(), c = pt(), d = pt();
        const double t = tol(rng);
        for (const bool cubic : {true, false}) {
            std::vector<Point> got, before;
            Deviation line_only{true};
            if (cubic) {
                flatten_cubic(a, b, c, d, t, got);
                ReferenceCubic(a, b, c, d, t, before, line_only);
            } else {
                flatten_quad(a, b, c, t, got);
                ReferenceQuad(a, b, c, t, before, line_only);
            }
            if (line_only.beyond == 0) {
                ASSERT_EQ(got, before) << (cubic ? "cubic " : "quad ") << i;
                ++same;
            } else {
                EXPECT_GE(got.size(), before.size()) << (cubic ? "cubic " : "quad ") << i;
                ++beyond;
            }
        }
    }
    // Both kinds are well represented in the sample.
    EXPECT_GT(same, 500);
    EXPECT_GT(beyond, 500);
}

// A cubic whose controls lie on the chord's line past its end turns back on
// itself: x(t) = 300t(1-t) + 10t^3 peaks at t = 10 - sqrt(90) with
// x = 76.2993649..., far beyond the chord from 0 to 10.
TEST(FlattenCurves, HairpinIsCutToItsTurningPoint) {
    for (const double t : {0.05, 0.5}) {
        std::vector<Point> out{{0, 10}};
        flatten_cubic({0, 10}, {100, 10}, {100, 10}, {10, 10}, t, out);
        double reach = 0.0;
        for (const Point& p : out) {
            EXPECT_EQ(p.y, 10.0);
            reach = std::max(reach, p.x);
        }
        EXPECT_LE(reach, 76.2993649092484 + 1e-9) << t;
        EXPECT_GE(reach, 76.2993649092484 - t) << t;
        EXPECT_EQ(out.back(), (Point{10, 10}));
    }
    // The quadratic counterpart: x(t) = 200t(1-t) + 10t^2 peaks at t = 10/19
    // with x = 52.6315789... (1000/19).
    std::vector<Point> out{{0, 10}};
    flatten_quad({0, 10}, {100, 10}, {10, 10}, 0.05, out);
    double reach = 0.0;
    for (const Point& p : out) reach = std::max(reach, p.x);
    EXPECT_LE(reach, 1000.0 / 19.0 + 1e-9);
    EXPECT_GE(reach, 1000.0 / 19.0 - 0.05);
}

TEST(FlattenCurves, AppendsWithoutTheStartPoint) {
    std::vector<Point> out{{-1, -1}};
    flatten_quad({0, 0}, {1, 0}, {2, 0}, 0.1, out);  // already flat
    EXPECT_EQ(out, (std::vector<Point>{{-1, -1}, {2, 0}}));
}

TEST(FlattenPaths, QuarterCircleStaysOnTheCurveWithinTolerance) {
    const PathList paths =
        flatten_paths(OneSubpath({Segment::cubic(kQuarter.p0, kQuarter.c1, kQuarter.c2, kQuarter.p3)}, false),
                      Tolerance(0.05));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_GT(paths[0].points.size(), 4u);
    ExpectFaithful(kQuarter, paths[0].points, 0.05);
}

TEST(FlattenPaths, ToleranceIsInMillimetresWhateverTheUserUnit) {
    // 96 user units per inch: the curve is 100 units = 26.46 mm in radius.
    const double mpu = 25.4 / 96.0;
    const Cubic units{{100, 0}, {100, 55.228474983079339}, {55.228474983079339, 100}, {0, 100}};
    const PathList paths =
        flatten_paths(OneSubpath({Segment::cubic(units.p0, units.c1, units.c2, units.p3)}, false, mpu),
                      Tolerance(0.05));
    ASSERT_EQ(paths.size(), 1u);
    const Cubic mm{units.p0 * mpu, units.c1 * mpu, units.c2 * mpu, units.p3 * mpu};
    std::vector<Point> pts = paths[0].points;
    // Scaling after subdivision may move the last bit; compare in millimetres.
    ASSERT_GE(pts.size(), 2u);
    for (const Point& v : pts) EXPECT_LT(distance(mm.at(mm.nearest(v)), v), 1e-9);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double t0 = mm.nearest(pts[i - 1]), t1 = mm.nearest(pts[i]);
        for (int k = 1; k < 32; ++k)
            EXPECT_LE(point_segment_distance(mm.at(t0 + (t1 - t0) * k / 32), pts[i - 1], pts[i]), 0.05 + 1e-9);
    }
}

TEST(FlattenPaths, LinesThinningAndClosing) {
    struct Case {
        const char* name;
        std::vector<Point> input;
        bool closed;
        std::vector<Point> expected;
        bool ends_meet;
    };
    const Case cases[] = {
        {"single line", {{0, 0}, {7, 3}}, false, {{0, 0}, {7, 3}}, false},
        {"collinear 0.01 steps collapse", {{0, 0}, {0.01, 0}, {0.02, 0}, {0.03, 0}}, false, {{0, 0}, {0.03, 0}},
         false},
        {"short last edge replaces the last kept point", {{0, 0}, {5, 0}, {5.01, 0}}, false, {{0, 0}, {5.01, 0}},
         false},
        {"closed square ends on its start",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true},
        {"closing gap of 0.03 mm snaps to the start",
         {{0, 0}, {10, 0}, {10, 10}, {0, 0.03}}, true,
         {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, true},
        {"closing gap of 1 mm gets the start appended",
         {{0, 0}, {10, 0}, {10, 10}, {0, 1}}, true,
         {{0, 0}, {10, 0}, {10, 10}, {0, 1}, {0, 0}}, true},
        {"closed two points", {{0, 0}, {5, 0}}, true, {{0, 0}, {5, 0}}, false},
        {"open path whose ends meet is not marked", {{0, 0}, {5, 0}, {5, 5}, {0, 0}}, false,
         {{0, 0}, {5, 0}, {5, 5}, {0, 0}}, false},
        {"two coincident points stay", {{2, 2}, {2, 2}}, false, {{2, 2}, {2, 2}}, false},
        {"many coincident points thin to first and last", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, true,
         {{2, 2}, {2, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathList paths = flatten_paths(OneSubpath(Polyline(c.input), c.closed), Tolerance(0.05));
        ASSERT_EQ(paths.size(), 1u);
        const CutPath& p = paths[0];
        EXPECT_EQ(p.points, c.expected);
        EXPECT_EQ(p.ends_meet, c.ends_meet);
        EXPECT_EQ(p.closed, c.closed ? Closed::Yes : Closed::No);
        EXPECT_TRUE(p.reversible);
        EXPECT_TRUE(p.swivel_ranges.empty());
        EXPECT_FALSE(p.speed.has_value());
        EXPECT_EQ(p.containment_depth, 0u);
        EXPECT_FALSE(p.is_nested);
    }
}

TEST(FlattenPaths, KeepsOrderAndFillAndSkipsEmptySubpaths) {
    SvgIntake in;
    in.mm_per_unit = 2.0;
    in.subpaths.push_back(SvgSubpath{Polyline({{0, 0}, {1, 0}}), std::string("#FF0000"), false});
    in.subpaths.push_back(SvgSubpath{{}, std::nullopt, true});
    in.subpaths.push_back(SvgSubpath{Polyline({{0, 5}, {3, 5}}), std::nullopt, false});
    const PathList paths = flatten_paths(in, CutConfig{});
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].points, (std::vector<Point>{{0, 0}, {2, 0}}));
    EXPECT_EQ(paths[0].fill_color, "#FF0000");
    EXPECT_TRUE(paths[0].has_fill_color);
    EXPECT_EQ(paths[1].points, (std::vector<Point>{{0, 10}, {6, 10}}));
    EXPECT_FALSE(paths[1].fill_color.has_value());
    EXPECT_FALSE(paths[1].has_fill_color);
}

TEST(FlattenPaths, TwoThreadsGiveTheSameListAsOne) {
    // Large jobs flatten on two threads; forced here on a mixed list with
    // empty and degenerate subpaths between the curves.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(-50.0, 50.0);
    SvgIntake in;
    in.mm_per_unit = 0.5;
    for (int i = 0; i < 300; ++i) {
        std::vector<Segment> segs;
        const int kind = i % 5;
        if (kind == 1) {
            in.subpaths.push_back(SvgSubpath{{}, std::nullopt, true});
            continue;
        }
        Point at{pos(rng), pos(rng)};
        for (int k = 0; k < 1 + i % 7; ++k) {
            const Point next{pos(rng), pos(rng)};
            if (kind == 2) {
                segs.push_back(Segment::line(at, at));  // collapses below two points
            } else {
                segs.push_back(Segment::cubic(at, {pos(rng), pos(rng)}, {pos(rng), pos(rng)}, next));
                at = next;
            }
        }
        in.subpaths.push_back(SvgSubpath{segs, i % 3 == 0 ? std::optional<std::string>("#00FF00") : std::nullopt,
                                         i % 2 == 0});
    }
    const PathList one = flatten_paths(in, CutConfig{});
    const PathList two = flatten_paths(in, CutConfig{}, kAlwaysThreaded);
    ASSERT_EQ(two.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(two[i].points, one[i].points) << i;
        EXPECT_EQ(two[i].fill_color, one[i].fill_color) << i;
        EXPECT_EQ(two[i].closed, one[i].closed) << i;
        EXPECT_EQ(two[i].ends_meet, one[i].ends_meet) << i;
    }
}

TEST(FlattenPaths, UnusableTolerancesFallBackToTheFinestOne) {
    const SvgIntake in = OneSubpath({Segment::cubic(kQuarter.p0, kQuarter.c1, kQuarter.c2, kQuarter.p3)}, false);
    const PathList finest = flatten_paths(in, Tolerance(kFinestFlatnessMm));
    ExpectFaithful(kQuarter, finest[0].points, kFinestFlatnessMm);
    for (double t : {0.0, -1.0, kNaN, -kInf}) {
        const PathList paths = flatten_paths(in, Tolerance(t));
        ASSERT_EQ(paths.size(), 1u) << t;
        EXPECT_EQ(paths[0].points, finest[0].points) << t;
    }
    // A tiny positive tolerance is taken as given; the subdivision guards still bound the work.
    const PathList tiny = flatten_paths(in, Tolerance(1e-300));
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_GE(tiny[0].points.size(), finest[0].points.size());
    EXPECT_LE(tiny[0].points.size(), std::size_t{1} << 25);
}

TEST(FlattenCurves, SubdivisionEndsForUnusableTolerances) {
    // Without a usable tolerance the curve is still divided only until it is
    // flat to a millionth of its size, and never beyond the halving cap.
    for (double t : {0.0, -1.0, kNaN}) {
        std::vector<Point> out;
        flatten_cubic(kQuarter.p0, kQuarter.c1, kQuarter.c2, kQuarter.p3, t, out);
        EXPECT_GT(out.size(), 1000u) << t;
        EXPECT_LT(out.size(), std::size_t{1} << 17) << t;
        EXPECT_EQ(out.back(), kQuarter.p3);
        out.clear();
        flatten_quad({0, 0}, {5, 10}, {10, 0}, t, out);
        EXPECT_LT(out.size(), std::size_t{1} << 17) << t;
        EXPECT_EQ(out.back(), (Point{10, 0}));
    }
    // A tiny curve far from the origin, where rounding noise alone exceeds a
    // zero tolerance at every depth.
    for (double t : {0.0, 1e-300}) {
        std::vector<Point> out;
        flatten_cubic({1e8, 1e8}, {1e8 + 1, 1e8 + 1}, {1e8 + 2, 1e8 - 1}, {1e8 + 3, 1e8}, t, out);
        EXPECT_LT(out.size(), std::size_t{1} << 17) << t;
        EXPECT_EQ(out.back(), (Point{1e8 + 3, 1e8}));
    }
    // A single point repeated is flat at any tolerance.
    std::vector<Point> out;
    flatten_cubic({3, 3}, {3, 3}, {3, 3}, {3, 3}, 0.0, out);
    EXPECT_EQ(out, (std::vector<Point>{{3, 3}}));
}

TEST(FlattenCurves, NonFiniteAndHugeCoordinatesEndQuickly) {
    struct Case {
        Point p0, c1, c2, p3;
    };
    const Case cases[] = {
        {{0, 0}, {kNaN, 5}, {10, 5}, {10, 0}},
        {{0, 0}, {5, 5}, {10, 5}, {kNaN, kNaN}},
        {{kInf, 0}, {5, 5}, {10, 5}, {10, 0}},
        {{0, 0}, {1e308, 1e308}, {-1e308, 1e308}, {10, 0}},
        {{-1e308, -1e308}, {1e308, -1e308}, {1e308, 1e308}, {-1e308, 1e308}},
        {{0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}},
    };
    for (const Case& c : cases) {
        for (double t : {0.05, 0.0, kNaN}) {
            std::vector<Point> cubic_out, quad_out;
            flatten_cubic(c.p0, c.c1, c.c2, c.p3, t, cubic_out);
            flatten_quad(c.p0, c.c1, c.p3, t, quad_out);
            ASSERT_FALSE(cubic_out.empty());
            EXPECT_LT(cubic_out.size(), std::size_t{1} << 18);
            EXPECT_LT(quad_out.size(), std::size_t{1} << 18);
            // The curve still ends on its end point.
            const Point& last = cubic_out.back();
            EXPECT_TRUE((last.x == c.p3.x || (std::isnan(last.x) && std::isnan(c.p3.x))) &&
                        (last.y == c.p3.y || (std::isnan(last.y) && std::isnan(c.p3.y))));
        }
    }
}

TEST(FlattenPaths, NonFinitePointsNeitherCrashNorHang) {
    SvgIntake in = OneSubpath({Segment::line({0, 0}, {kNaN, 1}), Segment::cubic({kNaN, 1}, {1e308, 0}, {0, kInf}, {0, 0})},
                              true);
    in.subpaths.push_back(SvgSubpath{Polyline({{0, 0}, {1e308, 1e308}, {-1e308, 0}}), std::nullopt, true});
    const PathList paths = flatten_paths(in, CutConfig{});
    EXPECT_LE(paths.size(), 2u);
    for (const CutPath& p : paths) EXPECT_LT(p.points.size(), 100u);
}

}  // namespace
}  // namespace vexplot
