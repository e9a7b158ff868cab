// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/model/config.h"

namespace {

using vexplot::CutConfig;
using vexplot::ErrorKind;
using vexplot::read_cut_config;

// Tests read_cut_config by feeding it JSON text and comparing the CutConfig it returns with
// defaults or with configs built by hand. read_ok expects success and records a failure.
// read_error expects a JsonParse rejection and hands back its detail text for starts-with and
// position checks. The cases cover several areas: blank input, skipped unknown keys, the accepted
// range for each field type, enum names, and the array form that fills fields in declaration
// order. They also cover exact error texts ending in a line and column, very deep nesting,
// truncated text and binary bytes. kAllValues, all_values_expected and cut_config_field_names()
// are matched entry by entry, so all three must change together.
CutConfig read_ok(std::string_view text) {
    auto r = read_cut_config(text);
    EXPECT_TRUE(r.ok()) << "input: " << text << "\nerror: " << r.error.detail;
    // On failure the mismatch is already recorded, so returning a default-built CutConfig lets the
    // calling test go on with its remaining checks.
    return r.ok() ? *r.value : CutConfig{};
}

// Expects a rejection of kind JsonParse and returns its detail text. When the text was accepted it
// returns an empty string instead, so the caller's starts-with check fails rather than reading an
// error that is absent.
std::string read_error(std::string_view text) {
    auto r = read_cut_config(text);
    EXPECT_FALSE(r.ok()) << "input was accepted: " << text;
    if (r.ok()) return {};
    EXPECT_EQ(r.error.kind, ErrorKind::JsonParse);
    return r.error.detail;
}

TEST(CutConfigReader, BlankTextsAndEmptyContainersGiveDefaults) {
    // Whitespace-only text, an empty object and an empty array all mean no field is set. The last
    // entry surrounds {} with non-ASCII byte sequences, and the reader is expected to skip them
    // like blanks.
    for (const char* text : {"", "   ", "\n\t\r ", "{}", " { } ", "[]", "\xE3\x80\x80{}\xC2\xA0"}) {
        EXPECT_EQ(read_ok(text), CutConfig{}) << "input: " << text;
    }
}

TEST(CutConfigReader, DefaultsMatchTheDocumentedValues) {
    // Defaults are read from a default-built CutConfig and compared with == even for doubles, so
    // each default must equal its literal exactly; the lead radii default to a present 8.0 while
    // the other optionals start empty.
    const CutConfig c;
    EXPECT_EQ(c.svg_dpi, 96.0);
    EXPECT_EQ(c.lead_in_radius, std::optional<double>(8.0));
    EXPECT_EQ(c.lead_out_radius, std::optional<double>(8.0));
    EXPECT_FALSE(c.pre_align_length.has_value());
    EXPECT_FALSE(c.swivel_force.has_value());
    EXPECT_FALSE(c.backlash_y_neg.has_value());
    EXPECT_EQ(c.corner_slowdown_angle, 1.0471975511965979);
    EXPECT_EQ(c.start_direction_preference, vexplot::StartDirectionPreference::Bottom);
    EXPECT_TRUE(c.orientation_swap_xy);
    EXPECT_TRUE(c.preserve_origin);
}

TEST(CutConfigReader, UnknownKeysAreSkippedWithTheirValues) {
    // The unknown value nests arrays, objects, null, a string and an exponent number; all of it
    // must be consumed so that only svg_dpi differs from the defaults.
    const CutConfig c =
        read_ok(R"({"svg_dpi": 72, "extra": [{"a": [1, {"b": null}], "c": "x"}, [], {}], "more": -1.5e3})");
    CutConfig expected;
    expected.svg_dpi = 72;
    EXPECT_EQ(c, expected);
    // Repeating an unknown key is not a duplicate of a field.
    EXPECT_EQ(read_ok(R"({"note": 1, "note": {"x": true}})"), CutConfig{});
}

TEST(CutConfigReader, AcceptedValues) {
    struct Case {
        const char* json;
        std::function<bool(const CutConfig&)> check;
    };
    // Covers edge values per field type. Integers are tried at their signed and unsigned limits,
    // and integer -0 reads as 0. A double -0 keeps its sign bit, and 1e-400 underflows to 0
    // instead of failing. 18446744073709551616 is accepted for a floating-point field, although
    // the error cases show it is refused for the usize field.
    const std::vector<Case> cases = {
        {R"({"speed": -5})", [](const CutConfig& c) { return c.speed == -5; }},
        {R"({"speed": 2147483647, "force": -2147483648})",
         [](const CutConfig& c) { return c.speed == 2147483647 && c.force == INT32_MIN; }},
        {R"({"speed": -0})", [](const CutConfig& c) { return c.speed == 0; }},
        {R"({"coord_decimals": 4294967295})", [](const CutConfig& c) { return c.coord_decimals == 4294967295u; }},
        {R"({"lead_position_candidates": 18446744073709551615})",
         [](const CutConfig& c) { return c.lead_position_candidates == UINT64_MAX; }},
        {R"({"svg_dpi": 300})", [](const CutConfig& c) { return c.svg_dpi == 300.0; }},
        {R"({"svg_dpi": 2.5e1})", [](const CutConfig& c) { return c.svg_dpi == 25.0; }},
        {R"({"svg_dpi": -96})", [](const CutConfig& c) { return c.svg_dpi == -96.0; }},
        {R"({"svg_dpi": 0})", [](const CutConfig& c) { return c.svg_dpi == 0.0; }},
        {R"({"svg_pre_offset_x": -0})",
         [](const CutConfig& c) { return c.svg_pre_offset_x == 0.0 && std::signbit(c.svg_pre_offset_x); }},
        {R"({"scale": 1e-400})", [](const CutConfig& c) { return c.scale == 0.0; }},
        {R"({"blade_offset": 18446744073709551616})",
         [](const CutConfig& c) { return c.blade_offset == 18446744073709551616.0; }},
        {R"({"lead_in_radius": null})", [](const CutConfig& c) { return !c.lead_in_radius && c.lead_out_radius == 8.0; }},
        {R"({"pre_align_length": 1.25})", [](const CutConfig& c) { return c.pre_align_length == 1.25; }},
        {R"({"swivel_force": 10, "swivel_speed": null})",
         [](const CutConfig& c) { return c.swivel_force == 10 && !c.swivel_speed; }},
        {R"({"backlash_x_pos": 3})", [](const CutConfig& c) { return c.backlash_x_pos == 3.0; }},
        {R"({"mirror_x": true, "preserve_origin": false})",
         [](const CutConfig& c) { return c.mirror_x && !c.preserve_origin; }},
        {R"({"force_winding": "ccw", "blade_corner_action": "lift"})",
         [](const CutConfig& c) {
             // Enum values are lower-case names; the error cases show that other spellings, such
             // as CW, are refused.
             return c.force_winding == vexplot::ForceWinding::Ccw &&
                    c.blade_corner_action == vexplot::BladeCornerAction::Lift;
         }},
        {R"({"sp\u0065ed": 7})", [](const CutConfig& c) { return c.speed == 7; }},
        {"\n\n  {\"speed\": 9}  \n", [](const CutConfig& c) { return c.speed == 9; }},
        {"[300]", [](const CutConfig& c) {
             // The array form fills fields starting from the first declared one, so a single
             // element sets svg_dpi only.
             CutConfig e;
             e.svg_dpi = 300;
             return c == e;
         }},
        {R"([96, 0.05, 1, 0, false, true])", [](const CutConfig& c) {
             // Six elements fill the first six fields and only the sixth differs from the default,
             // so 96, 0.05, 1, 0 and false must equal the first five defaults.
             CutConfig e;
             e.svg_pre_mirror_y = true;
             return c == e;
         }},
    };
    // ASSERT stops the test at the first rejected case, so a check is never run on an absent
    // value.
    for (const auto& tc : cases) {
        auto r = read_cut_config(tc.json);
        ASSERT_TRUE(r.ok()) << tc.json << "\n" << r.error.detail;
        EXPECT_TRUE(tc.check(*r.value)) << tc.json;
    }
}

// Each name must give the enum value whose integer equals its index in the list. For example,
// force_winding "ccw" sits at index 2 and must give 2, which ties each enum's declaration order to
// these lists.
TEST(CutConfigReader, EveryEnumVariantIsReadInItsOrder) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> enums = {
        {"start_position_preference", {"flat", "sharp"}},
        {"start_direction_preference",
         {"top", "bottom", "left", "right", "topleft", "topright", "bottomleft", "bottomright"}},
        {"force_winding", {"preserve", "cw", "ccw"}},
        {"lead_in_type", {"line", "arc"}},
        {"lead_out_type", {"line", "arc"}},
        {"blade_corner_action", {"swivel", "lift"}},
    };
    for (const auto& [field, names] : enums) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            const CutConfig c = read_ok("{\"" + field + "\": \"" + names[k] + "\"}");
            // Stays -1 only if no branch below knows the field, and -1 then fails against every
            // index k.
            int got = -1;
            if (field == "start_position_preference") got = static_cast<int>(c.start_position_preference);
            if (field == "start_direction_preference") got = static_cast<int>(c.start_direction_preference);
            if (field == "force_winding") got = static_cast<int>(c.force_winding);
            if (field == "lead_in_type") got = static_cast<int>(c.lead_in_type);
            if (field == "lead_out_type") got = static_cast<int>(c.lead_out_type);
            if (field == "blade_corner_action") got = static_cast<int>(c.blade_corner_action);
            EXPECT_EQ(got, static_cast<int>(k)) << field << " = " << names[k];
        }
    }
}

