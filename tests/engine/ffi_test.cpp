// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ffi/boundary.h"
#include "vexplot.h"

namespace {

// These texts are compared for exact equality with the engine's argument-check errors, so the
// engine's wording and these constants must change together. kEmptyDoc is a minimal well-formed
// document, used wherever the SVG has to pass so that a later check is reached.
constexpr const char* kBadSvg = "SVG 输入指针非法或不是合法 UTF-8";
constexpr const char* kBadConfig = "config_json 不是合法 UTF-8";
constexpr const char* kBadFormat = "format 非法，只能是 0/1/2/3/4/5";
constexpr const char* kEmptyDoc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"/>";

// A non-null marker preloaded into out-parameters, so a test can tell whether the engine wrote
// them, null included. It is only compared, never read through.
char* const kSentinel = reinterpret_cast<char*>(static_cast<std::uintptr_t>(0x1));

// Result of one call with owned copies of the engine's texts. An empty optional means the engine
// left that pointer null.
struct Outcome {
    std::int32_t status = 0;
    std::optional<std::string> text;
    std::optional<std::string> error;
};

// Calls the engine with both out-parameters pre-set to garbage, takes copies
// of what it returns and releases the engine's texts.
Outcome convert(const char* svg, const char* config, std::uint32_t format) {
    // Both pointers start as the marker rather than null, so a call that returns without touching
    // an out-parameter fails the checks below.
    char* text = kSentinel;
    char* error = kSentinel;
    Outcome o;
    o.status = vexplot_convert(svg, config, format, &text, &error);
    EXPECT_NE(text, kSentinel);
    EXPECT_NE(error, kSentinel);
    // The texts are copied before the frees below release the engine's buffers.
    if (text) o.text = text;
    if (error) o.error = error;
    // Both pointers are passed back even when null; VersionTexts checks that freeing null is
    // accepted.
    vexplot_free_string(text);
    vexplot_free_string(error);
    // The contract checked on every call: status 0 hands out exactly the text, and any other
    // status hands out exactly the error.
    if (o.status == 0) {
        EXPECT_TRUE(o.text.has_value());
        EXPECT_FALSE(o.error.has_value());
    } else {
        EXPECT_FALSE(o.text.has_value()) << "output handed out on failure";
        EXPECT_TRUE(o.error.has_value());
    }
    return o;
}

// One argument-check case. The message is the exact error expected with status -2.
struct ArgumentCase {
    const char* name;
    const char* svg;
    const char* config;
    std::uint32_t format;
    const char* message;
};

// Each case makes an earlier argument bad together with a later one, so only the first check's
// message may appear. The order is SVG validity, then config UTF-8, then format, and all of these
// come before the config is parsed and before an empty SVG is reported.
TEST(EngineInterface, ArgumentChecksRunInOrderAndUseTheFixedMessages) {
    const std::vector<ArgumentCase> cases = {
        {"null svg", nullptr, nullptr, 2, kBadSvg},
        {"null svg before bad format", nullptr, "{", 6, kBadSvg},
        {"null svg before bad config", nullptr, "\xFF", 2, kBadSvg},
        {"svg lone continuation byte", "<svg/>\x80", nullptr, 2, kBadSvg},
        {"svg truncated sequence", "<svg>\xE4\xB8</svg>", nullptr, 2, kBadSvg},
        {"svg overlong slash", "<svg>\xC0\xAF</svg>", nullptr, 2, kBadSvg},
        {"svg overlong three bytes", "<svg>\xE0\x80\xAF</svg>", nullptr, 2, kBadSvg},
        {"svg surrogate", "<svg>\xED\xA0\x80</svg>", nullptr, 2, kBadSvg},
        {"svg above U+10FFFF", "<svg>\xF4\x90\x80\x80</svg>", nullptr, 2, kBadSvg},
        {"svg F5 lead byte", "<svg>\xF5\x80\x80\x80</svg>", nullptr, 2, kBadSvg},
        {"svg invalid before bad format", "\xFE", nullptr, 99, kBadSvg},
        {"config invalid", kEmptyDoc, "{\"x\": \"\xC3\x28\"}", 2, kBadConfig},
        {"config invalid before bad format", kEmptyDoc, "\xFF", 6, kBadConfig},
        {"format 6", kEmptyDoc, nullptr, 6, kBadFormat},
        {"format max", kEmptyDoc, nullptr, UINT32_MAX, kBadFormat},
        {"format before malformed config", kEmptyDoc, "{", 6, kBadFormat},
        {"format before empty svg", "  ", "{", 7, kBadFormat},
    };
    // Every case must stop at an argument check, so the status is always -2 whatever the later
    // arguments hold.
    for (const auto& c : cases) {
        const Outcome o = convert(c.svg, c.config, c.format);
        EXPECT_EQ(o.status, -2) << c.name;
        EXPECT_EQ(o.error, std::optional<std::string>(c.message)) << c.name;
    }
}

// is_valid_utf8 treats the empty string as valid and null as invalid. This is why a null SVG
// reports the same message as bad bytes.
TEST(EngineInterface, ValidUtf8InEveryWidthIsAccepted) {
    // 2-, 3- and 4-byte characters and the highest code point.
    const char* svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><desc>\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 "
                      "\xF4\x8F\xBF\xBF \xEF\xBF\xBD</desc></svg>";
    EXPECT_TRUE(vexplot::ffi::is_valid_utf8(svg));
    EXPECT_TRUE(vexplot::ffi::is_valid_utf8(""));
    EXPECT_FALSE(vexplot::ffi::is_valid_utf8(nullptr));
    // Multi-byte characters inside a config string value pass the config's UTF-8 check and let
    // format 3 succeed.
    EXPECT_EQ(convert(kEmptyDoc, "{\"note\": \"\xE4\xB8\xAD\xE6\x96\x87\"}", 3).status, 0);
}

// One conversion-error case. With prefix_only set, only the start of the error is compared,
// because the parser's detail after it is not fixed.
struct ConversionErrorCase {
    const char* name;
    const char* svg;
    const char* config;
    std::uint32_t format;
    std::int32_t status;
    const char* text;  // exact text, or a prefix when ends_with_detail
    bool prefix_only;
};

// The cases pin the order of the stages. The config is read before the SVG is tested for emptiness
// (the first two cases give -3 even with an empty SVG). svg_dpi is validated only after that test
// (the last case gives -1, not -2). -3 marks a JSON error, -1 an SVG error and -2 a rejected
// config value.
TEST(EngineInterface, ConversionErrorsCarryStatusAndPrefixedText) {
    const std::vector<ConversionErrorCase> cases = {
        {"config read before svg", "", "{", 2, -3, "JSON 解析失败: ", true},
        {"config read before blank svg", " \n ", "[1,", 3, -3, "JSON 解析失败: ", true},
        {"duplicate field", kEmptyDoc, R"({"speed": 1, "speed": 2})", 2, -3,
         "JSON 解析失败: duplicate field `speed` at line 1 column 20", false},
        {"fraction for integer", kEmptyDoc, R"({"speed": 12.5})", 0, -3,
         "JSON 解析失败: invalid type: floating point `12.5`, expected i32 at line 1 column 14", false},
        {"trailing characters", kEmptyDoc, "{}x", 1, -3, "JSON 解析失败: trailing characters at line 1 column 3",
         false},
        {"empty svg", "", nullptr, 2, -1, "SVG 解析失败: 输入 SVG 为空", false},
        {"blank svg", " \r\n\t \n", nullptr, 3, -1, "SVG 解析失败: 输入 SVG 为空", false},
        {"unicode-blank svg", "\xE3\x80\x80\xC2\xA0\xE2\x80\x83", "{}", 5, -1, "SVG 解析失败: 输入 SVG 为空",
         false},
        {"svg_dpi 0", kEmptyDoc, R"({"svg_dpi": 0})", 2, -2, "配置无效: svg_dpi 必须 > 0，实际 0", false},
        {"svg_dpi -96", kEmptyDoc, R"({"svg_dpi": -96})", 3, -2, "配置无效: svg_dpi 必须 > 0，实际 -96", false},
        {"svg_dpi checked after blank svg", "   ", R"({"svg_dpi": 0})", 2, -1, "SVG 解析失败: 输入 SVG 为空",
         false},
    };
    for (const auto& c : cases) {
        const Outcome o = convert(c.svg, c.config, c.format);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.error.value_or("<none>");
        ASSERT_TRUE(o.error.has_value()) << c.name;
        if (c.prefix_only) {
            // rfind(text, 0) == 0 is a starts-with test: it can only match at position 0.
            EXPECT_EQ(o.error->rfind(c.text, 0), 0u) << c.name << ": " << *o.error;
        } else {
            EXPECT_EQ(*o.error, c.text) << c.name;
        }
    }
}

// Input the SVG reader rejects maps to -1 with the fixed SVG prefix. The reader's detail after the
// prefix is not checked.
TEST(EngineInterface, SvgReaderRejectionIsAnSvgParseError) {
    for (const char* svg : {"not xml at all", "<svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path></svg>"}) {
        const Outcome o = convert(svg, nullptr, 2);
        EXPECT_EQ(o.status, -1) << svg;
        EXPECT_EQ(o.error.value_or("").rfind("SVG 解析失败: ", 0), 0u) << svg;
    }
}

// With both out-parameters null, the status alone still tells success from each kind of failure.
TEST(EngineInterface, NullOutParametersAreAllowed) {
    EXPECT_EQ(vexplot_convert(kEmptyDoc, nullptr, 2, nullptr, nullptr), 0);
    EXPECT_EQ(vexplot_convert(kEmptyDoc, "{}", 3, nullptr, nullptr), 0);
    EXPECT_EQ(vexplot_convert(nullptr, nullptr, 2, nullptr, nullptr), -2);
    EXPECT_EQ(vexplot_convert(kEmptyDoc, "{", 2, nullptr, nullptr), -3);
    EXPECT_EQ(vexplot_convert("", nullptr, 2, nullptr, nullptr), -1);

    // Only the error pointer: success leaves it null.
    char* error = kSentinel;
    EXPECT_EQ(vexplot_convert(kEmptyDoc, nullptr, 2, nullptr, &error), 0);
    EXPECT_EQ(error, nullptr);
    // Only the output pointer: failure leaves it null.
    char* text = kSentinel;
    EXPECT_EQ(vexplot_convert(kEmptyDoc, "{", 2, &text, nullptr), -3);
    EXPECT_EQ(text, nullptr);
}

// Null, empty, whitespace-only, "{}" and "[]" configs all give output identical to the default.
TEST(EngineInterface, NullAndBlankConfigurationsMeanDefaults) {
    const Outcome by_null = convert(kEmptyDoc, nullptr, 2);
    for (const char* config : {"", "   ", "{}", "[]"}) {
        const Outcome o = convert(kEmptyDoc, config, 2);
        EXPECT_EQ(o.status, 0) << config;
        EXPECT_EQ(o.text, by_null.text) << config;
    }
}

TEST(EngineInterface, VersionTexts) {
    EXPECT_STREQ(vexplot_version(), "0.2.7");
    // The build stamp is 12 lowercase hex digits, optionally followed by -dirty.
    const std::string stamp = vexplot_git_hash();
    // "-dirty" only when tracked files differ from the revision (build_stamp_test).
    EXPECT_TRUE(std::regex_match(stamp, std::regex("[0-9a-f]{12}(-dirty)?"))) << stamp;
    // One version for the project and its engine.
    EXPECT_STREQ(vexplot_version(), ORMEL_PROJECT_VERSION);
    // Static texts: the same pointer every time.
    EXPECT_EQ(vexplot_version(), vexplot_version());
    // Equal pointers across calls show that these two texts are static and must not be freed.
    EXPECT_EQ(vexplot_git_hash(), vexplot_git_hash());

    // Unlike the two static texts, the full version is allocated per call and belongs to the
    // caller, who frees it with vexplot_free_string.
    char* full = vexplot_version_full();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::string(full), "0.2.7+" + stamp);
    char* again = vexplot_version_full();
    EXPECT_NE(full, again);  // a fresh copy for the caller each time
    vexplot_free_string(full);
    vexplot_free_string(again);
    // Freeing null must be accepted, as convert() relies on.
    vexplot_free_string(nullptr);
}

