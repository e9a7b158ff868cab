// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/leads/seam.h"

namespace {

using vexplot::Closed;
using vexplot::CutConfig;
using vexplot::CutPath;
using vexplot::Point;
using Dir = vexplot::StartDirectionPreference;
using Pos = vexplot::StartPositionPreference;

constexpr double kPi = 3.141592653589793;

// Appends a copy of the first point so the list ends where it starts, and marks the path closed
// with meeting ends.
CutPath closed_path(std::vector<Point> pts) {
    CutPath p;
    pts.push_back(pts.front());
    p.points = std::move(pts);
    p.closed = Closed::Yes;
    p.ends_meet = true;
    return p;
}

// A regular polygon around (10, 20) with circumradius r and its first vertex at angle turn; for
// example, polygon(4, 5.0, kPi / 4) is an axis-aligned square of side about 7.07.
CutPath polygon(int sides, double r, double turn) {
    std::vector<Point> pts;
    for (int k = 0; k < sides; ++k) {
        const double a = turn + 2.0 * kPi * k / sides;
        pts.push_back({10.0 + r * std::cos(a), 20.0 + r * std::sin(a)});
    }
    return closed_path(std::move(pts));
}

// A rounded slot: flat runs on two sides, smooth ends.
CutPath slot() {
    std::vector<Point> pts;
    // A half circle of radius 5 around (30, 5), from (30, 0) through (35, 5) to (30, 10). The next
    // loop closes the left end around (5, 5), so the joins along y = 10 and y = 0 are 25 mm
    // straight runs.
    for (int k = 0; k <= 12; ++k) pts.push_back({30.0 + 5.0 * std::cos(-kPi / 2 + kPi * k / 12), 5.0 + 5.0 * std::sin(-kPi / 2 + kPi * k / 12)});
    for (int k = 0; k <= 12; ++k) pts.push_back({5.0 + 5.0 * std::cos(kPi / 2 + kPi * k / 12), 5.0 + 5.0 * std::sin(kPi / 2 + kPi * k / 12)});
    return closed_path(std::move(pts));
}

// Compares bytes, which is stricter than == on doubles: 0.0 and -0.0 are equal under == but differ
// here.
bool same_points(const std::vector<Point>& a, const std::vector<Point>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Point)) == 0);
}

// One scratch reused over every direction must give what a fresh selection
// gives for each direction, in any order of directions.
TEST(SeamScratch, SharedWorkGivesTheSameSelectionForEveryDirection) {
    const std::vector<CutPath> shapes{polygon(3, 4.0, 0.1), polygon(7, 2.0, 0.3), polygon(64, 3.0, 0.0),
                                      polygon(4, 5.0, kPi / 4), slot()};
    // Top comes twice, so one direction runs again after the scratch has served seven others.
    const std::vector<Dir> order{Dir::BottomRight, Dir::Top, Dir::Left, Dir::TopLeft, Dir::Bottom,
                                 Dir::Right, Dir::TopRight, Dir::BottomLeft, Dir::Top};
    for (const Pos pos : {Pos::Flat, Pos::Sharp}) {
        for (const CutPath& shape : shapes) {
            CutConfig cfg;
            cfg.start_position_preference = pos;
            cfg.lead_in_length = 1.0;  // midpoints are added on the small polygons
            // One scratch for each shape and position preference, carried across all nine
            // directions.
            vexplot::SeamScratch scratch;
            for (const Dir d : order) {
                cfg.start_direction_preference = d;
                // The selection made without a scratch argument is the reference.
                const auto fresh = vexplot::select_seam_candidates(shape, cfg, std::nullopt);
                const auto shared = vexplot::select_seam_candidates(shape, cfg, std::nullopt, &scratch);
                EXPECT_TRUE(same_points(fresh.path.points, shared.path.points))
                    << "sides " << shape.points.size() << " direction " << static_cast<int>(d);
                EXPECT_EQ(fresh.candidates, shared.candidates)
                    << "sides " << shape.points.size() << " direction " << static_cast<int>(d);
            }
        }
    }
}

}  // namespace