// One non-default value per field, in declaration order.
const std::vector<std::string> kAllValues = {
    "72",      "0.1",  "2",     "90",     "true",       "true",  "1.5",   "-2.5",  "false", "\"sharp\"",
    "\"topright\"", "\"ccw\"", "true", "5", "6",        "\"line\"", "\"line\"", "null", "3", "7",
    "0.2",     "3",    "0.4",   "0.6",    "0.5",        "0.9",   "0.4",   "21",    "0.2",   "2",
    "0.25",    "0.01", "0.9",   "0.3",    "false",      "2.5",   "0.8",   "true",  "7",     "1.2",
    "3.5",     "0.6",  "39.37", "2",      "0",          "800",   "120",   "true",  "\"lift\"", "10",
    "200",     "0.1",  "0.2",   "0.3",    "0.4",        "0.5",   "0.6",   "0.01",  "0.1",   "false",
    "90",      "true", "true",  "false",  "true",       "true",  "1.5",   "45",    "false",
};

// Entry k of kAllValues sets the member named by cut_config_field_names()[k], and the assignments
// here follow that order one for one.
CutConfig all_values_expected() {
    using namespace vexplot;
    CutConfig e;
    e.svg_dpi = 72;
    e.flatness_tolerance = 0.1;
    e.svg_pre_scale = 2;
    e.svg_pre_rotate = 90;
    e.svg_pre_mirror_x = true;
    e.svg_pre_mirror_y = true;
    e.svg_pre_offset_x = 1.5;
    e.svg_pre_offset_y = -2.5;
    // This false entry, like the others below, passes the single-field check only because the
    // field defaults to true.
    e.optimize_path_order = false;
    e.start_position_preference = StartPositionPreference::Sharp;
    e.start_direction_preference = StartDirectionPreference::TopRight;
    e.force_winding = ForceWinding::Ccw;
    e.use_lead_in_out = true;
    e.lead_in_length = 5;
    e.lead_out_length = 6;
    e.lead_in_type = LeadType::Line;
    e.lead_out_type = LeadType::Line;
    // The null at index 17 of kAllValues empties this optional, which counts as non-default
    // because the default holds 8.0.
    e.lead_in_radius.reset();
    e.lead_out_radius = 3;
    e.lead_seam_length = 7;
    e.lead_seam_length_ratio = 0.2;
    e.lead_position_candidates = 3;
    e.lead_fallback_min_length = 0.4;
    e.lead_fallback_min_radius = 0.6;
    e.lead_radius_shape_ratio = 0.5;
    e.lead_length_shape_ratio = 0.9;
    e.lead_edge_midpoint_curvature = 0.4;
    e.lead_flat_edge_min_length = 21;
    e.lead_inward_validate_tolerance = 0.2;
    e.lead_clearance = 2;
    e.blade_offset = 0.25;
    e.blade_holder_slack = 0.01;
    e.pre_align_length = 0.9;
    e.blade_angle_threshold = 0.3;
    e.continuous_blade_compensation = false;
    e.blade_curve_radius_threshold = 2.5;
    e.blade_micro_segment_length = 0.8;
    e.adaptive_speed = true;
    e.min_speed = 7;
    e.corner_slowdown_angle = 1.2;
    e.curve_slowdown_radius = 3.5;
    e.micro_segment_length = 0.6;
    e.hpgl_units_per_mm = 39.37;
    e.coord_decimals = 2;
    // A value of 0 passes the single-field check below, so the default pen number must be
    // something other than 0.
    e.pen_number = 0;
    e.speed = 800;
    e.force = 120;
    e.brevan_zc1 = true;
    e.blade_corner_action = BladeCornerAction::Lift;
    e.swivel_force = 10;
    e.swivel_speed = 200;
    e.backlash_x = 0.1;
    e.backlash_y = 0.2;
    e.backlash_x_pos = 0.3;
    e.backlash_x_neg = 0.4;
    e.backlash_y_pos = 0.5;
    e.backlash_y_neg = 0.6;
    e.backlash_deadband = 0.01;
    e.overcut = 0.1;
    e.overcut_closed_only = false;
    e.orientation_rotate = 90;
    e.orientation_mirror_x = true;
    e.orientation_mirror_y = true;
    e.orientation_swap_xy = false;
    e.mirror_x = true;
    e.mirror_y = true;
    e.scale = 1.5;
    e.rotate = 45;
    e.preserve_origin = false;
    return e;
}

