// SPDX-License-Identifier: MIT
// The grid-accelerated containment and greedy search against the plain
// all-pairs versions on random inputs: the answers must be identical, ties,
// duplicates and non-numbers included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/model/parallel.h"
#include "core/order/path_optimizer.h"
#include "reference/order_plain.h"

namespace vexplot {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Variants = std::vector<std::vector<PathVariant>>;
using Children = std::vector<std::vector<std::size_t>>;

CutPath closed_ring(std::vector<Point> pts, bool repeat_first = true) {
    CutPath p;
    if (repeat_first) pts.push_back(pts.front());
    p.points = std::move(pts);
    p.closed = Closed::Yes;
    p.ends_meet = true;
    return p;
}

CutPath polygon(Point c, double r, int sides, double turn) {
    std::vector<Point> pts;
    for (int k = 0; k < sides; ++k) {
        const double a = turn + 2 * 3.141592653589793 * k / sides;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return closed_ring(pts);
}

CutPath box(double x0, double y0, double x1, double y1) {
    return closed_ring({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A random drawing with the troubles containment meets: concentric rings,
// identical copies, boxes that touch, snapped (lattice) coordinates, open
// paths, rings too short to contain, non-numbers and huge values.
PathList random_drawing(std::mt19937& rng, std::size_t count) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> lattice(0, 12);
    const double extent = std::pow(10.0, std::uniform_int_distribution<int>(0, 3)(rng));
    PathList out;
    while (out.size() < count) {
        const int kind = std::uniform_int_distribution<int>(0, 13)(rng);
        const Point c{u(rng) * extent, u(rng) * extent};
        const double r = (0.01 + u(rng) * 0.2) * extent;
        switch (kind) {
            case 0:
            case 1:  // concentric rings, up to five deep
                for (int k = std::uniform_int_distribution<int>(1, 5)(rng); k > 0; --k)
                    out.push_back(polygon(c, r * k / 5.0, 3 + k, u(rng)));
                break;
            case 2:  // a lattice box: shares edges, corners and sizes with others
                out.push_back(box(lattice(rng), lattice(rng), lattice(rng) + 1, lattice(rng) + 1));
                break;
            case 3:  // an identical copy of an earlier path
                if (!out.empty()) out.push_back(out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)]);
                break;
            case 4: {  // a closed path whose ends do not meet
                CutPath p = polygon(c, r, 5, 0.0);
                p.points.pop_back();
                p.ends_meet = false;
                out.push_back(p);
                break;
            }
            case 5: {  // an open stroke or a lone point
                CutPath p;
                p.points = {c, {c.x + r, c.y}};
                if (u(rng) < 0.3) p.points.resize(1);
                out.push_back(p);
                break;
            }
            case 6: {  // ring of duplicate points, or two distinct points only
                CutPath p = closed_ring({c, c, c});
                if (u(rng) < 0.5) p = closed_ring({c, {c.x + r, c.y}});
                out.push_back(p);
                break;
            }
            case 7: {  // non-numbers and infinities in a vertex or the first point
                CutPath p = polygon(c, r, 4, 0.0);
                const double bad = u(rng) < 0.5 ? kNan : kInf;
                p.points[std::uniform_int_distribution<std::size_t>(0, 3)(rng)].x = bad;
                if (u(rng) < 0.3) p.points.back() = p.points.front() = {bad, c.y};
                out.push_back(p);
                break;
            }
            case 8:  // huge containers, finite and not
                out.push_back(u(rng) < 0.5 ? box(-1e300, -1e300, 1e300, 1e300) : box(-kInf, -kInf, kInf, kInf));
                break;
            case 9:  // a ring without a repeated closing point (the ring is the whole list)
                out.push_back(closed_ring({{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x, c.y + r}}, false));
                break;
            default:
                out.push_back(polygon(c, r, std::uniform_int_distribution<int>(3, 9)(rng), u(rng)));
        }
    }
    out.resize(count);
    return out;
}

TEST(ContainmentIndex, MatchesAllPairsOnRandomDrawings) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, round < 250 ? 60 : 400)(rng);
        const PathList paths = random_drawing(rng, count);
        const Containment plain = compute_containment_plain(paths);
        // Odd rounds count depths on two threads, as large jobs do.
        const Containment fast = compute_containment(paths, round % 2 == 1 ? kAlwaysThreaded : Threading{});
        ASSERT_EQ(fast.depth, plain.depth) << "round " << round;
        ASSERT_EQ(fast.children, plain.children) << "round " << round;
    }
}

