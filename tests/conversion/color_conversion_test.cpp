// SPDX-License-Identifier: MIT
// Cut by colour: colour texts, groups, carriers, which row claims which path,
// and the device text built path by path (engine faked, then real).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion/color_conversion.h"
#include "conversion/engine_bridge.h"
#include "conversion/job_conversion.h"
#include "conversion/vendor/tool_prefix.h"
#include "fake_engine.h"

namespace {

using namespace cut_core;

// Builds a job path from an id, path data and stroke text. Passing cut as false makes a path that
// every grouping and assignment step below leaves out.
CutJobPath P(std::string id, std::string d, std::string stroke, bool cut = true) {
    CutJobPath p;
    p.id = std::move(id);
    p.d = std::move(d);
    p.strokeColor = std::move(stroke);
    p.cut = cut;
    return p;
}

// Wraps the paths in a loaded job in "mm", the only unit the conversions accept. pathCount is
// taken from paths.size(), so the count and the list always agree.
CutJob Job(std::vector<CutJobPath> paths) {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.paths = std::move(paths);
    job.pathCount = job.paths.size();
    return job;
}

// Builds a row the way the conversion reads it: rgb is parsed from the key. A key that does not
// parse gets kUnparsedColorValue, which FormatColorText shows as RGB(255, 0, 0). The optional ids
// let a row claim paths by id as well as by colour.
ColorRow Row(std::string key, std::string carrier, std::vector<std::string> ids = {}) {
    ColorRow row;
    row.colorKey = std::move(key);
    row.rgb = ParseColorText(row.colorKey).value_or(kUnparsedColorValue);
    row.carrier = std::move(carrier);
    row.paths = std::move(ids);
    row.pathCount = row.paths.size();
    return row;
}

// Two carriers with distinct tool commands, speeds and pressures.
ToolSettingsSnapshot TwoCarrierSettings(const std::string& client = "brevan") {
    PluginConfig cfg;
    cfg.clientname = client;
    cfg.hasToolcarrier1 = true;
    cfg.toolcarrier1.cmd = "SP1";
    cfg.toolcarrier1.speed = "30";
    cfg.toolcarrier1.pressure = "120";
    cfg.hasToolcarrier2 = true;
    cfg.toolcarrier2.cmd = "SP2";
    cfg.toolcarrier2.speed = "10";
    cfg.toolcarrier2.pressure = "200";
    // With applyToolCommand and applyToolParameters set, each carrier's prefix is its command,
    // then VS with the speed, then FS with the pressure, for example "SP1;VS30;FS120;" in the
    // outputs below. The client name selects the device format used.
    ToolSettingsSnapshot s;
    s.applyToolCommand = true;
    s.applyToolParameters = true;
    s.plugin = cfg;
    return s;
}

// Lists the claimed path indices in the order the assignments come back, which the tests show is
// path order, not row order.
std::vector<std::size_t> ClaimedPaths(const std::vector<ColorAssignment>& a) {
    std::vector<std::size_t> out;
    for (const auto& x : a) out.push_back(x.path);
    return out;
}
// Lists the claiming row of each assignment, parallel to ClaimedPaths, so the two vectors read
// together as path-to-row pairs.
std::vector<std::size_t> ClaimingRows(const std::vector<ColorAssignment>& a) {
    std::vector<std::size_t> out;
    for (const auto& x : a) out.push_back(x.row);
    return out;
}

// ---- colour texts ----

TEST(ParseColorText, ReadsRedGreenBlueIntoTheLowBytesInEitherCase) {
    // Red goes into the lowest byte and blue into the third. For example, "#123456" gives red
    // 0x12, green 0x34 and blue 0x56, packed as 0x563412. Hex digits are read in either case.
    const std::vector<std::pair<std::string, ColorValue>> cases = {
        {"#FF0000", 0x0000FFu}, {"#00ff00", 0x00FF00u}, {"#0000Ff", 0xFF0000u},
        {"#123456", 0x563412u}, {"#000000", 0u},        {"#ffffff", 0xFFFFFFu},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseColorText(text), std::optional<ColorValue>(value)) << text;
}

TEST(ParseColorText, RejectsAnythingButHashAndSixHexDigits) {
    // Only "#" followed by exactly six hex digits parses. Wrong lengths, a missing or trailing
    // hash, signs, "0x", spaces, a NUL inside a seven-byte string and a non-ASCII number sign all
    // give nullopt.
    const std::vector<std::string> bad = {
        "", "#", "#F00", "#FF000", "#FF00000", "FF0000", "FF0000#", "#GG0000", " #FF0000", "#FF000 ",
        "#-F0000", "#+F0000", "#0x1234", "#12 456", "red", "rgb(255,0,0)", std::string("#FF\0" "000", 7),
        "\xEF\xBC\x83" "FF0000",  // a full-width number sign
    };
    for (const auto& text : bad) EXPECT_EQ(ParseColorText(text), std::nullopt) << text;
}

TEST(FormatColorText, WritesTheChannelsInRedGreenBlueOrder) {
    // FormatColorText reads the low byte as red, so 255 prints as RGB(255, 0, 0). Bits above the
    // low 24 are ignored.
    EXPECT_EQ(FormatColorText(0), "RGB(0, 0, 0)");
    EXPECT_EQ(FormatColorText(255), "RGB(255, 0, 0)");
    EXPECT_EQ(FormatColorText(0xFFFFFFu), "RGB(255, 255, 255)");
    EXPECT_EQ(FormatColorText(0xFF000000u), "RGB(0, 0, 0)");  // the top byte is no channel
    // Parsed text and display text name the same three numbers.
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"#12aBcD", "RGB(18, 171, 205)"}, {"#0a0B0c", "RGB(10, 11, 12)"}, {"#FEDCBA", "RGB(254, 220, 186)"}}) {
        // Round trip: "#12aBcD" parses to red 0x12=18, green 0xAB=171 and blue 0xCD=205, and
        // prints them in that order.
        EXPECT_EQ(FormatColorText(*ParseColorText(text)), shown) << text;
    }
}