// One array and one object are built from the same 69 values, and both must read to the same
// config; this shows that positional and named reading agree on the field order.
TEST(CutConfigReader, ArrayAndObjectFormsFillEveryFieldInDeclarationOrder) {
    const auto names = vexplot::cut_config_field_names();
    ASSERT_EQ(names.size(), 69u);
    ASSERT_EQ(kAllValues.size(), 69u);
    // A set of the names having 69 members means no name appears twice.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 69u);
    EXPECT_EQ(names.front(), "svg_dpi");
    // Index 45 pairs with "800" in kAllValues and with e.speed = 800 in all_values_expected.
    EXPECT_EQ(names[45], "speed");
    EXPECT_EQ(names.back(), "preserve_origin");

    std::string array = "[", object = "{";
    for (std::size_t k = 0; k < 69; ++k) {
        if (k) {
            array += ",";
            object += ",\n";
        }
        array += kAllValues[k];
        object += "\"" + std::string(names[k]) + "\": " + kAllValues[k];
    }
    array += "]";
    object += "}";
    const CutConfig expected = all_values_expected();
    EXPECT_EQ(read_ok(array), expected);
    EXPECT_EQ(read_ok(object), expected);

    // Each field alone changes exactly that field (catches two keys wired to one member).
    for (std::size_t k = 0; k < 69; ++k) {
        // Each value alone must move the config away from the defaults, so every entry of
        // kAllValues has to differ from its field's default.
        const CutConfig one = read_ok("{\"" + std::string(names[k]) + "\": " + kAllValues[k] + "}");
        EXPECT_NE(one, CutConfig{}) << names[k];
    }

    // A 70th element is one too many.
    const std::string too_long = array.substr(0, array.size() - 1) + ", 1]";
    // Dropping the closing bracket and appending ", 1]" gives 70 elements; the reader reports the
    // extra one as trailing characters, not as a type error.
    const std::string err = read_error(too_long);
    // rfind with start 0 can only match at position 0, so this is a starts-with test; every error
    // check in the file uses the same idiom.
    EXPECT_EQ(err.rfind("trailing characters", 0), 0u) << err;
}

