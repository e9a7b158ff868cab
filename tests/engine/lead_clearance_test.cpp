// SPDX-License-Identifier: MIT
// The lead clearance decision stops early and skips far segment pairs; it
// must still decide exactly like the smallest distance over all pairs.
// Also the in-place seam rotation the ordering uses to avoid a copy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/model/config.h"
#include "core/geometry/geometry.h"
#include "core/leads/lead_inout.h"
#include "core/leads/seam.h"

namespace vexplot {
namespace {

// The decision from the full distance: polyline distance, and the closing
// segment when the obstacle closes.
bool near_by_distance(const std::vector<Point>& chain, const std::vector<Point>& obstacle, bool closes,
                      double clearance) {
    // Starts from the smallest distance over every segment pair of the two polylines; an empty
    // chain or obstacle leaves it infinite.
    double d = polyline_distance(chain, obstacle);
    if (closes && !chain.empty()) {
        // A one-point chain runs once with i = 0, and the min below pairs that point with itself.
        // A three-point chain runs i = 0, 1 for segments 0-1 and 1-2, each measured against the
        // obstacle's closing edge, back to front.
        for (std::size_t i = 0; i < (chain.size() == 1 ? 1 : chain.size() - 1); ++i)
            d = std::min(d, segment_distance(chain[i], chain[std::min(i + 1, chain.size() - 1)], obstacle.back(),
                                             obstacle.front()));
    }
    // Contact within 1e-9 counts as near at any clearance, even zero or negative; otherwise only a
    // positive clearance strictly above d does. A NaN distance fails both tests.
    return d <= 1e-9 || (clearance > 0.0 && d < clearance);
}

TEST(LeadClearance, DecidesLikeTheSmallestDistance) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int near = 0, far = 0;
    for (int round = 0; round < 3000; ++round) {
        // Every third round places the figures near 1e5, so rounding far from the origin is
        // covered too.
        const double scale = round % 3 == 0 ? 1e5 : 10.0;  // far from the origin too
        const Point c{scale * u(rng), scale * u(rng)};
        std::vector<Point> chain, obstacle;
        // Chains get 1 to 12 points and obstacles 2 to 21 vertices.
        const int na = 1 + static_cast<int>(u(rng) * 12), nb = 2 + static_cast<int>(u(rng) * 20);
        for (int k = 0; k < na; ++k) chain.push_back({c.x + 6 * u(rng), c.y + 6 * u(rng)});
        // The obstacle's centre lies within 2 of the chain's 6 x 6 box, so a radius-2 ring can
        // cross, touch or miss the chain.
        const Point o{c.x + 8 * u(rng) - 2, c.y + 8 * u(rng) - 2};
        for (int k = 0; k < nb; ++k) {
            const double a = 2 * 3.141592653589793 * k / nb;
            obstacle.push_back({o.x + 2 * std::cos(a), o.y + 2 * std::sin(a)});
        }
        // Alternating rounds make the obstacle closing, so its last-to-first edge counts as well.
        const bool closes = round % 2 == 0;
        LeadObstacle ob = make_lead_obstacle(obstacle);
        ob.closes = closes;
        // Clearances around the true distance, where the decision flips.
        const double d = polyline_distance(chain, obstacle);
        // The neighbours of d probe the strict less-than: at d itself and just below, the result
        // is far unless d is within 1e-9, and just above it is near.
        for (const double clearance : {0.0, -1.0, 1.0, d, std::nextafter(d, 0.0), std::nextafter(d, 10.0), 2 * d}) {
            const bool want = near_by_distance(chain, obstacle, closes, clearance);
            EXPECT_EQ(lead_chain_near(chain, ob, clearance), want) << "round " << round << " clearance " << clearance;
            (want ? near : far)++;
        }
    }
    // Both counts must pass 1000, so neither outcome stays untested.
    EXPECT_GT(near, 1000);  // both outcomes well exercised
    EXPECT_GT(far, 1000);
}

TEST(LeadClearance, TouchingAndNonFiniteAndDegenerateChains) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* name;
        std::vector<Point> chain;
        bool closes;
        double clearance;
    };
    const Case cases[] = {
        {"crossing", {{5, -5}, {5, 5}}, false, 0.0},
        {"only the closing edge is near", {{-0.5, 5}, {-3, 5}}, true, 1.0},
        {"closing edge not part of an open obstacle", {{-0.5, 5}, {-3, 5}}, false, 1.0},
        {"single point on the outline", {{10, 4}}, false, 0.0},
        {"single point away", {{20, 4}}, false, 5.0},
        {"not a number in the chain", {{nan, 4}, {5, 5}}, false, 1.0},
        {"infinite chain point", {{inf, 4}, {5, 5}}, true, 1.0},
        {"empty chain", {}, true, 100.0},
    };
    for (const Case& c : cases) {
        LeadObstacle ob = make_lead_obstacle(square);
        ob.closes = c.closes;
        EXPECT_EQ(lead_chain_near(c.chain, ob, c.clearance), near_by_distance(c.chain, square, c.closes, c.clearance))
            << c.name;
    }
    const std::vector<Point> empty;
    // An empty obstacle is checked directly, without the reference: it is never near, even with
    // clearance 5.
    EXPECT_FALSE(lead_chain_near({{0, 0}, {1, 1}}, make_lead_obstacle(empty), 5.0));
}

CutPath closed_path(std::vector<Point> pts, bool repeat_first) {
    CutPath p;
    p.points = std::move(pts);
    // Repeating the first point gives the ring a closing copy and sets ends_meet.
    if (repeat_first) p.points.push_back(p.points.front());
    p.closed = Closed::Yes;
    p.ends_meet = repeat_first;
    // A fill colour is set so the test can check that rotation keeps it.
    p.fill_color = "#102030";
    p.has_fill_color = true;
    return p;
}

TEST(SeamRotation, InPlaceEqualsTheCopyingRotation) {
    const std::vector<Point> ring{{0, 0}, {4, 0}, {4, 3}, {2, 5}, {0, 3}};
    for (const bool repeated : {false, true}) {
        // For the five-point ring, 5 is the closing copy when repeated; 6 and 99 lie past every
        // vertex.
        for (std::size_t vertex : {0u, 1u, 3u, 4u, 5u, 6u, 99u}) {
            const CutPath p = closed_path(ring, repeated);
            CutPath q = p;
            rotate_to_vertex_in_place(q, vertex);
            const CutPath want = rotate_to_vertex(p, vertex);
            EXPECT_EQ(q.points, want.points) << "repeated " << repeated << " vertex " << vertex;
            EXPECT_EQ(q.fill_color, want.fill_color);
        }
    }
}

}  // namespace
}  // namespace vexplot
