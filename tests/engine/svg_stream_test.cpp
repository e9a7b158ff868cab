// SPDX-License-Identifier: MIT
// The lean reading paths (numbers without the general conversion, paths
// handed over while the document is walked, path data read straight into
// single precision) against the plain ones: they must agree bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/svg/number.h"
#include "core/svg/path_data.h"
#include "core/svg/svg_document.h"
#include "reference/svg_tree.h"
#include "core/svg/svg_intake.h"

namespace vexplot {
namespace {

using svg::Command;

// Runs svg::scan_number and std::from_chars over a fixed list of edge cases plus 20000 random
// decimals, and requires the same double bit for bit and the whole text consumed.
TEST(SvgNumber, ShortDecimalsReadExactlyAsTheGeneralConversion) {
    // A fixed seed makes the random texts the same on every run, so a failure can be reproduced.
    std::mt19937_64 rng(11);
    std::vector<std::string> texts = {"0",      "-0",      "+0.0",        "5.",          "-5.",        ".5",
                                      "0.1",    "-0.3",    "1e22",        "1e23",        "9e-22",      "9e-23",
                                      "1.5e-7", "0.000001", "123456789012345", "1234567890123456", "9007199254740993",
                                      "-0e5",   "00000.0000012", "4.35e+2", "1.7976931348623157e308", "4e-320"};
    // Each random text has an optional minus, 0 to 8 integer digits, 0 to 11 fraction digits and,
    // one time in four, an exponent.
    for (int k = 0; k < 20000; ++k) {
        std::string t;
        if (rng() % 2) t += '-';
        const int int_len = static_cast<int>(rng() % 9);
        const int frac_len = static_cast<int>(rng() % 12);
        for (int i = 0; i < int_len; ++i) t += static_cast<char>('0' + rng() % 10);
        // With no integer digits a point and at least one fraction digit are still written, so the
        // text is never empty or a bare "-": int_len 0 and frac_len 0 gives something like "-.7".
        if (frac_len > 0 || int_len == 0) {
            t += '.';
            for (int i = 0; i < std::max(frac_len, 1); ++i) t += static_cast<char>('0' + rng() % 10);
        }
        // rng() % 61 - 30 spans -30 to 30; a draw of 7 appends "e-23".
        if (rng() % 4 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double want = 0.0;
        // from_chars rejects a leading '+', so only the reference skips it; the scanner still gets
        // the whole text, sign included.
        const std::size_t skip = t[0] == '+' ? 1 : 0;
        const auto r = std::from_chars(t.data() + skip, t.data() + t.size(), want);
        ASSERT_EQ(r.ec, std::errc()) << t;
        std::size_t pos = 0;
        // Starting from 1.0 rather than 0.0 makes a scan that reports Ok without storing a value
        // show up as a mismatch on most texts.
        double got = 1.0;
        ASSERT_EQ(svg::scan_number(t, pos, got), svg::NumberScan::Ok) << t;
        EXPECT_EQ(pos, t.size()) << t;
        // Comparing bytes rather than with == tells -0 from +0, so a lost sign on "-0" or "-0e5"
        // fails here.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << t << " read " << got << ", expected " << want;
    }
}

// Compares all three points of each command, whatever its kind, so point slots a command does not
// use must also agree between the two readings.
bool same_bits(const Command& a, const Command& b) {
    if (a.kind != b.kind) return false;
    for (int i = 0; i < 3; ++i) {
        if (std::memcmp(&a.p[i].x, &b.p[i].x, sizeof(float)) != 0) return false;
        if (std::memcmp(&a.p[i].y, &b.p[i].y, sizeof(float)) != 0) return false;
    }
    return true;
}

// The double-precision reading narrowed afterwards, up to the first command
// that does not fit a float: what the tree has always held.
std::vector<Command> narrowed(const std::string& d) {
    std::vector<Command> out;
    for (const svg::CommandD& c : svg::parse_path_data(d).commands) {
        Command f;
        // The first command that to_single rejects ends the list, and every command after it is
        // dropped even if it would fit.
        if (!svg::to_single(c, f)) break;
        out.push_back(f);
    }
    return out;
}

// Checks that the single-precision reader yields exactly the narrowed double reading for one path
// text.
void expect_single_matches(const std::string& d) {
    const std::vector<Command> want = narrowed(d);
    // Appends after what the list already holds.
    std::vector<Command> got(2);
    // got already holds two default commands, so the reader must append after them and leave them
    // in place; hence the size want + 2 and the offset of 2 below.
    svg::parse_path_data_single(d, got);
    ASSERT_EQ(got.size(), want.size() + 2) << d;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same_bits(got[i + 2], want[i])) << d << " #" << i;
}

// The cases cover implied moves, smooth curves, arcs including a zero radius, float overflow from
// single values and from relative sums, double overflow, a bad letter, a missing initial move,
// empty data and trailing junk.
TEST(SvgPathDataSingle, MatchesTheDoubleReadingNarrowed) {
    const char* const cases[] = {
        "M0 0 L10 0 L10 10 Z",
        "M1 1 L5 1 Z L5 5",            // implied move after a close
        "M0 0C1 2 3 4 5 6S9 10 11 12",
        "M0 0q1 1 2 0t2 0",
        "M0 0 a5 5 0 1 1 10 0 A3 7 30 0 0 -4 2",
        "M0 0 A0 5 0 0 1 10 0",
        "M0.1 0.2 l0.3 0.4 h0.1 v-0.7 z m1e-7 1e-7 l1 1",
        "M0 0 L1e39 0 L2 2",           // beyond float: the path ends before it
        "M0 0 l3e38 0 l3e38 0 l1 1",   // each fits, their sum does not
        "M0 0 A1e38 1e38 0 0 1 3.3e38 0",
        "M0 0 L10 0 X 5 5",            // an error keeps what came before
        "M0 0 L1e400 0",
        "M0 0 l1.7e308 0 l1.7e308 0",
        "L10 10",
        "",
        "M0 0 L 1 1 inf",
    };
    for (const char* d : cases) expect_single_matches(d);
}

// Random path data built from a valid start "M1 2" and up to 11 commands with 0 to 7 arguments
// each, so argument counts are often wrong and error handling is exercised alongside values near
// the float limits and below its normal range.
TEST(SvgPathDataSingle, MatchesOnRandomPathData) {
    std::mt19937 rng(7);
    const char* const letters = "MmLlHhVvCcSsQqTtAaZz";
    const char* const numbers[] = {"0", "1", "-2.5", "1e3", "3.4e38", "-3.4e38", ".5", "7.", "1e-40", "0", "1"};
    for (int round = 0; round < 400; ++round) {
        std::string d = "M1 2";
        const int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) {
            d += ' ';
            // The letter table holds 20 letters, so rng() % 20 picks any command, either case.
            d += letters[rng() % 20];
            const int args = static_cast<int>(rng() % 8);
            for (int a = 0; a < args; ++a) {
                d += ' ';
                // The number table has 11 entries, matching the % 11.
                d += numbers[rng() % 11];
            }
        }
        expect_single_matches(d);
    }
}

// One handed-over path, copied out of the sink at the moment path() is called.
struct Seen {
    svg::Affine transform;
    std::vector<Command> commands;
    std::optional<svg::Fill> fill;
};

// Sink that owns the command list: the walker appends commands through commands() and then calls
// path() with the index where that path's commands begin.
class Recorder final : public svg::PathSink {
public:
    std::vector<Command>& commands() override { return list_; }
    void path(const svg::Affine& transform, std::size_t first, const std::optional<svg::Fill>& fill) override {
        // Copies only from first to the end, so commands left from an earlier path must not be
        // counted as part of this one.
        seen.push_back({transform, std::vector<Command>(list_.begin() + static_cast<std::ptrdiff_t>(first), list_.end()),
                        fill});
        // Keeping earlier paths in the list must not disturb later ones.
        if (seen.size() % 2 == 0) list_.clear();
    }
    std::vector<Seen> seen;

private:
    std::vector<Command> list_;
};

// Wraps a body in an svg root with both plain and xlink namespaces, so href and xlink:href can
// both be used, and a 200 by 100 viewBox mapped onto 100mm by 50mm.
std::string doc(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100mm\" "
           "height=\"50mm\" viewBox=\"0 0 200 100\">" +
           body + "</svg>";
}

// walk_paths must hand over the Path nodes of the parse_document tree in the same order, with
// equal transforms, bit-identical commands and the same fill.
TEST(SvgPathSink, ReceivesExactlyThePathNodesOfTheTree) {
    // The documents cover CSS class and id rules, inherited fill, basic shapes with missing
    // attributes, use of paths and symbols, switch, hidden groups, float overflow, empty data,
    // nested huge scales and a fill with a fallback colour.
    const std::string docs[] = {
        doc("<style>.a{fill:red} #b{fill:none}</style><g transform=\"translate(3 4) rotate(30)\" fill=\"#00ff00\">"
            "<rect class=\"a\" x=\"1\" y=\"2\" width=\"10\" height=\"5\" rx=\"2\"/><circle id=\"b\" r=\"4\"/>"
            "<ellipse cx=\"5\" cy=\"5\" rx=\"3\"/><line x2=\"4\" y2=\"4\"/><polyline points=\"0,0 1,1 2,0\"/>"
            "<polygon points=\"0,0 1,1 2\"/><path d=\"M0 0 L5 5 Z L1 9 M3 3\"/></g>"),
        doc("<defs><path id=\"p\" d=\"M0 0 h10 v10\" fill=\"blue\"/></defs><use xlink:href=\"#p\" x=\"5\"/>"
            "<use href=\"#p\" transform=\"scale(2)\"/><symbol id=\"s\" viewBox=\"0 0 10 10\"><circle cx=\"5\" cy=\"5\" "
            "r=\"5\"/></symbol><use href=\"#s\" width=\"20\" height=\"20\"/><switch><text/><rect width=\"1\" "
            "height=\"1\"/><rect width=\"2\" height=\"2\"/></switch>"),
        doc("<g style=\"display:none\"><path d=\"M0 0 L1 1\"/></g><path d=\"M0 0 L1e39 0\"/><path d=\"\"/>"
            "<g transform=\"scale(1e30)\"><g transform=\"scale(1e30)\"><path d=\"M0 0 L1 1\"/></g></g>"
            "<path d=\"M0 0 L1 1\" fill=\"url(#none) #123456\" fill-opacity=\"0.5\"/>"),
    };
    for (const std::string& text : docs) {
        svg::ParseOptions opt;
        const svg::ParseResult tree = svg::parse_document(text, opt);
        ASSERT_TRUE(tree.ok) << tree.error;
        Recorder rec;
        const svg::WalkResult walked = svg::walk_paths(text, opt, rec);
        ASSERT_TRUE(walked.ok) << walked.error;
        std::vector<const svg::Node*> nodes;
        for (const svg::Node& n : tree.document.nodes) {
            // Only Path nodes are compared; nodes of other kinds in the tree have no counterpart
            // in the sink.
            if (n.kind == svg::NodeKind::Path) nodes.push_back(&n);
        }
        ASSERT_EQ(rec.seen.size(), nodes.size()) << text;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(rec.seen[i].transform, nodes[i]->transform);
            ASSERT_EQ(rec.seen[i].commands.size(), nodes[i]->commands.size());
            for (std::size_t k = 0; k < nodes[i]->commands.size(); ++k) {
                EXPECT_TRUE(same_bits(rec.seen[i].commands[k], nodes[i]->commands[k])) << i << "/" << k;
            }
            ASSERT_EQ(rec.seen[i].fill.has_value(), nodes[i]->fill.has_value());
            if (nodes[i]->fill) {
                EXPECT_EQ(rec.seen[i].fill->kind, nodes[i]->fill->kind);
                EXPECT_EQ(rec.seen[i].fill->color, nodes[i]->fill->color);
                EXPECT_EQ(rec.seen[i].fill->opacity, nodes[i]->fill->opacity);
            }
        }
    }
}

