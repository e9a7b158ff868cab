// SPDX-License-Identifier: MIT
// Ordering, seams, leads and blade offset seen from outside: whole conversions
// through the C interface, read back from the path text (format 3).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vexplot.h"

namespace {

// A point in device units as read back from path text; with kPlain's configuration, device x
// follows the drawing's y and device y the drawing's x.
struct DevicePoint {
    long x = 0;
    long y = 0;
};
using DevicePaths = std::vector<std::vector<DevicePoint>>;

// Runs one whole conversion through the C interface and returns the output text, or an empty
// string when no text came back. Both returned strings are copied before they are released. A
// non-zero status is recorded as a test failure that carries the engine's error text, but the
// caller still gets whatever text there was.
std::string convert(const std::string& svg, const std::string& config, std::uint32_t format) {
    char* text = nullptr;
    char* error = nullptr;
    const std::int32_t status = vexplot_convert(svg.c_str(), config.c_str(), format, &text, &error);
    std::string out = text ? text : "";
    const std::string err = error ? error : "";
    vexplot_free_string(text);
    vexplot_free_string(error);
    EXPECT_EQ(status, 0) << err;
    return out;
}

// Every element gets its own fill; "none" leaves a path without a fill colour.
std::string svg_of(const std::vector<std::pair<std::string, std::string>>& paths) {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">";
    for (const auto& [d, fill] : paths) s += "<path fill=\"" + fill + "\" d=\"" + d + "\"/>";
    return s + "</svg>";
}

// Millimetre drawing, no knife or drive corrections: device = swapped axes x 40.
const std::string kPlain =
    R"({"svg_dpi":25.4,"blade_offset":0,"overcut":0,"backlash_x":0,"backlash_y":0)";

// Splits path text into cuts. Each "PU" starts a new cut, and each "PU" or "PD" adds one point, so
// "PU0,400;PD0,0;" gives one cut of two points. The text is expected to open with "PU", and every
// command is expected to be two letters, x, a comma and y, closed by ';'.
DevicePaths parse_path_text(const std::string& text) {
    DevicePaths paths;
    std::size_t i = 0;
    while (i < text.size()) {
        const bool up = text.compare(i, 2, "PU") == 0;
        const std::size_t end = text.find(';', i);
        const std::string body = text.substr(i + 2, end - i - 2);
        const std::size_t comma = body.find(',');
        // For the body "0,400" the comma is at index 1, so x is read from the start and y from
        // just after the comma, giving (0, 400).
        DevicePoint p{std::strtol(body.c_str(), nullptr, 10), std::strtol(body.c_str() + comma + 1, nullptr, 10)};
        if (up) paths.emplace_back();
        paths.back().push_back(p);
        i = end + 1;
    }
    return paths;
}

// Device box of a square given in drawing millimetres (axes swapped, 40 units a mm).
bool within(const std::vector<DevicePoint>& path, double x0, double y0, double x1, double y1) {
    // True only if every point lies in the drawing-space box. Device y is checked against the x
    // range and device x against the y range, each scaled by 40, so a drawing x of 40 mm must
    // appear as device y 1600.
    for (const DevicePoint& p : path) {
        if (p.y < x0 * 40 || p.y > x1 * 40 || p.x < y0 * 40 || p.x > y1 * 40) return false;
    }
    return true;
}

std::string square(double x0, double y0, double side) {
    const auto n = [](double v) { return std::to_string(v); };
    return "M" + n(x0) + " " + n(y0) + " L" + n(x0 + side) + " " + n(y0) + " L" + n(x0 + side) + " " + n(y0 + side) +
           " L" + n(x0) + " " + n(y0 + side) + " Z";
}

// Three input orders of the same nested squares must all give one cut order: the inner square (40
// to 60 mm) first, then the middle one, then the outer one.
TEST(StagesEndToEnd, NestedSquaresAreCutInnermostFirstWhateverTheInputOrder) {
    const std::string outer = square(0, 0, 100), middle = square(20, 20, 60), inner = square(40, 40, 20);
    for (const auto& order : std::vector<std::vector<std::string>>{{outer, middle, inner}, {inner, outer, middle},
                                                                    {middle, inner, outer}}) {
        std::vector<std::pair<std::string, std::string>> paths;
        for (const auto& d : order) paths.emplace_back(d, "none");
        // kPlain lacks its closing brace, so every caller appends either "}" or further settings
        // that end in "}".
        const DevicePaths cut = parse_path_text(convert(svg_of(paths), kPlain + "}", 3));
        ASSERT_EQ(cut.size(), 3u);
        EXPECT_TRUE(within(cut[0], 40, 40, 60, 60));
        EXPECT_TRUE(within(cut[1], 20, 20, 80, 80));
        // The negative checks tell the squares apart: the middle square reaches outside the inner
        // box, and the outer square reaches outside the middle box.
        EXPECT_FALSE(within(cut[1], 40, 40, 60, 60));
        EXPECT_FALSE(within(cut[2], 20, 20, 80, 80));
    }
}

TEST(StagesEndToEnd, OpenSegmentsAreTurnedToShortenTravelUnlessOrderingIsOff) {
    const std::string svg = svg_of({{"M10 0 L0 0", "none"}, {"M20 0 L30 0", "none"}});
    // With ordering on, the first segment, drawn from x = 10 to x = 0, is reversed so the knife
    // starts at drawing (0,0), which is device (0,0); its end at drawing (10,0) is device (0,400).
    // The second segment, from 20 to 30 mm, already starts at its nearer end and becomes device
    // 800 to 1200.
    EXPECT_EQ(convert(svg, kPlain + "}", 3), "PU0,0;PD0,400;PU0,800;PD0,1200;");
    // With ordering off, the first segment keeps its drawn direction and starts at device (0,400).
    EXPECT_EQ(convert(svg, kPlain + R"(,"optimize_path_order":false})", 3), "PU0,400;PD0,0;PU0,800;PD0,1200;");
}

TEST(StagesEndToEnd, RectangleSeamSitsInTheMiddleOfItsBottomEdge) {
    // The 100 x 50 mm rectangle's bottom edge runs along y = 50. Its middle, (50,50) mm, is device
    // (2000,2000), so the output must begin with a pen-up there.
    const std::string text = convert(svg_of({{"M0 0 L100 0 L100 50 L0 50 Z", "none"}}), kPlain + "}", 3);
    // rfind at position 0 works as a prefix test.
    EXPECT_EQ(text.rfind("PU2000,2000;", 0), 0u) << text;
}

TEST(StagesEndToEnd, FilledShapesGetLeadsOutsideAndUnfilledInside) {
    const std::string leads = kPlain + R"(,"use_lead_in_out":true})";
    const std::string box = square(100, 100, 50);
    // The same 50 mm square is converted once with a fill and once without one.
    const DevicePaths filled = parse_path_text(convert(svg_of({{box, "#000000"}}), leads, 3));
    const DevicePaths hollow = parse_path_text(convert(svg_of({{box, "none"}}), leads, 3));
    ASSERT_EQ(filled.size(), 1u);
    ASSERT_EQ(hollow.size(), 1u);
    // A filled shape's lead starts outside the square.
    EXPECT_FALSE(within({filled[0].front()}, 100, 100, 150, 150));
    // An unfilled shape's lead starts inside the square, at least 0.5 mm from every edge.
    EXPECT_TRUE(within({hollow[0].front()}, 100.5, 100.5, 149.5, 149.5));
    // The cut still goes round the whole square in both cases.
    EXPECT_GT(filled[0].size(), 5u);
    // A plain closed square has five points, so more than five means that lead points were added.
    EXPECT_GT(hollow[0].size(), 5u);
}

// Formats 0, 1 and 2 are each run with the "lift" corner action and swivel_force 10. The expected
// strings show force 10 and a force of 25 both written in formats 0 and 2, and force 10 written
// before a pen-down in format 1.
TEST(StagesEndToEnd, LiftWritesTheSwivelForceAroundCornerArcsInEveryDialect) {
    const std::string svg = svg_of({{square(0, 0, 20), "none"}});
    const std::string knife =
        R"({"svg_dpi":25.4,"blade_offset":0.4,"blade_corner_action":"lift","swivel_force":10,"overcut":0,"backlash_x":0,"backlash_y":0})";
    const std::string swivel =
        R"({"svg_dpi":25.4,"blade_offset":0.4,"swivel_force":10,"overcut":0,"backlash_x":0,"backlash_y":0})";
    const std::string hpgl = convert(svg, knife, 2);
    EXPECT_NE(hpgl.find("VS500;FS10;"), std::string::npos) << hpgl;
    EXPECT_NE(hpgl.find("VS500;FS25;"), std::string::npos) << hpgl;
    // The same swivel_force without the lift action writes no force-10 command.
    EXPECT_EQ(convert(svg, swivel, 2).find("FS10;"), std::string::npos);
    const std::string brevan = convert(svg, knife, 0);
    EXPECT_NE(brevan.find(" T1,0,500,10; D"), std::string::npos) << brevan;
    EXPECT_NE(brevan.find(" T1,0,500,25; D"), std::string::npos) << brevan;
    EXPECT_EQ(convert(svg, swivel, 0).find("T1,0,500,10;"), std::string::npos);
    const std::string toleno = convert(svg, knife, 1);
    EXPECT_NE(toleno.find("FS10;VS500;PD"), std::string::npos) << toleno;
    EXPECT_EQ(convert(svg, swivel, 1).find("FS10;"), std::string::npos);
}

TEST(StagesEndToEnd, BladeOffsetAddsSwivelPointsAndThePreAlignmentStroke) {
    const std::string svg = svg_of({{square(0, 0, 20), "none"}});
    const DevicePaths plain = parse_path_text(convert(svg, kPlain + "}", 3));
    // This configuration sets no blade_offset, so the engine's own default offset applies, unlike
    // kPlain's zero.
    const DevicePaths knife =
        parse_path_text(convert(svg, R"({"svg_dpi":25.4,"overcut":0,"backlash_x":0,"backlash_y":0})", 3));
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(knife.size(), 1u);
    // Four corners, each swept by an arc of several points, plus the stroke before the first cut.
    EXPECT_GT(knife[0].size(), plain[0].size() + 4 * 5);
}

}  // namespace
