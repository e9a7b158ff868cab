// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "conversion/engine_bridge.h"
#include "fake_engine.h"
#include "vexplot.h"
#include "log/logger.h"
#include "support/log_capture.h"

namespace {

using cut_core::BridgePath;
using cut_core::ConversionOptions;

// Every engine SVG opens with this header: a square one million units on each side with a matching
// viewBox.
const std::string kOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000000\" height=\"1000000\" "
    "viewBox=\"0 0 1000000 1000000\">";

TEST(WriteEngineSvg, WritesOnePathElementPerPathWithoutLineBreaks) {
    struct Case {
        std::vector<BridgePath> paths;
        std::string body;
    };
    // Path data is XML-escaped; the accepted dash patterns hold only digits, signs, points, commas
    // and whitespace and add a black stroke, while units or markup drop the pattern but keep the
    // path; a path with empty data is left out entirely.
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"M0 0 L10 0", ""}}, "<path d=\"M0 0 L10 0\" fill=\"none\"/>"},
        {{{"M0 0<L1 1", ""}}, "<path d=\"M0 0&lt;L1 1\" fill=\"none\"/>"},
        {{{"a&b\"c'd>e", ""}}, "<path d=\"a&amp;b&quot;c&apos;d&gt;e\" fill=\"none\"/>"},
        {{{"M0 0", "5,2"}}, "<path d=\"M0 0\" stroke=\"black\" fill=\"none\" stroke-dasharray=\"5,2\"/>"},
        {{{"M0 0", "+1.5 -2\t3"}},
         "<path d=\"M0 0\" stroke=\"black\" fill=\"none\" stroke-dasharray=\"+1.5 -2\t3\"/>"},
        {{{"M0 0", "5mm,2mm"}}, "<path d=\"M0 0\" fill=\"none\"/>"},
        {{{"M0 0", "5\"/><x"}}, "<path d=\"M0 0\" fill=\"none\"/>"},
        {{{"", "1,1"}, {"M1 1", ""}}, "<path d=\"M1 1\" fill=\"none\"/>"},
        {{{"M0 0", ""}, {"M1 1", ""}}, "<path d=\"M0 0\" fill=\"none\"/><path d=\"M1 1\" fill=\"none\"/>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_core::WriteEngineSvg(c.paths), kOpen + c.body + "</svg>");
    }
}

TEST(ComposeEngineConfig, WritesElevenLinesWithEightDecimals) {
    ConversionOptions o;
    // Computed values print with eight decimals, while backlash and flatness are fixed text and
    // the units per mm stay 40.
    EXPECT_EQ(cut_core::ComposeEngineConfig(o, 25.4, false),
              "{\n"
              "  \"svg_dpi\": 25.40000000,\n"
              "  \"hpgl_units_per_mm\": 40.00000000,\n"
              "  \"blade_offset\": 0.00000000,\n"
              "  \"pre_align_length\": 0.00000000,\n"
              "  \"backlash_x\": 0.0,\n"
              "  \"backlash_y\": 0.0,\n"
              "  \"overcut\": 0.00000000,\n"
              "  \"flatness_tolerance\": 0.05,\n"
              "  \"optimize_path_order\": false,\n"
              "  \"preserve_origin\": false\n"
              "}");
    // cutMode 1 turns on optimize_path_order and the third argument sets preserve_origin; 1/3
    // rounds to 0.33333333 and 12345678.9 stays in fixed notation.
    o.cutMode = 1;
    o.bladeOffset = 0.525;
    o.overcut = 1.0 / 3.0;
    o.preAlignLength = 12345678.9;
    EXPECT_EQ(cut_core::ComposeEngineConfig(o, 25.4, true),
              "{\n"
              "  \"svg_dpi\": 25.40000000,\n"
              "  \"hpgl_units_per_mm\": 40.00000000,\n"
              "  \"blade_offset\": 0.52500000,\n"
              "  \"pre_align_length\": 12345678.90000000,\n"
              "  \"backlash_x\": 0.0,\n"
              "  \"backlash_y\": 0.0,\n"
              "  \"overcut\": 0.33333333,\n"
              "  \"flatness_tolerance\": 0.05,\n"
              "  \"optimize_path_order\": true,\n"
              "  \"preserve_origin\": true\n"
              "}");
    // With cutMode 2 the ordering flag is false even though the third argument is true.
    o.cutMode = 2;  // only 1 asks for ordering
    EXPECT_NE(cut_core::ComposeEngineConfig(o, 25.4, true).find("\"optimize_path_order\": false,"),
              std::string::npos);
}