// Both readers, given the same options, must agree on success and on the exact error text.
TEST(SvgPathSink, ReportsTheSameErrorsAsTheTree) {
    const std::string texts[] = {
        "<svg", "<html/>", doc("<path d=\"M0 0\"/>").replace(5, 0, " viewBox=\"0 0 0 1\""),
        doc("<g id=\"a\"><use href=\"#a\"/><path d=\"M0 0 L1 1\"/></g>"),
    };
    for (const std::string& text : texts) {
        svg::ParseOptions opt;
        // A limit of 1 makes documents with a use element expand past the limit.
        opt.max_use_elements = 1;
        const svg::ParseResult tree = svg::parse_document(text, opt);
        Recorder rec;
        const svg::WalkResult walked = svg::walk_paths(text, opt, rec);
        EXPECT_EQ(walked.ok, tree.ok) << text;
        EXPECT_EQ(walked.error, tree.error) << text;
    }
    // The use limit is met while paths are being handed over.
    std::string many;
    // Five uses of the same path against a limit of 3 fail part way through the walk.
    for (int i = 0; i < 5; ++i) many += "<use href=\"#p\"/>";
    const std::string text = doc("<path id=\"p\" d=\"M0 0 L1 1\"/>" + many);
    svg::ParseOptions opt;
    opt.max_use_elements = 3;
    Recorder rec;
    const svg::WalkResult walked = svg::walk_paths(text, opt, rec);
    EXPECT_FALSE(walked.ok);
    EXPECT_EQ(walked.error, "use references expand to more than 3 elements");
    // Paths delivered before the limit was hit stay in the sink; a failed walk does not take them
    // back.
    EXPECT_FALSE(rec.seen.empty());
    // read_svg fails as a whole even after paths were handed over.
    std::string chain = "<path id=\"u0\" d=\"M0 0 L1 1\"/>";
    // Seventy uses, each referencing the one before, nest deeper than the 64 levels named in the
    // expected error.
    for (int i = 1; i <= 70; ++i) {
        chain += "<use id=\"u" + std::to_string(i) + "\" href=\"#u" + std::to_string(i - 1) + "\"/>";
    }
    const auto r = read_svg(doc(chain), CutConfig{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error.kind, ErrorKind::SvgParse);
    EXPECT_EQ(r.error.detail, "use references nest deeper than 64 levels");
}

// Compares subpaths field by field with exact equality on every segment point, without tolerance.
void expect_same_subpaths(const std::vector<SvgSubpath>& got, const std::vector<SvgSubpath>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].fill_color, want[i].fill_color) << i;
        EXPECT_EQ(got[i].closed, want[i].closed) << i;
        ASSERT_EQ(got[i].segments.size(), want[i].segments.size()) << i;
        for (std::size_t k = 0; k < want[i].segments.size(); ++k) {
            const Segment& a = got[i].segments[k];
            const Segment& b = want[i].segments[k];
            ASSERT_TRUE(a.kind == b.kind && a.start == b.start && a.c1 == b.c1 && a.c2 == b.c2 && a.end == b.end)
                << i << "/" << k;
        }
    }
}

