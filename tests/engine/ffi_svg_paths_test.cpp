// SPDX-License-Identifier: MIT
// vexplot_svg_paths: a drawing's path elements in millimetres, read by the
// engine's own reader. Coordinates are worked out by hand and compared to
// 1e-4 mm (the reader keeps single precision); the other fields exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vexplot.h"

namespace {

// The status, the parsed JSON reply (left null when none came back) and the error text.
struct Outcome {
    std::int32_t status = 0;
    nlohmann::json json;
    std::string error;
};

// Calls vexplot_svg_paths with the given configuration, which is empty by default. It parses the
// returned text with nlohmann::json, which throws on malformed JSON, copies the error, and
// releases both strings afterwards.
Outcome read(const std::string& svg, const char* config = "") {
    char* json = nullptr;
    char* error = nullptr;
    Outcome o;
    o.status = vexplot_svg_paths(svg.c_str(), config, &json, &error);
    if (json) o.json = nlohmann::json::parse(json);
    if (error) o.error = error;
    vexplot_free_string(json);
    vexplot_free_string(error);
    return o;
}

// A 200 x 200 mm page, one user unit a millimetre.
std::string page(const std::string& body) {
    // A width and height of 200mm over a 200-unit viewBox make one user unit one millimetre. xlink
    // is declared so that use elements can also be tested with xlink:href.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">" +
           body + "</svg>";
}

// Path data as tokens: command letters and numbers.
std::vector<std::string> tokens(const std::string& d) {
    // Splits on single spaces only and skips empty runs. "M 0 0 L 1 1" gives six tokens, while
    // text without spaces, such as "M0,0", would stay one token.
    std::vector<std::string> out;
    std::string cur;
    for (char c : d) {
        if (c == ' ') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Same commands, numbers within 1e-4 mm.
::testing::AssertionResult SameData(const std::string& got, const std::string& want) {
    // The token counts must match first. A token is treated as a command when the expected token
    // starts with a letter, and it must then match exactly. Otherwise both tokens are read as
    // numbers and may differ by at most 1e-4.
    const auto g = tokens(got), w = tokens(want);
    if (g.size() != w.size()) return ::testing::AssertionFailure() << "got \"" << got << "\", want \"" << want << "\"";
    for (std::size_t i = 0; i < g.size(); ++i) {
        const bool letter = std::isalpha(static_cast<unsigned char>(w[i][0])) != 0;
        if (letter ? g[i] != w[i] : std::fabs(std::stod(g[i]) - std::stod(w[i])) > 1e-4) {
            return ::testing::AssertionFailure() << "token " << i << ": got \"" << got << "\", want \"" << want << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

struct GeometryCase {
    const char* name;
    std::string svg;
    std::vector<std::string> data;  // one per listed path, in order
};

// Every case must be read successfully and must give exactly as many paths as listed, in document
// order.
void expect_geometry(const std::vector<GeometryCase>& cases) {
    for (const GeometryCase& c : cases) {
        const Outcome o = read(c.svg);
        ASSERT_EQ(o.status, VEXPLOT_OK) << c.name << ": " << o.error;
        const auto& paths = o.json.at("paths");
        ASSERT_EQ(paths.size(), c.data.size()) << c.name << "\n" << o.json.dump();
        for (std::size_t i = 0; i < c.data.size(); ++i) {
            const std::string d = paths[i].at("d");
            EXPECT_TRUE(SameData(d, c.data[i])) << c.name << ", path " << i;
            // The returned data may use only absolute M, L, C and Z. Any other command letter, or
            // a lowercase m, l, c or z, fails the case.
            EXPECT_EQ(d.find_first_of("QqSsTtAaHhVvmlcz"), std::string::npos) << c.name << ": " << d;
        }
    }
}

// 4/3 tan(pi/8): a quarter circle's control point distance per unit radius.
constexpr double kKappa = 0.5522847498307936;

// At 100 mm over 200 units, each unit is 0.5 mm, so the rect at (20,10) measuring 40 x 20 becomes
// 10,5 to 30,15. Without a viewBox, 96 px make an inch, or 25.4 mm. The lengths 1cm, 0.5in and
// 72pt become 10, 12.7 and 25.4 mm.
TEST(SvgPaths, UnitsAndViewBoxGiveMillimetres) {
    expect_geometry({
        {"mm size, viewBox of half millimetres",
         R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="50mm" viewBox="0 0 200 100">)~"
         R"~(<rect x="20" y="10" width="40" height="20"/></svg>)~",
         {"M 10 5 L 30 5 L 30 15 L 10 15 Z"}},
        {"px without a viewBox: 96 to the inch",
         R"~(<svg xmlns="http://www.w3.org/2000/svg" width="192" height="96"><path d="M 0 0 L 96 0 L 96 48"/></svg>)~",
         {"M 0 0 L 25.4 0 L 25.4 12.7"}},
        {"inches, viewBox centred by preserveAspectRatio",
         // 100 units fit 1 in: 0.254 mm each, centred in 2 in (12.7 mm margin).
         R"~(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 100 100">)~"
         R"~(<line x1="0" y1="0" x2="100" y2="100"/></svg>)~",
         {"M 12.7 0 L 38.1 25.4"}},
        {"lengths with units on a page without a viewBox",
         R"~(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="200mm">)~"
         R"~(<rect x="1cm" y="0.5in" width="72pt" height="10mm"/></svg>)~",
         {"M 10 12.7 L 35.4 12.7 L 35.4 22.7 L 10 22.7 Z"}},
    });
}

// rotate(90) maps the rect's corner (1,1) to (-1,1), scale(2) takes that to (-2,2), and
// translate(10,20) gives (8,22). The nested svg maps its 10-unit viewBox onto 20 units at (10,10),
// a scale of 2. A symbol with a unit viewBox, used at 4 x 4, becomes a 4 mm square. The originals
// inside defs and symbol are not listed themselves.
TEST(SvgPaths, TransformsNestedViewportsAndUseAreApplied) {
    expect_geometry({
        {"nested transforms",
         // rotate(90) takes (x, y) to (-y, x); then scale 2 and translate (10, 20).
         page(R"~(<g transform="translate(10,20)"><g transform="scale(2)">)~"
              R"~(<rect x="1" y="1" width="2" height="3" transform="rotate(90)"/></g></g>)~"),
         {"M 8 22 L 8 26 L 2 26 L 2 22 Z"}},
        {"nested svg with its own viewBox",
         page(R"~(<svg x="10" y="10" width="20" height="20" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>)~"),
         {"M 10 10 L 30 10 L 30 30 L 10 30 Z"}},
        {"use with x and y, and with a transform, both after the drawn original",
         page(R"~(<defs><rect id="r" width="5" height="5"/></defs><path d="M 0 0 L 1 1"/>)~"
              R"~(<use href="#r" x="10" y="20"/><use xlink:href="#r" transform="translate(100,0) scale(2)"/>)~"),
         {"M 0 0 L 1 1", "M 10 20 L 15 20 L 15 25 L 10 25 Z", "M 100 0 L 110 0 L 110 10 L 100 10 Z"}},
        {"use of a symbol sized by the use",
         page(R"~(<symbol id="s" viewBox="0 0 1 1"><rect width="1" height="1"/></symbol>)~"
              R"~(<use href="#s" x="50" y="50" width="4" height="4"/>)~"),
         {"M 50 50 L 54 50 L 54 54 L 50 54 Z"}},
    });
}

// The circle starts at its right-hand point (60,50) and runs next to (50,60), which is clockwise
// on a y-down page. The arc with sweep flag 1 from (10,10) to (30,10) has its centre at (20,10)
// and passes over (20,0). The quadratic's control points become (20,20) and (40,20), two thirds of
// the way from each end towards (30,30). After z, the relative "m 20 0" counts from the subpath's
// start (5,5) and gives (25,5).
TEST(SvgPaths, ShapesAndArcsBecomeCubics) {
    // k is the control-point offset for radius 10, about 5.5228 mm.
    const double k = 10 * kKappa;
    // std::to_string writes six decimals, which SameData compares within 1e-4.
    const auto n = [](double v) { return std::to_string(v); };
    expect_geometry({
        {"circle: four quarter arcs clockwise from the right",
         page(R"~(<circle cx="50" cy="50" r="10"/>)~"),
         {"M 60 50 C 60 " + n(50 + k) + " " + n(50 + k) + " 60 50 60 C " + n(50 - k) + " 60 40 " + n(50 + k) +
          " 40 50 C 40 " + n(50 - k) + " " + n(50 - k) + " 40 50 40 C " + n(50 + k) + " 40 60 " + n(50 - k) +
          " 60 50 Z"}},
        {"arc: half circle over the top in two quarters",
         page(R"~(<path d="M 10 10 A 10 10 0 0 1 30 10"/>)~"),
         {"M 10 10 C 10 " + n(10 - k) + " " + n(20 - k) + " 0 20 0 C " + n(20 + k) + " 0 30 " + n(10 - k) + " 30 10"}},
        {"quadratic curve raised to a cubic", page(R"~(<path d="M 0 0 Q 30 30 60 0"/>)~"), {"M 0 0 C 20 20 40 20 60 0"}},
        {"relative commands, H and V", page(R"~(<path d="m 5 5 h 10 v 10 h -10 z m 20 0 l 5 5"/>)~"),
         {"M 5 5 L 15 5 L 15 15 L 5 15 Z M 25 5 L 30 10"}},
        {"polygon and polyline", page(R"~(<polygon points="0,0 10,0 5,8"/><polyline points="1 1 2 2 3 1"/>)~"),
         {"M 0 0 L 10 0 L 5 8 Z", "M 1 1 L 2 2 L 3 1"}},
        {"rounded rect", page(R"~(<rect x="0" y="0" width="20" height="10" rx="2"/>)~"),
         {"M 2 0 L 18 0 C " + n(18 + 2 * kKappa) + " 0 20 " + n(2 - 2 * kKappa) + " 20 2 L 20 8 C 20 " +
          n(8 + 2 * kKappa) + " " + n(18 + 2 * kKappa) + " 10 18 10 L 2 10 C " + n(2 - 2 * kKappa) + " 10 0 " +
          n(8 + 2 * kKappa) + " 0 8 L 0 2 C 0 " + n(2 - 2 * kKappa) + " " + n(2 - 2 * kKappa) + " 0 2 0 Z"}},
        {"nothing to cut: a lone move, a hidden shape, a zero-size rect",
         page(R"~(<path d="M 5 5"/><rect width="5" height="5" visibility="hidden"/><rect width="0" height="5"/>)~"),
         {}},
    });
}

// Each expected object lists only the keys to check; other fields of the path are not compared.
struct FieldCase {
    const char* name;
    std::string body;
    std::vector<nlohmann::json> want;  // the listed paths' fields named in each object
};

// The colour comes from the stroke when the stroke is a plain colour, otherwise from the fill, and
// it is null when neither gives one. It is written as upper-case #RRGGBB, so "#f0a" reads back as
// "#FF00AA" and names such as teal become hex; currentColor takes the inherited color, navy here.
// Dash lengths are scaled to millimetres along the path, so "4 2" under scale(2) gives 8 4, and a
// one-value list "3" is doubled to 3 3.
TEST(SvgPaths, ColoursIdsAndDashes) {
    // A closed unit square, spliced into each element after its own attributes.
    const std::string sq = R"~( d="M 0 0 L 1 0 L 1 1 Z")~";
    const std::vector<FieldCase> cases = {
        {"stroke wins over fill, fill without a stroke, neither",
         R"~(<path id="a" fill="#00ff00" stroke="#0000FF")~" + sq + R"~(/><path id="b" fill="#00FF00")~" + sq +
             R"~(/><path id="c" fill="none")~" + sq + "/>",
         {{{"id", "a"}, {"color", "#0000FF"}}, {{"id", "b"}, {"color", "#00FF00"}}, {{"id", "c"}, {"color", nullptr}}}},
        {"CSS colours: names, rgb(), short hex, currentColor, style sheet classes",
         R"~(<style>.k { stroke: rgb(255, 0, 0) } #t { fill: teal }</style>)~"
         R"~(<path class="k")~" + sq + R"~(/><path id="t")~" + sq + R"~(/><path stroke="orange")~" + sq +
             R"~(/><path stroke="#f0a")~" + sq + R"~(/><g color="navy"><path stroke="currentColor")~" + sq + "/></g>",
         {{{"color", "#FF0000"}}, {{"color", "#008080"}}, {{"color", "#FFA500"}}, {{"color", "#FF00AA"}},
          {{"color", "#000080"}}}},
        {"stroke inherited from a group; a gradient stroke leaves the fill",
         R"~(<defs><linearGradient id="g"/></defs><g stroke="red"><path fill="none")~" + sq +
             R"~(/></g><path stroke="url(#g)" fill="blue")~" + sq + "/>",
         {{{"color", "#FF0000"}}, {{"color", "#0000FF"}}}},
        {"the initial fill is black",
         "<path" + sq + "/>", {{{"color", "#000000"}, {"element", "path"}, {"dash", nlohmann::json::array()}}}},
        {"dash patterns in mm along the path, odd lists doubled",
         R"~(<g transform="scale(2)"><path stroke-dasharray="4 2")~" + sq + R"~(/></g><path stroke-dasharray="3")~" + sq +
             R"~(/><path stroke-dasharray="none")~" + sq + R"~(/><path stroke-dasharray="1,5")~" + sq + "/>",
         {{{"dash", {8, 4}}}, {{"dash", {3, 3}}}, {{"dash", nlohmann::json::array()}}, {{"dash", {1, 5}}}}},
        {"element names and ids with characters JSON escapes",
         R"~(<rect id="say &quot;hi&quot;\" width="1" height="1"/><circle r="1"/>)~",
         {{{"id", "say \"hi\"\\"}, {"element", "rect"}}, {{"id", ""}, {"element", "circle"}}}},
    };
    for (const FieldCase& c : cases) {
        const Outcome o = read(page(c.body));
        ASSERT_EQ(o.status, VEXPLOT_OK) << c.name << ": " << o.error;
        const auto& paths = o.json.at("paths");
        ASSERT_EQ(paths.size(), c.want.size()) << c.name << "\n" << o.json.dump();
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            // items() walks only the keys named in the expected object.
            for (const auto& [key, value] : c.want[i].items()) {
                EXPECT_EQ(paths[i].at(key), value) << c.name << ", path " << i << ", " << key;
            }
        }
    }
}

// Elements that are not cut are counted by kind under "skipped". Only elements that would be drawn
// count: text in defs, text with display none and hidden text are left out, while each use of a
// text counts again. title, metadata, desc and style count as nothing. The two use elements whose
// target is not in the drawing give a use count of one.
TEST(SvgPaths, SkippedElementsAreCountedPerKind) {
    const struct {
        const char* name;
        std::string body;
        nlohmann::json skipped;
        std::size_t paths;
    } cases[] = {
        {"text and images, drawn ones only",
         R"~(<text x="1" y="1">Hi</text><g><text>there<tspan>!</tspan></text></g><image href="a.png" width="9" height="9"/>)~"
         R"~(<defs><text>kept for later</text></defs><text display="none">gone</text><text visibility="hidden">h</text>)~"
         R"~(<rect width="1" height="1"/>)~",
         {{{"kind", "text"}, {"count", 2}}, {{"kind", "image"}, {"count", 1}}},
         1},
        {"text through use counts each time; flowed text is text",
         R"~(<defs><text id="t">x</text></defs><use href="#t"/><use href="#t" x="5"/><flowRoot><flowPara>f</flowPara></flowRoot>)~",
         {{{"kind", "text"}, {"count", 3}}},
         0},
        {"other drawing elements and uses of other files",
         R"~(<foreignObject width="5" height="5"/><use href="other.svg#shape"/><use href="#missing"/><title>t</title>)~",
         {{{"kind", "foreignObject"}, {"count", 1}}, {{"kind", "use"}, {"count", 1}}},
         0},
        {"nothing skipped", R"~(<metadata/><desc>d</desc><style>rect{}</style><rect width="1" height="1"/>)~",
         nlohmann::json::array(), 1},
    };
    for (const auto& c : cases) {
        const Outcome o = read(page(c.body));
        ASSERT_EQ(o.status, VEXPLOT_OK) << c.name << ": " << o.error;
        EXPECT_EQ(o.json.at("skipped"), c.skipped) << c.name;
        EXPECT_EQ(o.json.at("paths").size(), c.paths) << c.name;
    }
}

// Only the root's size is given: 8.5in is 8.5 x 25.4 = 215.9 mm, and an empty drawing lists no
// paths.
TEST(SvgPaths, DocumentSizeInMillimetres) {
    const Outcome o = read(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="8.5in" height="297mm"/>)~");
    ASSERT_EQ(o.status, VEXPLOT_OK) << o.error;
    EXPECT_NEAR(o.json.at("width").get<double>(), 215.9, 1e-4);
    EXPECT_NEAR(o.json.at("height").get<double>(), 297.0, 1e-4);
    EXPECT_EQ(o.json.at("paths"), nlohmann::json::array());
}

TEST(SvgPaths, SvgDpiSetsThePixel) {
    const std::string svg =
        R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><path d="M 0 0 L 72 0"/></svg>)~";
    // With no viewBox, lengths are in pixels, and at 72 dpi 72 pixels are one inch, or 25.4 mm.
    const Outcome at72 = read(svg, R"~({"svg_dpi": 72})~");
    ASSERT_EQ(at72.status, VEXPLOT_OK) << at72.error;
    EXPECT_TRUE(SameData(at72.json.at("paths")[0].at("d"), "M 0 0 L 25.4 0"));
}

// The same checks, statuses and ownership as vexplot_convert, call for call.
TEST(SvgPaths, ArgumentsAndFailuresAsForConvert) {
    const std::string good = page(R"~(<rect width="1" height="1"/>)~");
    // Nine levels of groups, each holding ten uses of the group before it, so a single use of p9
    // stands for 10^9 copies of the path p0.
    std::string bomb = R"~(<defs><path id="p0" d="M 0 0 L 1 1"/>)~";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<g id=\"p" + std::to_string(i) + "\">";
        for (int k = 0; k < 10; ++k) bomb += "<use href=\"#p" + std::to_string(i - 1) + "\"/>";
        bomb += "</g>";
    }
    bomb += R"~(</defs><use href="#p9"/>)~";
    const struct {
        const char* name;
        const char* svg;
        const char* config;
        std::int32_t status;
        const char* error_part;
    } cases[] = {
        {"null text", nullptr, "", VEXPLOT_INVALID_CONFIG, "UTF-8"},
        {"not UTF-8", "<svg \xff/>", "", VEXPLOT_INVALID_CONFIG, "UTF-8"},
        {"configuration not UTF-8", good.c_str(), "{\"a\":\"\xc3\"}", VEXPLOT_INVALID_CONFIG, "config_json"},
        {"configuration not JSON", good.c_str(), "{svg_dpi: 1}", VEXPLOT_JSON_PARSE, "JSON"},
        {"svg_dpi zero", good.c_str(), R"~({"svg_dpi": 0})~", VEXPLOT_INVALID_CONFIG, "svg_dpi"},
        {"empty text", "", "", VEXPLOT_SVG_PARSE, ""},
        {"not XML", "{\"schema\": \"x\"}", "", VEXPLOT_SVG_PARSE, "not well-formed"},
        {"XML but not SVG", "<html><body/></html>", "", VEXPLOT_SVG_PARSE, "<html>"},
        {"use bomb", nullptr, "", VEXPLOT_SVG_PARSE, "use references expand"},
    };
    const std::string bomb_page = page(bomb);
    for (const auto& c : cases) {
        // The use-bomb case takes its text from bomb_page, which is built at run time.
        const char* svg = std::string_view(c.name) == "use bomb" ? bomb_page.c_str() : c.svg;
        // Both out-pointers start at a non-null dummy value, so the test can see that a failing
        // call writes null to json and a message to error.
        char* json = reinterpret_cast<char*>(1);
        char* error = reinterpret_cast<char*>(1);
        const std::int32_t status = vexplot_svg_paths(svg, c.config, &json, &error);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(json, nullptr) << c.name;
        // Every case in the table fails, so an error string is always expected; the empty part
        // given for "empty text" matches any message.
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_NE(std::string(error).find(c.error_part), std::string::npos) << c.name << ": " << error;
        vexplot_free_string(error);

        // vexplot_convert says the same about the same input.
        char* converted_error = nullptr;
        // Passes null for the output text, so only the status is compared with the
        // vexplot_svg_paths result.
        EXPECT_EQ(vexplot_convert(svg, c.config, 3, nullptr, &converted_error), c.status) << c.name;
        vexplot_free_string(converted_error);
        // Null out-pointers are allowed.
        EXPECT_EQ(vexplot_svg_paths(svg, c.config, nullptr, nullptr), c.status) << c.name;
    }
    char* json = nullptr;
    // A null configuration pointer is accepted, and the call succeeds even with a null error
    // pointer.
    EXPECT_EQ(vexplot_svg_paths(good.c_str(), nullptr, &json, nullptr), VEXPLOT_OK);
    ASSERT_NE(json, nullptr);
    vexplot_free_string(json);
}

}  // namespace
