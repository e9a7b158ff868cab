// SPDX-License-Identifier: MIT
// The SVG reader as a whole: document size and units, viewBox, transforms,
// the style cascade, use, nested viewports, shapes, and hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "core/svg/svg_document.h"
#include "reference/svg_tree.h"
#include "support/test_paths.h"

namespace vexplot::svg {
namespace {

const char* const kNs = "xmlns=\"http://www.w3.org/2000/svg\"";

// parse_ok prints the whole input on failure, which helps with the generated documents below.
Document parse_ok(const std::string& text, double dpi = 96.0) {
    ParseOptions opt;
    opt.dpi = dpi;
    ParseResult r = parse_document(text, opt);
    EXPECT_TRUE(r.ok) << r.error << "\n" << text;
    return std::move(r.document);
}

// parse_error also requires a failed parse to leave no nodes, so no half-built tree escapes.
std::string parse_error(const std::string& text) {
    ParseOptions opt;
    const ParseResult r = parse_document(text, opt);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_TRUE(r.document.nodes.empty());
    return r.error;
}

std::string svg(const std::string& attrs, const std::string& body) {
    return std::string("<svg ") + kNs + " " + attrs + ">" + body + "</svg>";
}

// The pointers point into d.nodes, so they stay valid only while d lives unchanged.
std::vector<const Node*> paths(const Document& d) {
    std::vector<const Node*> out;
    for (const Node& n : d.nodes) {
        if (n.kind == NodeKind::Path) out.push_back(&n);
    }
    return out;
}

// Only path nodes match, and the first one in document order wins, so a group with the same id is
// ignored.
const Node* by_id(const Document& d, const std::string& id) {
    for (const Node& n : d.nodes) {
        if (n.id == id && n.kind == NodeKind::Path) return &n;
    }
    return nullptr;
}

struct P {
    double x, y;
};

// End points of the commands mapped to root user space (moves, lines, curve ends).
std::vector<P> ends(const Node& n) {
    std::vector<P> out;
    for (const Command& c : n.commands) {
        if (c.kind == CommandKind::Close) continue;
        const Vec2f& p = c.end();
        const Affine& t = n.transform;
        out.push_back({t.a * p.x + t.c * p.y + t.e, t.b * p.x + t.d * p.y + t.f});
    }
    return out;
}

std::string kinds(const Node& n) {
    std::string s;
    // This indexes "MLQCZ" by the enumerator's value, so it needs CommandKind numbered 0 to 4 in
    // that order.
    for (const Command& c : n.commands) s += "MLQCZ"[static_cast<int>(c.kind)];
    return s;
}

void expect_point(P got, double x, double y, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, x, tol) << what;
    EXPECT_NEAR(got.y, y, tol) << what;
}

// A viewBox equal to the size leaves the identity transform. 10.5 and 20.25 are exact in float.
// fill="none" gives no fill, and stroke or dash attributes leave the commands untouched.
TEST(SvgReader, ReadsTheHostBridgeDocumentExactly) {
    const std::string text = svg("width=\"1000000\" height=\"1000000\" viewBox=\"0 0 1000000 1000000\"",
                                 "<path d=\"M10.5 20.25 L30 40 C1 2 3 4 5 6 Z\" fill=\"none\"/>"
                                 "<path d=\"M0,0 L5,5\" stroke=\"black\" fill=\"none\" stroke-dasharray=\"2,1\"/>");
    const Document d = parse_ok(text, 25.4);
    EXPECT_EQ(d.width, 1000000);
    EXPECT_EQ(d.height, 1000000);
    const auto ps = paths(d);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0]->transform, Affine{});
    EXPECT_EQ(kinds(*ps[0]), "MLCZ");
    EXPECT_EQ(ps[0]->commands[0].p[0], (Vec2f{10.5f, 20.25f}));
    EXPECT_EQ(ps[0]->commands[2].p[1], (Vec2f{3, 4}));
    EXPECT_FALSE(ps[0]->fill);
    EXPECT_FALSE(ps[1]->fill);
    EXPECT_EQ(kinds(*ps[1]), "ML");
}

