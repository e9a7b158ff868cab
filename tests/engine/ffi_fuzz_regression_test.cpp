// SPDX-License-Identifier: MIT
// Inputs found by fuzzing the engine, and the hostile shapes every reader of
// the engine must survive: each ends with a result or an error, never a
// crash, a runaway recursion or an output out of proportion to the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "vexplot.h"
#include "support/test_paths.h"

namespace {

struct Outcome {
    std::int32_t status = 0;
    std::string text;
    std::string error;
};

Outcome Convert(const std::string& svg, const std::string& config, std::uint32_t format) {
    char* text = nullptr;
    char* error = nullptr;
    Outcome o;
    o.status = vexplot_convert(svg.c_str(), config.c_str(), format, &text, &error);
    if (text) o.text = text;
    if (error) o.error = error;
    vexplot_free_string(text);
    vexplot_free_string(error);
    return o;
}

std::string Repeat(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

std::string Svg(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">" +
           body + "</svg>";
}

std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(test_support::FixturesDir()) + "/fuzz/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sign example with one arc's end point moved to 1e31: that arc alone
// used to flatten into 65000 points (2.8 MB of path text).
TEST(EngineFuzzRegression, HugeArcGivesAProportionateOutput) {
    const std::string svg = ReadFixture("svg_huge_arc.svg");
    ASSERT_FALSE(svg.empty());
    for (std::uint32_t format : {2u, 3u}) {
        const Outcome o = Convert(svg, "", format);
        ASSERT_EQ(o.status, 0) << o.error;
        EXPECT_LT(o.text.size(), 300000u) << format;
    }
}

TEST(EngineFuzzRegression, DeepNestingEndsWithAResultOrAnError) {
    const std::size_t n = 100000;
    const std::string path = "<path d=\"M0 0 L10 0 L10 10 Z\"/>";
    // Nested groups are walked without recursion.
    Outcome o = Convert(Svg(Repeat("<g>", n) + path + Repeat("</g>", n)), "", 3);
    EXPECT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(o.text, Convert(Svg(path), "", 3).text);
    // Unclosed elements are the XML reader's error.
    o = Convert(Svg(Repeat("<g>", n)), "", 3);
    EXPECT_EQ(o.status, -1);
    // The configuration reader skips an unknown key's value however deep it is,
    // and reports brackets that never close.
    o = Convert(Svg(path), "{\"extra\":" + Repeat("[", n) + Repeat("]", n) + ",\"speed\":7}", 2);
    EXPECT_EQ(o.status, 0) << o.error;
    EXPECT_NE(o.text.find("VS7;"), std::string::npos) << o.text;
    o = Convert(Svg(path), "{\"extra\":" + Repeat("{\"a\":", n), 2);
    EXPECT_EQ(o.status, -3);
    o = Convert(Svg(path), Repeat("[", n), 2);
    EXPECT_EQ(o.status, -3);
}

TEST(EngineFuzzRegression, EntityBombIsABoundedError) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        doc += "<!ENTITY l" + std::to_string(i) + " \"" + Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
    doc += "]><svg xmlns=\"http://www.w3.org/2000/svg\"><title>&l9;</title>"
           "<path id=\"&l9;\" d=\"M0 0 L10 0 L10 10 Z\"/></svg>";
    const Outcome o = Convert(doc, "", 3);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.error, "SVG 解析失败: entity references expand to more than 1000000 references");
    EXPECT_TRUE(o.text.empty());
}

// Numbers past the double range, negative zero and non-numbers: the JSON
// reader refuses what it cannot hold, the SVG reader keeps the document.
TEST(EngineFuzzRegression, AwkwardNumbersGiveAResultOrAnError) {
    const std::string square = Svg("<path d=\"M0 0 L10 0 L10 10 Z\"/>");
    EXPECT_EQ(Convert(square, "{\"svg_dpi\":1e400}", 2).status, -3);
    EXPECT_EQ(Convert(square, "{\"svg_dpi\":NaN}", 2).status, -3);
    EXPECT_EQ(Convert(square, "{\"svg_dpi\":-0}", 2).status, -2);
    for (const char* config : {"{\"flatness_tolerance\":1e-300}", "{\"hpgl_units_per_mm\":1e308}",
                               "{\"scale\":1e308,\"rotate\":1e300}", "{\"coord_decimals\":4294967295}",
                               "{\"blade_offset\":1e308}", "{\"overcut\":1e308,\"backlash_x\":1e308}",
                               "{\"use_lead_in_out\":true,\"lead_position_candidates\":18446744073709551615}",
                               "{\"adaptive_speed\":true,\"min_speed\":-2147483648,\"speed\":2147483647}"}) {
        for (std::uint32_t format = 0; format < 6; ++format) {
            const Outcome o = Convert(square, config, format);
            EXPECT_EQ(o.status, 0) << config << " format " << format << ": " << o.error;
        }
    }
    for (const char* d : {"M0 0 L1e400 1", "M-0 -0 L-0 5 L5 -0 z", "M0 0 LNaN 1", "M0 0 L3.4e38 3.4e38 L-3.4e38 0",
                          "M0 0 A1e400 1e-400 1e400 1 1 10 10", "M1e-320 1e-320 L2e-320 0 z"}) {
        const Outcome o = Convert(Svg(std::string("<path d=\"") + d + "\"/>"), "", 2);
        EXPECT_TRUE(o.status == 0 || o.status == -1) << d << ": " << o.status << " " << o.error;
    }
}

}  // namespace