TEST(ContainmentIndex, DeepAndWideNestingMatches) {
    // Squares inside squares next to a sheet of small ones: both a tall and a
    // flat pyramid of levels.
    PathList paths;
    for (int i = 0; i < 60; ++i) paths.push_back(box(i, i, 200 - i, 200 - i));
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) paths.push_back(box(300 + 3 * i, 3 * j, 301.5 + 3 * i, 1.5 + 3 * j));
    const Containment fast = compute_containment(paths);
    EXPECT_EQ(fast.depth, compute_containment_plain(paths).depth);
    EXPECT_EQ(fast.children, compute_containment_plain(paths).children);
    EXPECT_EQ(fast.depth[59], 59u);
}

// Random variants drawn from a small lattice, so that equal distances and
// identical entries are common; some entries are non-numbers, infinite or
// beyond any grid, and some exits send the search to such places.
Variants random_variants(std::mt19937& rng, std::size_t count, double spread) {
    std::uniform_int_distribution<int> coord(-6, 6);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto point = [&]() -> Point {
        const double t = u(rng);
        if (t < 0.02) return {kNan, static_cast<double>(coord(rng))};
        if (t < 0.03) return {kInf, 0.0};
        if (t < 0.04) return {0.0, -kInf};
        if (t < 0.05) return {1e200, 3.0};
        if (t < 0.06) return {-1e150, 1e150};  // just inside the grid's reach
        if (t < 0.3) return {u(rng) * spread, u(rng) * spread};
        return {coord(rng) * spread / 6.0, coord(rng) * spread / 6.0};
    };
    Variants out(count);
    for (auto& vs : out) {
        const int n = std::uniform_int_distribution<int>(0, 12)(rng) == 0 ? 0 : std::uniform_int_distribution<int>(1, 3)(rng);
        for (int v = 0; v < n; ++v) {
            PathVariant pv;
            pv.entry = point();
            pv.exit = u(rng) < 0.5 ? pv.entry : point();
            if (v == 1 && u(rng) < 0.3) pv.entry = vs[0].entry;  // a tie inside one path
            vs.push_back(pv);
        }
    }
    return out;
}

Children random_children(std::mt19937& rng, std::size_t count, bool allow_cycles) {
    Children out(count);
    if (count < 2) return out;
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    for (std::size_t k = 0; k < count / 3; ++k) {
        std::size_t a = pick(rng), b = pick(rng);
        if (a == b) continue;
        if (!allow_cycles && a < b) std::swap(a, b);  // parents above their children: no cycle
        out[a].push_back(b);
    }
    return out;
}

TEST(GreedyIndex, MatchesPlainSearchOnRandomVariants) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 400; ++round) {
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, round < 300 ? 50 : 600)(rng);
        const double spread = std::pow(10.0, std::uniform_int_distribution<int>(-3, 4)(rng));
        const Variants v = random_variants(rng, count, spread);
        const Children children = random_children(rng, count, round % 5 == 0);
        Point start{0.0, 0.0};
        if (round % 7 == 1) start = {kNan, 0.0};
        if (round % 7 == 2) start = {1e300, -1e300};
        if (round % 7 == 3) start = {u(rng) * spread * 50, -u(rng) * spread * 50};  // far outside
        const auto plain = greedy_route_plain(v, children, start);
        const auto fast = greedy_route(v, children, start);
        ASSERT_EQ(fast.size(), plain.size()) << "round " << round;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(fast[i].path, plain[i].path) << "round " << round << " step " << i;
            ASSERT_EQ(fast[i].variant, plain[i].variant) << "round " << round << " step " << i;
        }
    }
}

