// SPDX-License-Identifier: MIT
// Cutting from a path chosen in the preview: the rest of the job starts at
// exactly that path, where it was on the media, in the order the window would
// have cut it: the engine's order for the whole job, the job's order for cut
// by colour.
#include <gtest/gtest.h>

#include <cmath>

#include "conversion/color_conversion.h"
#include "production/production_job.h"

namespace {

using namespace cut_core;
using namespace cut_core::production;

CutJobPath P(std::string d, std::string id, std::string color = "") {
    CutJobPath p;
    p.d = std::move(d);
    p.id = std::move(id);
    p.strokeColor = std::move(color);
    return p;
}

CutJob Job(std::vector<CutJobPath> paths) {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.paths = std::move(paths);
    job.pathCount = job.paths.size();
    return job;
}

std::string Square(double x, double y, double s) {
    return "M" + FormatNumber(x) + " " + FormatNumber(y) + " h" + FormatNumber(s) + " v" + FormatNumber(s) + " h" +
           FormatNumber(-s) + " Z";
}

JobSettings Settings(int cutMode, double bladeOffset = 0.0) {
    JobSettings s;
    s.tools.plugin = PluginConfig{};
    s.cutMode = cutMode;
    s.currentCarrier = "toolcarrier1";
    if (bladeOffset > 0.0) {
        s.tools.applyCompensation = true;
        s.tools.compensation["toolcarrier1"] = {FormatNumber(bladeOffset), "0", "0"};
    }
    return s;
}

std::vector<Polyline> Preview(const CutJob& job, const JobSettings& s, const ProductionOptions& o = {}) {
    const PreparedJob r = PrepareProductionJob(job, s, o, PrepareMode::Window);
    EXPECT_TRUE(r.ok) << r.error;
    return ReadPathText(r.previewText);
}

double BoxDistance(const Polyline& a, const Polyline& b) {
    const Box x = BoundsOf({a}), y = BoundsOf({b});
    return std::max({std::fabs(x.minX - y.minX), std::fabs(x.maxX - y.maxX), std::fabs(x.minY - y.minY),
                     std::fabs(x.maxY - y.maxY)});
}

// Squares far from the origin, listed so that the optimised order differs
// from the job's order.
CutJob Squares() {
    return Job({P(Square(65, 47, 10), "far"), P(Square(5, 7, 10), "near"), P(Square(35, 47, 10), "mid"),
                P(Square(35, 7, 10), "second"), P("M5 30 L60 32", "line")});
}

TEST(CutFromHere, WholeJobStartsAtTheChosenPathInPlace) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE("cut mode " + std::to_string(mode));
        const CutJob job = Squares();
        const JobSettings s = Settings(mode);
        const std::vector<Polyline> full = Preview(job, s);
        ASSERT_EQ(full.size(), 5u);
        for (std::size_t k = 0; k < full.size(); ++k) {
            SCOPED_TRACE("from sub-path " + std::to_string(k));
            ProductionOptions o;
            o.fromSubPath = static_cast<int>(k);
            const ProductionJob plan = ApplyProduction(job, s, o);
            ASSERT_TRUE(plan.ok) << plan.error;
            EXPECT_EQ(plan.pathCount, 5u);
            const std::vector<Polyline> rest = Preview(job, s, o);
            // Exactly the sub-paths from the chosen one on, each where the
            // whole job put it.
            ASSERT_EQ(rest.size(), full.size() - k);
            for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_LE(BoxDistance(rest[i], full[k + i]), 1.0) << i;
            if (mode == 0) {
                for (std::size_t i = 0; i < rest.size(); ++i) {
                    ASSERT_EQ(rest[i].size(), full[k + i].size());
                    for (std::size_t j = 0; j < rest[i].size(); ++j) {
                        EXPECT_EQ(rest[i][j].x, full[k + i][j].x);
                        EXPECT_EQ(rest[i][j].y, full[k + i][j].y);
                    }
                }
            }
        }
    }
    // The optimised order is not the job's, so both orders were exercised.
    const std::vector<Polyline> inOrder = Preview(Squares(), Settings(0));
    const std::vector<Polyline> optimised = Preview(Squares(), Settings(1));
    EXPECT_GT(BoxDistance(inOrder[0], optimised[0]), 1.0);
}