// Two colours are close when each channel differs by at most one. "#808080" against "#817F81"
// differs by 1 in every channel and is close. "#828080" differs by 2 in red and is not.
TEST(ColorsClose, AllowsOneStepPerChannel) {
    struct Case {
        const char* a;
        const char* b;
        bool close;
    };
    const std::vector<Case> cases = {
        {"#808080", "#808080", true},  {"#808080", "#818080", true},  {"#808080", "#7F8080", true},
        {"#808080", "#817F81", true},  {"#808080", "#828080", false}, {"#808080", "#807E80", false},
        {"#808080", "#808082", false}, {"#000000", "#FF0000", false}, {"#000000", "#010101", true},
        {"#FFFFFF", "#FEFEFE", true},  {"#000000", "#000100", true},  {"#00FF00", "#000000", false},
    };
    // Each pair is checked both ways round, so closeness must give the same answer in either
    // argument order.
    for (const auto& c : cases) {
        EXPECT_EQ(ColorsClose(*ParseColorText(c.a), *ParseColorText(c.b)), c.close) << c.a << " " << c.b;
        EXPECT_EQ(ColorsClose(*ParseColorText(c.b), *ParseColorText(c.a)), c.close) << c.b << " " << c.a;
    }
}

// ---- groups and carriers ----

