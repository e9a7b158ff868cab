// SPDX-License-Identifier: MIT
// ormelcut-tool --svg run as a separate process: the drawing's job against
// the engine converting the drawing itself, what a drawing with nothing to
// cut says, and inputs that must fail quickly and clearly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/plugin_config.h"
#include "config/settings_store.h"
#include "conversion/drawing_job.h"
#include "conversion/engine_bridge.h"
#include "conversion/job_conversion.h"
#include "conversion/prepare_job.h"
#include "support/cut_jobs.h"
#include "support/loopback_cutter.h"
#include "support/temp_dir.h"
#include "support/tool_sandbox.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;

class SvgTool : public ::testing::Test, public test_support::ToolSandbox {
protected:
    SvgTool() : ToolSandbox(test_support::ToolExe()) {}
    using ToolSandbox::Run;  // not the fixture's own Run
};

// One command of the path text: PU or PD and its point.
struct Command {
    bool down = false;
    long x = 0, y = 0;
};

std::vector<Command> Commands(const std::string& text) {
    std::vector<Command> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ';');) {
        if (item.size() < 3) continue;
        Command c;
        c.down = item.compare(0, 2, "PD") == 0;
        const std::size_t comma = item.find(',');
        c.x = std::stol(item.substr(2, comma - 2));
        c.y = std::stol(item.substr(comma + 1));
        out.push_back(c);
    }
    return out;
}

// The pen-down runs, each starting at its pen-up point.
std::vector<std::vector<Command>> Strokes(const std::vector<Command>& commands) {
    std::vector<std::vector<Command>> out;
    for (const Command& c : commands) {
        if (!c.down || out.empty()) out.emplace_back();
        out.back().push_back(c);
    }
    return out;
}

double DistanceToPolyline(const Command& p, const std::vector<Command>& line) {
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double ax = line[i].x, ay = line[i].y, bx = line[i + 1].x, by = line[i + 1].y;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
    }
    if (line.size() == 1) best = std::hypot(p.x - line[0].x, p.y - line[0].y);
    return best;
}

double Hausdorff(const std::vector<Command>& a, const std::vector<Command>& b) {
    double worst = 0;
    for (const Command& p : a) worst = std::max(worst, DistanceToPolyline(p, b));
    for (const Command& p : b) worst = std::max(worst, DistanceToPolyline(p, a));
    return worst;
}

