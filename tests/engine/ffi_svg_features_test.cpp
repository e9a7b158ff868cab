// SPDX-License-Identifier: MIT
// SVG features that change where the knife goes, through vexplot_convert:
// transform-origin, the CSS transform property, internal DTD entities,
// namespace prefixes, hairpin curves and visibility. Expected coordinates
// are worked out by hand; the configuration keeps the drawing's axes and
// writes millimetres with three decimals, so the path text reads directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vexplot.h"

namespace {

// Result of one conversion: the status plus copies of the returned text and error.
struct Outcome {
    std::int32_t status = 0;
    std::string text;
    std::string error;
};

// svg_dpi 25.4: one user unit is one millimetre. No ordering, offset,
// overcut or backlash; device units are millimetres written to 0.001.
constexpr const char* kMillimetres =
    R"~({"svg_dpi":25.4,"optimize_path_order":false,"blade_offset":0,"overcut":0,"backlash_x":0,"backlash_y":0,)~"
    R"~("orientation_swap_xy":false,"hpgl_units_per_mm":1,"coord_decimals":3})~";

// Converts to path text (format 3), using kMillimetres unless another configuration is given.
// Unlike the stages test's helper, it does not check the status, so callers can test failures too.
// Both strings are copied before they are released.
Outcome convert(const std::string& svg, const char* config = kMillimetres) {
    char* text = nullptr;
    char* error = nullptr;
    Outcome o;
    o.status = vexplot_convert(svg.c_str(), config, 3, &text, &error);
    if (text) o.text = text;
    if (error) o.error = error;
    vexplot_free_string(text);
    vexplot_free_string(error);
    return o;
}

// A 200 x 200 mm page.
std::string page(const std::string& body, const std::string& prolog = "", const std::string& root_attrs = "") {
    // The prolog goes in front of the root so that a DOCTYPE can be tested. root_attrs are pasted
    // straight into the root's start tag, so they must begin with a space. With a viewBox equal to
    // the width and height, and with kMillimetres, one user unit comes out as one millimetre.
    return prolog + "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\"" +
           root_attrs + ">" + body + "</svg>";
}

// The 40 x 40 square at 80,80 turned by 45 degrees about its centre 100,100:
// each corner moves to a point 20*sqrt(2) = 28.284 from the centre.
constexpr const char* kTurnedSquare = "PU100.000,71.716;PD128.284,100.000;PD100.000,128.284;PD71.716,100.000;PD100.000,71.716;";
// The same square turned about the page origin: (80,80) lands on
// (0, 80*sqrt(2)) = (0, 113.137); partly at negative x.
constexpr const char* kTurnedAboutOrigin = "PU0.000,113.137;PD28.284,141.421;PD0.000,169.706;PD-28.284,141.421;PD0.000,113.137;";
// A 20 x 20 square at 10,10.
constexpr const char* kSquare = "PU10.000,10.000;PD30.000,10.000;PD30.000,30.000;PD10.000,30.000;PD10.000,10.000;";

// One named input and the exact path text it must produce.
struct Case {
    const char* name;
    std::string svg;
    std::string expected;
};

// Uses EXPECT rather than ASSERT so every case runs and reports even after one fails. The SVG is
// printed with any text mismatch.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Outcome o = convert(c.svg);
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.error;
        EXPECT_EQ(o.text, c.expected) << c.name << "\n" << c.svg;
    }
}

// Every way of giving the origin must produce kTurnedSquare, the square turned about (100,100). A
// missing origin, or one that cannot be read, turns the square about the page origin instead. The
// keyword center and 50% both resolve to 100 on this 200 mm viewport.
TEST(SvgFeatures, TransformOriginTurnsAboutTheGivenPoint) {
    // The start tag is left open, so each case appends its own attributes and the closing "/>".
    const std::string rect = R"~(<rect x="80" y="80" width="40" height="40" transform="rotate(45)")~";
    expect_cases({
        {"no origin", page(rect + "/>"), kTurnedAboutOrigin},
        {"attribute", page(rect + R"~( transform-origin="100 100"/>)~"), kTurnedSquare},
        {"attribute with units", page(rect + R"~( transform-origin="100px 100px"/>)~"), kTurnedSquare},
        {"percentages of the viewport", page(rect + R"~( transform-origin="50% 50%"/>)~"), kTurnedSquare},
        {"keyword", page(rect + R"~( transform-origin="center"/>)~"), kTurnedSquare},
        {"style property", page(rect + R"~( style="transform-origin: 100px 100px"/>)~"), kTurnedSquare},
        {"style sheet", page("<style>rect { transform-origin: center center }</style>" + rect + "/>"), kTurnedSquare},
        {"keywords in either order", page(rect + R"~( transform-origin="bottom right"/>)~"),
         // about (200,200): (80,80) is (-120,-120) from it, which turns to (0, -169.706).
         "PU200.000,30.294;PD228.284,58.579;PD200.000,86.863;PD171.716,58.579;PD200.000,30.294;"},
        {"group origin applies to its children",
         page(R"~(<g transform="rotate(45)" transform-origin="100 100"><rect x="80" y="80" width="40" height="40"/></g>)~"),
         kTurnedSquare},
        {"invalid origin is ignored", page(rect + R"~( transform-origin="middle"/>)~"), kTurnedAboutOrigin},
    });
}

