// SPDX-License-Identifier: MIT
// The grid-indexed lead placement must give exactly the output of the plain
// all-pairs obstacle scan, on crowded and degenerate sheets.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "core/leads/lead_inout.h"
#include "core/model/parallel.h"
#include "reference/leads_plain.h"

namespace {

using vexplot::Closed;
using vexplot::CutConfig;
using vexplot::CutPath;
using vexplot::LeadType;
using vexplot::PathList;
using vexplot::Point;
using Dir = vexplot::StartDirectionPreference;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Ring of n vertices around (cx, cy), closed with a copy of the first point
// unless `open_end`; `jitter` bends the radius per vertex.
CutPath ring(double cx, double cy, double r, int n, std::mt19937& rng, double jitter, bool open_end = false) {
    std::uniform_real_distribution<double> j(1.0 - jitter, 1.0 + jitter);
    CutPath p;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * 3.141592653589793 * k / n;
        const double rr = r * j(rng);
        p.points.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    if (!open_end) p.points.push_back(p.points.front());
    p.closed = Closed::Yes;
    p.ends_meet = true;
    return p;
}

CutPath rect(double x, double y, double w, double h) {
    CutPath p;
    p.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
    p.closed = Closed::Yes;
    p.ends_meet = true;
    return p;
}

// A random sheet: scattered rings, nested rings, rows of touching squares,
// exact duplicates, open paths, a frame round everything and, when asked,
// NaN or infinite points.
PathList random_sheet(std::mt19937& rng, bool bad_numbers) {
    std::uniform_real_distribution<double> pos(0.0, 300.0);
    std::uniform_real_distribution<double> size(1.0, 25.0);
    std::uniform_int_distribution<int> verts(3, 12);
    std::uniform_int_distribution<int> pick(0, 9);
    std::bernoulli_distribution coin(0.5);
    PathList sheet;
    const int count = 40 + static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
        const int kind = pick(rng);
        if (kind <= 3) {
            sheet.push_back(ring(pos(rng), pos(rng), size(rng), verts(rng), rng, 0.3, coin(rng)));
        } else if (kind == 4) {  // nested rings
            const double cx = pos(rng), cy = pos(rng), r = size(rng) + 5.0;
            for (double f : {1.0, 0.7, 0.4, 0.15}) sheet.push_back(ring(cx, cy, r * f, verts(rng) + 3, rng, 0.0));
        } else if (kind == 5) {  // squares touching along their edges
            const double x = pos(rng), y = pos(rng), s = size(rng);
            for (int k = 0; k < 4; ++k) sheet.push_back(rect(x + k * s, y, s, s));
        } else if (kind == 6 && !sheet.empty()) {  // duplicate of an earlier path
            sheet.push_back(sheet[rng() % sheet.size()]);
        } else if (kind == 7) {  // open polyline, sometimes with ends meeting
            CutPath p = ring(pos(rng), pos(rng), size(rng), verts(rng), rng, 0.2);
            p.closed = coin(rng) ? Closed::No : Closed::Unknown;
            p.ends_meet = coin(rng);
            sheet.push_back(p);
        } else if (kind == 8) {  // tiny and degenerate shapes
            const double x = pos(rng), y = pos(rng);
            CutPath p = rect(x, y, 1e-7, 1e-7);
            if (coin(rng)) p.points = {{x, y}, {x, y}, {x, y}, {x, y}};
            sheet.push_back(p);
        } else {
            sheet.push_back(rect(pos(rng), pos(rng), size(rng) * 2.0, size(rng) * 0.5));
            if (coin(rng)) sheet.back().points.back().x += 1e-13;  // ends nearly, not exactly, meet
        }
        sheet.back().has_fill_color = coin(rng);
    }
    if (coin(rng)) sheet.push_back(rect(-5.0, -5.0, 340.0, 340.0));  // spans every cell
    if (bad_numbers) {
        for (int k = 0; k < 4; ++k) {
            CutPath& victim = sheet[rng() % sheet.size()];
            if (victim.points.empty()) continue;
            const double bad = (k % 2 == 0) ? kNaN : (coin(rng) ? kInf : -kInf);
            Point& pt = victim.points[rng() % victim.points.size()];
            if (coin(rng)) {
                pt.x = bad;
            } else {
                pt.y = bad;
            }
        }
        // A NaN first point makes the whole bounding box NaN.
        sheet.push_back(ring(pos(rng), pos(rng), 10.0, 6, rng, 0.0));
        sheet.back().points.front() = {kNaN, kNaN};
        sheet.back().points.back() = {kNaN, kNaN};
    }
    std::shuffle(sheet.begin(), sheet.end(), rng);
    return sheet;
}

