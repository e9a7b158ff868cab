// SPDX-License-Identifier: MIT
// Inputs found by fuzzing the flattener through the engine, kept so the cost
// they exposed stays bounded.
#include "core/geometry/path_flattener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry/geometry.h"

namespace vexplot {
namespace {

// An arc whose end point lay 1e31 user units away became cubics of that size;
// the relative flatness floor let each one split into 32768 pieces, so one
// arc command gave 2.8 MB of output and a few hundred of them a gigabyte.
TEST(FlattenFuzzRegression, HugeCurvesStayNearAThousandPieces) {
    struct Case {
        Point p0, c1, c2, p3;
    };
    const Case cases[] = {
        {{65, 75}, {65 + 5.5e30, 75}, {1e31, 25 - 5.5e30}, {1e31, 25}},
        {{0, 0}, {0, 5.5e12}, {4.5e12, 1e13}, {1e13, 1e13}},
        {{-3e20, 1}, {-3e20, 2e20}, {3e20, 2e20}, {3e20, 1}},
    };
    for (const Case& c : cases) {
        std::vector<Point> out;
        flatten_cubic(c.p0, c.c1, c.c2, c.p3, 0.19, out);
        EXPECT_LE(out.size(), 2048u);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), c.p3);
        out.clear();
        flatten_quad(c.p0, c.c1, c.p3, 0.19, out);
        EXPECT_LE(out.size(), 2048u);
        EXPECT_EQ(out.back(), c.p3);
    }
}

// Midpoint subdivision with the flatness test alone, no floors: what any
// real tolerance must still give.
void PlainCubic(Point p0, Point c1, Point c2, Point p3, double t, std::vector<Point>& out) {
    const Point chord = p3 - p0;
    const double len = length(chord);
    const Point n{-chord.y / len, chord.x / len};
    if (std::max(std::fabs(dot(c1 - p0, n)), std::fabs(dot(c2 - p0, n))) <= t) {
        out.push_back(p3);
        return;
    }
    const Point a = midpoint(p0, c1), b = midpoint(c1, c2), d = midpoint(c2, p3);
    const Point e = midpoint(a, b), f = midpoint(b, d), m = midpoint(e, f);
    PlainCubic(p0, a, e, m, t, out);
    PlainCubic(m, f, d, p3, t, out);
}

// The floor must stay below real tolerances on real sizes: a 20 m quarter
// circle at 0.05 mm is flattened exactly as the tolerance alone asks.
TEST(FlattenFuzzRegression, RealCurvesKeepTheirTolerance) {
    for (double r : {10.0, 1000.0, 20000.0}) {
        const double k = 0.5522847498307936 * r;
        std::vector<Point> got, want;
        flatten_cubic({r, 0}, {r, k}, {k, r}, {0, r}, 0.05, got);
        PlainCubic({r, 0}, {r, k}, {k, r}, {0, r}, 0.05, want);
        EXPECT_EQ(got, want) << r;
    }
}

}  // namespace
}  // namespace vexplot