// The CSS transform property, from a style sheet or a style attribute, replaces the transform
// attribute; a value it cannot read leaves the attribute in force. translateX(1cm) translateY(5mm)
// moves (10,10) by (10,5) to (20,15). rotate(0.25turn) is 90 degrees and maps (x,y) to (-y,x), so
// (10,10) lands on (-10,10). scale(2) replaces translate(50,50) and sends (10,10) to (20,20).
// Turning by 90 degrees about (20,20) takes (10,10) to (30,10).
TEST(SvgFeatures, CssTransformPropertyMovesTheShape) {
    // The start tag is left open and carries an id, so the style sheet can select it with "#r2".
    const std::string square = R"~(<rect id="r2" x="10" y="10" width="20" height="20")~";
    expect_cases({
        {"style sheet by id", page("<style>#r2{transform:translate(100px,0)}</style>" + square + "/>"),
         "PU110.000,10.000;PD130.000,10.000;PD130.000,30.000;PD110.000,30.000;PD110.000,10.000;"},
        {"style attribute", page(square + R"~( style="transform: translate(100px, 50px)"/>)~"),
         "PU110.000,60.000;PD130.000,60.000;PD130.000,80.000;PD110.000,80.000;PD110.000,60.000;"},
        {"absolute units", page(square + R"~( style="transform: translateX(1cm) translateY(5mm)"/>)~"),
         "PU20.000,15.000;PD40.000,15.000;PD40.000,35.000;PD20.000,35.000;PD20.000,15.000;"},
        {"angle units", page(square + R"~( style="transform: rotate(0.25turn)"/>)~"),
         "PU-10.000,10.000;PD-10.000,30.000;PD-30.000,30.000;PD-30.000,10.000;PD-10.000,10.000;"},
        {"overrides the attribute", page(square + R"~( transform="translate(50,50)" style="transform:scale(2)"/>)~"),
         "PU20.000,20.000;PD60.000,20.000;PD60.000,60.000;PD20.000,60.000;PD20.000,20.000;"},
        {"none overrides the attribute", page(square + R"~( transform="translate(50,50)" style="transform:none"/>)~"),
         kSquare},
        {"invalid value falls back to the attribute",
         page(square + R"~( transform="translate(50,50)" style="transform:translate(1px 2px 3px)"/>)~"),
         "PU60.000,60.000;PD80.000,60.000;PD80.000,80.000;PD60.000,80.000;PD60.000,60.000;"},
        {"with transform-origin", page(square + R"~( style="transform: rotate(90deg); transform-origin: 20px 20px"/>)~"),
         // about the square's centre: the corners trade places, the start moves to (30,10).
         "PU30.000,10.000;PD30.000,30.000;PD10.000,30.000;PD10.000,10.000;PD30.000,10.000;"},
    });
}

// Hidden or collapsed shapes, whether set directly or inherited from a group, are left out of the
// path text. An empty expected string means nothing is cut at all. A child that sets visibility
// back to visible is still cut, while its hidden sibling is not.
TEST(SvgFeatures, VisibilityHiddenShapesAreNotCut) {
    expect_cases({
        {"hidden", page(R"~(<rect x="10" y="10" width="20" height="20" visibility="hidden"/>)~"), ""},
        {"collapse in a style", page(R"~(<rect x="10" y="10" width="20" height="20" style="visibility:collapse"/>)~"),
         ""},
        {"inherited from a group", page(R"~(<g visibility="hidden"><rect x="10" y="10" width="20" height="20"/></g>)~"),
         ""},
        {"a visible child of a hidden group",
         page(R"~(<g style="visibility:hidden"><rect x="50" y="50" width="5" height="5"/>)~"
              R"~(<rect x="10" y="10" width="20" height="20" visibility="visible"/></g>)~"),
         kSquare},
        {"style sheet", page(R"~(<style>.off{visibility:hidden}</style><rect class="off" x="50" y="50" width="5" height="5"/>)~"
                             R"~(<rect x="10" y="10" width="20" height="20"/>)~"),
         kSquare},
    });
}