// A path long enough to be kept aside until the XML tree is gone, between
// ordinary shapes: the subpaths still come in document order.
TEST(SvgIntake, LongPathKeepsDocumentOrderAmongShortOnes) {
    // 70000 line commands with coordinates i % 97 and i % 89; a close and a new move after the
    // 30000th and the 60000th give three subpaths.
    std::string longd = "M0 0";
    for (int i = 1; i <= 70000; ++i) {
        longd += " L" + std::to_string(i % 97) + " " + std::to_string(i % 89);
        if (i % 30000 == 0) longd += " Z M5 5";
    }
    std::string big = "M1 1";
    // 23000 relative cubics under a rotation form one more long path.
    for (int i = 0; i < 23000; ++i) big += " c1 2 3 4 5 6";
    const std::string text = doc("<rect width=\"3\" height=\"4\" fill=\"red\"/><path d=\"" + longd +
                                 "\" fill=\"#0000ff\"/><circle r=\"2\"/><path transform=\"rotate(10)\" d=\"" + big +
                                 "\"/><path d=\"M0 0 L1 1\" fill=\"none\"/>");
    const auto intake = read_svg(text, CutConfig{});
    ASSERT_TRUE(intake.ok()) << intake.error.text();
    svg::ParseOptions opt;
    const svg::ParseResult tree = svg::parse_document(text, opt);
    ASSERT_TRUE(tree.ok);
    const std::vector<SvgSubpath> want = collect_subpaths(tree.document);
    // rect 1, long path 3, circle 1, cubic path 1 and the unfilled path 1 add up to 7.
    ASSERT_EQ(want.size(), 7u);
    // read_svg must produce the same subpaths, in the same order, as collecting them from the full
    // tree.
    expect_same_subpaths(intake.value->subpaths, want);
}

}  // namespace
}  // namespace vexplot
