// SPDX-License-Identifier: MIT
// Path data read, moved and flattened: the moved data draws the same shape,
// the flattening stays within its tolerance, and data with an error keeps
// what came before it.
#include <gtest/gtest.h>

#include <cmath>

#include "production/path_geometry.h"

namespace {

using namespace cut_core::production;

TEST(PathGeometry, TranslationWritesAbsoluteDataOfTheSameShape) {
    EXPECT_EQ(TranslatePathData("M0 0 H10 V10 Z", 1, 2), "M1 2 L11 2 L11 12 Z");
    EXPECT_EQ(TranslatePathData("m1 1 l2 0 0 2", 10, 0), "M11 1 L13 1 L13 3");
    // Drawing on after a close starts at the sub-path's start, as a renderer does.
    EXPECT_EQ(TranslatePathData("M5 5 L6 5 Z l1 1", 0, 0), "M5 5 L6 5 Z M5 5 L6 6");
    EXPECT_EQ(TranslatePathData("M0 0 A5 5 0 0 1 10 0", 0.5, 0.25), "M0.5 0.25 A5 5 0 0 1 10.5 0.25");

    // Every command form: the moved data flattens to the same points, moved.
    for (const char* d : {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M0 0 Q5 10 10 0 T20 0", "M1 1 h5 v5 h-5 z",
                          "M0,0 a3,2 30 1,0 6,0", "M0 0 c1 2 3 4 5 6 s 1 1 2 0", "M0 0 q1 1 2 0 t2 0 2 0",
                          "M10 10 L20 20 M30 30 L40 30"}) {
        SCOPED_TRACE(d);
        const auto before = FlattenPathData(d, 0.01);
        const auto after = FlattenPathData(TranslatePathData(d, 7, -3), 0.01);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(before[i].size(), after[i].size());
            for (std::size_t j = 0; j < before[i].size(); ++j) {
                EXPECT_NEAR(after[i][j].x, before[i][j].x + 7, 1e-9);
                EXPECT_NEAR(after[i][j].y, before[i][j].y - 3, 1e-9);
            }
        }
    }
}

TEST(PathGeometry, DataWithAnErrorKeepsWhatCameBefore) {
    const ParsedPath p = ParsePathData("M0 0 L10 0 L5");
    EXPECT_FALSE(p.complete);
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_EQ(TranslatePathData("M0 0 L10 0 L5", 1, 1), "M1 1 L11 1");
    EXPECT_FALSE(ParsePathData("L1 1").complete);
    EXPECT_TRUE(FlattenPathData("", 0.01).empty());
}

// Largest distance from a dense sample of the true curve to the polyline.
double Deviation(const std::vector<Point2>& truth, const Polyline& line) {
    double worst = 0.0;
    for (Point2 p : truth) {
        double best = 1e300;
        for (std::size_t i = 1; i < line.size(); ++i) best = std::min(best, DistanceToSegment(p, line[i - 1], line[i]));
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(PathGeometry, FlatteningStaysWithinItsTolerance) {
    for (double tol : {0.5, 0.05, 0.01}) {
        SCOPED_TRACE(tol);
        // A half circle of radius 5 about (5, 0).
        const auto arc = FlattenPathData("M0 0 A5 5 0 0 1 10 0", tol);
        ASSERT_EQ(arc.size(), 1u);
        std::vector<Point2> circle;
        for (int i = 0; i <= 1000; ++i) {
            const double a = 3.141592653589793 * i / 1000;
            circle.push_back({5 - 5 * std::cos(a), -5 * std::sin(a)});
        }
        EXPECT_LE(Deviation(circle, arc[0]), tol + 1e-9);
        for (Point2 p : arc[0]) EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5.0, 1e-9);

        const auto cubic = FlattenPathData("M0 0 C0 30 40 -20 40 10", tol);
        std::vector<Point2> truth;
        for (int i = 0; i <= 2000; ++i) {
            const double t = i / 2000.0, u = 1 - t;
            truth.push_back({3 * u * t * t * 40 + t * t * t * 40,
                             3 * u * u * t * 30 + 3 * u * t * t * -20 + t * t * t * 10});
        }
        EXPECT_LE(Deviation(truth, cubic[0]), tol + 1e-9);
    }
}

TEST(PathGeometry, BoundsLengthAndDistances) {
    const auto lines = FlattenPathData("M1 2 L4 6 L4 10", 0.01);
    const Box b = BoundsOf(lines);
    EXPECT_EQ(b.minX, 1);
    EXPECT_EQ(b.minY, 2);
    EXPECT_EQ(b.maxX, 4);
    EXPECT_EQ(b.maxY, 10);
    EXPECT_DOUBLE_EQ(LengthOf(lines), 9.0);
    EXPECT_DOUBLE_EQ(DistanceToSegment({0, 5}, {1, 0}, {1, 10}), 1.0);
    EXPECT_DOUBLE_EQ(DistanceToSegment({1, 13}, {1, 0}, {1, 10}), 3.0);
    EXPECT_DOUBLE_EQ(SegmentDistance({0, 0}, {10, 10}, {0, 10}, {10, 0}), 0.0);
    EXPECT_DOUBLE_EQ(SegmentDistance({0, 0}, {10, 0}, {0, 2}, {10, 2}), 2.0);
    for (double v : {0.1, 12.5, -3.25, 1e-7, 123456.789}) EXPECT_EQ(std::stod(FormatNumber(v)), v);
    EXPECT_EQ(FormatNumber(-0.0), "0");
}

}  // namespace