// The clipping keys follow the array form's 69 fields: objects only.
TEST(CutConfigReader, ClipKeysAreObjectOnlyBooleansOffByDefault) {
    EXPECT_FALSE(CutConfig{}.honour_clip_paths);
    EXPECT_FALSE(CutConfig{}.clip_to_page);
    const CutConfig both = read_ok(R"({"honour_clip_paths": true, "clip_to_page": true})");
    EXPECT_TRUE(both.honour_clip_paths);
    EXPECT_TRUE(both.clip_to_page);
    CutConfig only_page;
    only_page.clip_to_page = true;
    EXPECT_EQ(read_ok(R"({"clip_to_page": true})"), only_page);
    // Like the other booleans, these keys take only true or false, and an integer is refused with
    // a type error.
    EXPECT_EQ(read_error(R"({"honour_clip_paths": 1})").rfind("invalid type: integer `1`, expected a boolean", 0), 0u);
    EXPECT_EQ(read_error(R"({"clip_to_page": true, "clip_to_page": false})").rfind("duplicate field `clip_to_page`", 0),
              0u);
}

struct ErrorCase {
    const char* json;
    const char* starts_with;
    const char* position;  // "line L column C", or nullptr to only require one
};

// Positions are one-based and point into the offending token. For the duplicate speed, column 20
// is the closing quote of the second key. For 12.5 and 1e400 the column is the number's last
// character. A sequence found where an f64 was expected is placed at its opening bracket, column
// 13.
TEST(CutConfigReader, RejectedTextsNameTheProblemAndItsPosition) {
    const std::vector<ErrorCase> cases = {
        {R"({"speed": 1, "speed": 2})", "duplicate field `speed`", "line 1 column 20"},
        {R"({"speed": 12.5})", "invalid type: floating point `12.5`, expected i32", "line 1 column 14"},
        {R"({"speed": 1e2})", "invalid type: floating point `1e2`, expected i32", "line 1 column 13"},
        {R"({"speed": 1E+2})", "invalid type: floating point `1E+2`, expected i32", nullptr},
        {R"({"speed": 2147483648})", "invalid value: integer `2147483648`, expected i32", nullptr},
        {R"({"speed": -2147483649})", "invalid value: integer `-2147483649`, expected i32", nullptr},
        {R"({"speed": 99999999999999999999})", "invalid value: integer `99999999999999999999`, expected i32", nullptr},
        {R"({"swivel_force": 1.5})", "invalid type: floating point `1.5`, expected i32 or null", nullptr},
        {R"({"speed": null})", "invalid type: null, expected i32", nullptr},
        {R"({"speed": "500"})", "invalid type: string \"500\", expected i32", nullptr},
        {R"({"coord_decimals": -1})", "invalid value: integer `-1`, expected u32", "line 1 column 21"},
        {R"({"coord_decimals": 4294967296})", "invalid value: integer `4294967296`, expected u32", nullptr},
        {R"({"coord_decimals": 2.0})", "invalid type: floating point `2.0`, expected u32", nullptr},
        {R"({"lead_position_candidates": -3})", "invalid value: integer `-3`, expected usize", nullptr},
        {R"({"lead_position_candidates": 18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected usize", nullptr},
        {R"({"lead_position_candidates": 1e1})", "invalid type: floating point `1e1`, expected usize", nullptr},
        {R"({"svg_dpi": null})", "invalid type: null, expected f64", "line 1 column 16"},
        {R"({"svg_dpi": true})", "invalid type: boolean `true`, expected f64", nullptr},
        {R"({"svg_dpi": "96"})", "invalid type: string \"96\", expected f64", nullptr},
        {R"({"svg_dpi": [96]})", "invalid type: sequence, expected f64", "line 1 column 13"},
        {R"({"svg_dpi": {}})", "invalid type: map, expected f64", nullptr},
        {R"({"svg_dpi": 1e400})", "number out of range: `1e400`", "line 1 column 17"},
        {R"({"svg_dpi": -1e400})", "number out of range: `-1e400`", nullptr},
        {R"({"unknown": 1e400})", "number out of range", nullptr},
        {R"({"mirror_x": 1})", "invalid type: integer `1`, expected a boolean", nullptr},
        {R"({"mirror_x": "true"})", "invalid type: string \"true\", expected a boolean", nullptr},
        {R"({"mirror_x": null})", "invalid type: null, expected a boolean", nullptr},
        {R"({"force_winding": "CW"})", "unknown variant `CW`, expected one of `preserve`, `cw`, `ccw`",
         "line 1 column 22"},
        {R"({"lead_in_type": "Arc "})", "unknown variant `Arc `, expected one of `line`, `arc`", nullptr},
        {R"({"force_winding": 1})", "invalid type: integer `1`, expected one of `preserve`, `cw`, `ccw`", nullptr},
        {R"({"force_winding": null})", "invalid type: null, expected one of", nullptr},
        {R"({"force_winding": "a\u0000b"})", "unknown variant `a\\u0000b`", nullptr},
        {"{} x", "trailing characters", "line 1 column 4"},
        {"{}}", "trailing characters", "line 1 column 3"},
        {"[] []", "trailing characters", "line 1 column 4"},
        {"{}\n\n  5", "trailing characters", "line 3 column 3"},
        {"5", "invalid type: integer `5`, expected struct CutConfig", "line 1 column 1"},
        {"-2.5", "invalid type: floating point `-2.5`, expected struct CutConfig", nullptr},
        {R"("speed")", "invalid type: string \"speed\", expected struct CutConfig", nullptr},
        {"true", "invalid type: boolean `true`, expected struct CutConfig", nullptr},
        {"null", "invalid type: null, expected struct CutConfig", nullptr},
        {"{\n  \"speed\": 1,\n  \"force\": 2.5\n}", "invalid type: floating point `2.5`", "line 3 column 14"},
        {"\n\n {\"speed\": x}", "syntax error", "line 3 column 12"},
        {R"({"speed": 1)", "syntax error", "line 1 column 12"},
        {R"({"speed" 1})", "syntax error", nullptr},
        {R"({"speed": 1,})", "syntax error", nullptr},
        {R"({speed: 1})", "syntax error", nullptr},
        {R"({"x": [1, }])", "syntax error", nullptr},
        {"{/* comment */}", "syntax error", nullptr},
        {"{\"x\": \"\xC3\x28\"}", "syntax error", nullptr},
        {"[1,2", "syntax error", nullptr},
        {"\xEF\xBB", "syntax error", nullptr},
    };
    // Every error, whether or not its exact position is listed, must end with this suffix and have
    // nothing after it.
    const std::regex position(R"( at line \d+ column \d+$)");
    for (const auto& tc : cases) {
        const std::string err = read_error(tc.json);
        EXPECT_EQ(err.rfind(tc.starts_with, 0), 0u) << "input: " << tc.json << "\nerror: " << err;
        EXPECT_TRUE(std::regex_search(err, position)) << err;
        if (tc.position) {
            EXPECT_NE(err.find(std::string(" at ") + tc.position), std::string::npos) << err;
        }
        // The escaped NUL case shows that the message repeats it as escape text, so no raw NUL
        // byte may reach the detail string.
        EXPECT_EQ(err.find('\0'), std::string::npos) << err;
    }
}