TEST(DeriveColorGroups, GroupsCutPathsByExactStrokeTextInOrderOfFirstUse) {
    // Grouping keys on the exact stroke text, not the parsed value, so "#ff0000" and "#FF0000"
    // form separate groups. A path that is not cut or has an empty stroke is left out. A path with
    // an empty id is still grouped.
    CutJob job = Job({
        P("a", "M0 0 L1 0", "#00FF00"),
        P("b", "M0 0 L1 0", "#FF0000"),
        P("c", "M0 0 L1 0", "#00FF00"),
        P("d", "M0 0 L1 0", "#ff0000"),  // same colour, other text: a group of its own
        P("e", "M0 0 L1 0", "#FF0000", false),
        P("f", "M0 0 L1 0", ""),
        P("", "M0 0 L1 0", "#FF0000"),
    });
    job.pagePaths = {P("page", "M0 0 L1 0", "#0000FF")};  // never grouped
    // Groups come in order of their first cut path: "#00FF00" from a, then "#FF0000" from b, then
    // "#ff0000" from d. Each group's ids keep path order.
    const auto groups = DeriveColorGroups(job);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].color, "#00FF00");
    EXPECT_EQ(groups[0].pathIds, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(groups[1].color, "#FF0000");
    EXPECT_EQ(groups[1].pathIds, (std::vector<std::string>{"b", ""}));
    EXPECT_EQ(groups[2].color, "#ff0000");
    EXPECT_EQ(groups[2].pathIds, (std::vector<std::string>{"d"}));
    // Derived groups carry the hint "default", which ToolCarrierForGroup later resolves against
    // the configuration.
    for (const auto& g : groups) EXPECT_EQ(g.tool, "default");
}

// Groups are derived only when job.colors is empty. A job that already has groups keeps them as
// they are, even if they name ids that none of its paths have.
TEST(EnsureColorGroups, FillsOnlyAJobWithoutGroups) {
    CutJob job = Job({P("a", "M0 0 L1 0", "#00FF00")});
    EnsureColorGroups(job);
    ASSERT_EQ(job.colors.size(), 1u);
    EXPECT_EQ(job.colors[0].color, "#00FF00");

    CutJob own = Job({P("a", "M0 0 L1 0", "#00FF00")});
    own.colors = {CutJobColor{"#123456", "2", {"x"}}};
    EnsureColorGroups(own);
    ASSERT_EQ(own.colors.size(), 1u);
    EXPECT_EQ(own.colors[0].color, "#123456");

    // The only cut path has no stroke, so nothing is derived and colors stays empty.
    CutJob none = Job({P("a", "M0 0 L1 0", "")});
    EnsureColorGroups(none);
    EXPECT_TRUE(none.colors.empty());
}

// Hints match exactly and case-sensitively. "toolcarrier2" or "2" picks the second carrier, and
// "toolcarrier1" or "1" the first, whichever carriers are configured.
TEST(ToolCarrierForGroup, MapsToolHintsToCarriers) {
    PluginConfig empty;
    PluginConfig onlySecond;
    onlySecond.hasToolcarrier2 = true;
    PluginConfig secondDefault;
    secondDefault.hasToolcarrier1 = secondDefault.hasToolcarrier2 = true;
    secondDefault.toolcarrier2.isDefault = true;
    PluginConfig both;
    both.hasToolcarrier1 = both.hasToolcarrier2 = true;

    struct Case {
        const char* tool;
        const PluginConfig* cfg;
        const char* carrier;
    };
    // "default" picks toolcarrier2 when only the second carrier exists or it is flagged isDefault.
    // Otherwise, including an empty configuration, it picks toolcarrier1.
    const std::vector<Case> cases = {
        {"toolcarrier2", &empty, "toolcarrier2"}, {"2", &empty, "toolcarrier2"},
        {"toolcarrier1", &onlySecond, "toolcarrier1"}, {"1", &onlySecond, "toolcarrier1"},
        {"default", &empty, "toolcarrier1"}, {"default", &onlySecond, "toolcarrier2"},
        {"default", &secondDefault, "toolcarrier2"}, {"default", &both, "toolcarrier1"},
        // Anything else is the first carrier, whatever the configuration prefers.
        {"3", &onlySecond, "toolcarrier1"}, {"Toolcarrier2", &onlySecond, "toolcarrier1"},
        {"", &onlySecond, "toolcarrier1"}, {"Default", &onlySecond, "toolcarrier1"},
        {" 2", &empty, "toolcarrier1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolCarrierForGroup(c.tool, *c.cfg), c.carrier) << "'" << c.tool << "'";
}

// The job's own colour groups become the rows when there are any. Their tool hints go through
// ToolCarrierForGroup: "1" gives toolcarrier1, and "default" gives toolcarrier2 here.
TEST(BuildColorRows, TakesTheJobsGroupsOrDerivesThem) {
    PluginConfig cfg;
    cfg.hasToolcarrier2 = true;  // the default carrier is toolcarrier2
    CutJob job = Job({P("a", "M0 0 L1 0", "#0000FF")});
    job.colors = {CutJobColor{"#00FF00", "1", {"a", "b"}}, CutJobColor{"#F00", "default", {"c"}}};
    const auto rows = BuildColorRows(job, cfg);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].colorKey, "#00FF00");
    EXPECT_EQ(rows[0].rgb, 0x00FF00u);
    EXPECT_EQ(rows[0].carrier, "toolcarrier1");
    EXPECT_EQ(rows[0].pathCount, 2u);
    EXPECT_EQ(rows[1].rgb, kUnparsedColorValue);  // short form does not parse: shown red
    EXPECT_EQ(FormatColorText(rows[1].rgb), "RGB(255, 0, 0)");
    EXPECT_EQ(rows[1].carrier, "toolcarrier2");

    // With the groups cleared, rows come from DeriveColorGroups over the paths. The derived
    // "default" hint resolves to toolcarrier2, because only that carrier is configured.
    job.colors.clear();
    const auto derived = BuildColorRows(job, cfg);
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_EQ(derived[0].colorKey, "#0000FF");
    EXPECT_EQ(derived[0].paths, (std::vector<std::string>{"a"}));
    EXPECT_EQ(derived[0].carrier, "toolcarrier2");
}