// A C string cannot carry an embedded NUL, so a caller would see only the part before it. Output
// with a NUL becomes the empty string and an error with a NUL becomes "error". Copies are never
// null, even for empty input.
TEST(EngineBoundary, TextsWithNulAreReplaced) {
    using namespace std::string_literals;
    struct Case {
        std::string in;
        bool is_error;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"PU0,0;", false, "PU0,0;"},
        {"", false, ""},
        {"PU0,0;\0PD1,1;"s, false, ""},
        {"\0"s, false, ""},
        {"JSON 解析失败: x", true, "JSON 解析失败: x"},
        {"bad\0text"s, true, "error"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        char* copy = c.is_error ? vexplot::ffi::copy_error_text(c.in) : vexplot::ffi::copy_output_text(c.in);
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, c.out);
        vexplot_free_string(copy);
    }
}

// guard turns any exception escaping the wrapped call into status -99 and an error chosen by the
// exception's type. It also takes back output the call had already handed out.
TEST(EngineBoundary, ExceptionsBecomeInternalErrors) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, "内部错误: 内存不足"},
        {"runtime_error", [] { throw std::runtime_error("stage broke"); }, "内部错误: stage broke"},
        {"not an exception", [] { throw 42; }, "内部错误: 未知异常"},
    };
    for (const auto& c : cases) {
        char* text = nullptr;
        char* error = nullptr;
        // guard passes the out-parameters through to the wrapped call, so the lambda writes the
        // caller's text pointer directly.
        const std::int32_t status = vexplot::ffi::guard(
            [&](char** t, char**) -> std::int32_t {
                *t = vexplot::ffi::copy_output_text("partial");  // must be taken back
                // Throws after the partial output is set, so the check below shows guard freed it
                // and reset the pointer to null.
                c.thrower();
                return 0;
            },
            &text, &error);
        EXPECT_EQ(status, -99) << c.name;
        EXPECT_EQ(text, nullptr) << c.name;
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_STREQ(error, c.error) << c.name;
        vexplot_free_string(error);
    }
    // Without out-parameters only the status comes back.
    EXPECT_EQ(vexplot::ffi::guard([](char**, char**) -> std::int32_t { throw std::bad_alloc(); }, nullptr, nullptr),
              -99);
}