// Sample traces: 100mm at 96 dpi is 100 * 96 / 25.4 px, so a 1mm unit becomes 96/25.4 px. Without
// a width, the viewBox gives the size. A width of 60 on a 30x40 viewBox meets at scale 1, shifted
// (60 - 30) / 2 = 15. 50% sizes take half the viewBox, scaling by 0.5. 10em uses the root's 2px
// font size.
TEST(SvgReader, RootSizeAndViewBoxMapToUserUnitsAtTheDpi) {
    struct Case {
        const char* attrs;
        double dpi;
        double width, height;
        P in;   // a point in the drawing's own units
        P out;  // the same point in root user units
    } cases[] = {
        {"width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100 50\"", 96, 100 * 96 / 25.4, 50 * 96 / 25.4,
         {10, 10}, {10 * 96 / 25.4, 10 * 96 / 25.4}},
        {"width=\"100mm\" height=\"50mm\"", 25.4, 100, 50, {10, 10}, {10, 10}},
        {"width=\"2in\" height=\"1in\"", 72, 144, 72, {3, 4}, {3, 4}},
        {"width=\"10cm\" height=\"72pt\"", 254, 1000, 254, {3, 4}, {3, 4}},
        {"viewBox=\"0 0 30 40\"", 96, 30, 40, {3, 4}, {3, 4}},
        {"viewBox=\"10 20 30 40\"", 96, 30, 40, {10, 20}, {0, 0}},
        {"width=\"60\" viewBox=\"0 0 30 40\"", 96, 60, 40, {30, 0}, {45, 0}},  // meet: scale 1, centred in x
        {"width=\"50%\" height=\"50%\" viewBox=\"0 0 200 100\"", 96, 100, 50, {200, 100}, {100, 50}},
        {"", 96, 100, 100, {3, 4}, {3, 4}},
        // Unreadable sizes are ignored like absent ones.
        {"width=\"auto\" height=\"junk\"", 96, 100, 100, {3, 4}, {3, 4}},
        {"width=\"1e400\" height=\"1e400mm\"", 96, 100, 100, {3, 4}, {3, 4}},
        {"width=\"20\" height=\"10\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"none\"", 96, 20, 10, {5, 5}, {10, 5}},
        {"width=\"10em\" height=\"10\" style=\"font-size:2px\"", 96, 20, 10, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        char body[128];
        // %g writes the case point into the path data; short values like these fit 128 bytes
        // easily.
        std::snprintf(body, sizeof body, "<path d=\"M%g %g\"/>", c.in.x, c.in.y);
        const Document d = parse_ok(svg(c.attrs, body), c.dpi);
        EXPECT_NEAR(d.width, c.width, 1e-9) << c.attrs;
        EXPECT_NEAR(d.height, c.height, 1e-9) << c.attrs;
        const auto ps = paths(d);
        ASSERT_EQ(ps.size(), 1u) << c.attrs;
        expect_point(ends(*ps[0])[0], c.out.x, c.out.y, 1e-4, c.attrs);
    }
}

TEST(SvgReader, UnresolvableSizeOrNonSvgInputIsAnError) {
    // A zero or negative size, or viewBox dimension, is an error whose message names the offending
    // attribute.
    for (const std::string& text : {svg("width=\"0\" height=\"10\"", ""), svg("width=\"-5mm\"", ""),
                                    svg("viewBox=\"0 0 0 10\"", ""), svg("viewBox=\"0 0 10 -1\"", "")}) {
        const std::string e = parse_error(text);
        EXPECT_TRUE(e.find("width") != std::string::npos || e.find("viewBox") != std::string::npos) << e;
    }
    EXPECT_NE(parse_error("hello").find("line 1"), std::string::npos);
    EXPECT_NE(parse_error("<svg><g></svg>").find("not well-formed XML"), std::string::npos);
    EXPECT_NE(parse_error("<svg>\n<path d='M0 0'\n</svg>").find("line 3"), std::string::npos);
    EXPECT_EQ(parse_error("<html><svg/></html>"), "root element is <html>, not <svg>");
    EXPECT_NE(parse_error("<!-- only a comment -->").find("No document element"), std::string::npos);
    parse_error("");
    // The explicit length of 12 keeps the embedded zero bytes, which the C-string constructor
    // would cut off at the first NUL.
    parse_error(std::string("\x00\x01\x02\xff\xfe\x89PNG\r\n\x1a\n", 12));
    parse_error(std::string("<svg>\x00</svg>", 12));
    // A namespace prefix on the SVG elements is fine.
    const Document d = parse_ok("<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:rect width=\"4\" height=\"2\"/></svg:svg>");
    EXPECT_EQ(paths(d).size(), 1u);
}

// Path a: (1,0) rotates to (0,1), scales to (0,2), then translates to (10,22), and (0,1) ends at
// (8,20). Path b's invalid transform is ignored, so only the parents apply: (1,1) becomes (12,22).
// For c, skewX(45) sends (0,2) to (2,2), and the matrix adds 5 to each.
TEST(SvgReader, TransformsComposeFromRootToElement) {
    const Document d = parse_ok(svg("width=\"100\" height=\"100\"",
                                    "<g transform=\"translate(10 20)\"><g transform=\"scale(2)\">"
                                    "<path id=\"a\" transform=\"rotate(90)\" d=\"M1 0 L0 1\"/>"
                                    "<path id=\"b\" transform=\"bogus(1)\" d=\"M1 1\"/></g></g>"
                                    "<path id=\"c\" transform=\"matrix(1 0 0 1 5 5) skewX(45)\" d=\"M0 2\"/>"));
    const auto a = ends(*by_id(d, "a"));
    expect_point(a[0], 10, 22, 1e-6, "rotate then scale then translate");
    expect_point(a[1], 8, 20, 1e-6, "second point");
    expect_point(ends(*by_id(d, "b"))[0], 12, 22, 1e-6, "an invalid transform is ignored");
    expect_point(ends(*by_id(d, "c"))[0], 7, 7, 1e-6, "skewX");
    // Groups are in the tree with their own absolute transform.
    ASSERT_GE(d.nodes.size(), 3u);
    // Nodes are stored in document order, with the root at index 0 and parent given as an index.
    EXPECT_EQ(d.nodes[0].element, "svg");
    EXPECT_EQ(d.nodes[1].element, "g");
    EXPECT_EQ(d.nodes[1].parent, 0);
    EXPECT_EQ(d.nodes[2].parent, 1);
    // The inner group's absolute transform is translate(10 20) times scale(2).
    EXPECT_EQ(d.nodes[2].transform, (Affine{2, 0, 0, 2, 10, 20}));
}

// Fill of the path with id "t" under a given style sheet and markup.
struct FillCase {
    const char* css;
    const char* body;
    const char* expect;  // "none", "other", or "#rrggbb@opacity"
};

// describe turns a fill into a short string, so the whole cascade result compares with one
// EXPECT_EQ.
std::string describe(const std::optional<Fill>& f) {
    if (!f) return "none";
    if (f->kind == PaintKind::Other) return "other";
    char buf[64];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x@%g", f->color.r, f->color.g, f->color.b, f->opacity);
    return buf;
}

// Order shown by the cases: any sheet rule beats a presentation attribute. An id beats classes,
// and classes beat a type. Among equal rules the later one wins, and inline style beats the sheet.
// An !important sheet rule beats a normal inline one but loses to an important inline one. Inherit
// takes the parent's fill over the element's own attribute. Opacities multiply, 0.5 * 0.5 = 0.25,
// and 7 clamps to 1.
TEST(SvgReader, StyleCascadeDecidesTheFill) {
    const FillCase cases[] = {
        {"", "<rect id=\"t\" width=\"1\" height=\"1\"/>", "#000000@1"},
        {"", "<rect id=\"t\" width=\"1\" height=\"1\" fill=\"red\"/>", "#ff0000@1"},
        {"rect{fill:blue}", "<rect id=\"t\" width=\"1\" height=\"1\" fill=\"red\"/>", "#0000ff@1"},
        {".a{fill:lime} rect{fill:blue}", "<rect id=\"t\" class=\"a\" width=\"1\" height=\"1\"/>", "#00ff00@1"},
        {"#t{fill:yellow} .a.b{fill:lime}", "<rect id=\"t\" class=\"b a\" width=\"1\" height=\"1\"/>", "#ffff00@1"},
        {".a{fill:lime} .a{fill:blue}", "<rect id=\"t\" class=\"a\" width=\"1\" height=\"1\"/>", "#0000ff@1"},
        {"#t{fill:yellow}", "<rect id=\"t\" style=\"fill:#123456\" width=\"1\" height=\"1\"/>", "#123456@1"},
        {"rect{fill:blue !important}", "<rect id=\"t\" style=\"fill:red\" width=\"1\" height=\"1\"/>", "#0000ff@1"},
        {"rect{fill:blue !important}", "<rect id=\"t\" style=\"fill:red!important\" width=\"1\" height=\"1\"/>",
         "#ff0000@1"},
        {"*{fill:navy}", "<rect id=\"t\" width=\"1\" height=\"1\"/>", "#000080@1"},
        {"rect.a#t{fill:teal} #t{fill:red}", "<rect id=\"t\" class=\"a\" width=\"1\" height=\"1\"/>", "#008080@1"},
        // Selectors this reader does not support drop out; the rest of the list applies.
        {"g rect{fill:red} g>rect, rect:hover{fill:red} circle, rect{fill:olive}",
         "<g><rect id=\"t\" width=\"1\" height=\"1\"/></g>", "#808000@1"},
        // Comments, @-rules and markup-comment tokens are skipped.
        {"/* rect{fill:red} */ @media print { rect{fill:red} } @import url(x.css); &lt;!-- rect{fill:gray} --&gt;",
         "<rect id=\"t\" width=\"1\" height=\"1\"/>", "#808080@1"},
        // Inheritance of fill and fill-opacity; "inherit"; an invalid value falls back.
        {"", "<g fill=\"red\" fill-opacity=\"50%\"><rect id=\"t\" width=\"1\" height=\"1\"/></g>", "#ff0000@0.5"},
        {"", "<g style=\"fill:red\"><rect id=\"t\" fill=\"blue\" style=\"fill:inherit\" width=\"1\" height=\"1\"/></g>",
         "#ff0000@1"},
        {"", "<rect id=\"t\" fill=\"red\" style=\"fill:bogus\" width=\"1\" height=\"1\"/>", "#ff0000@1"},
        {"", "<rect id=\"t\" fill=\"none\" width=\"1\" height=\"1\"/>", "none"},
        {"", "<g fill=\"none\"><rect id=\"t\" width=\"1\" height=\"1\"/></g>", "none"},
        {"", "<rect id=\"t\" fill-opacity=\"7\" width=\"1\" height=\"1\"/>", "#000000@1"},
        {"", "<rect id=\"t\" fill=\"rgba(255,0,0,0.5)\" fill-opacity=\"0.5\" width=\"1\" height=\"1\"/>",
         "#ff0000@0.25"},
        {"", "<rect id=\"t\" fill=\"transparent\" width=\"1\" height=\"1\"/>", "#000000@0"},
        // currentColor takes the element's color, inherited or its own.
        {"", "<g color=\"green\"><rect id=\"t\" fill=\"currentColor\" width=\"1\" height=\"1\"/></g>", "#008000@1"},
        {"", "<g fill=\"currentColor\" color=\"red\"><rect id=\"t\" color=\"blue\" width=\"1\" height=\"1\"/></g>",
         "#0000ff@1"},
        // Paint servers are "other"; a reference that leads nowhere uses its fallback.
        {"", "<defs><linearGradient id=\"g\"/></defs><rect id=\"t\" fill=\"url(#g)\" width=\"1\" height=\"1\"/>", "other"},
        {"rect{fill:url('#p')}", "<pattern id=\"p\"/><rect id=\"t\" width=\"1\" height=\"1\"/>", "other"},
        {"", "<rect id=\"t\" fill=\"url(#missing) red\" width=\"1\" height=\"1\"/>", "#ff0000@1"},
        {"", "<rect id=\"t\" fill=\"url(#missing)\" width=\"1\" height=\"1\"/>", "none"},
        {"", "<rect id=\"x\" width=\"1\" height=\"1\"/><rect id=\"t\" fill=\"url(#x) lime\" width=\"1\" height=\"1\"/>",
         "#00ff00@1"},
        {"", "<rect id=\"t\" fill=\"url(other.svg#g) blue\" width=\"1\" height=\"1\"/>", "#0000ff@1"},
    };
    for (const FillCase& c : cases) {
        // The style element comes first here, but the next test shows that its placement does not
        // matter.
        const std::string body = std::string("<style>") + c.css + "</style>" + c.body;
        const Document d = parse_ok(svg("width=\"10\" height=\"10\"", body));
        const Node* n = by_id(d, "t");
        ASSERT_NE(n, nullptr) << c.body;
        EXPECT_EQ(describe(n->fill), c.expect) << c.css << " | " << c.body;
    }
}

// The sheet comes after the element it styles and sits in CDATA inside defs, yet it applies. The
// text/less sheet is ignored, or the fill would be red.
TEST(SvgReader, StyleSheetsAnywhereInCdataApplyToTheWholeDocument) {
    const Document d = parse_ok(svg("", "<path id=\"t\" class=\"cut\" d=\"M0 0 L1 1\"/>"
                                        "<defs><style type=\"text/css\"><![CDATA[ .cut { fill : #ABCDEF ; } ]]></style></defs>"
                                        "<style type=\"text/less\">.cut{fill:red}</style>"));
    EXPECT_EQ(describe(by_id(d, "t")->fill), "#abcdef@1");
}

// Only "shown" and the path inside the link element survive. A group's display:none hides a child
// even when the child says inline. Class-based hiding comes through the sheet. Content of defs,
// symbol, clipPath, mask, pattern, marker and unknown elements is not drawn. text and image give
// no path.
TEST(SvgReader, HiddenAndNonRenderedContentIsSkipped) {
    const std::string body =
        "<style>.hide{display:none}</style>"
        "<path id=\"shown\" d=\"M0 0 L1 1\"/>"
        "<path id=\"h1\" display=\"none\" d=\"M0 0 L1 1\"/>"
        "<g style=\"display:none\"><path id=\"h2\" d=\"M0 0 L1 1\" display=\"inline\"/></g>"
        "<path id=\"h3\" class=\"hide\" d=\"M0 0 L1 1\"/>"
        "<defs><path id=\"h4\" d=\"M0 0 L1 1\"/></defs>"
        "<symbol id=\"h5\"><path d=\"M0 0 L1 1\"/></symbol>"
        "<clipPath><rect width=\"1\" height=\"1\"/></clipPath><mask><rect width=\"1\" height=\"1\"/></mask>"
        "<pattern><rect width=\"1\" height=\"1\"/></pattern><marker><rect width=\"1\" height=\"1\"/></marker>"
        "<text x=\"1\">text</text><image width=\"5\" height=\"5\"/>"
        "<sodipodi:namedview xmlns:sodipodi=\"x\"><rect width=\"1\" height=\"1\"/></sodipodi:namedview>"
        "<foo><rect width=\"1\" height=\"1\"/></foo>"
        "<a><path id=\"link\" d=\"M0 0 L1 1\"/></a>";
    const Document d = parse_ok(svg("", body));
    const auto ps = paths(d);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0]->id, "shown");
    EXPECT_EQ(ps[1]->id, "link");
}