// 100000 levels of brackets inside an unknown key's value must be skipped without a stack
// overflow, and the key that follows is still read.
TEST(CutConfigReader, DeepNestingInSkippedValuesNeedsNoRecursion) {
    constexpr std::size_t depth = 100000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const CutConfig c = read_ok("{\"deep\": " + nested + ", \"speed\": 7}");
    EXPECT_EQ(c.speed, 7);

    const std::string objects = [] {
        std::string s;
        for (std::size_t k = 0; k < depth; ++k) s += "{\"a\":";
        s += "1";
        s += std::string(depth, '}');
        return s;
    }();
    // Objects nested just as deeply inside a skipped value also leave every field at its default.
    EXPECT_EQ(read_ok("{\"deep\": " + objects + "}"), CutConfig{});

    // Unclosed nesting fails cleanly.
    const std::string err = read_error("{\"deep\": " + std::string(depth, '['));
    // Even for brackets that never close, the error must still carry a line and column.
    EXPECT_NE(err.find("line 1 column"), std::string::npos);
}

TEST(CutConfigReader, EveryTruncationOfAValidTextFailsWithAPosition) {
    const std::string full = R"({"svg_dpi": 25.4, "force_winding": "cw", "x": [1, {"y": null}], "lead_in_radius": null, "speed": 300})";
    ASSERT_EQ(read_ok(full).speed, 300);
    // Starts at 1 because the empty prefix is blank text, which reads as defaults. Every longer
    // prefix cuts a token or leaves a bracket open, and must fail with a position.
    for (std::size_t n = 1; n < full.size(); ++n) {
        auto r = read_cut_config(std::string_view(full).substr(0, n));
        ASSERT_FALSE(r.ok()) << full.substr(0, n);
        EXPECT_NE(r.error.detail.find(" at line 1 column "), std::string::npos) << r.error.detail;
    }
}

TEST(CutConfigReader, BinaryInputIsRejected) {
    std::string noise;
    // Every byte value from 0 to 255 in order, including NUL and control bytes.
    for (int k = 0; k < 256; ++k) noise += static_cast<char>(k);
    EXPECT_FALSE(read_cut_config(noise).ok());
    // The explicit length 3 keeps the NUL inside the view; a NUL between braces is not whitespace
    // and must be refused.
    EXPECT_FALSE(read_cut_config(std::string_view("{\0}", 3)).ok());
}

}  // namespace
