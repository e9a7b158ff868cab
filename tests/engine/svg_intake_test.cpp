// SPDX-License-Identifier: MIT
// read_svg: the document's path nodes as subpaths of curve segments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/svg/svg_intake.h"
#include "reference/svg_tree.h"

namespace vexplot {
namespace {

std::string doc(const std::string& body, const std::string& attrs = "width=\"100\" height=\"100\"") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + ">" + body + "</svg>";
}

SvgIntake read_ok(const std::string& text, double dpi = 96.0) {
    CutConfig cfg;
    cfg.svg_dpi = dpi;
    auto r = read_svg(text, cfg);
    EXPECT_TRUE(r.ok()) << r.error.text();
    return r.ok() ? *r.value : SvgIntake{};
}

// Each case expects kind InvalidConfig, status -2 and a message ending in the rejected value in
// its shortest form. Negative zero compares equal to zero and keeps its sign in the text ("-0").
// NaN fails every comparison. Infinity is rejected as well, so the check is more than a sign test.
TEST(SvgIntake, NonPositiveDpiIsInvalidConfigBeforeParsing) {
    struct Case {
        double dpi;
        const char* text;
    } cases[] = {
        {0.0, "配置无效: svg_dpi 必须 > 0，实际 0"},
        {-0.0, "配置无效: svg_dpi 必须 > 0，实际 -0"},
        {-96.0, "配置无效: svg_dpi 必须 > 0，实际 -96"},
        {-0.5, "配置无效: svg_dpi 必须 > 0，实际 -0.5"},
        {-0.1, "配置无效: svg_dpi 必须 > 0，实际 -0.1"},
        {-1e-300, "配置无效: svg_dpi 必须 > 0，实际 -1e-300"},
        {std::numeric_limits<double>::quiet_NaN(), "配置无效: svg_dpi 必须 > 0，实际 NaN"},
        {std::numeric_limits<double>::infinity(), "配置无效: svg_dpi 必须 > 0，实际 inf"},
    };
    // Each case gets a fresh CutConfig, so only svg_dpi differs from the defaults.
    for (const Case& c : cases) {
        CutConfig cfg;
        cfg.svg_dpi = c.dpi;
        // The text is not even XML: the resolution is checked first.
        const auto r = read_svg("not xml", cfg);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error.kind, ErrorKind::InvalidConfig);
        // Status -2 keeps configuration errors apart from reader failures, which report -1 in the
        // next test.
        EXPECT_EQ(r.error.status(), -2);
        EXPECT_EQ(r.error.text(), c.text);
    }
    // These pin the number format used in the messages: plain decimals stay as written, and a
    // large magnitude comes out in exponent form with an explicit sign.
    EXPECT_EQ(shortest_number(0.5), "0.5");
    EXPECT_EQ(shortest_number(25.4), "25.4");
    EXPECT_EQ(shortest_number(1e21), "1e+21");
}

// Any input read_svg cannot turn into a document maps to SvgParse with status -1. That covers a
// foreign root element, truncated markup, bytes that are not markup, and a root with zero width.
// The message starts with a fixed prefix, and a detail of more than five bytes carries the
// reader's own reason.
TEST(SvgIntake, ReaderFailuresAreSvgParseErrors) {
    for (const char* text : {"<html/>", "<svg", "\x01\x02\x03", "<svg width=\"0\"/>"}) {
        const auto r = read_svg(text, CutConfig{});
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error.kind, ErrorKind::SvgParse);
        EXPECT_EQ(r.error.status(), -1);
        // rfind starting at position 0 can only match at the very start, so this is a prefix
        // check.
        EXPECT_EQ(r.error.text().rfind("SVG 解析失败: ", 0), 0u) << r.error.text();
        EXPECT_GT(r.error.detail.size(), 5u);
    }
}