// An element counts as SVG when its namespace URI is the SVG one, whatever its prefix. Prefixed,
// unprefixed and inner-declared prefixes all draw, in document order. A prefix or default
// namespace bound to another URI draws nothing, and that includes the prefix "svg" itself.
TEST(SvgFeatures, NamespacePrefixesResolveByUri) {
    const std::string svgns = "http://www.w3.org/2000/svg";
    expect_cases({
        {"prefixed shape beside unprefixed ones",
         page(R"~(<s:rect x="10" y="10" width="20" height="20"/><rect x="50" y="10" width="10" height="10"/>)~", "",
              " xmlns:s=\"" + svgns + "\""),
         std::string(kSquare) + "PU50.000,10.000;PD60.000,10.000;PD60.000,20.000;PD50.000,20.000;PD50.000,10.000;"},
        {"prefixed root and group",
         "<x:svg xmlns:x=\"" + svgns + R"~(" width="200" height="200" viewBox="0 0 200 200">)~"
                                       R"~(<x:g><x:rect x="10" y="10" width="20" height="20"/></x:g></x:svg>)~",
         kSquare},
        {"prefix declared on an inner element",
         page("<g xmlns:q=\"" + svgns + "\">" + R"~(<q:rect x="10" y="10" width="20" height="20"/></g>)~"), kSquare},
        {"a prefix of another namespace draws nothing",
         page(R"~(<o:rect xmlns:o="http://example.com/other" x="50" y="50" width="5" height="5"/>)~"
              R"~(<rect x="10" y="10" width="20" height="20"/>)~"),
         kSquare},
        {"the svg prefix bound elsewhere draws nothing",
         page(R"~(<g xmlns:svg="http://example.com/other"><svg:rect x="50" y="50" width="5" height="5"/></g>)~"
              R"~(<svg:rect x="10" y="10" width="20" height="20"/>)~"),
         kSquare},
        {"a default namespace of another vocabulary",
         page(R"~(<g xmlns="http://example.com/other"><rect x="50" y="50" width="5" height="5"/></g>)~"
              R"~(<rect x="10" y="10" width="20" height="20"/>)~"),
         kSquare},
    });
    // A root outside the SVG namespace is not treated as an empty drawing: the conversion fails
    // with status -1 and a message about the namespace.
    const Outcome foreign_root = convert(R"~(<svg xmlns="http://example.com/other"><rect width="5" height="5"/></svg>)~");
    EXPECT_EQ(foreign_root.status, -1);
    EXPECT_NE(foreign_root.error.find("not in the SVG namespace"), std::string::npos) << foreign_root.error;
}