// The middle call fails on a fractional integer field, and its result is discarded. Only its
// failing matters, since the same config must give identical text before and after it.
TEST(EngineInterface, CallsAreIndependent) {
    // A failing call leaves nothing behind that changes the next one.
    const Outcome first = convert(kEmptyDoc, R"({"speed": 123})", 2);
    convert(kEmptyDoc, R"({"speed": 12.5})", 2);
    const Outcome again = convert(kEmptyDoc, R"({"speed": 123})", 2);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.text, again.text);
}

// A sheet of many small squares whose text is several megabytes, so that it
// reaches the receiver in more than one piece.
std::string many_squares(int rows) {
    // With rows = 60 this makes 6000 circles of radius 5 on a 12-unit grid. For example r = 1, c =
    // 2 gives cx = 34, cy = 22.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">";
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 100; ++c)
            svg += "<circle cx=\"" + std::to_string(10 + c * 12) + "\" cy=\"" + std::to_string(10 + r * 12) +
                   "\" r=\"5\"/>";
    return svg + "</svg>";
}

// refuse_at defaults to the largest size_t, so a receiver never refuses unless a test sets it.
struct Pieces {
    std::vector<std::string> got;
    std::size_t refuse_at = static_cast<std::size_t>(-1);
};

// Write callback for vexplot_convert_to. It refuses with 7 when it is about to receive piece
// number refuse_at, before storing it. With refuse_at = 1, the first piece is kept and the second
// is refused, leaving one stored piece.
int32_t collect(void* user, const char* data, size_t size) {
    auto* p = static_cast<Pieces*>(user);
    if (p->got.size() == p->refuse_at) return 7;
    p->got.emplace_back(data, size);
    return 0;
}