TEST(CutFromHere, NestedShapesWithAKnifeOffsetStartAtTheChosenOne) {
    // Letters with their counters, 6 mm apart, cut with a 0.5 mm offset.
    const CutJob job = Job({
        P("M35 15 C46 15 50 22 50 30 C50 38 46 45 35 45 C24 45 20 38 20 30 C20 22 24 15 35 15 Z", "O-outer"),
        P("M35 21 C41 21 43 25 43 30 C43 35 41 39 35 39 C29 39 27 35 27 30 C27 25 29 21 35 21 Z", "O-inner"),
        P("M56 15 L70 15 C77 15 80 19 80 24 C80 29 77 33 70 33 L63 33 L63 45 L56 45 Z", "P-outer"),
        P("M63 21 L69 21 C72 21 73 22.5 73 24 C73 25.5 72 27 69 27 L63 27 Z", "P-inner"),
        P("M5 0 L155 0 A5 5 0 0 1 160 5 L160 55 A5 5 0 0 1 155 60 L5 60 A5 5 0 0 1 0 55 L0 5 A5 5 0 0 1 5 0 Z",
          "frame"),
    });
    for (int mode : {0, 1}) {
        SCOPED_TRACE("cut mode " + std::to_string(mode));
        const JobSettings s = Settings(mode, 0.5);
        const std::vector<Polyline> full = Preview(job, s);
        ASSERT_EQ(full.size(), 5u);
        for (std::size_t k = 0; k < full.size(); ++k) {
            SCOPED_TRACE("from sub-path " + std::to_string(k));
            ProductionOptions o;
            o.fromSubPath = static_cast<int>(k);
            const std::vector<Polyline> rest = Preview(job, s, o);
            ASSERT_EQ(rest.size(), full.size() - k);
            // The first path cut is the chosen one: nearer to it than to any other.
            std::size_t nearest = 0;
            for (std::size_t i = 1; i < full.size(); ++i) {
                if (BoxDistance(rest[0], full[i]) < BoxDistance(rest[0], full[nearest])) nearest = i;
            }
            EXPECT_EQ(nearest, k);
            // The knife turns into the first path from wherever it stands,
            // so that path's swivel may differ by up to the offset; the paths
            // after it follow the same turns as in the whole job.
            EXPECT_LE(BoxDistance(rest[0], full[k]), 0.5 * 2 * 40 + 1);
            if (mode == 0) {
                for (std::size_t i = 1; i < rest.size(); ++i) EXPECT_LE(BoxDistance(rest[i], full[k + i]), 1.0) << i;
            }
        }
    }
}

TEST(CutFromHere, PassesOfTheChosenPathAreAllCut) {
    const CutJob job = Squares();
    const JobSettings s = Settings(0);
    ProductionOptions o;
    o.passes = 2;
    const std::vector<Polyline> full = Preview(job, s, o);
    ASSERT_EQ(full.size(), 10u);
    // The second pass of the second path: both of its passes are cut again.
    o.fromSubPath = 3;
    const std::vector<Polyline> rest = Preview(job, s, o);
    ASSERT_EQ(rest.size(), 8u);
    for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_LE(BoxDistance(rest[i], full[2 + i]), 0.0) << i;
}

// Device units of the cuts (pen-down moves) of a colour job's first path,
// which ends at its "@;".
Box FirstPathBox(const std::string& device) {
    Box b;
    const std::string first = device.substr(0, device.find("@;"));
    for (std::size_t at = first.find(" D"); at != std::string::npos; at = first.find(" D", at + 2)) {
        const std::size_t comma = first.find(',', at);
        b.Add(Point2{std::stod(first.substr(at + 2, comma - at - 2)), std::stod(first.substr(comma + 1))});
    }
    return b;
}

