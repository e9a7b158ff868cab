// SPDX-License-Identifier: MIT
// The device paths made one at a time must equal the whole-job computation
// (device units for every path, then backlash over the concatenation, then
// overcut), and the text buffer and integer rounding the writers print with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/device/backlash.h"
#include "reference/backlash_whole.h"
#include "reference/device_whole.h"
#include "core/geometry/transform.h"
#include "core/writer/mod.h"
#include "core/writer/text_buffer.h"

namespace vexplot {
namespace {

// The device stage as a whole-list computation, built from the separately
// tested pieces: the reference the stream must match bit for bit.
std::vector<DevicePath> reference_device_paths(const PathList& paths, const CutConfig& c) {
    // Every path is converted to device units first; dp.source indexes back into paths, which is
    // how swivel ranges and closedness are looked up below.
    std::vector<DevicePath> dev = to_device_units(paths, c);
    // Backlash and overcut are given in millimetres, so multiplying by hpgl_units_per_mm puts them
    // in the same device units as the points.
    const double unit = c.hpgl_units_per_mm;
    // A per-direction setting wins when set; otherwise the per-axis value serves both directions,
    // e.g. backlash_x_pos 0.2 with backlash_x_neg unset gives 0.2 for positive moves and
    // backlash_x for negative ones.
    const double xp = c.backlash_x_pos.value_or(c.backlash_x), xn = c.backlash_x_neg.value_or(c.backlash_x);
    const double yp = c.backlash_y_pos.value_or(c.backlash_y), yn = c.backlash_y_neg.value_or(c.backlash_y);
    // Backlash depends on the previous move, even across path ends, so it runs over one
    // concatenated list of all points; ranges holds the swivel ranges shifted to indices in that
    // list.
    std::vector<Point> all;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const DevicePath& dp : dev) {
        // Only ranges with first < last and last inside the path survive, so reversed pairs like
        // (3,2) and overlong ones like (2,99) are dropped; the offset is all.size() before this
        // path is appended, e.g. a path starting at index 10 turns (1,3) into (11,13).
        for (const auto& [first, last] : paths[dp.source].swivel_ranges)
            if (first < last && last < dp.points.size()) ranges.emplace_back(all.size() + first, all.size() + last);
        all.insert(all.end(), dp.points.begin(), dp.points.end());
    }
    // The braces hold x positive, x negative, y positive, y negative and the deadband, each scaled
    // to device units.
    all = compensate_backlash(all, ranges, {xp * unit, xn * unit, yp * unit, yn * unit, c.backlash_deadband * unit});
    // The compensated list is walked in the order it was built, so each path gets back exactly its
    // own points.
    std::size_t at = 0;
    for (DevicePath& dp : dev) {
        for (Point& p : dp.points) p = all[at++];
        const std::size_t n = dp.points.size();
        // The negated comparison skips overcut when it is zero, negative or NaN; open paths are
        // also skipped when overcut_closed_only is set.
        if (!(c.overcut > 0.0) || (c.overcut_closed_only && !paths[dp.source].is_closed())) continue;
        const Point last = dp.points[n - 1], prev = dp.points[n - 2];
        // The extra point continues the direction of the last segment; k stretches that segment to
        // the overcut length, e.g. overcut 1.5 mm at 40 units/mm on a 20-unit segment gives k = 3,
        // a point 60 units past the end.
        const double ux = last.x - prev.x, uy = last.y - prev.y;
        const double len = std::sqrt(ux * ux + uy * uy);
        // A last segment shorter than 1e-9 units, or of NaN length, has no usable direction, so no
        // overcut point is added.
        if (!(len >= 1e-9)) continue;
        const double k = c.overcut * unit / len;
        dp.points.push_back({last.x + ux * k, last.y + uy * k});
    }
    return dev;
}

// Random open and closed paths, some too short to cut, some with swivel
// ranges (valid, reversed, out of range), zig-zagging so the backlash flips.
PathList random_job(std::mt19937& rng) {
    // Steps of at most 3 mm keep paths short and let the direction of travel change sign often,
    // which is what makes backlash compensation act.
    std::uniform_real_distribution<double> coord(-40.0, 120.0), step(-3.0, 3.0);
    std::uniform_int_distribution<int> count(0, 12);
    PathList paths;
    // Each job has one to thirteen paths, and a path may have anywhere from zero to twelve points
    // before closing.
    const int n = 1 + count(rng);
    for (int i = 0; i < n; ++i) {
        CutPath p;
        const int pts = count(rng);
        Point at{coord(rng), coord(rng)};
        for (int k = 0; k < pts; ++k) {
            p.points.push_back(at);
            at = {at.x + step(rng), at.y + step(rng)};
        }
        // Closing repeats the first point and marks the path closed, so a closed path has pts + 1
        // points.
        if (pts >= 3 && rng() % 2 == 0) {
            p.points.push_back(p.points.front());
            p.closed = Closed::Yes;
        }
        // (1,3) is valid for every path of four or more points; (3,2) is reversed and (2,99) runs
        // past the end, both there to be discarded.
        if (pts >= 4) {
            p.swivel_ranges.emplace_back(1, 3);
            if (rng() % 3 == 0) p.swivel_ranges.emplace_back(3, 2);
            if (rng() % 3 == 0) p.swivel_ranges.emplace_back(2, 99);
        }
        paths.push_back(std::move(p));
    }
    return paths;
}

// Each setting is applied to a fresh default CutConfig; the generator is shared, so every setting
// meets different random jobs.
TEST(DeviceStream, MatchesTheWholeJobComputationUnderEverySetting) {
    const struct {
        const char* name;
        void (*setup)(CutConfig&);
    } settings[] = {
        {"defaults", [](CutConfig&) {}},
        {"origin moved, rotated, mirrored",
         [](CutConfig& c) {
             c.preserve_origin = false;
             c.rotate = 33.0;
             c.mirror_x = true;
             c.scale = 1.7;
         }},
        {"uneven play with deadband",
         [](CutConfig& c) {
             c.backlash_x_pos = 0.2;
             c.backlash_x_neg = 0.05;
             c.backlash_y_neg = 0.0;
             c.backlash_deadband = 0.5;
         }},
        {"overcut on open paths too",
         [](CutConfig& c) {
             c.overcut = 1.5;
             c.overcut_closed_only = false;
         }},
        {"no backlash, no overcut",
         [](CutConfig& c) {
             c.backlash_x = 0.0;
             c.backlash_y = 0.0;
             c.overcut = 0.0;
         }},
    };
    std::mt19937 rng(7);
    for (const auto& s : settings) {
        CutConfig c;
        s.setup(c);
        for (int round = 0; round < 40; ++round) {
            const PathList paths = random_job(rng);
            // The reference is computed once per job and compared against the stream at three
            // piece sizes.
            const std::vector<DevicePath> want = reference_device_paths(paths, c);
            // Whole paths, and paths in pieces of a few points, as very long ones are.
            for (const std::size_t piece_points : {kPiecePoints, std::size_t{1}, std::size_t{3}}) {
                // piece_points caps the points per piece; sizes 1 and 3 force most paths to arrive
                // split across many pieces.
                DeviceStream stream(paths, c, piece_points);
                std::vector<DevicePath> got;
                while (const DevicePiece* piece = stream.next()) {
                    // A piece flagged first starts a new path; later pieces must carry the same
                    // source and are appended, so rebuilt paths can be compared whole.
                    if (piece->first) got.push_back(DevicePath{{}, piece->source});
                    ASSERT_FALSE(got.empty()) << s.name;
                    ASSERT_EQ(piece->source, got.back().source) << s.name;
                    ASSERT_FALSE(piece->points.empty()) << s.name;
                    got.back().points.insert(got.back().points.end(), piece->points.begin(), piece->points.end());
                }
                // Points are compared with exact equality, so the stream must reproduce the
                // reference bit for bit, not approximately.
                ASSERT_EQ(got.size(), want.size()) << s.name;
                for (std::size_t k = 0; k < want.size(); ++k) {
                    EXPECT_EQ(got[k].source, want[k].source) << s.name;
                    EXPECT_EQ(got[k].points, want[k].points) << s.name << ", path " << k << ", pieces of "
                                                             << piece_points;
                }
                EXPECT_EQ(stream.path_count(), want.size()) << s.name;
                EXPECT_EQ(stream.next(), nullptr) << s.name;  // stays at the end
            }
        }
    }
}

TEST(DeviceStream, ReleasingWriterGivesTheSameTextAndFreesThePoints) {
    CutConfig c;
    // Lifting at corners, swivel force and speed, and adaptive speed switch on more of each
    // writer's output, so the comparison covers those commands too.
    c.blade_corner_action = BladeCornerAction::Lift;
    c.swivel_force = 40;
    c.swivel_speed = 5;
    c.adaptive_speed = true;
    std::mt19937 rng(11);
    // Two random jobs joined give a longer job with more paths of every kind.
    PathList paths = random_job(rng);
    const PathList more = random_job(rng);
    paths.insert(paths.end(), more.begin(), more.end());
    for (const OutputFormat f : {OutputFormat::Brevan, OutputFormat::Toleno, OutputFormat::Hpgl, OutputFormat::Path,
                                 OutputFormat::BrevanPlain, OutputFormat::TolenoPlain}) {
        // The text from the writer that keeps the paths is the reference for the writer that
        // consumes them.
        const std::string kept = write_output(paths, c, f);
        for (const std::size_t piece_points : {kPiecePoints, std::size_t{2}}) {
            // A copy is moved in so the original paths stay available for the next format and
            // piece size.
            PathList consumed = paths;
            const TextBuffer text = write_output_text(std::move(consumed), c, f, TextBuffer(), piece_points);
            EXPECT_EQ(text.view(), kept) << "format " << static_cast<int>(f) << ", pieces of " << piece_points;
            // The consumed list keeps its length; only the points of written paths are freed, so
            // no path may still hold two or more points.
            ASSERT_EQ(consumed.size(), paths.size());
            for (const CutPath& p : consumed) {
                if (p.points.size() >= 2) ADD_FAILURE() << "points left after writing";
            }
        }
    }
}

// Integer coordinates round half to even and saturate; the writers take a
// shortcut for ordinary magnitudes, which must not show at its edges.
TEST(CoordinateText, IntegerRoundingAgreesAcrossTheShortcutBoundary) {
    // 2^52: from here upward every double is a whole number, so values around it test the edge
    // where no fraction is left to round.
    const double two52 = 4503599627370496.0;
    // This literal becomes 2^63 as a double, since the largest long long has no exact double; it,
    // 1e18 and 1e300 test saturation.
    const double big = 9223372036854775807.0;
    const double values[] = {0.0, -0.0, 0.4999999999999999, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 3.5, -3.5, 1234.5,
                             -1234.5, 7.49, -7.51, two52 - 0.5, -(two52 - 0.5), two52 - 1.5, two52, -two52,
                             two52 + 2.0, 2 * two52 + 2.0, 1e18, -1e18, big, -big, 1e300, -1e300,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 5e-324, -5e-324};
    const auto expected = [](double v) -> std::string {
        // NaN prints as 0, values at or above 2^63 saturate to the largest long long, and values
        // below -2^63 to the smallest.
        if (std::isnan(v)) return "0";
        if (v >= 9223372036854775808.0) return "9223372036854775807";
        if (v < -9223372036854775808.0) return "-9223372036854775808";
        // Half to even by hand: floor, then compare the remainder.
        const double f = std::floor(v);
        const double rest = v - f;
        double r = f;
        if (rest > 0.5 || (rest == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
        // Rounding up can reach 2^63 even after the earlier check passed, so saturation is checked
        // again on the rounded value.
        if (r >= 9223372036854775808.0) return "9223372036854775807";
        return std::to_string(static_cast<long long>(r));
    };
    for (const double v : values) {
        EXPECT_EQ(format_coordinate(v, 0), expected(v)) << v;
        TextBuffer pair;
        // append_pair prints x, a comma and y; passing y = -x checks that both signs go through
        // the same rounding.
        writer_detail::append_pair(pair, Point{v, -v}, 0);
        EXPECT_EQ(pair.str(), expected(v) + "," + expected(-v)) << v;
    }
}

TEST(TextBuffer, GrowsKeepsItsTextAndHandsItOverTerminated) {
    TextBuffer empty;
    // Even an empty buffer releases a NUL-terminated allocation, which the caller frees with
    // std::free.
    char* none = empty.release();
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    std::free(none);

    // Past the size where the buffer asks for large pages, in uneven steps.
    TextBuffer b;
    std::string want;
    const std::string block(997, 'k');
    // Appending goes on until the text passes 12 MiB; i % 31 varies each block's length so appends
    // end at uneven offsets.
    for (int i = 0; want.size() < (std::size_t{12} << 20); ++i) {
        const std::string piece = "PD" + std::to_string(i * 7919) + "," + std::to_string(i) + ";";
        b += piece;
        want += piece;
        b.append(block.data(), block.size() - static_cast<std::size_t>(i % 31));
        want.append(block, 0, block.size() - static_cast<std::size_t>(i % 31));
        // Every thousandth round adds a run of up to 4999 'x' through the count-and-character
        // append.
        if (i % 1000 == 0) {
            b.append(static_cast<std::size_t>(i % 5000), 'x');
            want.append(static_cast<std::size_t>(i % 5000), 'x');
        }
    }
    b.push_back('!');
    want.push_back('!');
    TextBuffer moved = std::move(b);
    EXPECT_TRUE(b.empty());
    ASSERT_EQ(moved.size(), want.size());
    EXPECT_TRUE(moved.view() == want);
    // strlen must equal the size, so the released text ends with a NUL right after the content and
    // has none inside.
    char* text = moved.release();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), want.size());
    EXPECT_EQ(std::memcmp(text, want.data(), want.size()), 0);
    EXPECT_TRUE(moved.empty());
    std::free(text);
}

}  // namespace
}  // namespace vexplot
