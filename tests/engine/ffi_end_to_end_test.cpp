// SPDX-License-Identifier: MIT
// Whole conversions through the C interface, checked against exact texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexplot.h"
#include "support/test_paths.h"

namespace {

struct Outcome {
    std::int32_t status = 0;
    std::string text;
    std::string error;
};

// Copies both outputs into std::string and then frees them. vexplot_free_string is called even
// when a pointer stayed null, which the C checks show is accepted.
Outcome convert(const std::string& svg, const char* config, std::uint32_t format) {
    char* text = nullptr;
    char* error = nullptr;
    Outcome o;
    o.status = vexplot_convert(svg.c_str(), config, format, &text, &error);
    if (text) o.text = text;
    if (error) o.error = error;
    vexplot_free_string(text);
    vexplot_free_string(error);
    return o;
}

// The host's document shape: a large canvas whose viewBox equals it, so user
// units pass through unscaled; svg_dpi 25.4 makes one unit one millimetre.
std::string host_svg(const std::vector<std::string>& path_data) {
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000000\" height=\"1000000\" "
        "viewBox=\"0 0 1000000 1000000\">";
    for (const auto& d : path_data) s += "<path d=\"" + d + "\"/>";
    return s + "</svg>";
}

// Zeroes the blade offset, overcut and backlash and keeps the drawing's path order, so the output
// holds only the outline's own coordinates.
constexpr const char* kPlainConfig =
    R"({"svg_dpi":25.4,"optimize_path_order":false,"blade_offset":0,"overcut":0,"backlash_x":0,"backlash_y":0})";

TEST(EngineEndToEnd, TenMillimetreSquareInHpgl) {
    const Outcome o = convert(host_svg({"M0,0 L10,0 L10,10 L0,10 Z"}), kPlainConfig, 2);
    ASSERT_EQ(o.status, 0) << o.error;
    // 10 mm becomes 400, so the output uses 40 units per millimetre. The first move, to (10,0),
    // comes out as 0,400, so x and y trade places.
    EXPECT_EQ(o.text, "IN;SP1;FS25;VS500;PU0,0;PD0,400,400,400,400,0,0,0;PU;SP0;");
}

TEST(EngineEndToEnd, TenMillimetreSquareInPlainFormats) {
    const std::string svg = host_svg({"M0,0 L10,0 L10,10 L0,10 Z"});
    const Outcome path_text = convert(svg, kPlainConfig, 3);
    ASSERT_EQ(path_text.status, 0) << path_text.error;
    EXPECT_EQ(path_text.text, "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    // Format 5 gives the same text as format 3 for this shape, while format 4 writes the moves as
    // U and D between IN and @.
    const Outcome toleno_plain = convert(svg, kPlainConfig, 5);
    EXPECT_EQ(toleno_plain.text, "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    const Outcome brevan_plain = convert(svg, kPlainConfig, 4);
    EXPECT_EQ(brevan_plain.text, "IN IN U0,0 D0,400 D400,400 D400,0 D0,0 U0,0 @;");
}

// The header and trailer each format writes for a document without paths; formats 3 and 5 write
// nothing at all.
TEST(EngineEndToEnd, DocumentWithoutPathsGivesOnlyHeaderAndTrailer) {
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {0, "T1,0,500,25;IN IN U0,0 @;"},
        {1, "IN;FS60;VS200;PU0,0;PD1,1;PU0,0;SP1;FS25;VS500;PU0,0; @ @"},
        {2, "IN;SP1;FS25;VS500;PU;SP0;"},
        {3, ""},
        {4, "IN IN U0,0 @;"},
        {5, ""},
    };
    for (const auto& [format, text] : expected) {
        const Outcome o = convert(host_svg({}), nullptr, format);
        ASSERT_EQ(o.status, 0) << "format " << format << ": " << o.error;
        EXPECT_EQ(o.text, text) << "format " << format;
    }
}

// For the same drawing, brevan_zc1 on and off must give identical format-0 text, which begins with
// the same header as the empty document.
TEST(EngineEndToEnd, BrevanFormatIgnoresTheZc1Switch) {
    const std::string svg = host_svg({"M0,0 L10,0 L10,10 L0,10 Z", "M20,0 L30,5"});
    const Outcome off = convert(svg, R"({"svg_dpi":25.4,"brevan_zc1":false})", 0);
    const Outcome on = convert(svg, R"({"svg_dpi":25.4,"brevan_zc1":true})", 0);
    ASSERT_EQ(off.status, 0) << off.error;
    ASSERT_EQ(on.status, 0) << on.error;
    EXPECT_EQ(on.text, off.text);
    EXPECT_EQ(on.text.rfind("T1,0,500,25;IN IN", 0), 0u) << on.text;
}

// A null pointer, blank text and {} must all select the defaults, giving the same text in each of
// formats 0 to 5.
TEST(EngineEndToEnd, NullSpacesAndEmptyObjectConfigurationsAgree) {
    const std::string svg = host_svg({"M0,0 L10,0 L10,10 L0,10 Z"});
    for (std::uint32_t format = 0; format <= 5; ++format) {
        const Outcome by_null = convert(svg, nullptr, format);
        ASSERT_EQ(by_null.status, 0) << by_null.error;
        EXPECT_EQ(convert(svg, "   ", format).text, by_null.text) << format;
        EXPECT_EQ(convert(svg, "{}", format).text, by_null.text) << format;
    }
}

TEST(EngineEndToEnd, ExampleSignConvertsInEveryFormat) {
    // Reads the example as raw bytes from the source tree; the test stops if the file cannot be
    // opened.
    std::ifstream in(std::string(test_support::SourceDir()) + "/examples/sign.svg", std::ios::binary);
    ASSERT_TRUE(in) << "examples/sign.svg missing";
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string svg = buffer.str();
    for (std::uint32_t format = 0; format <= 5; ++format) {
        const Outcome o = convert(svg, nullptr, format);
        ASSERT_EQ(o.status, 0) << "format " << format << ": " << o.error;
        // Border, circle, the letters with their counters: many pen-down moves.
        EXPECT_NE(o.text.find(format == 0 || format == 4 ? " D" : "PD"), std::string::npos) << format;
    }
    // Eight outlines, each starting with a pen-up: border, circle, O and P with their counters, E, N.
    const Outcome path_text = convert(svg, nullptr, 3);
    // Counts every PU by searching again from one character past the previous match.
    std::size_t pen_ups = 0;
    for (std::size_t at = path_text.text.find("PU"); at != std::string::npos; at = path_text.text.find("PU", at + 1))
        ++pen_ups;
    EXPECT_EQ(pen_ups, 8u) << path_text.text;
}

}  // namespace