TEST(EngineStatusText, FixedMessagesOnlyForKnownStatuses) {
    EXPECT_EQ(cut_core::EngineStatusText(-1).value(), "SVG 解析失败（格式非法、或缺少尺寸/视口）");
    EXPECT_EQ(cut_core::EngineStatusText(-2).value(), "config 配置无效（字段组合矛盾等）");
    EXPECT_EQ(cut_core::EngineStatusText(-3).value(), "config JSON 非法、拼写错误或缺字段");
    EXPECT_EQ(cut_core::EngineStatusText(-4).value(), "输入超出设备工作区");
    EXPECT_EQ(cut_core::EngineStatusText(-10).value(), "几何布局失败（如校准图放置不下）");
    EXPECT_EQ(cut_core::EngineStatusText(-99).value(), "vexplot 内部错误，请向供应商反馈并附带输入");
    // Neighbours of the known statuses, zero and positive values get no text.
    for (int s : {0, 1, -5, -7, -9, -11, -98, -100}) EXPECT_FALSE(cut_core::EngineStatusText(s).has_value()) << s;
    // Every failure the engine names reaches the user with a fixed message,
    // except a stopped stream, which the host never asks for.
    for (int s : {VEXPLOT_SVG_PARSE, VEXPLOT_INVALID_CONFIG, VEXPLOT_JSON_PARSE, VEXPLOT_OUT_OF_RANGE, VEXPLOT_LAYOUT,
                  VEXPLOT_INTERNAL})
        EXPECT_TRUE(cut_core::EngineStatusText(s).has_value()) << s;
    // The stream-stopped status gets no text.
    EXPECT_FALSE(cut_core::EngineStatusText(VEXPLOT_OUTPUT_STOPPED).has_value());
    // Format numbers 0 to 3 have names; anything else, negative included, gives "?".
    EXPECT_STREQ(cut_core::EngineFormatName(0), "Brevan");
    EXPECT_STREQ(cut_core::EngineFormatName(1), "Toleno");
    EXPECT_STREQ(cut_core::EngineFormatName(2), "HPGL");
    EXPECT_STREQ(cut_core::EngineFormatName(3), "Path");
    EXPECT_STREQ(cut_core::EngineFormatName(4), "?");
    EXPECT_STREQ(cut_core::EngineFormatName(-1), "?");
}

TEST(ConvertViaEngine, ChoosesTheErrorTextAndReleasesEveryEngineText) {
    struct Case {
        fake_engine::Reply reply;
        bool ok;
        std::string output;
        std::string error;
    };
    // Each reply holds the status, the output and the engine's error text: a known status uses its
    // fixed message even when the engine sent text (-3); an unknown one uses the engine text if
    // any (-7), else a generic message with the status; status 0 with null output also fails.
    const std::vector<Case> cases = {
        {{0, "PU0,0;PD1,1;", std::nullopt}, true, "PU0,0;PD1,1;", ""},
        {{0, "", std::nullopt}, true, "", ""},
        {{0, std::nullopt, std::nullopt}, false, "", "vexplot_convert returned null output"},
        {{-3, std::nullopt, "JSON 解析失败: line 1"}, false, "", "config JSON 非法、拼写错误或缺字段"},
        {{-1, std::nullopt, std::nullopt}, false, "", "SVG 解析失败（格式非法、或缺少尺寸/视口）"},
        {{-7, std::nullopt, std::nullopt}, false, "", "vexplot_convert failed, rc=-7"},
        {{-7, std::nullopt, "engine says no"}, false, "", "engine says no"},
        {{5, std::nullopt, std::nullopt}, false, "", "vexplot_convert failed, rc=5"},
    };
    for (const auto& c : cases) {
        fake_engine::Scope fake([&](const fake_engine::Call&) { return c.reply; });
        // Both outputs start as "stale" to show they are overwritten: err is emptied on success
        // and out on failure.
        std::string out = "stale";
        std::string err = "stale";
        const bool ok = cut_core::ConvertViaEngine({{"M0 0 L1 1", ""}}, ConversionOptions{}, 25.4, 2, out, err, false);
        EXPECT_EQ(ok, c.ok) << c.error;
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(err, c.error);
        // Every text the engine allocated must have been released, on success and on failure.
        EXPECT_EQ(fake.state().allocated, fake.state().released);
    }
}

