// SPDX-License-Identifier: MIT
// The banded inside-or-near test the lead search asks for each lead point
// must give the plain test's verdict, point for point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/leads/lead_ring_inside.h"

namespace vexplot {
namespace {

// Builds a ring of 3 to 42 vertices spaced evenly in angle around the origin at radius scale, with
// one of four shapes picked at random so that the banded test meets convex, star-like, notched and
// stepped outlines.
std::vector<Point> random_ring(std::mt19937& rng, double scale) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // rng() % 40 gives 0 to 39, so n runs from 3 to 42.
    const int n = 3 + static_cast<int>(rng() % 40);
    std::vector<Point> ring;
    const int kind = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        double r = scale;
        if (kind == 1) r *= 0.5 + unit(rng);                 // star-like
        if (kind == 2 && i % 2 == 0) r *= 0.1;               // deep notches
        Point p{r * std::cos(a), r * std::sin(a)};
        // Rounding to whole units: at scale 0.01 every vertex rounds to zero and the ring
        // collapses to one repeated point, while at larger scales neighbours can round to the same
        // point.
        if (kind == 3) p = {std::round(p.x), std::round(p.y)};  // axis-aligned steps, repeats
        if (rng() % 7 == 0 && !ring.empty()) p = ring.back();    // repeated vertex
        ring.push_back(p);
    }
    // Reversing flips the winding, so the test sees clockwise and counterclockwise rings alike.
    if (rng() % 2 == 0) std::reverse(ring.begin(), ring.end());  // both orientations
    return ring;
}

// One RingInside is built per ring and margin and then asked 200 times, and each answer must equal
// the free inside_or_near on the same ring and margin.
TEST(RingInside, GivesThePlainVerdictForEveryPoint) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(-1.3, 1.3);
    for (int round = 0; round < 300; ++round) {
        // The exponent runs from -2 to 4, so scale runs from 0.01 to 10,000.
        const double scale = std::pow(10.0, static_cast<int>(rng() % 7) - 2);  // 0.01 to 10,000
        const std::vector<Point> ring = random_ring(rng, scale);
        // A zero margin, one that grows with the ring, a fixed 0.15 that is huge beside a 0.01
        // ring and tiny beside a 10,000 ring, and a negative one.
        for (double margin : {0.0, 0.15 * scale, 0.15, -1.0}) {
            const RingInside test(ring, margin);
            for (int k = 0; k < 200; ++k) {
                // Coordinates reach 1.3 times the radius, so many points fall outside the ring.
                Point p{unit(rng) * scale, unit(rng) * scale};
                // Points on vertices, on edges and just beside them too.
                if (k % 5 == 0) p = ring[rng() % ring.size()];
                // The midpoint of two vertices lies on an edge when they are neighbours; on every
                // other such k it is nudged up by 1e-12.
                if (k % 5 == 1) {
                    const Point a = ring[rng() % ring.size()];
                    const Point b = ring[rng() % ring.size()];
                    p = {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0 + (k % 2 ? 1e-12 : 0.0)};
                }
                // Puts the point exactly one margin to the right of the first vertex, on the edge
                // of the band.
                if (k % 5 == 2) p.x = ring[0].x + margin;
                ASSERT_EQ(test.inside_or_near(p), inside_or_near(p, ring, margin))
                    << "round " << round << " margin " << margin << " point " << p.x << "," << p.y;
            }
        }
    }
}

// A ring with a NaN vertex, one with an infinite vertex, a two-point ring and an empty ring, each
// probed with finite, NaN and infinite points at margin 0.5.
TEST(RingInside, NonFiniteRingsAndPointsFallBackToThePlainTest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<Point>> rings = {
        {{0, 0}, {10, 0}, {nan, 10}, {0, 10}},
        {{0, 0}, {inf, 0}, {10, 10}},
        {{0, 0}, {10, 0}},
        {},
    };
    const std::vector<Point> points = {{5, 5}, {nan, 5}, {inf, 0}, {0, 0}, {-1, -1}};
    for (const auto& ring : rings) {
        const RingInside test(ring, 0.5);
        for (const Point& p : points) EXPECT_EQ(test.inside_or_near(p), inside_or_near(p, ring, 0.5));
    }
}

}  // namespace
}  // namespace vexplot