// For three configs and formats 0, 2 and 3, the streamed pieces joined must equal the text
// vexplot_convert returns. Each piece must be non-empty, and this input must arrive in at least
// two pieces.
TEST(EngineInterface, StreamedTextIsTheReturnedTextInPieces) {
    const std::string svg = many_squares(60);
    for (const char* config : {"{}", R"({"use_lead_in_out": true, "blade_offset": 0})", R"({"blade_offset": 0.5})"}) {
        for (std::uint32_t format : {0u, 2u, 3u}) {
            const Outcome whole = convert(svg.c_str(), config, format);
            ASSERT_EQ(whole.status, 0);
            Pieces pieces;
            char* error = kSentinel;
            // &pieces is passed as the user pointer that collect receives.
            ASSERT_EQ(vexplot_convert_to(svg.c_str(), config, format, &collect, &pieces, &error), 0);
            EXPECT_EQ(error, nullptr);
            std::string joined;
            for (const std::string& p : pieces.got) {
                EXPECT_FALSE(p.empty());
                joined += p;
            }
            EXPECT_EQ(joined, *whole.text) << config << " format " << format;
            EXPECT_GE(pieces.got.size(), 2u);
        }
    }
}

// A nonzero return from the receiver ends the run with VEXPLOT_OUTPUT_STOPPED and a fixed error.
// No further pieces are delivered after the refusal.
TEST(EngineInterface, StreamedConversionStopsWhenTheReceiverRefuses) {
    const std::string svg = many_squares(60);
    Pieces pieces;
    pieces.refuse_at = 1;
    char* error = nullptr;
    EXPECT_EQ(vexplot_convert_to(svg.c_str(), nullptr, 2, &collect, &pieces, &error), VEXPLOT_OUTPUT_STOPPED);
    EXPECT_EQ(pieces.got.size(), 1u);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "输出被接收方停止");
    vexplot_free_string(error);
}