// The foreignObject asks for an extension, so it is not suitable. The group is chosen, and the
// later sibling is skipped.
TEST(SvgReader, SwitchDrawsItsFirstSuitableChild) {
    const Document d = parse_ok(svg("", "<switch><foreignObject requiredExtensions=\"http://x\"/>"
                                        "<g><path id=\"first\" d=\"M0 0 L1 1\"/></g>"
                                        "<path id=\"second\" d=\"M0 0 L1 1\"/></switch>"));
    const auto ps = paths(d);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0]->id, "first");
}

// First use: x and y shift (1,1) to (11,21), and the path, having no fill of its own, takes red
// from the use. Second use: x applies before scale(2), so (2,2) becomes (3,2) and then (6,4).
// Third use: the rect corner moves by 100. Missing, external and absent hrefs draw nothing.
TEST(SvgReader, UseInstancesTheReferencedElement) {
    const Document d = parse_ok(svg("xmlns:xlink=\"http://www.w3.org/1999/xlink\"",
                                    "<defs><path id=\"p\" d=\"M1 1 L2 2\"/>"
                                    "<g id=\"grp\" fill=\"blue\"><rect id=\"r\" width=\"1\" height=\"1\"/></g></defs>"
                                    "<use href=\"#p\" x=\"10\" y=\"20\" fill=\"red\"/>"
                                    "<use xlink:href=\"#p\" transform=\"scale(2)\" x=\"1\"/>"
                                    "<use href=\"#grp\" transform=\"translate(100 0)\"/>"
                                    "<use href=\"#missing\"/><use href=\"other.svg#p\"/><use/>"));
    const auto ps = paths(d);
    ASSERT_EQ(ps.size(), 3u);
    expect_point(ends(*ps[0])[0], 11, 21, 1e-6, "x/y translate the instance");
    EXPECT_EQ(describe(ps[0]->fill), "#ff0000@1");  // inherited from the use
    expect_point(ends(*ps[1])[1], 6, 4, 1e-6, "use transform applies after x/y");
    EXPECT_EQ(describe(ps[1]->fill), "#000000@1");
    expect_point(ends(*ps[2])[0], 100, 0, 1e-6, "group instance");
    EXPECT_EQ(describe(ps[2]->fill), "#0000ff@1");
    // The tree shows the use as a group above its instance.
    EXPECT_EQ(d.nodes[static_cast<std::size_t>(ps[0]->parent)].element, "use");
}