TEST(CutFromHere, CutByColourGoesOnInItsOwnOrderFromTheChosenPath) {
    // Red and blue alternate in the job; the user put blue first, so blue's
    // paths are cut first, each colour's in the job's order.
    const CutJob job = Job({P(Square(5, 7, 10), "a", "#ff0000"), P(Square(35, 7, 10), "b", "#0000ff"),
                            P(Square(5, 37, 10), "c", "#ff0000"), P(Square(35, 37, 10), "d", "#0000ff"),
                            P(Square(65, 7, 10), "e", "#00ff00")});
    PluginConfig config;
    config.hasToolcarrier1 = config.hasToolcarrier2 = true;
    config.toolcarrier1 = ToolCarrierConfig{true, "SP1", "30", "120", "VS", "FS", "0.5", "0", "0"};
    config.toolcarrier2 = ToolCarrierConfig{false, "SP2", "20", "200", "VS", "FS", "0.25", "0", "0"};
    config.toolCarriers = {{"toolcarrier1", config.toolcarrier1}, {"toolcarrier2", config.toolcarrier2}};
    for (int mode : {0, 1}) {
        SCOPED_TRACE("cut mode " + std::to_string(mode));
        JobSettings s = Settings(mode);
        s.tools.plugin = config;
        s.tools.applyToolCommand = s.tools.applyToolParameters = true;
        std::vector<ColorRow> rows = BuildColorRows(job, config);
        ASSERT_EQ(rows.size(), 3u);
        rows.pop_back();  // green is not cut
        std::swap(rows[0], rows[1]);
        rows[0].carrier = "toolcarrier2";
        s.colorRows = rows;
        const std::vector<ColorAssignment> order = ColorCuttingOrder(job.paths, rows);
        ASSERT_EQ(order.size(), 4u);
        EXPECT_EQ(job.paths[order[0].path].id, "b");
        EXPECT_EQ(job.paths[order[2].path].id, "a");

        // The window's preview shows what is cut in the order it is cut:
        // blue's paths, then red's; green not at all.
        const std::vector<Polyline> full = Preview(job, s);
        ASSERT_EQ(full.size(), 4u);
        for (std::size_t k = 0; k < full.size(); ++k) {
            SCOPED_TRACE("from sub-path " + std::to_string(k));
            // The job path drawn there: device x runs along the job's y, and
            // colour jobs keep the job's coordinates.
            const Box drawn = BoundsOf({full[k]});
            std::size_t chosen = job.paths.size();
            for (std::size_t i = 0; i < job.paths.size(); ++i) {
                const Box b = BoundsOf(FlattenPathData(job.paths[i].d, 0.01));
                if (std::fabs(b.minY * 40 - drawn.minX) < 1 && std::fabs(b.minX * 40 - drawn.minY) < 1) chosen = i;
            }
            ASSERT_LT(chosen, job.paths.size());
            EXPECT_EQ(chosen, order[k].path) << "the preview plays the colours' order";
            ProductionOptions o;
            o.fromSubPath = static_cast<int>(k);
            const ProductionJob plan = ApplyProduction(job, s, o);
            EXPECT_EQ(plan.firstPath, chosen);
            const PreparedJob got = PrepareProductionJob(job, s, o, PrepareMode::Send);
            if (job.paths[chosen].id == "e") {
                EXPECT_FALSE(got.ok);
                EXPECT_EQ(got.error, "the chosen path has no colour that is cut");
                continue;
            }
            ASSERT_TRUE(got.ok) << got.error;
            std::size_t at = 0;
            while (order[at].path != chosen) ++at;
            CutJob expected = job;
            for (std::size_t i = 0; i < at; ++i) expected.paths[order[i].path].cut = false;
            const PreparedJob want = PrepareJob(expected, s, PrepareMode::Send);
            ASSERT_TRUE(want.ok) << want.error;
            EXPECT_EQ(got.deviceText, want.deviceText);
            // It starts with the chosen path's carrier and the chosen path,
            // where the job has it (colour jobs keep the job's coordinates).
            const std::string prefix = job.paths[chosen].strokeColor == "#0000ff" ? "SP2;VS20;FS200;" : "SP1;VS30;FS120;";
            EXPECT_EQ(got.deviceText.rfind(prefix, 0), 0u) << got.deviceText.substr(0, 80);
            const Box b = BoundsOf(FlattenPathData(job.paths[chosen].d, 0.01));
            const Box first = FirstPathBox(got.deviceText);
            EXPECT_DOUBLE_EQ(first.minX, b.minY * 40);
            EXPECT_DOUBLE_EQ(first.minY, b.minX * 40);
            EXPECT_DOUBLE_EQ(first.maxX, b.maxY * 40);
        }
    }
}

TEST(CutFromHere, AStalePathNumberIsRefused) {
    ProductionOptions o;
    o.fromSubPath = 99;
    const ProductionJob r = ApplyProduction(Squares(), Settings(0), o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the chosen path is not in the job any more; select it again");
}

}  // namespace