// A null write callback is its own argument error with status -2, checked like a bad format. SVG
// and JSON failures deliver no pieces at all, so pieces.got stays empty across both failing calls.
TEST(EngineInterface, StreamedConversionChecksItsArgumentsAndReportsFailures) {
    Pieces pieces;
    char* error = nullptr;
    EXPECT_EQ(vexplot_convert_to(kEmptyDoc, nullptr, 2, nullptr, &pieces, &error), -2);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "write 回调为空");
    vexplot_free_string(error);

    error = nullptr;
    EXPECT_EQ(vexplot_convert_to(kEmptyDoc, nullptr, 9, &collect, &pieces, &error), -2);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, kBadFormat);
    vexplot_free_string(error);

    // A failing conversion hands nothing on; a null error pointer is allowed.
    EXPECT_EQ(vexplot_convert_to("  ", nullptr, 2, &collect, &pieces, nullptr), -1);
    EXPECT_EQ(vexplot_convert_to(kEmptyDoc, R"({"speed": 12.5})", 2, &collect, &pieces, nullptr), -3);
    EXPECT_TRUE(pieces.got.empty());
}

// Runs vexplot_convert_formats with every out-parameter pre-set to garbage.
struct FormatsOutcome {
    // Status, the error and one optional text per requested format, in request order.
    std::int32_t status = 0;
    std::vector<std::optional<std::string>> texts;
    std::optional<std::string> error;
};

// The texts buffer has at least one slot, so data() is valid even for an empty format list. The
// format array itself is passed as null when empty, and the count passed is the true count.
FormatsOutcome convert_formats(const char* svg, const char* config, const std::vector<std::uint32_t>& formats) {
    std::vector<char*> texts(std::max<std::size_t>(formats.size(), 1), kSentinel);
    char* error = kSentinel;
    FormatsOutcome o;
    o.status = vexplot_convert_formats(svg, config, formats.empty() ? nullptr : formats.data(), formats.size(),
                                       texts.data(), &error);
    EXPECT_NE(error, kSentinel);
    if (error) o.error = error;
    vexplot_free_string(error);
    // Only the first formats.size() slots are read and freed. The spare slot for an empty list is
    // ignored.
    for (std::size_t i = 0; i < formats.size(); ++i) {
        EXPECT_NE(texts[i], kSentinel);
        o.texts.emplace_back(texts[i] ? std::optional<std::string>(texts[i]) : std::nullopt);
        vexplot_free_string(texts[i]);
        // On failure every slot must be null, not just the error set.
        if (o.status != 0) EXPECT_FALSE(o.texts.back().has_value()) << "output handed out on failure";
    }
    return o;
}