TEST(ConvertViaEngine, HandsTheEngineTheSvgConfigAndFormat) {
    fake_engine::Scope fake(fake_engine::Always("PU0,0;PD4,4;"));
    ConversionOptions o;
    o.cutMode = 1;
    std::string out, err;
    ASSERT_TRUE(cut_core::ConvertViaEngine({{"M0 0 L1 1", "2,2"}}, o, 25.4, 1, out, err, true));
    ASSERT_EQ(fake.state().calls.size(), 1u);
    const auto& call = fake.state().calls[0];
    // The engine receives exactly what WriteEngineSvg and ComposeEngineConfig produce for the same
    // input, and the format number unchanged.
    EXPECT_EQ(call.svg, cut_core::WriteEngineSvg({{"M0 0 L1 1", "2,2"}}));
    EXPECT_EQ(call.config, cut_core::ComposeEngineConfig(o, 25.4, true));
    EXPECT_EQ(call.format, 1u);
}

TEST(ConvertViaEngine, LogsFormatConfigAndFailure) {
    test_support::LogCapture log;
    fake_engine::Scope fake([](const fake_engine::Call&) { return fake_engine::Reply{-3, std::nullopt, "detail"}; });
    std::string out, err;
    // An empty path list still reaches the engine; the log shows the format with its name and the
    // dpi to four decimals, then the whole configuration, then the error with its status.
    EXPECT_FALSE(cut_core::ConvertViaEngine({}, ConversionOptions{}, 25.4, 3, out, err, false));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "DEBUG|vexplot format=3 (Path) svg_dpi=25.4000",
                               "DEBUG|vexplot config: " + cut_core::ComposeEngineConfig(ConversionOptions{}, 25.4, false),
                               "ERROR|vexplot_convert failed (rc=-3): config JSON 非法、拼写错误或缺字段",
                           }));
}

TEST(LogEngineVersion, WritesThreeInfoLines) {
    test_support::LogCapture log;
    cut_core::LogEngineVersion();
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::string git = "INFO |vexplot git: ";
    EXPECT_EQ(lines[0], "INFO |vexplot version: 0.2.7");
    EXPECT_EQ(lines[1].rfind(git, 0), 0u);
    // The third line joins the version from the first line and the git text from the second with a
    // '+'.
    EXPECT_EQ(lines[2], "INFO |vexplot full: 0.2.7+" + lines[1].substr(git.size()));
}

}  // namespace

namespace {

// Reference escaper that handles one character at a time and replaces exactly the five XML
// specials; the library's escapers are checked against it.
std::string PlainXmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c; break;
        }
    }
    return out;
}

TEST(WriteEngineSvg, EscapesEveryCharacterOfLongAndMixedTexts) {
    // Runs between special characters are copied whole: specials at both ends,
    // side by side, alone, and none at all over megabytes must all come out
    // as the character rules say.
    std::mt19937 rng(99);
    // The alphabet mixes the five specials, path characters, the bytes of a three-byte UTF-8
    // sequence and a NUL; the NUL is appended separately because converting a literal to
    // std::string stops at its first NUL.
    const std::string alphabet = std::string("&<>\"'M0 .,-\xE6\x96\x87") + '\0';
    std::vector<std::string> texts = {"", "&", "<>", "''\"\"", "a&", "&a", std::string(300'000, 'L'),
                                      std::string(1000, '&')};
    // The fixed seed makes the 300 random texts, each 0 to 299 characters long, the same on every
    // run.
    for (int i = 0; i < 300; ++i) {
        std::string s(rng() % 300, ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        texts.push_back(s);
    }
    std::string big(300'000, 'C');
    // Fifty specials scattered through 300000 plain characters leave long runs to copy between
    // escapes.
    for (int i = 0; i < 50; ++i) big[rng() % big.size()] = "&<>\"'"[rng() % 5];
    texts.push_back(big);

    for (const auto& t : texts) {
        const std::string want = PlainXmlEscape(t);
        // ASSERT_TRUE on == prints only the first 80 characters on failure instead of both whole
        // strings.
        ASSERT_TRUE(cut_core::XmlEscape(t) == want) << t.substr(0, 80);
        // Appending must keep the "x" already in the string.
        std::string appended = "x";
        cut_core::AppendXmlEscaped(appended, t);
        ASSERT_TRUE(appended == "x" + want);
        const std::string dash = "1,2";
        // An empty text produces no path element, so the SVG is only the header and the closing
        // tag.
        const std::string svg =
            kOpen +
            (t.empty() ? "" : "<path d=\"" + want + "\" stroke=\"black\" fill=\"none\" stroke-dasharray=\"1,2\"/>") +
            "</svg>";
        ASSERT_TRUE(cut_core::WriteEngineSvg(std::vector<BridgePath>{{t, dash}}) == svg);
        // The view-based writer must give the same SVG as the one taking BridgePath values.
        ASSERT_TRUE(cut_core::WriteEngineSvgFromViews({{t, dash}}) == svg);
    }
}

}  // namespace