TEST(GreedyIndex, EqualDistancesAcrossCellsTakeTheSmallerIndex) {
    // Entries on circles of equal radius around every exit, listed in an
    // order that puts the larger index nearer in the grid's search order.
    Variants v;
    const auto add = [&](Point entry, Point exit) {
        PathVariant pv;
        pv.entry = entry;
        pv.exit = exit;
        v.push_back({pv});
    };
    for (int k = 0; k < 200; ++k) {
        const double x = 100.0 * (k % 20), y = 100.0 * (k / 20);
        add({x + 3, y + 4}, {x, y});
        add({x - 5, y}, {x + 50, y + 50});
        add({x, y - 5}, {x, y});
        add({x + 4, y - 3}, {x + 3, y + 4});
    }
    const Children none(v.size());
    const auto plain = greedy_route_plain(v, none, {0, 0});
    const auto fast = greedy_route(v, none, {0, 0});
    ASSERT_EQ(plain.size(), fast.size());
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(fast[i].path, plain[i].path) << i;
}

TEST(GreedyIndex, StraysFarFromTheSheetKeepTheSameChoices) {
    // A dense sheet with a few entries and exits far outside it: the strays
    // sit in the grid's edge cells and the search still finds them in order.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Variants v;
    for (int k = 0; k < 3000; ++k) {
        PathVariant pv;
        pv.entry = {std::floor(u(rng) * 400) / 4, std::floor(u(rng) * 400) / 4};
        pv.exit = pv.entry;
        if (k % 500 == 7) pv.entry = {u(rng) < 0.5 ? -1e6 : 1e6, u(rng) * 1e5};
        if (k % 700 == 3) pv.exit = {5e5, -5e5};
        v.push_back({pv});
    }
    const Children none(v.size());
    for (const Point start : {Point{0, 0}, Point{-3e6, 2e6}, Point{50, 50}}) {
        const auto plain = greedy_route_plain(v, none, start);
        const auto fast = greedy_route(v, none, start);
        ASSERT_EQ(plain.size(), fast.size());
        for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(fast[i].path, plain[i].path) << i;
    }
}

TEST(OrderIndex, OrderPathsMatchesThePlainAlgorithms) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        const PathList in = random_drawing(rng, std::uniform_int_distribution<std::size_t>(16, 300)(rng));
        for (bool leads : {false, true}) {
            CutConfig cfg;
            cfg.use_lead_in_out = leads;
            const Containment c = compute_containment_plain(in);
            Variants v;
            for (std::size_t i = 0; i < in.size(); ++i) {
                CutPath p = in[i];
                p.containment_depth = c.depth[i];
                p.is_nested = c.depth[i] > 0;
                v.push_back(path_variants(p, cfg));
            }
            const auto route = greedy_route_plain(v, c.children, {0, 0});
            // Odd rounds make the per-path variants on two threads, as large jobs do.
            const PathList out =
                order_paths(in, std::nullopt, cfg, round % 2 == 1 ? kAlwaysThreaded : Threading{});
            ASSERT_EQ(out.size(), route.size());
            for (std::size_t i = 0; i < route.size(); ++i) {
                const CutPath& want = v[route[i].path][route[i].variant].path;
                ASSERT_EQ(out[i].points.size(), want.points.size()) << round << " " << i;
                for (std::size_t k = 0; k < want.points.size(); ++k) {
                    const Point a = out[i].points[k], b = want.points[k];
                    // Same bits: non-numbers compare by their presence.
                    ASSERT_TRUE((a.x == b.x || (std::isnan(a.x) && std::isnan(b.x))) &&
                                (a.y == b.y || (std::isnan(a.y) && std::isnan(b.y))))
                        << round << " " << i << " " << k;
                }
                EXPECT_EQ(out[i].containment_depth, c.depth[route[i].path]);
            }
        }
    }
}

}  // namespace
}  // namespace vexplot
