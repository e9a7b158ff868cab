// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "core/geometry/geometry.h"
#include "core/leads/lead_shapes.h"
#include "core/leads/seam.h"

namespace {

using vexplot::Closed;
using vexplot::CutConfig;
using vexplot::CutPath;
using vexplot::Point;
using vexplot::StartDirectionPreference;
using vexplot::StartPositionPreference;
using Dir = StartDirectionPreference;

constexpr double kPi = 3.141592653589793;

// With repeat_first false the list has no closing copy and ends_meet is false, while the path is
// still marked closed; the open-list tests rely on this.
CutPath closed_path(std::vector<Point> pts, bool repeat_first = true) {
    CutPath p;
    if (repeat_first) pts.push_back(pts.front());
    p.points = std::move(pts);
    p.closed = Closed::Yes;
    p.ends_meet = repeat_first;
    return p;
}

// Corners (0, 0), (w, 0), (w, h), (0, h) plus the closing copy. The tests below treat small y as
// Top, so the y = h edge is the bottom.
CutPath rectangle(double w, double h) { return closed_path({{0, 0}, {w, 0}, {w, h}, {0, h}}); }

std::vector<Point> ring_points(const vexplot::SeamSelection& sel) {
    std::vector<Point> out;
    const auto ring = vexplot::ring_of(sel.path.points);
    // ring.at throws std::out_of_range for an index outside the ring, so a bad candidate fails the
    // test instead of reading past the end.
    for (std::size_t i : sel.candidates) out.push_back(ring.at(i));
    return out;
}

// Rounded rectangle x in [0, w], y in [0, h], corner radius r, each corner
// arc in 8 steps and each straight side in 10 pieces (so most vertices do not
// turn); starts mid-bottom so no corner wraps past vertex 0.
CutPath rounded_rectangle(double w, double h, double r) {
    std::vector<Point> pts;
    auto side = [&](Point a, Point b) {  // a included, b not
        for (int k = 0; k < 10; ++k) pts.push_back({a.x + (b.x - a.x) * k / 10.0, a.y + (b.y - a.y) * k / 10.0});
    };
    auto arc = [&](Point c, double from, double to) {  // from included, to not
        for (int k = 0; k < 8; ++k) {
            const double a = from + (to - from) * k / 8.0;
            pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
    };
    // Starts halfway along the y = h edge and ends there with the last side call, so that edge is
    // split across vertex 0.
    side({w / 2, h}, {w - r, h});
    arc({w - r, h - r}, kPi / 2, 0.0);
    side({w, h - r}, {w, r});
    arc({w - r, r}, 0.0, -kPi / 2);
    side({w - r, 0}, {r, 0});
    // After 10 + 8 + 10 + 8 + 10 = 46 earlier vertices, this arc takes indices 46 to 53, from (r,
    // 0) to (0, r); its middle, index 50, is at angle -3pi/4.
    arc({r, r}, -kPi / 2, -kPi);
    side({0, r}, {0, h - r});
    arc({r, h - r}, kPi, kPi / 2);
    side({r, h}, {w / 2, h});
    // 5 * 10 + 4 * 8 = 82 ring vertices, plus the closing copy, make 83 points.
    return closed_path(std::move(pts));
}

TEST(SeamSelection, RectangleSeamGoesToTheMiddleOfTheBottomEdge) {
    const CutConfig cfg;  // "flat", "bottom"
    const auto sel = vexplot::select_seam_candidates(rectangle(100, 50), cfg, std::nullopt);
    // The midpoint (50, 50) of the y = 50 edge is inserted after vertex 2, so it becomes index 3.
    const std::vector<Point> expected_points = {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {0, 50}, {0, 0}};
    EXPECT_EQ(sel.path.points, expected_points);
    // The inserted seam leads, followed by the y = 50 corners 2 and 4 and then the y = 0 corners 0
    // and 1.
    const std::vector<std::size_t> expected = {3, 2, 4, 0, 1};
    EXPECT_EQ(sel.candidates, expected);
    EXPECT_TRUE(sel.path.ends_meet);
    EXPECT_EQ(sel.path.closed, Closed::Yes);
}

TEST(SeamSelection, FlatRunFollowsTheDirection) {
    struct Case {
        Dir dir;
        Point seam;
    };
    // Top picks the middle of the y = 0 edge and Bottom the middle of the y = 50 edge. The
    // diagonal cases expect those same middle points, not a corner.
    const Case cases[] = {
        {Dir::Top, {50, 0}},       {Dir::Bottom, {50, 50}},     {Dir::Left, {0, 25}},
        {Dir::Right, {100, 25}},   {Dir::TopLeft, {50, 0}},     {Dir::BottomRight, {50, 50}},
    };
    for (const auto& c : cases) {
        CutConfig cfg;
        cfg.start_direction_preference = c.dir;
        const auto sel = vexplot::select_seam_candidates(rectangle(100, 50), cfg, std::nullopt);
        ASSERT_FALSE(sel.candidates.empty());
        EXPECT_EQ(ring_points(sel).front(), c.seam) << static_cast<int>(c.dir);
    }
}

TEST(SeamSelection, WithoutFlatRunSearchEdgeMidpointsAreInserted) {
    CutConfig cfg;
    // With zero, every edge gets its midpoint, so the four edges give a ring of eight vertices.
    cfg.lead_flat_edge_min_length = 0;
    const auto sel = vexplot::select_seam_candidates(rectangle(100, 50), cfg, std::nullopt);
    const std::vector<Point> ring = {{0, 0}, {50, 0}, {100, 0}, {100, 25}, {100, 50}, {50, 50}, {0, 50}, {0, 25}};
    auto expected_points = ring;
    expected_points.push_back({0, 0});
    EXPECT_EQ(sel.path.points, expected_points);
    // Only the inserted midpoints are candidates, bottom first: 5 is (50, 50), 3 and 7 sit at y =
    // 25, and 1 is (50, 0).
    const std::vector<std::size_t> expected = {5, 3, 7, 1};
    EXPECT_EQ(sel.candidates, expected);
}

TEST(SeamSelection, ShortFlatRunIsIgnored) {
    CutConfig cfg;
    cfg.lead_in_length = 6;  // midpoints only on edges of 12 or more
    const auto sel = vexplot::select_seam_candidates(rectangle(10, 50), cfg, std::nullopt);
    // The ring is (0, 0), (10, 0), (10, 25), (10, 50), (0, 50), (0, 25). The 50 mm sides got
    // midpoints 2 and 5 and the 10 mm sides none; the order runs through y = 50, then 25, then 0.
    const std::vector<std::size_t> expected = {3, 4, 2, 5, 0, 1};
    EXPECT_EQ(sel.candidates, expected);
    EXPECT_EQ(ring_points(sel).front(), (Point{10, 50}));  // a corner, not mid-edge
}

TEST(SeamSelection, EqualFlatRunsKeepTheFirst) {
    // Two bottom stretches of 30 mm with a notch between them.
    const CutPath p = closed_path({{0, 0}, {100, 0}, {100, 50}, {70, 50}, {70, 30}, {30, 30}, {30, 50}, {0, 50}});
    CutConfig cfg;
    const auto sel = vexplot::select_seam_candidates(p, cfg, std::nullopt);
    ASSERT_FALSE(sel.candidates.empty());
    // The run from (100, 50) to (70, 50) comes before the one from (30, 50) to (0, 50), so its
    // midpoint (85, 50) goes in after vertex 2 as index 3.
    EXPECT_EQ(sel.candidates.front(), 3u);
    EXPECT_EQ(ring_points(sel).front(), (Point{85, 50}));
}

TEST(SeamSelection, FlatRunWrappingPastVertexZeroIsOneRun) {
    // The bottom edge is split at vertex 0: 40 mm after it, 60 mm before it.
    const CutPath p = closed_path({{40, 50}, {0, 50}, {0, 0}, {100, 0}, {100, 50}});
    CutConfig cfg;
    cfg.lead_flat_edge_min_length = 70;  // neither piece alone is long enough
    const auto sel = vexplot::select_seam_candidates(p, cfg, std::nullopt);
    ASSERT_FALSE(sel.candidates.empty());
    // The run's middle (50, 50) lies on the 60 mm piece and is inserted after vertex 4, as index
    // 5. Five vertices, the closing copy and the inserted point make seven points.
    EXPECT_EQ(sel.candidates.front(), 5u);
    EXPECT_EQ(ring_points(sel).front(), (Point{50, 50}));
    EXPECT_EQ(sel.path.points.size(), 7u);
}

TEST(SeamSelection, SeamOnAnExistingVertexInsertsNothing) {
    const CutPath p = closed_path({{0, 0}, {100, 0}, {100, 50}, {50, 50}, {0, 50}});
    const auto sel = vexplot::select_seam_candidates(p, CutConfig{}, std::nullopt);
    // (50, 50) is already vertex 3, the middle of the y = 50 edge, so the point list comes back
    // unchanged.
    EXPECT_EQ(sel.path.points, p.points);
    ASSERT_FALSE(sel.candidates.empty());
    EXPECT_EQ(sel.candidates.front(), 3u);
}

TEST(SeamSelection, OpenPointListGetsNoClosingPoint) {
    const CutPath p = closed_path({{0, 0}, {100, 0}, {100, 50}, {0, 50}}, false);
    const auto sel = vexplot::select_seam_candidates(p, CutConfig{}, std::nullopt);
    // The midpoint is still inserted, but no closing copy is appended because ends_meet is false.
    const std::vector<Point> expected = {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {0, 50}};
    EXPECT_EQ(sel.path.points, expected);
}

TEST(SeamSelection, SharpTopLeftUsesTheMiddleOfTheRoundedCorner) {
    CutConfig cfg;
    cfg.start_position_preference = StartPositionPreference::Sharp;
    cfg.start_direction_preference = Dir::TopLeft;
    const CutPath p = rounded_rectangle(100, 60, 10);
    const auto sel = vexplot::select_seam_candidates(p, cfg, std::nullopt);
    ASSERT_FALSE(sel.candidates.empty());
    const Point seam = ring_points(sel).front();
    // The arc's middle vertex, 50, sits at (r - r cos(pi/4), r - r sin(pi/4)), about (2.93, 2.93)
    // for r = 10.
    const double off = 10 - 10 * std::cos(kPi / 4);
    EXPECT_NEAR(seam.x, off, 1e-6);
    EXPECT_NEAR(seam.y, off, 1e-6);
    EXPECT_EQ(sel.path.points.size(), p.points.size());  // the arc's middle vertex is reused
    for (const Point& q : ring_points(sel)) {            // the rest stays in the corner
        EXPECT_LE(q.x, 35.0);
        EXPECT_LE(q.y, 21.0);
    }
}

TEST(SeamSelection, RoundedCornerRunWrappingPastVertexZeroIsOneRun) {
    CutConfig cfg;
    cfg.start_position_preference = StartPositionPreference::Sharp;
    cfg.start_direction_preference = Dir::TopLeft;
    // Vertex 46 starts the top-left arc; start the ring two steps into it.
    const CutPath p = vexplot::rotate_to_vertex(rounded_rectangle(100, 60, 10), 48);
    const auto sel = vexplot::select_seam_candidates(p, cfg, std::nullopt);
    ASSERT_FALSE(sel.candidates.empty());
    const Point seam = ring_points(sel).front();
    const double off = 10 - 10 * std::cos(kPi / 4);
    EXPECT_NEAR(seam.x, off, 1e-6);
    EXPECT_NEAR(seam.y, off, 1e-6);
    // Rotating by 48 turns arc vertices 46 and 47 into indices 80 and 81, and 48 to 53 into 0 to
    // 5, so the run crosses vertex 0; the middle vertex 50 becomes index 2.
    EXPECT_EQ(sel.candidates.front(), 2u);
}

TEST(SeamSelection, SharpCornerWithoutRoundingFallsBackToSortedCorners) {
    CutConfig cfg;
    cfg.start_position_preference = StartPositionPreference::Sharp;
    cfg.start_direction_preference = Dir::TopLeft;
    // A square corner has no rounded run. Only vertex 0, the (0, 0) corner, is offered, and
    // nothing is inserted: four vertices plus the closing copy.
    auto sel = vexplot::select_seam_candidates(rectangle(100, 50), cfg, std::nullopt);
    EXPECT_EQ(sel.candidates, std::vector<std::size_t>{0});
    EXPECT_EQ(sel.path.points.size(), 5u);

    // No corner in the region at all: every sharp candidate, sorted.
    const CutPath tri = closed_path({{50, 0}, {100, 100}, {0, 100}});
    cfg.start_direction_preference = Dir::TopRight;
    sel = vexplot::select_seam_candidates(tri, cfg, std::nullopt);
    ASSERT_FALSE(sel.candidates.empty());
    EXPECT_EQ(sel.candidates.front(), 0u);  // the apex: smallest y
}

TEST(SeamSelection, SharpSortsSharpestFirstAmongEqualKeys) {
    CutConfig cfg;
    cfg.start_position_preference = StartPositionPreference::Sharp;
    cfg.start_direction_preference = Dir::Bottom;
    // Both bottom vertices have y = 10; the right one turns more sharply.
    const CutPath p = closed_path({{0, 0}, {20, 0}, {30, 10}, {0, 10}});
    const auto sel = vexplot::select_seam_candidates(p, cfg, std::nullopt);
    ASSERT_GE(sel.candidates.size(), 2u);
    EXPECT_EQ(sel.candidates[0], 2u);
    EXPECT_EQ(sel.candidates[1], 3u);
}

TEST(SeamSelection, TinyRingsAndLimits) {
    CutConfig cfg;
    cfg.lead_position_candidates = 8;
    // Two distinct points without a closing copy: both come back even though the limit passed is
    // 1.
    const CutPath two = closed_path({{0, 0}, {10, 0}}, false);
    EXPECT_EQ(vexplot::select_seam_candidates(two, cfg, std::size_t{1}).candidates,
              (std::vector<std::size_t>{0, 1}));
    // Two equal points give a single candidate, and an empty path gives none.
    const CutPath one = closed_path({{3, 3}, {3, 3}}, false);
    EXPECT_EQ(vexplot::select_seam_candidates(one, cfg, std::nullopt).candidates, std::vector<std::size_t>{0});
    EXPECT_TRUE(vexplot::select_seam_candidates(CutPath{}, cfg, std::nullopt).candidates.empty());

    cfg.lead_position_candidates = 0;  // behaves like 1
    EXPECT_EQ(vexplot::select_seam_candidates(rectangle(100, 50), cfg, std::nullopt).candidates,
              std::vector<std::size_t>{3});
    // When no limit is passed, lead_position_candidates caps the count: 2 keeps the first two of
    // the order {3, 2, 4, 0, 1} from the first rectangle test.
    cfg.lead_position_candidates = 2;
    EXPECT_EQ(vexplot::select_seam_candidates(rectangle(100, 50), cfg, std::nullopt).candidates,
              (std::vector<std::size_t>{3, 2}));
}

// A circle sampled with alternating short and long steps.
CutPath uneven_circle(int pairs, double short_step) {
    std::vector<Point> pts;
    // pair is the angle of one short step plus one long step. With 50 pairs it is 2pi/50, about
    // 0.126, giving 100 vertices in all.
    const double pair = 2 * kPi / pairs;
    for (int i = 0; i < pairs; ++i) {
        const double a = i * pair;
        pts.push_back({50 * std::cos(a), 50 * std::sin(a)});
        // Each vertex has one short and one long step beside it, so every vertex turns by the same
        // amount, half the sum of those two step angles.
        pts.push_back({50 * std::cos(a + short_step), 50 * std::sin(a + short_step)});
    }
    return closed_path(std::move(pts));
}

TEST(SeamShift, UnevenSamplingOnASmoothCurveMovesBackOneVertex) {
    const CutPath c = uneven_circle(50, 0.05);  // steps 0.05 and 0.0757: turns ~0.063
    const std::vector<std::size_t> in = {0, 7, 99};
    // Each candidate moves back one vertex, and 0 wraps to 99, the last of the 100 ring vertices.
    EXPECT_EQ(vexplot::shift_smooth_candidates(c, in, 6.0, 0.1), (std::vector<std::size_t>{99, 6, 98}));
    EXPECT_EQ(vexplot::shift_smooth_candidates(c, in, 0.0, 0.1), in);  // no overlap, no shift

    // A short_step of pi/50 is half of pair, so the sampling is even and nothing moves.
    const CutPath even = uneven_circle(50, kPi / 50);
    EXPECT_EQ(vexplot::shift_smooth_candidates(even, in, 6.0, 0.1), in);
    // Corners are never smooth.
    EXPECT_EQ(vexplot::shift_smooth_candidates(rectangle(100, 50), {0, 1, 2}, 6.0, 0.1),
              (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(vexplot::shift_smooth_candidates(CutPath{}, {}, 6.0, 0.1), std::vector<std::size_t>{});

    // Turn angles handed in give what the shift works out itself.
    for (const CutPath& p : {c, even, rectangle(100, 50)}) {
        const std::vector<vexplot::Point> ring = vexplot::ring_of(p.points);
        std::vector<double> angles;
        // Angles for every ring index come from the same turn_angle helper, and every index is
        // passed as a candidate.
        for (std::size_t i = 0; i < ring.size(); ++i) angles.push_back(vexplot::turn_angle(ring, i));
        std::vector<std::size_t> all(ring.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        EXPECT_EQ(vexplot::shift_smooth_ring_candidates(ring, all, 6.0, 0.1, &angles),
                  vexplot::shift_smooth_candidates(p, all, 6.0, 0.1));
    }
}

TEST(SeamRotation, StartsAtTheVertexAndKeepsTheClosingPoint) {
    CutPath p = rectangle(100, 50);
    p.fill_color = "#00FF00";
    p.has_fill_color = true;
    p.reversible = false;
    // Vertex 2, (100, 50), becomes the start and a new closing copy of it is appended. Fill
    // colour, the reversible flag and ends_meet carry over.
    const CutPath r = vexplot::rotate_to_vertex(p, 2);
    const std::vector<Point> expected = {{100, 50}, {0, 50}, {0, 0}, {100, 0}, {100, 50}};
    EXPECT_EQ(r.points, expected);
    EXPECT_EQ(r.fill_color, "#00FF00");
    EXPECT_FALSE(r.reversible);
    EXPECT_TRUE(r.ends_meet);

    const CutPath open = closed_path({{0, 0}, {1, 0}, {1, 1}}, false);
    // A list without a closing copy is only rotated, with no point added.
    EXPECT_EQ(vexplot::rotate_to_vertex(open, 1).points, (std::vector<Point>{{1, 0}, {1, 1}, {0, 0}}));
    EXPECT_EQ(vexplot::rotate_to_vertex(p, 0).points, p.points);
    EXPECT_EQ(vexplot::rotate_to_vertex(p, 4).points, p.points);  // index of the closing copy
    // An index past the ring leaves the points as they were.
    EXPECT_EQ(vexplot::rotate_to_vertex(p, 99).points, p.points);
}

TEST(SeamEstimate, EntryAndExitAreTheLeadEnds) {
    CutConfig cfg;
    cfg.use_lead_in_out = true;
    const auto [entry, exit] = vexplot::estimate_lead_endpoints(rectangle(100, 50), cfg);
    // Seam (50, 50), travel towards -x, no fill: leads bend inside (up).
    EXPECT_NEAR(entry.x, 50 + 8 * std::sin(0.5), 1e-12);
    // Both ends lie 8 (1 - cos 0.5), about 0.98, off y = 50 on arcs of radius 8 swept 0.5 rad. The
    // exit arc starts at x = 44, 6 mm past the seam along the travel.
    EXPECT_NEAR(entry.y, 50 - 8 * (1 - std::cos(0.5)), 1e-12);
    EXPECT_NEAR(exit.x, 44 - 8 * std::sin(0.5), 1e-12);
    EXPECT_NEAR(exit.y, 50 - 8 * (1 - std::cos(0.5)), 1e-12);

    cfg.lead_in_length = 0;
    cfg.lead_out_length = 0;
    auto ends = vexplot::estimate_lead_endpoints(rectangle(100, 50), cfg);
    // With both lead lengths at zero, the estimate is (0, 0) for both ends, not the seam.
    EXPECT_EQ(ends.first, (Point{0, 0}));
    EXPECT_EQ(ends.second, (Point{0, 0}));

    cfg.lead_out_length = 4;
    cfg.lead_out_type = vexplot::LeadType::Line;
    ends = vexplot::estimate_lead_endpoints(rectangle(100, 50), cfg);
    EXPECT_EQ(ends.first, (Point{50, 50}));
    // A 4 mm straight lead-out from x = 44 ends at x = 40; with no lead-in, the entry is the seam
    // itself.
    EXPECT_EQ(ends.second, (Point{40, 50}));

    CutPath open;
    open.points = {{1, 2}, {3, 4}, {5, 6}};
    ends = vexplot::estimate_lead_endpoints(open, cfg);
    // The ends of a path left open are its first and last points; an empty path gives (0, 0)
    // twice.
    EXPECT_EQ(ends.first, (Point{1, 2}));
    EXPECT_EQ(ends.second, (Point{5, 6}));
    ends = vexplot::estimate_lead_endpoints(CutPath{}, cfg);
    EXPECT_EQ(ends.first, (Point{0, 0}));
    EXPECT_EQ(ends.second, (Point{0, 0}));
}

void expect_valid(const vexplot::SeamSelection& sel) {
    // Every candidate must be a ring index and appear only once. The bound max(n, 1) lets index 0
    // through when the ring is empty.
    const std::size_t n = vexplot::ring_of(sel.path.points).size();
    std::set<std::size_t> seen;
    for (std::size_t i : sel.candidates) {
        EXPECT_LT(i, std::max<std::size_t>(n, 1));
        EXPECT_TRUE(seen.insert(i).second) << "duplicate candidate " << i;
    }
}

TEST(SeamSelection, DegenerateAndNonNumberInputStaysWellBehaved) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<CutPath> inputs = {
        closed_path({{1, 1}, {1, 1}, {1, 1}, {1, 1}}),                    // zero area, one place
        closed_path({{0, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 5}, {0, 5}}),  // repeated points
        closed_path({{0, 0}, {10, 0}, {20, 0}, {30, 0}}),                 // collinear
        closed_path({{0, 0}, {100, 0}, {nan, 50}, {0, 50}}),
        closed_path({{nan, nan}, {nan, nan}, {nan, nan}}),
        closed_path({{0, 0}, {inf, 0}, {inf, inf}, {0, 50}}),
        closed_path({{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}),
        closed_path({{0, 0}, {1e-13, 0}, {1e-13, 1e-13}}),
    };
    // Each input runs under both position preferences and the direction values 0 to 7. Only valid
    // candidates, an unchanged count after the shift, and finishing without a crash are checked.
    for (auto pos : {StartPositionPreference::Flat, StartPositionPreference::Sharp}) {
        for (int d = 0; d <= 7; ++d) {
            CutConfig cfg;
            cfg.use_lead_in_out = true;
            cfg.start_position_preference = pos;
            cfg.start_direction_preference = static_cast<Dir>(d);
            for (const CutPath& p : inputs) {
                const auto sel = vexplot::select_seam_candidates(p, cfg, std::nullopt);
                expect_valid(sel);
                const auto shifted = vexplot::shift_smooth_candidates(sel.path, sel.candidates, 6.0, 0.1);
                EXPECT_EQ(shifted.size(), sel.candidates.size());
                (void)vexplot::estimate_lead_endpoints(p, cfg);
            }
        }
    }
}

TEST(SeamSelection, NonNumberVerticesSortLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zig-zag top edge: every vertex turns, so the median filter keeps half.
    CutConfig cfg;
    cfg.lead_flat_edge_min_length = 0;
    cfg.lead_edge_midpoint_curvature = 0;
    cfg.start_direction_preference = Dir::Top;
    cfg.start_position_preference = StartPositionPreference::Sharp;
    // Vertex 2 has a non-number y, so every comparison of its key is false; it still has to land
    // after the usable vertices.
    const CutPath p = closed_path({{0, 0}, {10, 0}, {10, nan}, {10, 20}, {0, 20}});
    const auto sel = vexplot::select_seam_candidates(p, cfg, std::nullopt);
    expect_valid(sel);
    ASSERT_FALSE(sel.candidates.empty());
    // Top puts vertex 0, at y = 0, first; the non-number vertex 2 comes last.
    EXPECT_EQ(sel.candidates.front(), 0u);
    EXPECT_EQ(sel.candidates.back(), 2u);
}

// A few candidates of a long list are picked without sorting the whole list;
// they must be the first ones of the whole sorted list, ties (equal keys on
// a grid of points) and every direction and position preference included.
// Taking the path over gives the same selection as copying it.
TEST(SeamSelection, FewCandidatesAreTheFirstOfTheWholeOrder) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> grid(0, 6);
    std::uniform_real_distribution<double> any(-5.0, 5.0);
    const Dir dirs[] = {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right,
                        Dir::TopLeft, Dir::TopRight, Dir::BottomLeft, Dir::BottomRight};
    for (int round = 0; round < 60; ++round) {
        // A star of 40 to 200 vertices, snapped to a coarse grid in even rounds so that keys tie.
        std::vector<Point> pts;
        // rng() % 160 adds 0 to 159 vertices to the 40.
        const int n = 40 + static_cast<int>(rng() % 160);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * kPi * i / n;
            // Even rounds add an integer from 0 to 6 to the radius and then round the point onto
            // the integer grid. Odd rounds add a real offset in [-5, 5).
            const double r = 20 + (round % 2 == 0 ? grid(rng) : any(rng));
            Point p{r * std::cos(a), r * std::sin(a)};
            if (round % 2 == 0) p = {std::round(p.x), std::round(p.y)};
            pts.push_back(p);
        }
        const CutPath path = closed_path(pts);
        CutConfig config;
        config.start_direction_preference = dirs[round % 8];
        // Sharp every third round and a zero flat-run length every fifth, so the rounds mix both
        // preferences with and without flat runs.
        config.start_position_preference = round % 3 == 0 ? StartPositionPreference::Sharp : StartPositionPreference::Flat;
        config.lead_flat_edge_min_length = round % 5 == 0 ? 0.0 : 20.0;
        // A limit of 100000 is far above any ring here, under 200 vertices plus inserted points,
        // so this gives the full order.
        const auto all = vexplot::select_seam_candidates(path, config, std::size_t{100000});
        for (std::size_t limit : {1, 2, 3, 8, 33}) {
            const auto few = vexplot::select_seam_candidates(path, config, limit);
            const std::string at = "round " + std::to_string(round) + ", limit " + std::to_string(limit);
            ASSERT_EQ(few.path.points, all.path.points) << at;
            // A ring may offer fewer candidates than the limit, so only the first k are compared.
            const std::size_t k = std::min(limit, all.candidates.size());
            EXPECT_EQ(few.candidates, std::vector<std::size_t>(all.candidates.begin(), all.candidates.begin() + k))
                << at;
            CutPath owned = path;
            // A path moved in must give the same points and candidates as the copied one.
            const auto taken = vexplot::select_seam_candidates(std::move(owned), config, limit);
            EXPECT_EQ(taken.path.points, few.path.points) << at;
            EXPECT_EQ(taken.candidates, few.candidates) << at;
        }
    }
}

}  // namespace