// Z adds a closing line only when the last point lies away from the start. The triangle ends at
// (10,10), so a third Line from (10,10) back to (0,0) appears. The second path already returns to
// (0,0), so it keeps two segments and is only marked closed.
TEST(SvgIntake, ClosingAddsALineOnlyWhenTheEndIsAway) {
    const SvgIntake in = read_ok(doc("<path d=\"M0 0 L10 0 L10 10 Z\"/><path d=\"M0 0 L10 0 L0 0 Z\"/>"));
    ASSERT_EQ(in.subpaths.size(), 2u);
    const SvgSubpath& tri = in.subpaths[0];
    EXPECT_TRUE(tri.closed);
    ASSERT_EQ(tri.segments.size(), 3u);
    EXPECT_EQ(tri.segments[2].kind, SegmentKind::Line);
    EXPECT_EQ(tri.segments[2].start, (Point{10, 10}));
    EXPECT_EQ(tri.segments[2].end, (Point{0, 0}));
    const SvgSubpath& back = in.subpaths[1];
    EXPECT_TRUE(back.closed);
    EXPECT_EQ(back.segments.size(), 2u);
}

TEST(SvgIntake, MovesSplitSubpathsAndEmptyOnesAreDropped) {
    const SvgIntake in = read_ok(doc("<path d=\"M0 0 L1 0 M5 5 L6 5 L6 6\"/><path d=\"M3 3\"/>"
                                     "<path d=\"M1 1 M2 2 L3 3 M4 4\"/><path d=\"M0 0 Z\"/>"
                                     "<path d=\"M1 1 L5 1 L5 5 Z L9 9\"/>"));
    // Trace of the five subpaths. The first path splits at its second M into subpaths 0 and 1. "M3
    // 3" alone and "M0 0 Z" draw nothing and are dropped. "M1 1 M2 2 L3 3 M4 4" keeps only the
    // piece from (2,2). The last path gives a closed three-segment subpath (two lines plus the
    // closing line) and then an open one from (1,1) to (9,9).
    ASSERT_EQ(in.subpaths.size(), 5u);
    EXPECT_EQ(in.subpaths[0].segments.size(), 1u);
    EXPECT_FALSE(in.subpaths[0].closed);
    EXPECT_EQ(in.subpaths[1].segments.size(), 2u);
    EXPECT_EQ(in.subpaths[1].segments[0].start, (Point{5, 5}));
    EXPECT_EQ(in.subpaths[2].segments.size(), 1u);
    EXPECT_EQ(in.subpaths[2].segments[0].start, (Point{2, 2}));
    // Drawing on after a close starts a new subpath at the old start point.
    EXPECT_TRUE(in.subpaths[3].closed);
    EXPECT_EQ(in.subpaths[3].segments.size(), 3u);
    EXPECT_FALSE(in.subpaths[4].closed);
    ASSERT_EQ(in.subpaths[4].segments.size(), 1u);
    EXPECT_EQ(in.subpaths[4].segments[0].start, (Point{1, 1}));
    EXPECT_EQ(in.subpaths[4].segments[0].end, (Point{9, 9}));
}