// One multi-format run must give, for each format, exactly the text a separate vexplot_convert
// gives. The request order deliberately differs from numeric order.
TEST(EngineInterface, SeveralFormatsFromOneRunEqualOneConversionEach) {
    const std::string svg = many_squares(60);
    // All six formats, once each, in a mixed order.
    const std::vector<std::uint32_t> formats{3, 0, 1, 2, 4, 5};
    for (const char* config : {"{}", R"({"use_lead_in_out": true})", R"({"blade_offset": 0.5, "overcut": 1})",
                               R"({"blade_offset": 0.3, "optimize_path_order": false, "backlash_x": 0.2})"}) {
        const FormatsOutcome all = convert_formats(svg.c_str(), config, formats);
        ASSERT_EQ(all.status, 0) << config;
        EXPECT_FALSE(all.error.has_value());
        for (std::size_t i = 0; i < formats.size(); ++i) {
            const Outcome one = convert(svg.c_str(), config, formats[i]);
            ASSERT_TRUE(all.texts[i].has_value());
            EXPECT_EQ(*all.texts[i], *one.text) << config << " format " << formats[i];
        }
    }
    // The same format twice gives the same text twice.
    const FormatsOutcome twice = convert_formats(svg.c_str(), nullptr, {2, 2});
    ASSERT_EQ(twice.status, 0);
    EXPECT_EQ(*twice.texts[0], *twice.texts[1]);
}

// A null message means the error must equal what vexplot_convert gives for the same inputs.
// Argument checks give fixed texts, including a count rule that rejects both zero and seven
// formats. A bad format anywhere in the list is rejected.
TEST(EngineInterface, SeveralFormatsCheckArgumentsAndFailAsOneConversion) {
    struct Case {
        const char* svg;
        const char* config;
        std::vector<std::uint32_t> formats;
        std::int32_t status;
        const char* message;  // null: the text vexplot_convert gives
    };
    const Case cases[] = {
        {nullptr, nullptr, {3, 2}, -2, kBadSvg},
        {"\xff", nullptr, {3, 2}, -2, kBadSvg},
        {kEmptyDoc, "\xc0", {3, 2}, -2, kBadConfig},
        {kEmptyDoc, nullptr, {3, 6}, -2, kBadFormat},
        {kEmptyDoc, nullptr, {}, -2, "formats 须为 1 到 6 个格式"},
        {kEmptyDoc, nullptr, {0, 1, 2, 3, 4, 5, 0}, -2, "formats 须为 1 到 6 个格式"},
        {"  ", nullptr, {3, 2}, -1, nullptr},
        {kEmptyDoc, R"({"speed": 12.5})", {3, 2}, -3, nullptr},
    };
    for (const Case& c : cases) {
        const FormatsOutcome o = convert_formats(c.svg, c.config, c.formats);
        EXPECT_EQ(o.status, c.status);
        ASSERT_TRUE(o.error.has_value());
        if (c.message) {
            EXPECT_EQ(*o.error, c.message);
        } else {
            // Format 2 is used because these failures happen before any format is applied.
            const Outcome one = convert(c.svg, c.config, 2);
            EXPECT_EQ(o.status, one.status);
            EXPECT_EQ(o.error, one.error);
        }
    }
    // Null out-parameters are allowed.
    const std::uint32_t formats[] = {3, 2};
    // Null text and error arrays are accepted, and the status still tells success from an SVG
    // failure.
    EXPECT_EQ(vexplot_convert_formats(kEmptyDoc, nullptr, formats, 2, nullptr, nullptr), 0);
    EXPECT_EQ(vexplot_convert_formats("  ", nullptr, formats, 2, nullptr, nullptr), -1);
}

}  // namespace