// ---- which row claims which path ----

TEST(AssignPathsToColors, FirstClaimingRowWinsAndPathsKeepDocumentOrder) {
    // The paths cover each way a path can go unclaimed: no matching row, not cut, no geometry, an
    // unparsable stroke, and an empty id.
    const std::vector<CutJobPath> paths = {
        P("p0", "M0 0 L1 0", "#FF0000"),
        P("p1", "M0 0 L1 0", "#00FF00"),
        P("p2", "M0 0 L1 0", "#FE0100"),         // one step off red in two channels
        P("p3", "M0 0 L1 0", "#0000FF"),         // no row for blue
        P("p4", "M0 0 L1 0", "#FF0000", false),  // not cut
        P("p5", "", "#FF0000"),                  // no geometry
        P("p6", "M0 0 L1 0", "#F00"),            // short form: only ids can claim it
        P("p7", "M0 0 L1 0", "#F00"),
        P("", "M0 0 L1 0", "#123456"),           // no id never matches an empty id in a row
    };
    const std::vector<ColorRow> rows = {
        Row("#00FF00", "toolcarrier2", {"p0", "", "p7"}),  // claims p0 by id before red does
        Row("#FF0000", "toolcarrier1", {"p0"}),
        Row("#F00", "toolcarrier1", {"p6"}),
    };
    // Rows are tried in row order, and the first row that lists a path's id or has a colour close
    // to its stroke claims it. Red p0 is listed in row 0, so it never reaches the red row 1. p2
    // (#FE0100) is one step from red in two channels and goes to row 1. The "#F00" paths p6 and p7
    // go to rows 2 and 0, by id only.
    const auto a = AssignPathsToColors(paths, rows);
    // p3, p4, p5 and the id-less path get no assignment. Results stay in path order, even though
    // row 0 claims p7.
    EXPECT_EQ(ClaimedPaths(a), (std::vector<std::size_t>{0, 1, 2, 6, 7}));
    EXPECT_EQ(ClaimingRows(a), (std::vector<std::size_t>{0, 0, 1, 2, 0}));
}

// Row 0's #111111 is one step from #101010 in every channel, so it claims x before row 1 can claim
// it by id.
TEST(AssignPathsToColors, ColourClaimOfAnEarlierRowBeatsAnIdInALaterRow) {
    const std::vector<CutJobPath> paths = {P("x", "M0 0 L1 0", "#101010")};
    const std::vector<ColorRow> rows = {Row("#111111", "toolcarrier2"), Row("#FFFFFF", "toolcarrier1", {"x"})};
    EXPECT_EQ(ClaimingRows(AssignPathsToColors(paths, rows)), (std::vector<std::size_t>{0}));
    // Unparsable row keys claim nothing by value.
    const std::vector<ColorRow> bad = {Row("#10101", "toolcarrier1"), Row("", "toolcarrier1")};
    // Keys "#10101" and "" do not parse and these rows list no ids, so no path is claimed.
    EXPECT_TRUE(AssignPathsToColors(paths, bad).empty());
}