// Entities from the internal DTD subset expand in both content and attribute values, and they may
// nest. "zero" is declared after "at", which refers to it, yet "1&zero;" still becomes 10 and
// "&two;&zero;" becomes 20. References inside comments and CDATA, external entities and undeclared
// names are left as they are, and the square beside them is still cut.
TEST(SvgFeatures, InternalEntitiesExpandInContentAndAttributes) {
    expect_cases({
        {"markup", page("<g>&Sq;</g>", R"~(<!DOCTYPE svg [<!ENTITY Sq "<rect x='10' y='10' width='20' height='20'/>">]>)~"),
         kSquare},
        {"attribute values and nesting",
         page(R"~(<rect x="&at;" y="&at;" width="&size;" height="&size;"/>)~",
              R"~(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [)~"
              R"~(<!ENTITY at "1&zero;"> <!ENTITY zero "0"> <!ENTITY size "&two;&zero;"> <!ENTITY two "2">]>)~"),
         kSquare},
        {"namespace declared through an entity",
         "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">]>"
         R"~(<svg xmlns="&ns_svg;" width="200" height="200" viewBox="0 0 200 200">)~"
         R"~(<rect x="10" y="10" width="20" height="20"/></svg>)~",
         kSquare},
        {"markup with quotes in an attribute-valued entity",
         page(R"~(<rect x="10" y="10" width="20" height="20" style="&st;"/>)~",
              R"~(<!DOCTYPE svg [<!ENTITY st 'fill:url("#none") red'>]>)~"),
         kSquare},
        {"character references decoded where declared",
         page("&Sq;", R"~(<!DOCTYPE svg [<!ENTITY Sq "&#60;rect x='10' y='10' width='20' height='20'/>">]>)~"), kSquare},
        {"references in comments and CDATA stay",
         page("<!-- &Sq; --><style><![CDATA[ /* &Sq; */ ]]></style>&Sq;",
              R"~(<!DOCTYPE svg [<!ENTITY Sq "<rect x='10' y='10' width='20' height='20'/>">]>)~"),
         kSquare},
        {"external and undeclared entities stay unexpanded",
         page("&ext;&nothere;<rect x='10' y='10' width='20' height='20'/>",
              R"~(<!DOCTYPE svg [<!ENTITY ext SYSTEM "file:///etc/passwd">]>)~"),
         kSquare},
    });
}

TEST(SvgFeatures, EntityExpansionStaysBounded) {
    // Ten levels of ten references each: 10^10 copies of "lol".
    std::string laughs = R"~(<!DOCTYPE svg [<!ENTITY l0 "lol">)~";
    // Builds l1 to l10, each entity holding ten references to the one before it, so &l10; stands
    // for 10^10 copies of l0.
    for (int k = 1; k <= 10; ++k) {
        const std::string prev = "&l" + std::to_string(k - 1) + ";";
        std::string value;
        for (int i = 0; i < 10; ++i) value += prev;
        laughs += "<!ENTITY l" + std::to_string(k) + " \"" + value + "\">";
    }
    laughs += "]>";
    // The same shape with entities that expand to nothing: no bytes, but
    // 10^10 references to follow.
    std::string empties = R"~(<!DOCTYPE svg [<!ENTITY e0 "">)~";
    // Builds the same chain over the empty e0, so e10 stands for 10^10 references that add no
    // bytes. A limit on output size alone would therefore not stop it; the expected message names
    // a limit of 1000000 references.
    for (int k = 1; k <= 10; ++k) {
        std::string value;
        for (int i = 0; i < 10; ++i) value += "&e" + std::to_string(k - 1) + ";";
        empties += "<!ENTITY e" + std::to_string(k) + " \"" + value + "\">";
    }
    empties += "]>";
    // One input that must be refused, together with a part of the message it must give.
    struct Bad {
        const char* name;
        std::string svg;
        const char* error;
    };
    // The self-reference case is a two-entity cycle: a holds a reference to b, and b holds one
    // back to a.
    const Bad cases[] = {
        {"billion laughs in content", page("<text>&l10;</text>", laughs), "entity references expand to more than"},
        {"billion laughs in an attribute", page("<rect id=\"&l10;\"/>", laughs), "entity references expand to more than"},
        {"empty entities", page("&e10;", empties), "entity references expand to more than 1000000 references"},
        {"self reference", page("&a;", R"~(<!DOCTYPE svg [<!ENTITY a "x&b;"><!ENTITY b "&a;">]>)~"), "refers to itself"},
    };
    for (const Bad& b : cases) {
        const Outcome o = convert(b.svg);
        EXPECT_EQ(o.status, -1) << b.name;
        EXPECT_NE(o.error.find(b.error), std::string::npos) << b.name << ": " << o.error;
        // A refused input must return no path text at all, not a partial one.
        EXPECT_TRUE(o.text.empty()) << b.name;
    }
}

// The curve turns back on itself at x = 76.2993649 (t = 10 - sqrt(90) in
// x(t) = 300t(1-t) + 10t^3); cut as its chord it stopped at x = 10.
TEST(SvgFeatures, HairpinCurveIsCutToItsTurningPoint) {
    // The cubic runs from (0,10), with both control points at (100,10), to (10,10). It stays on y
    // = 10, running out to the turning point and then back to x = 10.
    const Outcome o = convert(page(R"~(<path d="M0 10 C100 10 100 10 10 10"/>)~"));
    ASSERT_EQ(o.status, 0) << o.error;
    ASSERT_EQ(o.text.rfind("PU0.000,10.000;", 0), 0u) << o.text;
    const std::string end = ";PD10.000,10.000;";
    ASSERT_GE(o.text.size(), end.size());
    // The last command must be the pen-down at the end point (10,10). The size check comes first
    // so that substr stays in range.
    EXPECT_EQ(o.text.substr(o.text.size() - end.size()), end) << o.text;
    double reach = 0.0;
    // Walks every PD command, reading x with stod from just after "PD". It also checks that the
    // text from the next comma is ",10.000;", so every point stays on the line y = 10.
    for (std::size_t at = o.text.find("PD"); at != std::string::npos; at = o.text.find("PD", at + 2)) {
        const double x = std::stod(o.text.substr(at + 2));
        EXPECT_EQ(o.text.substr(o.text.find(',', at), 8), ",10.000;") << o.text;
        reach = std::max(reach, x);
    }
    // The furthest x must reach the turning point within 0.05 mm below it and 0.0001 mm above it.
    // A cut along the chord alone would stop at x = 10 and fail this.
    EXPECT_GE(reach, 76.2993649 - 0.05) << o.text;
    EXPECT_LE(reach, 76.2995) << o.text;
}

}  // namespace

namespace {

// The same settings as kMillimetres plus honour_clip_paths, so clip-path references are applied to
// the cut.
constexpr const char* kClipping =
    R"~({"svg_dpi":25.4,"optimize_path_order":false,"blade_offset":0,"overcut":0,"backlash_x":0,"backlash_y":0,)~"
    R"~("orientation_swap_xy":false,"hpgl_units_per_mm":1,"coord_decimals":3,"honour_clip_paths":true})~";
// The same settings as kMillimetres plus clip_to_page, so only what lies on the page is cut.
constexpr const char* kPageOnly =
    R"~({"svg_dpi":25.4,"optimize_path_order":false,"blade_offset":0,"overcut":0,"backlash_x":0,"backlash_y":0,)~"
    R"~("orientation_swap_xy":false,"hpgl_units_per_mm":1,"coord_decimals":3,"clip_to_page":true})~";

// The 80 x 20 rectangle at 10,10 (drawn from its top left corner, clockwise
// on the page) clipped to x <= 50: its right end is cut away, and the two
// pieces on either side of its start point are one cut.
constexpr const char* kLeftHalf = "PU50.000,30.000;PD10.000,30.000;PD10.000,10.000;PD50.000,10.000;";
// kBar is drawn clockwise from (10,10) through (90,10), (90,30) and (10,30) and back. Clipped at x
// = 50, it leaves (10,10)-(50,10) and (50,30)-(10,30)-(10,10). The second piece ends where the
// first begins, so the two join into the single cut of kLeftHalf, which starts at (50,30).
const std::string kBar = R"~(<rect x="10" y="10" width="80" height="20" clip-path="url(#c)"/>)~";
// A 5 mm square that no clip path names. Cases whose clip lets nothing of the bar through
// therefore still produce exactly kDotCut.
const std::string kDot = R"~(<rect x="100" y="100" width="5" height="5"/>)~";
constexpr const char* kDotCut = "PU100.000,100.000;PD105.000,100.000;PD105.000,105.000;PD100.000,105.000;PD100.000,100.000;";

// A clip translated by (-10,0) covers x up to 40, so the bar is cut off there. Clips of height 20
// and width 50 together keep only (10,20)-(10,10)-(50,10). The even-odd hole from x = 40 to 60
// splits the line into two cuts. Clips that refer to themselves or to each other, have no area, or
// are empty remove the whole bar. A reference to a missing id leaves the bar whole.
TEST(SvgFeatures, ClipPathsClipTheCutWhenAskedTo) {
    const struct {
        const char* name;
        std::string svg;
        std::string expected;
    } cases[] = {
        {"user space", page(R"~(<clipPath id="c"><rect width="50" height="50"/></clipPath>)~" + kBar), kLeftHalf},
        {"bounding box units, an edge on the clip's edge",
         page(R"~(<clipPath id="c" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath>)~" + kBar),
         kLeftHalf},
        {"wholly inside: unchanged and closed",
         page(R"~(<clipPath id="c"><rect x="10" y="10" width="80" height="20"/></clipPath>)~" + kBar),
         "PU10.000,10.000;PD90.000,10.000;PD90.000,30.000;PD10.000,30.000;PD10.000,10.000;"},
        {"the clip path's transform",
         page(R"~(<clipPath id="c" transform="translate(-10,0)"><rect width="50" height="50"/></clipPath>)~" + kBar),
         "PU40.000,30.000;PD10.000,30.000;PD10.000,10.000;PD40.000,10.000;"},
        {"the element's transform moves its clip along",
         page(R"~(<clipPath id="c"><rect width="50" height="50"/></clipPath>)~"
              R"~(<rect x="10" y="10" width="80" height="20" transform="translate(100,0)" clip-path="url(#c)"/>)~"),
         "PU150.000,30.000;PD110.000,30.000;PD110.000,10.000;PD150.000,10.000;"},
        {"group and element clips intersect",
         page(R"~(<clipPath id="g"><rect width="50" height="50"/></clipPath><clipPath id="c"><rect width="200" height="20"/></clipPath>)~"
              "<g clip-path=\"url(#g)\">" + kBar + "</g>"),
         "PU10.000,20.000;PD10.000,10.000;PD50.000,10.000;"},
        {"a clip path clipped by another",
         page(R"~(<clipPath id="h"><rect width="200" height="20"/></clipPath>)~"
              R"~(<clipPath id="c" clip-path="url(#h)"><rect width="50" height="50"/></clipPath>)~" + kBar),
         "PU10.000,20.000;PD10.000,10.000;PD50.000,10.000;"},
        {"even-odd rule leaves a hole",
         page(R"~(<clipPath id="c"><path d="M0 0H100V100H0Z M40 0H60V100H40Z" clip-rule="evenodd"/></clipPath>)~"
              R"~(<path d="M0 50H100" clip-path="url(#c)"/>)~"),
         "PU0.000,50.000;PD40.000,50.000;PU60.000,50.000;PD100.000,50.000;"},
        {"a clip path referring to itself lets nothing through",
         page(R"~(<clipPath id="c" clip-path="url(#c)"><rect width="50" height="50"/></clipPath>)~" + kBar + kDot), kDotCut},
        {"clip paths referring to each other let nothing through",
         page(R"~(<clipPath id="c" style="clip-path:url(#d)"><rect width="50" height="50"/></clipPath>)~"
              R"~(<clipPath id="d"><circle r="30" clip-path="url(#c)"/></clipPath>)~" + kBar + kDot),
         kDotCut},
        {"a clip path with no area lets nothing through",
         page(R"~(<clipPath id="c"><rect width="0" height="50"/></clipPath>)~" + kBar + kDot), kDotCut},
        {"an empty clip path lets nothing through", page(R"~(<clipPath id="c"/>)~" + kBar + kDot), kDotCut},
        {"a reference to nothing is ignored", page(kBar),
         "PU10.000,10.000;PD90.000,10.000;PD90.000,30.000;PD10.000,30.000;PD10.000,10.000;"},
    };
    for (const auto& c : cases) {
        const Outcome o = convert(c.svg, kClipping);
        EXPECT_EQ(o.status, 0) << c.name << ": " << o.error;
        EXPECT_EQ(o.text, c.expected) << c.name << "\n" << c.svg;
        // Off by default: the whole bar is cut, clip paths or not.
        if (c.svg.find(kBar) != std::string::npos) {
            // A prefix test, since the dot's cut may follow the bar's.
            EXPECT_EQ(convert(c.svg).text.rfind("PU10.000,10.000;PD90.000,10.000;PD90.000,30.000;PD10.000,30.000;", 0), 0u)
                << c.name;
        }
    }
}

// The part of the bar beyond x = 200 is dropped. What remains joins into one cut starting at
// (200,170), the same way as kLeftHalf. With the default configuration, the whole bar reaches x =
// 230.
TEST(SvgFeatures, ClipToPageCutsOnlyWhatLiesOnThePage) {
    // The 80 x 20 bar at 150,150 runs off the 200 mm page at x = 200.
    const std::string svg = page(R"~(<rect x="150" y="150" width="80" height="20"/>)~" + kDot);
    const Outcome o = convert(svg, kPageOnly);
    ASSERT_EQ(o.status, 0) << o.error;
    EXPECT_EQ(o.text, std::string("PU200.000,170.000;PD150.000,170.000;PD150.000,150.000;PD200.000,150.000;") + kDotCut);
    EXPECT_EQ(convert(svg).text,
              std::string("PU150.000,150.000;PD230.000,150.000;PD230.000,170.000;PD150.000,170.000;PD150.000,150.000;") +
                  kDotCut);
}

}  // namespace