CutConfig random_config(std::mt19937& rng) {
    CutConfig c;
    c.use_lead_in_out = true;
    const double clearances[] = {1.0, 0.0, -1.0, 0.4, 3.0, 12.0};
    c.lead_clearance = clearances[rng() % 6];
    const double lengths[] = {4.0, 8.0, 0.0, 2.5, 20.0};
    c.lead_in_length = lengths[rng() % 5];
    c.lead_out_length = lengths[rng() % 5];
    c.lead_in_type = (rng() % 2) ? LeadType::Arc : LeadType::Line;
    c.lead_out_type = (rng() % 2) ? LeadType::Arc : LeadType::Line;
    if (rng() % 3 == 0) c.lead_in_radius.reset();
    if (rng() % 3 == 0) c.lead_out_radius = 3.0;
    c.start_direction_preference = static_cast<Dir>(rng() % 8);
    return c;
}

// Bit-for-bit comparison, so that NaN coordinates compare equal to themselves.
std::string describe(const PathList& paths) {
    std::ostringstream os;
    for (const CutPath& p : paths) {
        os << static_cast<int>(p.closed) << p.ends_meet << p.reversible << p.has_fill_color << ':';
        for (const Point& q : p.points)
            os << std::bit_cast<std::uint64_t>(q.x) << ',' << std::bit_cast<std::uint64_t>(q.y) << ' ';
        os << '\n';
    }
    return os.str();
}

// The indexed stage drafts plans on two threads for large jobs; forcing that
// route on these small sheets checks it against the plain scan as well.
void expect_grid_matches_plain(const PathList& sheet, const CutConfig& config, const std::string& label) {
    const std::string plain = describe(vexplot::place_leads_plain(sheet, config));
    EXPECT_EQ(describe(vexplot::place_leads(sheet, config)), plain) << label;
    EXPECT_EQ(describe(vexplot::place_leads(sheet, config, vexplot::kAlwaysThreaded)), plain)
        << label << " (threaded)";
}

TEST(LeadIndex, RandomSheetsMatchThePlainScan) {
    std::mt19937 rng(20261213);
    for (int trial = 0; trial < 24; ++trial) {
        const PathList sheet = random_sheet(rng, trial % 3 == 2);
        const CutConfig config = random_config(rng);
        expect_grid_matches_plain(sheet, config, "trial " + std::to_string(trial));
    }
}

TEST(LeadIndex, CrowdedGridOfTouchingSquaresMatches) {
    // Every lead has neighbours within the clearance, so most candidates are
    // rejected and the fallback sets and last resort are exercised.
    PathList sheet;
    for (int row = 0; row < 12; ++row)
        for (int col = 0; col < 12; ++col) {
            sheet.push_back(rect(col * 6.0, row * 6.0, 6.0, 6.0));
            sheet.back().has_fill_color = (row + col) % 2 == 0;
        }
    for (double clearance : {0.0, 1.0, 5.0}) {
        CutConfig config;
        config.use_lead_in_out = true;
        config.lead_clearance = clearance;
        expect_grid_matches_plain(sheet, config, "clearance " + std::to_string(clearance));
    }
}

TEST(LeadIndex, NonFiniteClearanceAndHugeCoordinatesMatch) {
    std::mt19937 rng(7);
    PathList sheet;
    for (int i = 0; i < 30; ++i) sheet.push_back(ring(i * 11.0, (i % 5) * 13.0, 5.0, 8, rng, 0.1));
    sheet.push_back(rect(-1e300, -1e300, 1e300, 1e300));
    sheet.push_back(rect(1e300, 1e300, 1e10, 1e10));
    sheet.back().has_fill_color = true;
    for (double clearance : {kNaN, kInf, 1e308, 1.0}) {
        CutConfig config;
        config.use_lead_in_out = true;
        config.lead_clearance = clearance;
        expect_grid_matches_plain(sheet, config, "clearance " + std::to_string(clearance));
    }
}

TEST(LeadIndex, EmptyAndSingleShapeSheets) {
    CutConfig config;
    config.use_lead_in_out = true;
    EXPECT_TRUE(vexplot::place_leads({}, config).empty());
    const PathList one = {rect(0, 0, 20, 20)};
    expect_grid_matches_plain(one, config, "one square");
    PathList all_nan = {rect(kNaN, kNaN, 5, 5), rect(kNaN, 0, 5, 5)};
    expect_grid_matches_plain(all_nan, config, "NaN squares");
}

}  // namespace