// ---- conversion with the engine faked ----

TEST(ConvertByColor, RefusesBeforeAnyEngineCall) {
    // Every engine call would succeed here, so the empty call list at the end shows each refusal
    // happens before the engine is reached.
    fake_engine::Scope fake(fake_engine::Always("PD1,1;"));
    CutJob notLoaded = Job({P("a", "M0 0 L1 0", "#FF0000")});
    notLoaded.ok = false;
    CutJob failed = notLoaded;
    failed.error = "cutjob has no paths";
    CutJob inch = Job({P("a", "M0 0 L1 0", "#FF0000")});
    inch.unit = "MM";
    const CutJob good = Job({P("a", "M0 0 L1 0", "#FF0000")});
    const std::vector<ColorRow> red = {Row("#FF0000", "toolcarrier1")};
    const std::vector<ColorRow> blue = {Row("#0000FF", "toolcarrier1", {"b"})};

    struct Case {
        const CutJob* job;
        std::vector<ColorRow> rows;
        const char* error;
    };
    // Checks run in this order. First the loaded flag, where the job's own error text replaces
    // "invalid cut job". Then the unit, matched case-sensitively against "mm". Then an empty row
    // list. Last, no path claimed by any row: the blue row asks for an id "b" that no path has.
    const std::vector<Case> cases = {
        {&notLoaded, red, "invalid cut job"},
        {&failed, red, "cutjob has no paths"},
        {&inch, red, "unsupported cutjob unit: MM"},
        {&good, {}, "no colors selected for cut-by-color"},
        {&good, blue, "no paths match selected colors"},
    };
    for (const auto& c : cases) {
        const ConversionResult r = ConvertByColor(*c.job, c.rows, TwoCarrierSettings(), 0, false);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.deviceText.empty());
    }
    EXPECT_TRUE(fake.state().calls.empty());
}

// Replies "<n>;" with the call number, so each piece of the text is traceable.
fake_engine::Reply Numbered(const fake_engine::Call&) {
    // The call is already recorded when this runs, so the first call replies "PD1;", the second
    // "PD2;", and so on.
    const auto n = fake_engine::S().calls.size();
    return {0, "PD" + std::to_string(n) + ";", std::nullopt};
}