std::vector<fs::path> Drawings() {
    std::vector<fs::path> out;
    for (const fs::path& folder : {fs::path(test_support::FixturesDir()) / "svg_drawings", fs::path(test_support::SourceDir()) / "examples" / "svg"}) {
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().extension() == ".svg") out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The two routes a drawing can take to the cutter: through the job the tool
// makes of it (--svg), and straight into the engine (vexplot-convert) with
// the configuration the host converts with, reading the drawing at the dpi
// the host reads it at. Both read it with the same reader, but not to the
// same bits, so the texts are compared for the same geometry, not byte for
// byte:
//  - The job's path data is millimetres as text, which the engine reads back
//    in single precision; straight from the drawing the engine multiplies its
//    single-precision user units by 25.4 / 96 in double precision. The
//    coordinates differ in the last float bit (about 1e-7 of their size),
//    which moves a device coordinate by one unit where it lies within that
//    noise of a rounding boundary: drawings in pixels have many at exactly
//    half a unit (6 px is 63.5 units).
//  - A quadratic curve reaches the job as the same curve written as a cubic,
//    and the flattener subdivides cubics differently from quadratics.
// So: the same strokes in the same order; without quadratic curves the same
// commands and vertex counts with every coordinate within one unit (for
// these drawings the subdivision makes the same choices on both routes); with
// them, every stroke within 2 x the flatness tolerance plus a unit of the
// other (0.125 mm).
TEST_F(SvgTool, EveryDrawingCutsTheSameThroughItsJobAsStraightFromTheEngine) {
    // The configuration an export converts with, as bench_host_document writes it.
    cut_core::JsonSettingsStore store(Root() / "config" / "settings");
    const cut_core::CutJob none;
    const cut_core::JobSettings settings = cut_core::ExportJobSettings(none, cut_core::LoadPluginConfig(""), store);
    const cut_core::ConversionOptions options =
        cut_core::BuildConversionOptions(settings.tools, settings.currentCarrier, settings.cutMode);
    const std::string config = Write("host.json",
                                     cut_core::ComposeEngineConfig(options, cut_core::kDrawingSvgDpi, false));
    int exact = 0;
    const std::vector<fs::path> drawings = Drawings();
    ASSERT_GE(drawings.size(), 8u);
    for (const fs::path& drawing : drawings) {
        SCOPED_TRACE(drawing.filename().string());
        ASSERT_EQ(Run({"--svg", drawing.string(), "--export-plt", "out/job.plt"}), 0) << Err();
        ASSERT_EQ(RunProgram(test_support::ConvertExe(), {drawing.string(), "--config", config, "--format", "3", "-o",
                                                    "out/engine.plt"}),
                  0)
            << Err();
        const std::string viaJob = ReadFile(Root() / "out" / "job.plt");
        const std::string direct = ReadFile(Root() / "out" / "engine.plt");
        ASSERT_FALSE(direct.empty());
        if (viaJob == direct) {
            ++exact;
            continue;
        }
        const auto a = Strokes(Commands(viaJob)), b = Strokes(Commands(direct));
        ASSERT_EQ(a.size(), b.size());
        const bool quadratic = ReadFile(drawing).find(" Q ") != std::string::npos;
        for (std::size_t s = 0; s < a.size(); ++s) {
            if (quadratic) {
                EXPECT_LE(Hausdorff(a[s], b[s]), 2 * 0.05 * 40 + 1) << "stroke " << s;
                continue;
            }
            ASSERT_EQ(a[s].size(), b[s].size()) << "stroke " << s;
            for (std::size_t i = 0; i < a[s].size(); ++i) {
                EXPECT_EQ(a[s][i].down, b[s][i].down);
                EXPECT_LE(std::abs(a[s][i].x - b[s][i].x), 1) << "stroke " << s << " point " << i;
                EXPECT_LE(std::abs(a[s][i].y - b[s][i].y), 1) << "stroke " << s << " point " << i;
            }
        }
    }
    // Drawings in millimetres with round numbers come out byte for byte.
    EXPECT_GE(exact, 1);
}

TEST_F(SvgTool, SkippedElementsAreSaidOnceAndTheRestIsCut) {
    Write("label.svg", R"~(<svg xmlns="http://www.w3.org/2000/svg" width="50mm" height="20mm" viewBox="0 0 50 20">
  <rect x="1" y="1" width="48" height="18" fill="none" stroke="#000"/>
  <text x="5" y="12">SALE</text><text x="30" y="12">50%</text><image href="logo.png" width="5" height="5"/>
</svg>)~");
    ASSERT_EQ(Run({"--svg", "label.svg", "--export-plt", "out/label.plt"}), 0) << Err();
    EXPECT_EQ(Err(),
              "ormelcut-tool: 2 text elements skipped: convert text to paths first; 1 image element skipped: bitmaps "
              "cannot be cut, trace them to paths first\n");
    EXPECT_EQ(ReadFile(Root() / "out" / "label.plt"), "PU0,0;PD0,1920;PD720,1920;PD720,0;PD0,0;");
    EXPECT_EQ(ToolLog(), (std::vector<std::string>{
                             "ormelcut-tool export-plt started",
                             "label.svg: 2 text elements skipped: convert text to paths first; 1 image element "
                             "skipped: bitmaps cannot be cut, trace them to paths first",
                             "export-plt completed"}));
}

TEST_F(SvgTool, ADrawingGivenAsJobIsTakenAsTheDrawing) {
    // The menu entry and a file manager hand any file over as --job.
    Write("box.svg", R"~(<svg xmlns="http://www.w3.org/2000/svg" width="50mm" height="20mm" viewBox="0 0 50 20">
  <rect x="1" y="1" width="48" height="18" fill="none" stroke="#000"/></svg>)~");
    ASSERT_EQ(Run({"--svg", "box.svg", "--export-plt", "out/svg.plt"}), 0) << Err();
    ASSERT_EQ(Run({"--job", "box.svg", "--export-plt", "out/job.plt"}), 0) << Err();
    EXPECT_EQ(ReadFile(Root() / "out" / "job.plt"), "PU0,0;PD0,1920;PD720,1920;PD720,0;PD0,0;");
    EXPECT_EQ(ReadFile(Root() / "out" / "job.plt"), ReadFile(Root() / "out" / "svg.plt"));
}

// Each fails with exit 1 and says why, within the test's time limit and
// without taking memory beyond the input's few multiples.
TEST_F(SvgTool, BadDrawingsFailClearly) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    Write("photo.svg", png);
    Write("job.svg", test_support::CutJobJson(R"({"d":"M0 0 L10 0"})"));
    Write("words.svg",
          R"~(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="20"><text>A</text><g><text>B</text></g></svg>)~");
    // A billion rectangles asked for in a few hundred bytes.
    std::string bomb = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><defs><rect id="p0" width="1" height="1"/>)~";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<g id=\"p" + std::to_string(i) + "\">";
        for (int k = 0; k < 10; ++k) bomb += "<use href=\"#p" + std::to_string(i - 1) + "\"/>";
        bomb += "</g>";
    }
    Write("bomb.svg", bomb + R"~(</defs><use href="#p9"/></svg>)~");
    {
        // 50 MB: a photograph embedded in the drawing, and nothing else.
        std::ofstream big(Root() / "big.svg", std::ios::binary);
        big << R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><image width="100" height="100" href="data:image/png;base64,)~";
        const std::string block(1 << 20, 'A');
        for (int i = 0; i < 50; ++i) big << block;
        big << R"~("/></svg>)~";
    }
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"photo.svg", "not an SVG drawing: the file holds binary data"},
        {"job.svg", "not an SVG drawing: the file holds JSON (a cut job is opened with --job)"},
        {"words.svg", "the drawing has nothing to cut: 2 text elements skipped: convert text to paths first"},
        {"bomb.svg", "not an SVG drawing: use references expand to more than 250000 elements"},
        {"big.svg", "the drawing has nothing to cut: 1 image element skipped: bitmaps cannot be cut"},
        {"missing.svg", "cannot open drawing file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"--svg", c.file, "--export-plt", "out/x.plt"}), 1) << c.file;
        EXPECT_NE(Err().find("Failed to load cut job: " + std::string(c.says)), std::string::npos)
            << c.file << ": " << Err();
        EXPECT_NE(ToolLog().back().find(c.says), std::string::npos) << c.file;
        EXPECT_FALSE(fs::exists(Root() / "out" / "x.plt")) << c.file;
    }
}