// Symbol into a 20x20 use: scale 2, so (10,10) becomes (20,20) and then (25,25). A use without a
// size fills the 200 viewport: scale 20. Nested svg 40x20 over a 4x4 viewBox: meet scale 5,
// centred 10 in, at x 50, so (4,4) becomes (80,20). The zero-width svg draws nothing.
TEST(SvgReader, UseOfSymbolAndSvgMapsTheirViewBox) {
    const Document d = parse_ok(svg("width=\"200\" height=\"200\"",
                                    "<symbol id=\"s\" viewBox=\"0 0 10 10\"><path d=\"M10 10\"/></symbol>"
                                    "<use href=\"#s\" x=\"5\" y=\"5\" width=\"20\" height=\"20\"/>"
                                    "<use href=\"#s\"/>"
                                    "<svg id=\"n\" x=\"50\" y=\"0\" width=\"40\" height=\"20\" viewBox=\"0 0 4 4\">"
                                    "<path d=\"M4 4\"/><rect width=\"50%\" height=\"50%\"/></svg>"
                                    "<svg width=\"0\" height=\"10\"><path d=\"M1 1\"/></svg>"));
    const auto ps = paths(d);
    ASSERT_EQ(ps.size(), 4u);
    expect_point(ends(*ps[0])[0], 25, 25, 1e-5, "symbol scaled 2x at 5,5");
    expect_point(ends(*ps[1])[0], 200, 200, 1e-5, "symbol at 100% of the viewport");
    expect_point(ends(*ps[2])[0], 50 + 10 + 20, 20, 1e-5, "nested svg meet, centred");
    // Percentages inside refer to the nested viewBox: 2 x 2 units, 10 x 10 on the root.
    expect_point(ends(*ps[3])[2], 60 + 10, 10, 1e-5, "percent rect");
}