TEST(ConvertByColor, OneEngineRunPerPathForBothTextsAndAPrefixWheneverColourOrCarrierChanges) {
    fake_engine::Scope fake(&Numbered);
    const CutJob job = Job({
        P("a", "M0 0 L1 0", "#FF0000"),
        P("b", "M0 0 L2 0", "#FF0000"),
        P("c", "M0 0 L3 0", "#0000FF"),  // new colour, same carrier
        P("d", "M0 0 L4 0", "#0000FF"),
        P("e", "M0 0 L5 0", "#00FF00"),  // green row: close to nothing before, other carrier
        P("f", "M0 0 L6 0", "#010000"),  // black row, same carrier as green: new colour
        P("g", "M0 0 L7 0", "#000001"),  // "almost black" row: close rgb, same carrier, no prefix
    });
    const std::vector<ColorRow> rows = {
        Row("#FF0000", "toolcarrier1"), Row("#0000FF", "toolcarrier1"), Row("#00FF00", "toolcarrier2"),
        Row("#000000", "toolcarrier2"), Row("#010001", "toolcarrier2", {"g"}),
    };
    // A prefix is written at the first path of a row whose colour is not close to the previous
    // one, or whose carrier differs. c is new blue on the same carrier. e changes carrier. f
    // (#010000) is claimed by the #000000 row, a new colour. g (#000001) is also close to #000000
    // in an earlier row, so it joins f under one prefix.
    const ConversionResult r = ConvertByColor(job, rows, TwoCarrierSettings(), 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    // Each path's run makes its preview (odd numbers) and its device text
    // (even): the preview is what is cut, in the same order.
    EXPECT_EQ(r.deviceText,
              "SP1;VS30;FS120;PD2;PD4;"
              "SP1;VS30;FS120;PD6;PD8;"
              "SP2;VS10;FS200;PD10;"
              "SP2;VS10;FS200;PD12;PD14;");
    // The preview is every path's preview output in cutting order, with no carrier prefixes.
    EXPECT_EQ(r.previewText, "PD1;PD3;PD5;PD7;PD9;PD11;PD13;");
    EXPECT_EQ(r.pathCount, 7u);

    const auto& calls = fake.state().calls;
    // Seven paths make 14 calls: per path, a format-3 call and then a format-0 call. Both calls
    // get an SVG of that single path with no dash pattern.
    ASSERT_EQ(calls.size(), 14u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(calls[2 * i].format, 3u);
        EXPECT_EQ(calls[2 * i + 1].format, 0u);
        for (std::size_t k : {2 * i, 2 * i + 1}) EXPECT_EQ(calls[k].svg, WriteEngineSvg({BridgePath{job.paths[i].d, ""}}));
    }
    // Equal counts show that every engine buffer handed out during the runs was released.
    EXPECT_EQ(fake.state().allocated, fake.state().released);
}

TEST(ConvertByColor, SameColourWithAnotherCarrierGetsItsOwnPrefix) {
    fake_engine::Scope fake(&Numbered);
    const CutJob job = Job({P("a", "M0 0 L1 0", "#FF0000"), P("b", "M0 0 L1 0", "#FF0000")});
    // Both paths are red. Row 0 claims b by id for toolcarrier2. a is not close to green, so it
    // falls to row 1 on toolcarrier1. Rows are cut in row order, and each carrier change brings
    // its own prefix.
    const std::vector<ColorRow> rows = {Row("#00FF00", "toolcarrier2", {"b"}), Row("#FF0000", "toolcarrier1")};
    const ConversionResult r = ConvertByColor(job, rows, TwoCarrierSettings(), 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    // b, claimed by the first row, is cut first.
    EXPECT_EQ(r.deviceText, "SP2;VS10;FS200;PD2;SP1;VS30;FS120;PD4;");
}

TEST(ConvertByColor, CompensationAndOrderFollowEachRowsCarrier) {
    fake_engine::Scope fake(fake_engine::Always("PD1,1;"));
    ToolSettingsSnapshot s = TwoCarrierSettings("toleno");
    s.applyCompensation = true;
    s.compensation["toolcarrier1"] = CompensationValues{"0.25", "0.5", "1.5"};
    // The second carrier's "x" and "" do not parse as numbers; only the blade offsets are
    // asserted.
    s.compensation["toolcarrier2"] = CompensationValues{"0.75", "x", ""};
    const CutJob job = Job({P("a", "M0 0 L1 0", "#00FF00"), P("b", "M0 0 L1 0", "#FF0000")});
    const std::vector<ColorRow> rows = {Row("#FF0000", "toolcarrier2"), Row("#00FF00", "toolcarrier1")};
    const ConversionResult r = ConvertByColor(job, rows, s, 1, false);
    ASSERT_TRUE(r.ok) << r.error;

    // The family cuts from the path format: one text a path, preview and cut alike.
    const auto& calls = fake.state().calls;
    // Two paths make two calls. With this client, each path's single engine output is used as both
    // its preview and its device text.
    ASSERT_EQ(calls.size(), 2u);
    // The options are rebuilt per carrier with cutMode 1, as passed to ConvertByColor. bladeOffset
    // is each carrier's first compensation value: 0.25 and 0.75.
    const ConversionOptions o1 = BuildConversionOptions(s, "toolcarrier1", 1);
    const ConversionOptions o2 = BuildConversionOptions(s, "toolcarrier2", 1);
    EXPECT_EQ(o1.bladeOffset, 0.25);
    EXPECT_EQ(o2.bladeOffset, 0.75);
    // Rows in their order: path b of the red row first, then path a of the green row.
    EXPECT_EQ(calls[0].config, ComposeEngineConfig(o2, kEngineSvgDpi, true));
    EXPECT_EQ(calls[0].svg, WriteEngineSvg({BridgePath{job.paths[1].d, ""}}));
    EXPECT_EQ(calls[1].config, ComposeEngineConfig(o1, kEngineSvgDpi, true));
    EXPECT_EQ(calls[0].format, 3u);  // the Toleno family's device format
    EXPECT_EQ(r.previewText, "PD1,1;PD1,1;");  // the same texts, without the carriers' prefixes
}

TEST(ConvertByColor, DieCutterModeTakesThePagePaths) {
    fake_engine::Scope fake(&Numbered);
    CutJob job = Job({P("a", "M0 0 L1 0", "#FF0000")});
    job.pagePaths = {P("pa", "M5 5 L6 6", "#FF0000"), P("pb", "M7 7 L8 8", "#FF0000")};
    const std::vector<ColorRow> rows = {Row("#FF0000", "toolcarrier1")};
    // With the die-cutter flag set, the two page paths replace the job's single path, and the
    // first call converts page path pa.
    const ConversionResult r = ConvertByColor(job, rows, TwoCarrierSettings(), 0, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pathCount, 2u);
    EXPECT_EQ(fake.state().calls[0].svg, WriteEngineSvg({BridgePath{"M5 5 L6 6", ""}}));
}

// Each case fails at a different step. A failure leaves both texts empty instead of keeping what
// earlier paths produced.
TEST(ConvertByColor, StopsAtTheFirstFailingPassWithItsError) {
    const CutJob job = Job({P("a", "M0 0 L1 0", "#FF0000"), P("b", "M0 0 L2 0", "#FF0000")});
    const std::vector<ColorRow> rows = {Row("#FF0000", "toolcarrier1")};
    struct Case {
        std::function<fake_engine::Reply(const fake_engine::Call&)> responder;
        const char* error;
        std::size_t calls;
    };
    const std::vector<Case> cases = {
        // The second path's run fails: the rest is not converted.
        {[](const fake_engine::Call&) {
             // Calls go preview then device for each path, so the third call is the second path's
             // preview. The first path converts fully, and the run stops after exactly three
             // calls.
             return fake_engine::S().calls.size() == 3 ? fake_engine::Reply{-7, std::nullopt, "bad geometry"}
                                                       : fake_engine::Reply{0, "PD1;", std::nullopt};
         },
         "bad geometry", 3},
        // A path that draws nothing.
        {[](const fake_engine::Call&) { return fake_engine::Reply{0, "PU0,0;", std::nullopt}; },
         "conversion produced no cutting data", 2},
        // Only the preview draws nothing.
        {[](const fake_engine::Call& c) {
             // Only the format-3 preview draws nothing. Yet two calls are made, so a path's
             // preview and device texts are both produced before either is checked for drawing.
             return c.format == 3 ? fake_engine::Reply{0, "PU;", std::nullopt}
                                  : fake_engine::Reply{0, "PD1;", std::nullopt};
         },
         "conversion produced no cutting data", 2},
    };
    for (const auto& c : cases) {
        fake_engine::Scope fake(c.responder);
        const ConversionResult r = ConvertByColor(job, rows, TwoCarrierSettings(), 0, false);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.deviceText.empty());
        EXPECT_TRUE(r.previewText.empty());
        // The call count shows where conversion stopped, and buffers are still all released on
        // failure.
        EXPECT_EQ(fake.state().calls.size(), c.calls);
        EXPECT_EQ(fake.state().allocated, fake.state().released);
    }
}

// ---- conversion through the real engine ----

CutJob TwoColourSquares() {
    // Two 10 mm squares 20 mm apart along x, in different colours.
    return Job({
        P("red", "M0 0 L10 0 L10 10 L0 10 Z", "#FF0000"),
        P("blue", "M20 0 L30 0 L30 10 L20 10 Z", "#0000FF"),
    });
}

TEST(ConvertByColorEngine, EachGroupIsACompleteEngineTextInItsOwnPlace) {
    const ToolSettingsSnapshot s = TwoCarrierSettings("toleno");  // plain path format, readable
    const std::vector<ColorRow> rows = {Row("#0000FF", "toolcarrier2"), Row("#FF0000", "toolcarrier1")};
    // Drawing point (x, y) becomes device (40·y, 40·x) for this client. Blue's corner (20, 0) is
    // PU0,800, and (30, 10) is 400,1200. Red starts at PU0,0. Row order puts blue first.
    const ConversionResult r = ConvertByColor(TwoColourSquares(), rows, s, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    // Device x is the drawing's y; the blue square stays 20 mm from the red
    // one, and is cut first as its row comes first.
    EXPECT_EQ(r.deviceText,
              "SP2;VS10;FS200;PU0,800;PD0,1200;PD400,1200;PD400,800;PD0,800;"
              "SP1;VS30;FS120;PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    // The preview repeats the same coordinates in the same order, without the SP/VS/FS prefixes.
    EXPECT_EQ(r.previewText, "PU0,800;PD0,1200;PD400,1200;PD400,800;PD0,800;PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    EXPECT_EQ(r.pathCount, 2u);
}

TEST(ConvertByColorEngine, DeviceTextIsThePrefixedPerGroupTexts) {
    // The same comparison runs for three client names through the real engine, with cutMode 1.
    for (const char* client : {"brevan", "dastrin", "toleno"}) {
        const ToolSettingsSnapshot s = TwoCarrierSettings(client);
        const CutJob job = TwoColourSquares();
        const std::vector<ColorRow> rows = {Row("#FF0000", "toolcarrier1"), Row("#0000FF", "toolcarrier2")};
        const ConversionResult r = ConvertByColor(job, rows, s, 1, false);
        ASSERT_TRUE(r.ok) << client << ": " << r.error;

        // Each group alone, as a one-colour job of its own.
        std::string expected;
        std::string expectedPreview;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Each row converted alone with its own path must start with that carrier's prefix
            // (rfind at position 0 tests this) and must draw. Concatenated in row order, these
            // single runs must equal the combined result.
            const ConversionResult alone = ConvertByColor(Job({job.paths[i]}), {rows[i]}, s, 1, false);
            ASSERT_TRUE(alone.ok) << client << ": " << alone.error;
            EXPECT_EQ(alone.deviceText.rfind(BuildToolPrefix(s, rows[i].carrier), 0), 0u) << client;
            EXPECT_TRUE(HasDrawingCommand(alone.deviceText)) << client;
            expected += alone.deviceText;
            expectedPreview += alone.previewText;
        }
        EXPECT_EQ(r.deviceText, expected) << client;
        // The preview is the groups' own previews in the same order: what is cut.
        EXPECT_EQ(r.previewText, expectedPreview) << client;
    }
}

TEST(ConvertByColorEngine, SquaresAwayFromTheOriginKeepTheirPlaces) {
    // Converted one by one, shifting each path to the origin on its own would
    // put both squares on the same spot.
    const CutJob job = Job({
        P("a", "M5 5 L15 5 L15 15 L5 15 Z", "#FF0000"),
        P("b", "M25 5 L35 5 L35 15 L25 15 Z", "#FF0000"),
    });
    // No tool command or parameters are applied, so no prefix is written and the device text
    // equals the preview.
    PluginConfig cfg;
    cfg.clientname = "toleno";
    ToolSettingsSnapshot s;
    s.plugin = cfg;
    const ConversionResult r = ConvertByColor(job, {Row("#FF0000", "toolcarrier1")}, s, 0, false);
    ASSERT_TRUE(r.ok) << r.error;
    // Square a at x 5..15 and y 5..15 maps to 200..600 on both device axes. Square b at x 25..35
    // maps to 1000..1400 on the second axis, so each keeps its own offset from the origin.
    EXPECT_EQ(r.deviceText,
              "PU200,200;PD200,600;PD600,600;PD600,200;PD200,200;"
              "PU200,1000;PD200,1400;PD600,1400;PD600,1000;PD200,1000;");
    EXPECT_EQ(r.previewText, r.deviceText);
}

}  // namespace