TEST_F(SvgTool, JobAndSvgTogetherIsAUsageError) {
    Write("a.svg", R"~(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><rect width="1" height="1"/></svg>)~");
    EXPECT_EQ(Run({"--job", "a.json", "--svg", "a.svg", "--export-plt", "out/a.plt"}), 2);
    EXPECT_NE(Err().find("--job and --svg cannot be given together"), std::string::npos) << Err();
    EXPECT_EQ(Run({"--export-plt", "out/a.plt", "--svg"}), 2);
}

TEST_F(SvgTool, SendCutsTheDrawingsJobAndSaysWhatItSkipped) {
    const std::string drawing = (fs::path(test_support::FixturesDir()) / "svg_drawings" / "editor_layers.svg").string();
    const std::string config = Write("bin/plugin_config.json", R"({"clientname":"brevan"})");
    cut_core::JsonSettingsStore store(Root() / "config" / "expected");
    const std::string expected =
        cut_core::PrepareJob(cut_core::LoadJobFromSvg(drawing),
                             cut_core::StoredJobSettings(cut_core::LoadPluginConfig(config), store),
                             cut_core::PrepareMode::Send)
            .deviceText;
    ASSERT_FALSE(expected.empty());
    test_support::LoopbackCutter cutter;
    ASSERT_EQ(Run({"--svg", drawing, "--send", cutter.Target()}), 0) << Err();
    ASSERT_TRUE(cutter.WaitForClose());
    EXPECT_EQ(cutter.Received(), expected);
    const std::string said = "ormelcut-tool: 1 text element skipped: convert text to paths first\n";
    EXPECT_EQ(Err().find(said), 0u) << Err();
    EXPECT_EQ(Err().find(said, 1), std::string::npos) << Err();
}

}  // namespace