// Cases: a use referring to itself, a use inside the group it refers to, two groups referring to
// each other, and a use of the root. The cyclic uses add no paths, so only the one plain path
// remains.
TEST(SvgReader, UseCyclesDrawNothingAndTerminate) {
    const std::string cases[] = {
        "<use id=\"self\" href=\"#self\"/><path d=\"M0 0 L1 1\"/>",
        "<g id=\"a\"><path d=\"M0 0 L1 1\"/><use href=\"#a\"/></g>",
        "<defs><g id=\"a\"><use href=\"#b\"/></g><g id=\"b\"><use href=\"#a\"/></g></defs>"
        "<use href=\"#a\"/><path d=\"M0 0 L1 1\"/>",
        "<use href=\"#root\"/><path d=\"M0 0 L1 1\"/>",
    };
    for (const std::string& body : cases) {
        const Document d = parse_ok(std::string("<svg id=\"root\" ") + kNs + ">" + body + "</svg>");
        EXPECT_EQ(paths(d).size(), 1u) << body;
    }
}

TEST(SvgReader, ExponentialUseExpansionIsRefused) {
    // Ten uses per level, nine levels deep: 10^9 copies if expanded.
    std::string body = "<defs><path id=\"l0\" d=\"M0 0 L1 1\"/>";
    for (int level = 1; level <= 9; ++level) {
        body += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) body += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        body += "</g>";
    }
    body += "</defs><use href=\"#l9\"/>";
    const auto start = std::chrono::steady_clock::now();
    // Refusal needs an error, not a truncated drawing: parse_error also checks that no nodes come
    // back.
    const std::string e = parse_error(svg("", body));
    EXPECT_NE(e.find("use references expand to more than"), std::string::npos) << e;
    // A generous bound that only catches a runaway expansion.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // A long chain of distinct uses is refused by depth.
    std::string chain = "<defs><path id=\"c0\" d=\"M0 0 L1 1\"/>";
    for (int i = 1; i <= 100; ++i) {
        chain += "<use id=\"c" + std::to_string(i) + "\" href=\"#c" + std::to_string(i - 1) + "\"/>";
    }
    chain += "</defs><use href=\"#c100\"/>";
    // One hundred distinct links stay small in count but pass the depth cap named in the message.
    EXPECT_NE(parse_error(svg("", chain)).find("nest deeper than 64"), std::string::npos);

    // Within the limits, many copies are fine.
    std::string sheet = "<defs><path id=\"p\" d=\"M0 0 L1 1\"/></defs>";
    // 500 sibling uses stay under both limits and each yields its own path.
    for (int i = 0; i < 500; ++i) sheet += "<use href=\"#p\" x=\"" + std::to_string(i) + "\"/>";
    EXPECT_EQ(paths(parse_ok(svg("", sheet))).size(), 500u);
}

