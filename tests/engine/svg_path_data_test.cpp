// SPDX-License-Identifier: MIT
// Micro-syntaxes of the SVG reader: numbers, path data, arcs, colours,
// transform lists, lengths and viewBox mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/svg/color.h"
#include "core/svg/length.h"
#include "core/svg/matrix.h"
#include "core/svg/number.h"
#include "core/svg/path_data.h"
#include "core/svg/viewport.h"

namespace vexplot::svg {
namespace {

// Compact rendering of commands: "M0,0 L10,0 Z".
std::string show(const std::vector<CommandD>& cmds) {
    // show prints each number with %g, six significant digits at most, so expected strings such as
    // "1.7e+308" and "-1" are stable.
    std::string s;
    const auto num = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return std::string(buf);
    };
    const auto pt = [&](const PointD& p) { return num(p.x) + "," + num(p.y); };
    for (const CommandD& c : cmds) {
        if (!s.empty()) s += ' ';
        switch (c.kind) {
            case CommandKind::Move: s += "M" + pt(c.p[0]); break;
            case CommandKind::Line: s += "L" + pt(c.p[0]); break;
            case CommandKind::Quad: s += "Q" + pt(c.p[0]) + " " + pt(c.p[1]); break;
            case CommandKind::Cubic: s += "C" + pt(c.p[0]) + " " + pt(c.p[1]) + " " + pt(c.p[2]); break;
            case CommandKind::Close: s += "Z"; break;
        }
    }
    return s;
}

// On Ok, scan_number stores the value and moves pos past the consumed text. An exponent marker
// with no digits is not consumed ("1e" and "2e+" stop after 1). ".5.5" stops before the second
// dot. Underflow gives 0 and consumes everything. A zero mantissa with a huge exponent is still 0.
// Range and Missing leave pos at 0, and "inf" and "nan" are not numbers.
TEST(SvgNumber, ScansTheSvgGrammarLocaleFree) {
    struct Case {
        const char* text;
        NumberScan status;
        double value;
        std::size_t end;
    } cases[] = {
        {"12", NumberScan::Ok, 12, 2},          {"-3.5", NumberScan::Ok, -3.5, 4},
        {"+.5", NumberScan::Ok, 0.5, 3},        {"1e3", NumberScan::Ok, 1000, 3},
        {"1E-2x", NumberScan::Ok, 0.01, 4},     {"5.", NumberScan::Ok, 5, 2},
        {".5.5", NumberScan::Ok, 0.5, 2},       {"1e", NumberScan::Ok, 1, 1},
        {"2e+", NumberScan::Ok, 2, 1},          {"1e-400", NumberScan::Ok, 0, 6},
        {"0.0000e999999999999", NumberScan::Ok, 0, 19},
        {"1e400", NumberScan::Range, 0, 0},     {"-1e309", NumberScan::Range, 0, 0},
        {"123456e99999999999999999", NumberScan::Range, 0, 0},
        {"inf", NumberScan::Missing, 0, 0},     {"nan", NumberScan::Missing, 0, 0},
        {"-", NumberScan::Missing, 0, 0},       {".", NumberScan::Missing, 0, 0},
        {"", NumberScan::Missing, 0, 0},        {"e5", NumberScan::Missing, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        // v starts at a sentinel, but its value is only compared on Ok, so what failures leave in
        // it is not pinned.
        double v = -7;
        EXPECT_EQ(scan_number(c.text, pos, v), c.status) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
        if (c.status == NumberScan::Ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Cases that need tracing: after M, extra pairs become L. H and V become L. S reflects the
// previous c2 (3,4) about (5,6) to get (7,8), and with no prior cubic it uses the current point. T
// reflects Q's control (1,1) about (2,0) to (3,-1). An arc with a zero radius becomes a line, and
// an arc ending at its start draws nothing.
TEST(SvgPathData, AbsoluteAndRelativeCommandsNormalise) {
    struct Case {
        const char* d;
        const char* expected;
    } cases[] = {
        {"M0 0 L10 0 10 10 Z", "M0,0 L10,0 L10,10 Z"},
        {"m1 1 2 0 0 2z", "M1,1 L3,1 L3,3 Z"},
        {"M1,2H5V7h-1v-2", "M1,2 L5,2 L5,7 L4,7 L4,5"},
        {"M0-1-2-3", "M0,-1 L-2,-3"},
        {"M.5.5.5.5", "M0.5,0.5 L0.5,0.5"},
        {"M0 0C1 2 3 4 5 6S9 10 11 12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12"},
        {"M0 0S1 1 2 2", "M0,0 C0,0 1,1 2,2"},
        {"M0 0Q1 1 2 0T4 0", "M0,0 Q1,1 2,0 Q3,-1 4,0"},
        {"M0 0 L1 1 T2 2", "M0,0 L1,1 Q1,1 2,2"},
        {"M0 0q1 1 2 0t2 0", "M0,0 Q1,1 2,0 Q3,-1 4,0"},
        // A close followed by drawing starts the next subpath at the old start.
        {"M1 1 L5 1 Z L5 5", "M1,1 L5,1 Z M1,1 L5,5"},
        {"M1 1 L5 1 z l0 4", "M1,1 L5,1 Z M1,1 L1,5"},
        {"M1 1 Z M3 3 L4 4", "M1,1 Z M3,3 L4,4"},
        {"M0 0 A0 5 0 0 1 10 0", "M0,0 L10,0"},
        {"M0 0 A5 5 0 0 1 0 0", "M0,0"},
        {"  M 1 , 2  ", "M1,2"},
    };
    for (const Case& c : cases) {
        const PathDataResult r = parse_path_data(c.d);
        EXPECT_TRUE(r.ok) << c.d << ": " << r.error;
        EXPECT_EQ(show(r.commands), c.expected) << c.d;
    }
}

// The commands before the failure are kept, and error_offset marks it. Examples: the unknown X is
// at 11. A missing coordinate at the end of the text gives the text length (13, 8). A stream
// without a leading M fails at 0. 1e400 fails at the number's own start, 6. An arc flag of 2 fails
// at 12. In the relative case, the second l at 16 is where the running sum overflows.
TEST(SvgPathData, ErrorsKeepTheCommandsBeforeThem) {
    struct Case {
        const char* d;
        const char* kept;
        std::size_t offset;
    } cases[] = {
        {"M0 0 L10 0 X 5 5", "M0,0 L10,0", 11},
        {"M0 0 L10 0 L5", "M0,0 L10,0", 13},
        {"M0 0 L10", "M0,0", 8},
        {"L10 10", "", 0},
        {"10 10", "", 0},
        {"M0 0 L1e400 0 L2 2", "M0,0", 6},
        {"M0 0 L1 1 Z 5 5", "M0,0 L1,1 Z", 12},
        {"M0 0 A5 5 0 2 1 10 0", "M0,0", 12},
        {"M0 0 L1 1 M", "M0,0 L1,1", 11},
        {"M0 0 l1.7e308 0 l1.7e308 0", "M0,0 L1.7e+308,0", 16},
        {"M0 0 L 1 1 inf", "M0,0 L1,1", 11},
    };
    for (const Case& c : cases) {
        const PathDataResult r = parse_path_data(c.d);
        EXPECT_FALSE(r.ok) << c.d;
        EXPECT_FALSE(r.error.empty()) << c.d;
        EXPECT_EQ(show(r.commands), c.kept) << c.d;
        EXPECT_EQ(r.error_offset, c.offset) << c.d;
    }
    // Empty data is valid and yields nothing, unlike "L10 10", which fails at offset 0.
    EXPECT_TRUE(parse_path_data("").ok);
    EXPECT_TRUE(parse_path_data("").commands.empty());
}

TEST(SvgPathData, ArcFlagsMayBePackedWithoutSeparators) {
    // Arc flags are single characters, so "0010" reads as both flags 0 and then x = 10.
    const PathDataResult packed = parse_path_data("M0 0a5 5 0 0010 0");
    const PathDataResult spaced = parse_path_data("M0 0 a 5 5 0 0 0 10 0");
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_EQ(show(packed.commands), show(spaced.commands));
    // The chord of 10 equals the diameter, so the arc spans 180 degrees.
    EXPECT_EQ(packed.commands.size(), 3u);  // a half circle: move + two quarter cubics
}

// Points of cubic Béziers at parameter t.
PointD cubic_at(PointD a, PointD b, PointD c, PointD d, double t) {
    const double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// append_arc emits only cubics, one per quarter turn or less: the quarter arc takes one, the half
// arcs two, the three-quarter arc three. Each piece is sampled at five t values, and the
// normalised radius must stay within 3e-4 of 1. That leaves room for the cubic approximation while
// still catching wrong centres or radii.
TEST(SvgArc, CubicsStayOnTheEllipse) {
    struct Case {
        PointD from, to;
        double rx, ry, rot;
        bool large, sweep;
        PointD centre;
        std::size_t pieces;
    } cases[] = {
        // Half of a circle of radius 5 around (5,0), both directions.
        {{0, 0}, {10, 0}, 5, 5, 0, false, true, {5, 0}, 2},
        {{0, 0}, {10, 0}, 5, 5, 0, false, false, {5, 0}, 2},
        // Radii too small are scaled up to reach the end point.
        {{0, 0}, {10, 0}, 1, 1, 0, false, true, {5, 0}, 2},
        // Quarter of an ellipse rx 4, ry 2 centred at the origin.
        {{4, 0}, {0, 2}, 4, 2, 0, false, true, {0, 0}, 1},
        // Three quarters (large arc) of the same ellipse.
        {{4, 0}, {0, 2}, 4, 2, 0, true, false, {0, 0}, 3},
    };
    for (const Case& c : cases) {
        std::vector<CommandD> out;
        append_arc(out, c.from, c.rx, c.ry, c.rot, c.large, c.sweep, c.to);
        ASSERT_EQ(out.size(), c.pieces);
        // Scaled radii when the requested ones are too small.
        double rx = c.rx, ry = c.ry;
        // Only the radius-1 case is too small. The ends are 10 apart, so the smallest fitting
        // circle has radius 5 and is centred on the midpoint (5,0).
        if (c.rx == 1) rx = ry = 5;
        PointD cur = c.from;
        for (const CommandD& cmd : out) {
            ASSERT_EQ(cmd.kind, CommandKind::Cubic);
            for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                const PointD p = cubic_at(cur, cmd.p[0], cmd.p[1], cmd.p[2], t);
                const double ex = (p.x - c.centre.x) / rx, ey = (p.y - c.centre.y) / ry;
                EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), 1.0, 3e-4) << "t=" << t;
            }
            cur = cmd.p[2];
        }
        // The last cubic ends exactly on the requested point, not on a recomputed point of the
        // ellipse.
        EXPECT_EQ(cur, c.to);  // the end point is exact
        // Sweep 1 runs in the positive-angle direction (clockwise on screen,
        // y down): from the left end over the top, so y < 0.
        if (c.pieces == 2 && c.rx != 1) {
            // The first piece ends at the arc's midpoint: (5,-5) with sweep 1 and (5,5) with sweep
            // 0.
            EXPECT_EQ(out[0].p[2].y < 0, c.sweep);
        }
    }
}

TEST(SvgArc, RotatedEllipseKeepsItsAxes) {
    // Ellipse rx 6, ry 3 rotated 30 degrees about (0,0): from the end of the
    // major axis to the end of the minor axis.
    const double th = 30 * 3.141592653589793 / 180;
    const PointD a{6 * std::cos(th), 6 * std::sin(th)};
    const PointD b{-3 * std::sin(th), 3 * std::cos(th)};
    std::vector<CommandD> out;
    append_arc(out, a, 6, 3, 30, false, true, b);
    ASSERT_EQ(out.size(), 1u);
    const PointD mid = cubic_at(a, out[0].p[0], out[0].p[1], out[0].p[2], 0.5);
    // Rotating the midpoint by -30 degrees puts it in the ellipse's own axes, where (u/6)² +
    // (v/3)² = 1 must hold.
    const double u = mid.x * std::cos(th) + mid.y * std::sin(th);
    const double v = -mid.x * std::sin(th) + mid.y * std::cos(th);
    EXPECT_NEAR((u / 6) * (u / 6) + (v / 3) * (v / 3), 1.0, 1e-3);
}

// Huge, tiny, subnormal, and huge rotated radii must give at least the move and only finite
// coordinates, even where the data also ends in an error.
TEST(SvgArc, ExtremeRadiiGiveFiniteCommandsOrAnError) {
    for (const char* d : {"M0 0 A1e300 1e300 0 0 1 1 1", "M0 0 A1e-300 1e-300 0 0 1 10 0",
                          "M0 0 A1e-320 1e-320 0 0 1 10 0", "M0 0 A1 1e300 1e300 1 1 1e300 0",
                          "M0 0 A1e308 1e308 0 1 0 1e308 -1e308"}) {
        const PathDataResult r = parse_path_data(d);
        EXPECT_FALSE(r.commands.empty()) << d;
        for (const CommandD& c : r.commands) {
            for (const PointD& p : c.p) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << d;
        }
    }
    // Radii far too small still give the half ellipse through both ends.
    const PathDataResult tiny = parse_path_data("M0 0 A1e-300 1e-300 0 0 1 10 0");
    ASSERT_TRUE(tiny.ok) << tiny.error;
    ASSERT_EQ(tiny.commands.size(), 3u);
    // Radii of 1e-300 scale up to 5 like the radius-1 case, so the half circle peaks at (5,-5).
    EXPECT_NEAR(tiny.commands[1].p[2].x, 5, 1e-9);
    EXPECT_NEAR(tiny.commands[1].p[2].y, -5, 1e-9);
}

// Trace of the trickier cases. #12345678 takes its last pair as alpha over 255. 50% gives 128 and
// 300 and -5 clamp to 255 and 0. Slash alpha 25% gives 0.25. Names ignore case and surrounding
// spaces, and transparent is black with alpha 0.
TEST(SvgColor, ParsesHexFunctionalAndNamedColours) {
    struct Case {
        const char* text;
        int r, g, b;
        float alpha;
    } cases[] = {
        {"#f00", 255, 0, 0, 1},           {"#FF8000", 255, 128, 0, 1},     {"#12345678", 0x12, 0x34, 0x56, 0x78 / 255.0f},
        {"rgb(1, 2, 3)", 1, 2, 3, 1},     {"rgb(100%,50%,0%)", 255, 128, 0, 1}, {"RGB( 300 , -5 , 7 )", 255, 0, 7, 1},
        {"rgba(10,20,30,0.5)", 10, 20, 30, 0.5f}, {"rgb(10 20 30 / 25%)", 10, 20, 30, 0.25f},
        {"red", 255, 0, 0, 1},            {"ReBeccaPurple", 0x66, 0x33, 0x99, 1}, {"aliceblue", 0xf0, 0xf8, 0xff, 1},
        {"yellowgreen", 0x9a, 0xcd, 0x32, 1}, {" grey ", 128, 128, 128, 1}, {"transparent", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto col = parse_color(c.text);
        ASSERT_TRUE(col) << c.text;
        EXPECT_EQ(col->r, c.r) << c.text;
        EXPECT_EQ(col->g, c.g) << c.text;
        EXPECT_EQ(col->b, c.b) << c.text;
        EXPECT_FLOAT_EQ(col->alpha, c.alpha) << c.text;
    }
    // none and currentColor are paint keywords, not colours, so parse_color rejects them. So does
    // text after a closing parenthesis, and hex of five digits.
    for (const char* bad : {"", "#ff", "#gg0000", "rgb(1,2)", "rgb(1,2,3", "notacolour", "none", "currentColor",
                            "rgb(1,2,3)x", "#ff000"}) {
        EXPECT_FALSE(parse_color(bad)) << bad;
    }
}

TEST(SvgTransform, ParsesListsAndRejectsBadOnes) {
    // The list reads left to right but applies right to left to a point: rotate(90) takes (1,0) to
    // (0,1), scale(2) to (0,2), and translate to (10,22).
    const auto m = parse_transform_list("translate(10,20) scale(2) rotate(90)");
    ASSERT_TRUE(m);
    // rotate first, then scale, then translate: (1,0) -> (0,1) -> (0,2) -> (10,22).
    EXPECT_EQ(m->a * 1 + m->c * 0 + m->e, 10);
    EXPECT_EQ(m->b * 1 + m->d * 0 + m->f, 22);
    const auto r = parse_transform_list("rotate(180 5 5)");
    ASSERT_TRUE(r);
    // rotate(180 5 5) turns about (5,5), so x becomes 10 - x and y becomes 10 - y.
    EXPECT_EQ(*r, (Matrix{-1, 0, 0, -1, 10, 10}));
    EXPECT_EQ(*parse_transform_list("matrix(1 2 3 4 5 6)"), (Matrix{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(*parse_transform_list("translate(5)"), Matrix::translate(5, 0));
    // Functions may be separated by a comma. Translate applies first here, so (x + 1) * 2 gives e
    // = 2 and (y + 1) * 3 gives f = 3.
    EXPECT_EQ(*parse_transform_list("scale(2,3),translate(1 1)"), (Matrix{2, 0, 0, 3, 2, 3}));
    EXPECT_EQ(*parse_transform_list(""), Matrix{});
    const auto sk = parse_transform_list("skewX(45)");
    ASSERT_TRUE(sk);
    // skewX(45) puts tan 45 in c, which equals 1 only up to rounding.
    EXPECT_NEAR(sk->c, 1.0, 1e-15);
    // rotate takes one or three arguments and matrix takes six. Any failing function, or trailing
    // text, rejects the whole list.
    for (const char* bad : {"translate(1,2", "scale()", "rotate(1 2)", "matrix(1 2 3)", "foo(1)", "translate(1e400)",
                            "translate(1) junk"}) {
        EXPECT_FALSE(parse_transform_list(bad)) << bad;
    }
}

// At 25.4 dpi a millimetre is one user unit. So 1in is 25.4, 72pt is one inch, and 6pc is 72pt.
// With font size 10, em is 10 and ex is half of that. Percentages use the viewport's width, its
// height, or sqrt((w² + h²) / 2) for the diagonal. Units ignore case.
TEST(SvgLength, UnitsResolveAtTheGivenDpi) {
    LengthContext ctx;
    ctx.dpi = 25.4;
    ctx.font_size = 10;
    ctx.viewport_w = 200;
    ctx.viewport_h = 50;
    struct Case {
        const char* text;
        Axis axis;
        double user;
    } cases[] = {
        {"7", Axis::X, 7},       {"7px", Axis::X, 7},    {"7mm", Axis::X, 7},       {"1cm", Axis::X, 10},
        {"1in", Axis::X, 25.4},  {"72pt", Axis::X, 25.4}, {"6pc", Axis::X, 25.4},    {"2em", Axis::X, 20},
        {"2ex", Axis::X, 10},    {"10%", Axis::X, 20},    {"10%", Axis::Y, 5},
        {"10%", Axis::Diagonal, std::sqrt((200.0 * 200 + 50.0 * 50) / 2) / 10}, {" 3MM ", Axis::X, 3},
    };
    for (const Case& c : cases) {
        const auto l = parse_length(c.text);
        ASSERT_TRUE(l) << c.text;
        EXPECT_DOUBLE_EQ(to_user(*l, ctx, c.axis), c.user) << c.text;
    }
    ctx.dpi = 96;
    // At 96 dpi, 25.4mm is one inch, which is 96 user units.
    EXPECT_DOUBLE_EQ(to_user(*parse_length("25.4mm"), ctx, Axis::X), 96);
    // A space between number and unit, unknown units, a bare unit and overflow are all rejected.
    for (const char* bad : {"", "mm", "5 mm", "5km", "1e400", "auto"}) EXPECT_FALSE(parse_length(bad)) << bad;
}

// A 10x20 viewBox goes into 100x100. meet takes the smaller scale, 5, giving content 50 wide, so
// xMid shifts it 25 and xMax shifts it 50. slice takes the larger scale, 10, giving content 200
// tall, so yMid shifts it -50. none scales the axes separately, by 10 and 5. defer is skipped, and
// an unreadable value falls back to xMidYMid meet.
TEST(SvgViewport, PreserveAspectRatioAlignsAndScales) {
    const ViewBox vb{0, 0, 10, 20};
    struct Case {
        const char* par;
        Matrix expected;
    } cases[] = {
        {"", {5, 0, 0, 5, 25, 0}},                 // xMidYMid meet: scale 5, centred in x
        {"xMinYMin", {5, 0, 0, 5, 0, 0}},
        {"xMaxYMax meet", {5, 0, 0, 5, 50, 0}},
        {"xMidYMid slice", {10, 0, 0, 10, 0, -50}},
        {"none", {10, 0, 0, 5, 0, 0}},
        {"defer xMinYMax", {5, 0, 0, 5, 0, 0}},
        {"bogus", {5, 0, 0, 5, 25, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view_box_transform(vb, parse_aspect_ratio(c.par), 100, 100), c.expected) << c.par;
    }
    // The origin maps to zero at scale 2: e = 5 * 2 = 10 and f = -10 * 2 = -20.
    EXPECT_EQ(view_box_transform({-5, 10, 10, 10}, {}, 20, 20), (Matrix{2, 0, 0, 2, 10, -20}));
    // A viewBox needs exactly four numbers; spaces, commas or both may separate them.
    EXPECT_FALSE(parse_view_box("0 0 10"));
    EXPECT_FALSE(parse_view_box("0 0 10 10 10"));
    EXPECT_TRUE(parse_view_box(" 0,0 , 10 10 "));
}

}  // namespace
}  // namespace vexplot::svg