// The intake state machine on command lists the reader itself never
// produces (a drawing command before any move, a close with nothing open).
TEST(SvgIntake, DrawingBeforeAMoveOnlyMovesTheCurrentPoint) {
    svg::Document d;
    svg::Node n;
    n.kind = svg::NodeKind::Path;
    using K = svg::CommandKind;
    // Trace: Line, Close and Cubic before any Move only move the current point, and the Close has
    // nothing to close. The Move to (10,0) opens the subpath and the Quad becomes segment 0. The
    // Close adds the line from (12,0) back to (10,0). The final Line draws from (10,0) inside the
    // same subpath, so collect_subpaths alone yields one subpath, not the split seen through
    // read_svg.
    n.commands = {{K::Line, {{7, 7}}},        {K::Close, {}},          {K::Cubic, {{1, 1}, {2, 2}, {3, 3}}},
                  {K::Move, {{10, 0}}},       {K::Quad, {{11, 1}, {12, 0}}}, {K::Close, {}},
                  {K::Line, {{20, 20}}}};
    d.nodes.push_back(n);
    // collect_subpaths reads the node tree directly, with no XML or path-data parsing, so it sees
    // the raw command order built above.
    const auto subs = collect_subpaths(d);
    ASSERT_EQ(subs.size(), 1u);
    const SvgSubpath& s = subs[0];
    EXPECT_TRUE(s.closed);
    ASSERT_EQ(s.segments.size(), 3u);
    EXPECT_EQ(s.segments[0].kind, SegmentKind::Quad);
    EXPECT_EQ(s.segments[0].start, (Point{10, 0}));
    EXPECT_EQ(s.segments[0].c1, (Point{11, 1}));
    EXPECT_EQ(s.segments[0].end, (Point{12, 0}));
    EXPECT_EQ(s.segments[1].end, (Point{10, 0}));
    // After the close the subpath stays open for drawing from its start.
    EXPECT_EQ(s.segments[2].start, (Point{10, 0}));
    EXPECT_EQ(s.segments[2].end, (Point{20, 20}));
}

// translate(0.1 0) scale(3) maps x to 3x + 0.1 and y to 3y. Points are mapped in float, so each
// expected value is computed in float and widened. For example, control point (1,2) becomes (3.1f,
// 6).
TEST(SvgIntake, PointsPassTheTransformInSinglePrecision) {
    const SvgIntake in = read_ok(doc("<g transform=\"translate(0.1 0) scale(3)\"><path d=\"M0.1 0.2 C1 2 3 4 5 6\"/></g>"));
    ASSERT_EQ(in.subpaths.size(), 1u);
    const Segment& s = in.subpaths[0].segments.at(0);
    EXPECT_EQ(s.kind, SegmentKind::Cubic);
    // The 0.0f * 0.2f term stands for the matrix's c coefficient, which is zero here; it is kept
    // so the float rounding matches term by term.
    const float x = 3.0f * 0.1f + 0.0f * 0.2f + 0.1f;
    EXPECT_EQ(s.start.x, static_cast<double>(x));
    // In float, 3 * 0.1 + 0.1 is not the double 0.4, which shows the single-precision pass really
    // happens.
    EXPECT_NE(s.start.x, 0.4);
    EXPECT_EQ(s.start.y, static_cast<double>(3.0f * 0.2f));
    EXPECT_EQ(s.c1, (Point{static_cast<double>(3.1f), 6}));
    EXPECT_EQ(s.c2, (Point{static_cast<double>(9.1f), 12}));
    EXPECT_EQ(s.end, (Point{static_cast<double>(15.1f), 18}));
}

// Without a fill attribute the colour is black. none, a paint-server url, transparent and zero
// opacity give no colour. An opacity of 1e-6 still counts as visible while 9e-7 does not, so the
// cut lies between them. rgba alpha 0.5 keeps the colour, and colours come out as upper-case hex.
TEST(SvgIntake, FillColourOnlyForVisiblePlainColours) {
    struct Case {
        const char* attrs;
        const char* colour;  // nullptr: none
    } cases[] = {
        {"fill=\"red\"", "#FF0000"},
        {"fill=\"#abcdef\"", "#ABCDEF"},
        {"", "#000000"},
        {"fill=\"none\"", nullptr},
        {"fill=\"url(#g)\"", nullptr},
        {"fill=\"red\" fill-opacity=\"0\"", nullptr},
        {"fill=\"red\" fill-opacity=\"0.000001\"", "#FF0000"},
        {"fill=\"red\" fill-opacity=\"0.0000009\"", nullptr},
        {"fill=\"rgba(0,0,255,0.5)\"", "#0000FF"},
        {"fill=\"transparent\"", nullptr},
    };
    for (const Case& c : cases) {
        // The empty gradient with id g lets url(#g) resolve to a paint server instead of falling
        // back. Both subpaths of the one path must carry the same fill.
        const SvgIntake in = read_ok(doc(std::string("<linearGradient id=\"g\"/><path ") + c.attrs +
                                         " d=\"M0 0 L1 0 M2 2 L3 3\"/>"));
        ASSERT_EQ(in.subpaths.size(), 2u) << c.attrs;
        for (const SvgSubpath& s : in.subpaths) {
            if (c.colour) EXPECT_EQ(s.fill_color, std::optional<std::string>(c.colour)) << c.attrs;
            else EXPECT_FALSE(s.fill_color) << c.attrs << " -> " << *s.fill_color;
        }
    }
}