// Rect: M, three L, Z, clockwise from (x,y). rr: rx 2 and ry taken from it, half of height 4, so
// the vertical edges vanish. rclamp: rx clamps to 5 and negative ry is treated as auto, so both
// edges vanish. A negative width, missing height or zero radius draws nothing. The circle starts
// at (cx + r, cy) and goes toward +y first.
TEST(SvgReader, ShapesBecomePaths) {
    const Document d = parse_ok(svg("width=\"100\" height=\"100\"",
                                    "<rect id=\"r\" x=\"1\" y=\"2\" width=\"10\" height=\"5\"/>"
                                    "<rect id=\"rr\" width=\"10\" height=\"4\" rx=\"2\"/>"
                                    "<rect id=\"rclamp\" width=\"10\" height=\"4\" rx=\"9\" ry=\"-1\"/>"
                                    "<rect id=\"rpct\" width=\"10%\" height=\"20%\"/>"
                                    "<rect id=\"rneg\" width=\"-1\" height=\"5\"/><rect id=\"rzero\" width=\"5\"/>"
                                    "<circle id=\"c\" cx=\"50\" cy=\"50\" r=\"10\"/><circle id=\"c0\" r=\"0\"/>"
                                    "<ellipse id=\"e\" cx=\"5\" cy=\"5\" rx=\"4\" ry=\"2\"/>"
                                    "<ellipse id=\"eauto\" rx=\"3\"/>"
                                    "<line id=\"l\" x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/>"
                                    "<polyline id=\"pl\" points=\"0,0 10,0 10,10 5\"/>"
                                    "<polygon id=\"pg\" points=\"0 0,10 0 10 10 x 7 7\"/>"
                                    "<polygon id=\"pempty\" points=\"\"/>"));
    const Node* r = by_id(d, "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kinds(*r), "MLLLZ");
    const auto rp = ends(*r);
    expect_point(rp[0], 1, 2, 0, "rect");
    expect_point(rp[1], 11, 2, 0, "rect");
    expect_point(rp[2], 11, 7, 0, "rect");
    expect_point(rp[3], 1, 7, 0, "rect");

    const Node* rr = by_id(d, "rr");
    ASSERT_NE(rr, nullptr);
    EXPECT_EQ(kinds(*rr), "MLCCLCCZ");  // ry = rx = 2 = half the height: no vertical edges
    expect_point(ends(*rr)[0], 2, 0, 0, "rounded rect starts after the corner");
    const Node* rc = by_id(d, "rclamp");
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(kinds(*rc), "MCCCCZ");  // rx clamps to 5, ry (negative, so auto) to 2
    expect_point(ends(*by_id(d, "rpct"))[2], 10, 20, 1e-6, "percent sizes");
    EXPECT_EQ(by_id(d, "rneg"), nullptr);
    EXPECT_EQ(by_id(d, "rzero"), nullptr);
    EXPECT_EQ(by_id(d, "c0"), nullptr);

    const Node* c = by_id(d, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(kinds(*c), "MCCCCZ");
    const auto cp = ends(*c);
    expect_point(cp[0], 60, 50, 0, "circle starts at the right");
    expect_point(cp[1], 50, 60, 0, "then runs through the bottom");
    expect_point(cp[4], 60, 50, 0, "and ends where it started");
    EXPECT_EQ(kinds(*by_id(d, "e")), "MCCCCZ");
    expect_point(ends(*by_id(d, "e"))[1], 5, 7, 0, "ellipse bottom");
    // ry comes from rx = 3, and cx and cy default to 0, so the second end point is (0,3).
    expect_point(ends(*by_id(d, "eauto"))[1], 0, 3, 0, "ry auto takes rx");

    EXPECT_EQ(kinds(*by_id(d, "l")), "ML");
    // The odd trailing coordinate 5 is dropped, leaving three points. The polygon stops at the x,
    // leaving three points and its close.
    EXPECT_EQ(kinds(*by_id(d, "pl")), "MLL");
    EXPECT_EQ(kinds(*by_id(d, "pg")), "MLLZ");
    EXPECT_EQ(by_id(d, "pempty"), nullptr);
}

TEST(SvgReader, MalformedPathDataKeepsItsPrefix) {
    const Document d = parse_ok(svg("", "<path id=\"p\" d=\"M0 0 L10 0 L10 10 oops L0 10 Z\"/>"
                                        "<path id=\"q\" d=\"nonsense\"/>"));
    ASSERT_NE(by_id(d, "p"), nullptr);
    // Parsing stops at "oops", so the node keeps M L L. "nonsense" yields no command and so no
    // node.
    EXPECT_EQ(kinds(*by_id(d, "p")), "MLL");
    EXPECT_EQ(by_id(d, "q"), nullptr);
}

TEST(SvgReader, CoordinatesBeyondSinglePrecisionNeverReachTheTree) {
    const Document d = parse_ok(svg("", "<path id=\"p\" d=\"M0 0 L3e38 0 L1e39 0 L1 1\"/>"
                                        "<path id=\"q\" d=\"M0 0 L1e400 0\"/>"
                                        "<g transform=\"scale(1e39)\"><path id=\"r\" d=\"M0 0 L1 1\"/></g>"
                                        "<g transform=\"scale(1e200) scale(1e200)\"><path id=\"s\" d=\"M0 0 L1 1\"/></g>"));
    // 3e38 fits a float but 1e39 does not, so p ends before it and drops "L1 1" too. q keeps its
    // M, because 1e400 fails at parse time. r and s vanish entirely: their transforms overflow
    // float and double, though (0,0) would map to zero.
    EXPECT_EQ(kinds(*by_id(d, "p")), "ML");
    EXPECT_EQ(kinds(*by_id(d, "q")), "M");
    EXPECT_EQ(by_id(d, "r"), nullptr);
    EXPECT_EQ(by_id(d, "s"), nullptr);
    for (const Node& n : d.nodes) {
        for (const Command& c : n.commands) {
            for (const Vec2f& p : c.p) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
}

TEST(SvgReader, DeepNestingDoesNotExhaustTheStack) {
    // 100000 nesting levels would overflow a stack walked one call per element. The parse must
    // finish and keep every group.
    constexpr int kDepth = 100000;
    std::string text = std::string("<svg ") + kNs + ">";
    // Each level adds seven bytes ("<g>" and "</g>"); reserving eight per level avoids growing the
    // string while building it.
    text.reserve(text.size() + kDepth * 8 + 64);
    for (int i = 0; i < kDepth; ++i) text += "<g>";
    text += "<path d=\"M0 0 L1 1\"/>";
    for (int i = 0; i < kDepth; ++i) text += "</g>";
    text += "</svg>";
    const Document d = parse_ok(text);
    const auto ps = paths(d);
    ASSERT_EQ(ps.size(), 1u);
    // The count is the root plus 100000 groups plus the path. Groups take indices 1 to kDepth, so
    // the path's parent is kDepth.
    EXPECT_EQ(d.nodes.size(), static_cast<std::size_t>(kDepth) + 2);
    EXPECT_EQ(ps[0]->parent, kDepth);
}

TEST(SvgReader, DoctypeEntityBombIsABoundedError) {
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY lol \"M0 0 L1 1 \">";
    // Entity lol1 refers ten times to lol, and each lol i refers ten times to the one before. So
    // lol9 stands for 10^9 copies of the 10-byte path data.
    for (int i = 1; i <= 9; ++i) {
        text += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) text += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        text += "\">";
    }
    text += "]><svg " + std::string(kNs) + "><path id=\"p\" d=\"&lol9;\"/></svg>";
    const auto start = std::chrono::steady_clock::now();
    // 10^9 copies of the path data would be 10 GB: the expansion stops at
    // its cap on references (a million of them, 10 MB).
    EXPECT_EQ(parse_error(text), "entity references expand to more than 1000000 references");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(SvgReader, DoctypeEntitiesExpandBesideCharacterReferences) {
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY lol \"M0 0 L1 1\">]><svg " + std::string(kNs) +
        "><path id=\"p\" d=\"&lol;\"/><path id=\"q\" d=\"M0 0 L&#49;0 0 &amp;\"/></svg>";
    const Document d = parse_ok(text);
    ASSERT_NE(by_id(d, "p"), nullptr);
    EXPECT_EQ(kinds(*by_id(d, "p")), "ML");
    EXPECT_EQ(ends(*by_id(d, "p"))[1].x, 1);
    // Character references and the predefined entities are expanded.
    ASSERT_NE(by_id(d, "q"), nullptr);
    EXPECT_EQ(ends(*by_id(d, "q"))[1].x, 10);
}

TEST(SvgReader, FixtureDrawingReadsCompletely) {
    // A drawing as editors write them: XML declaration, comments, metadata,
    // a style sheet, groups with transforms and inherited fills.
    const std::string path = std::string(test_support::FixturesDir()) + "/svg/editor_drawing.svg";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string text;
    char buf[4096];
    // fread returns 0 at end of file or on error, which ends the loop; n is declared in the
    // for-init so it stays local.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    const Document d = parse_ok(text, 96);
    const auto ps = paths(d);
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_NEAR(d.width, 100 * 96 / 25.4, 1e-9);
    // viewBox in mm: 1 user unit = 1 mm = 96/25.4 px.
    const double k = 96 / 25.4;
    expect_point(ends(*by_id(d, "outline"))[0], (10 + 3) * k, 10 * k, 1e-4, "outline starts after its corner");
    EXPECT_EQ(describe(by_id(d, "outline")->fill), "none");
    EXPECT_EQ(describe(by_id(d, "star")->fill), "#ff0000@1");
    EXPECT_EQ(describe(by_id(d, "hole")->fill), "#ffffff@1");
    EXPECT_EQ(describe(by_id(d, "badge")->fill), "other");
    expect_point(ends(*by_id(d, "hole"))[0], (50 + 5 + 5) * k, 50 * k, 1e-4, "hole offset by the group");
}

}  // namespace
}  // namespace vexplot::svg