// At 25.4 dpi, 10mm is 10 px, and the 10-unit viewBox maps onto it 1:1, so one unit is one
// millimetre. The rect corners stay in user units, (1,2), (4,2), (4,6), (1,6), and close back to
// (1,2).
TEST(SvgIntake, ShapesAndUnitsArriveInUserUnits) {
    const SvgIntake in = read_ok(doc("<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>", "width=\"10mm\" height=\"10mm\" viewBox=\"0 0 10 10\""),
                                 25.4);
    EXPECT_EQ(in.mm_per_unit, 1.0);
    ASSERT_EQ(in.subpaths.size(), 1u);
    const SvgSubpath& r = in.subpaths[0];
    EXPECT_TRUE(r.closed);
    ASSERT_EQ(r.segments.size(), 4u);
    EXPECT_EQ(r.segments[0].start, (Point{1, 2}));
    EXPECT_EQ(r.segments[1].start, (Point{4, 2}));
    EXPECT_EQ(r.segments[2].start, (Point{4, 6}));
    EXPECT_EQ(r.segments[3].end, (Point{1, 2}));
    // Without a viewBox, mm_per_unit is 25.4 / dpi: about 0.2646 at 96 dpi, and 50.8 at dpi 0.5.
    EXPECT_EQ(read_ok(doc(""), 96).mm_per_unit, 25.4 / 96);
    EXPECT_EQ(read_ok(doc(""), 0.5).mm_per_unit, 25.4 / 0.5);
}

// i, i + 0.5 and 2.25 are exact in float, so exact equality survives the single-precision pass.
// Index i checks that subpaths keep document order.
TEST(SvgIntake, BridgeDocumentWithManyPathsKeepsOrderAndCoordinates) {
    std::string body;
    for (int i = 0; i < 50; ++i) {
        body += "<path d=\"M" + std::to_string(i) + " 0 L" + std::to_string(i) + ".5 2.25\" fill=\"none\"/>";
    }
    const SvgIntake in = read_ok(doc(body, "width=\"1000000\" height=\"1000000\" viewBox=\"0 0 1000000 1000000\""), 25.4);
    ASSERT_EQ(in.subpaths.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        const Segment& s = in.subpaths[static_cast<std::size_t>(i)].segments.at(0);
        EXPECT_EQ(s.start, (Point{static_cast<double>(i), 0}));
        EXPECT_EQ(s.end, (Point{i + 0.5, 2.25}));
        EXPECT_FALSE(in.subpaths[static_cast<std::size_t>(i)].fill_color);
    }
}

// scale(1e30) sends (1e10, 0) to 1e40, beyond float range, while (1, 0) becomes 1e30, which fits.
// The path stops at the first point that cannot be mapped, so the later "L2 0" is dropped as well,
// leaving one segment.
TEST(SvgIntake, PointsOverflowingSinglePrecisionEndThePath) {
    // Coordinates fit a float, but the transform pushes the third point past it.
    const SvgIntake in = read_ok(doc("<g transform=\"scale(1e30)\"><path d=\"M0 0 L1 0 L1e10 0 L2 0\"/></g>"));
    ASSERT_EQ(in.subpaths.size(), 1u);
    ASSERT_EQ(in.subpaths[0].segments.size(), 1u);
    for (const Segment& s : in.subpaths[0].segments) {
        EXPECT_TRUE(std::isfinite(s.end.x) && std::isfinite(s.end.y));
    }
}

}  // namespace
}  // namespace vexplot
