// SPDX-License-Identifier: MIT
// CutConfig JSON reader. Built on nlohmann::json's SAX interface so that we
// see every token as written: duplicate keys, integers versus numbers written
// with a fraction or exponent, and where in the text each token ends. No DOM
// is built and nothing here recurses, so deep nesting in skipped values only
// costs the parser's own (heap) state stack.
#include "core/model/config.h"

#include <array>
#include <tuple>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace vexplot {
namespace {

// ---------------------------------------------------------------- fields

enum class Kind : std::uint8_t { F64, OptF64, I32, OptI32, U32, Usize, Bool, Enum };

// One JSON value as the SAX handler saw it.
struct Token {
    enum Type : std::uint8_t { Null, Bool, Int, Uint, Float, String, Object, Array } type = Null;
    explicit Token(Type ty) : type(ty) {}
    bool b = false;
    std::int64_t i = 0;     // Int: a negative integer token ("-0" included)
    std::uint64_t u = 0;    // Uint: a non-negative integer token
    double d = 0.0;         // Float: the parsed value
    std::string_view raw;   // Float: the token as written; String: the decoded text
};

// The value a field receives once the token passed its type check.
struct Value {
    double f = 0.0;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    bool b = false;
    bool none = false;  // JSON null for an optional field
    int variant = 0;    // index into the enum's names
};

using Setter = void (*)(CutConfig&, const Value&);

struct Field {
    std::string_view name;
    Kind kind;
    Setter set;
    std::span<const std::string_view> variants = {};
};

constexpr std::string_view kStartPosition[] = {"flat", "sharp"};
constexpr std::string_view kStartDirection[] = {"top",     "bottom",   "left",       "right",
                                                "topleft", "topright", "bottomleft", "bottomright"};
constexpr std::string_view kWinding[] = {"preserve", "cw", "ccw"};
constexpr std::string_view kLeadType[] = {"line", "arc"};
constexpr std::string_view kCornerAction[] = {"swivel", "lift"};

#define VX_F64(n) Field{#n, Kind::F64, [](CutConfig& c, const Value& v) { c.n = v.f; }}
#define VX_OPT_F64(n)                                                         \
    Field{#n, Kind::OptF64, [](CutConfig& c, const Value& v) {                \
              if (v.none) c.n.reset(); else c.n = v.f;                        \
          }}
#define VX_I32(n) \
    Field{#n, Kind::I32, [](CutConfig& c, const Value& v) { c.n = static_cast<std::int32_t>(v.i); }}
#define VX_OPT_I32(n)                                                          \
    Field{#n, Kind::OptI32, [](CutConfig& c, const Value& v) {                 \
              if (v.none) c.n.reset(); else c.n = static_cast<std::int32_t>(v.i); \
          }}
#define VX_U32(n) \
    Field{#n, Kind::U32, [](CutConfig& c, const Value& v) { c.n = static_cast<std::uint32_t>(v.u); }}
#define VX_USIZE(n) Field{#n, Kind::Usize, [](CutConfig& c, const Value& v) { c.n = v.u; }}
#define VX_BOOL(n) Field{#n, Kind::Bool, [](CutConfig& c, const Value& v) { c.n = v.b; }}
#define VX_ENUM(n, T, names)                                                                          \
    Field{#n, Kind::Enum, [](CutConfig& c, const Value& v) { c.n = static_cast<T>(v.variant); }, names}

// Declaration order of CutConfig; the array form relies on it and reads
// only the first kArrayFields.
constexpr std::size_t kArrayFields = 69;
const std::array<Field, 71> kFields = {
    VX_F64(svg_dpi),
    VX_F64(flatness_tolerance),
    VX_F64(svg_pre_scale),
    VX_F64(svg_pre_rotate),
    VX_BOOL(svg_pre_mirror_x),
    VX_BOOL(svg_pre_mirror_y),
    VX_F64(svg_pre_offset_x),
    VX_F64(svg_pre_offset_y),
    VX_BOOL(optimize_path_order),
    VX_ENUM(start_position_preference, StartPositionPreference, kStartPosition),
    VX_ENUM(start_direction_preference, StartDirectionPreference, kStartDirection),
    VX_ENUM(force_winding, ForceWinding, kWinding),
    VX_BOOL(use_lead_in_out),
    VX_F64(lead_in_length),
    VX_F64(lead_out_length),
    VX_ENUM(lead_in_type, LeadType, kLeadType),
    VX_ENUM(lead_out_type, LeadType, kLeadType),
    VX_OPT_F64(lead_in_radius),
    VX_OPT_F64(lead_out_radius),
    VX_F64(lead_seam_length),
    VX_F64(lead_seam_length_ratio),
    VX_USIZE(lead_position_candidates),
    VX_F64(lead_fallback_min_length),
    VX_F64(lead_fallback_min_radius),
    VX_F64(lead_radius_shape_ratio),
    VX_F64(lead_length_shape_ratio),
    VX_F64(lead_edge_midpoint_curvature),
    VX_F64(lead_flat_edge_min_length),
    VX_F64(lead_inward_validate_tolerance),
    VX_F64(lead_clearance),
    VX_F64(blade_offset),
    VX_F64(blade_holder_slack),
    VX_OPT_F64(pre_align_length),
    VX_F64(blade_angle_threshold),
    VX_BOOL(continuous_blade_compensation),
    VX_F64(blade_curve_radius_threshold),
    VX_F64(blade_micro_segment_length),
    VX_BOOL(adaptive_speed),
    VX_I32(min_speed),
    VX_F64(corner_slowdown_angle),
    VX_F64(curve_slowdown_radius),
    VX_F64(micro_segment_length),
    VX_F64(hpgl_units_per_mm),
    VX_U32(coord_decimals),
    VX_I32(pen_number),
    VX_I32(speed),
    VX_I32(force),
    VX_BOOL(brevan_zc1),
    VX_ENUM(blade_corner_action, BladeCornerAction, kCornerAction),
    VX_OPT_I32(swivel_force),
    VX_OPT_I32(swivel_speed),
    VX_F64(backlash_x),
    VX_F64(backlash_y),
    VX_OPT_F64(backlash_x_pos),
    VX_OPT_F64(backlash_x_neg),
    VX_OPT_F64(backlash_y_pos),
    VX_OPT_F64(backlash_y_neg),
    VX_F64(backlash_deadband),
    VX_F64(overcut),
    VX_BOOL(overcut_closed_only),
    VX_F64(orientation_rotate),
    VX_BOOL(orientation_mirror_x),
    VX_BOOL(orientation_mirror_y),
    VX_BOOL(orientation_swap_xy),
    VX_BOOL(mirror_x),
    VX_BOOL(mirror_y),
    VX_F64(scale),
    VX_F64(rotate),
    VX_BOOL(preserve_origin),
    // Object form only.
    VX_BOOL(honour_clip_paths),
    VX_BOOL(clip_to_page),
};

#undef VX_F64
#undef VX_OPT_F64
#undef VX_I32
#undef VX_OPT_I32
#undef VX_U32
#undef VX_USIZE
#undef VX_BOOL
#undef VX_ENUM

const std::array<std::string_view, kArrayFields> kFieldNames = [] {
    std::array<std::string_view, kArrayFields> names{};
    for (std::size_t k = 0; k < kArrayFields; ++k) names[k] = kFields[k].name;
    return names;
}();

int find_field(std::string_view key) {
    for (std::size_t k = 0; k < kFields.size(); ++k)
        if (kFields[k].name == key) return static_cast<int>(k);
    return -1;
}

// ---------------------------------------------------------------- messages

// Control characters are escaped so that an error text never carries a NUL
// or a line break taken from the input.
void append_escaped(std::string& out, std::string_view s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else {
            out += ch;
        }
    }
}

// nlohmann writes the locale's decimal point into the raw token; show the
// number as it was written in the JSON text.
std::string number_as_written(std::string_view raw) {
    std::string s(raw);
    for (char& c : s)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
    return s;
}

std::string describe(const Token& t) {
    switch (t.type) {
        case Token::Null: return "null";
        case Token::Bool: return t.b ? "boolean `true`" : "boolean `false`";
        case Token::Int: return "integer `" + std::to_string(t.i) + "`";
        case Token::Uint: return "integer `" + std::to_string(t.u) + "`";
        case Token::Float: return "floating point `" + number_as_written(t.raw) + "`";
        case Token::String: {
            std::string s = "string \"";
            append_escaped(s, t.raw);
            return s + "\"";
        }
        case Token::Object: return "map";
        case Token::Array: return "sequence";
    }
    return "value";
}

std::string variant_list(std::span<const std::string_view> names) {
    std::string s = "one of ";
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k) s += ", ";
        s += "`";
        s += names[k];
        s += "`";
    }
    return s;
}

std::string expected(const Field& f) {
    switch (f.kind) {
        case Kind::F64: return "f64";
        case Kind::OptF64: return "f64 or null";
        case Kind::I32: return "i32";
        case Kind::OptI32: return "i32 or null";
        case Kind::U32: return "u32";
        case Kind::Usize: return "usize";
        case Kind::Bool: return "a boolean";
        case Kind::Enum: return variant_list(f.variants);
    }
    return "value";
}

std::string invalid_type(const Token& t, const Field& f) {
    return "invalid type: " + describe(t) + ", expected " + expected(f);
}

// A number token written without fraction and exponent that did not fit the
// parser's 64-bit integers reaches us as a float; it is still an integer.
bool written_as_integer(std::string_view raw) {
    for (const char c : raw)
        if (!(c >= '0' && c <= '9') && c != '-') return false;
    return true;
}

// Checks the token against the field's type. Returns an error text (without
// position) or an empty string with `out` filled in.
std::string check_value(const Field& f, const Token& t, Value& out) {
    const bool optional = f.kind == Kind::OptF64 || f.kind == Kind::OptI32;
    if (t.type == Token::Null) {
        if (!optional) return invalid_type(t, f);
        out.none = true;
        return {};
    }
    switch (f.kind) {
        case Kind::F64:
        case Kind::OptF64:
            switch (t.type) {
                // "-0" is the only negative integer token equal to zero; keep its sign.
                case Token::Int: out.f = t.i == 0 ? -0.0 : static_cast<double>(t.i); return {};
                case Token::Uint: out.f = static_cast<double>(t.u); return {};
                case Token::Float: out.f = t.d; return {};
                default: return invalid_type(t, f);
            }
        case Kind::I32:
        case Kind::OptI32:
        case Kind::U32:
        case Kind::Usize: {
            const bool is_signed = f.kind == Kind::I32 || f.kind == Kind::OptI32;
            const std::string out_of_range = "invalid value: " + (t.type == Token::Float
                                                                      ? "integer `" + number_as_written(t.raw) + "`"
                                                                      : describe(t)) +
                                             ", expected " + expected(f);
            if (t.type == Token::Float) {
                if (!written_as_integer(t.raw)) return invalid_type(t, f);
                return out_of_range;  // beyond 64 bits, so beyond every field
            }
            if (t.type == Token::Int) {
                if (t.i == 0) {  // "-0"
                    out.i = 0;
                    out.u = 0;
                    return {};
                }
                if (!is_signed || t.i < std::numeric_limits<std::int32_t>::min()) return out_of_range;
                out.i = t.i;
                return {};
            }
            if (t.type == Token::Uint) {
                const std::uint64_t limit = is_signed ? std::numeric_limits<std::int32_t>::max()
                                            : f.kind == Kind::U32 ? std::numeric_limits<std::uint32_t>::max()
                                                                  : std::numeric_limits<std::uint64_t>::max();
                if (t.u > limit) return out_of_range;
                out.u = t.u;
                out.i = static_cast<std::int64_t>(is_signed ? t.u : 0);
                return {};
            }
            return invalid_type(t, f);
        }
        case Kind::Bool:
            if (t.type != Token::Bool) return invalid_type(t, f);
            out.b = t.b;
            return {};
        case Kind::Enum: {
            if (t.type != Token::String) return invalid_type(t, f);
            for (std::size_t k = 0; k < f.variants.size(); ++k) {
                if (f.variants[k] == t.raw) {
                    out.variant = static_cast<int>(k);
                    return {};
                }
            }
            std::string s = "unknown variant `";
            append_escaped(s, t.raw);
            return s + "`, expected " + variant_list(f.variants);
        }
    }
    return invalid_type(t, f);
}

// ---------------------------------------------------------------- SAX

// Input iterator that publishes how far the parser has read, so that each
// SAX event can be placed in the text.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* p, const char** reached) : p_(p), reached_(reached) {}
    reference operator*() const { return *p_; }
    TrackingIterator& operator++() {
        ++p_;
        if (reached_) *reached_ = p_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) { return a.p_ == b.p_; }

private:
    const char* p_;
    const char** reached_;
};

class Handler {
public:
    using json = nlohmann::json;

    Handler(std::string_view text, CutConfig& config) : text_(text), reached_(text.data()), config_(config) {}

    const char** reached() { return &reached_; }
    bool failed() const { return !message_.empty(); }
    const std::string& message() const { return message_; }
    std::size_t error_offset() const { return error_offset_; }

    // --- SAX callbacks (nlohmann::json_sax interface) ---
    bool null() { return scalar(Token{Token::Null}, last_token_end()); }
    bool boolean(bool v) {
        Token t{Token::Bool};
        t.b = v;
        return scalar(t, last_token_end());
    }
    bool number_integer(json::number_integer_t v) {
        Token t{Token::Int};
        t.i = v;
        return scalar(t, number_end());
    }
    bool number_unsigned(json::number_unsigned_t v) {
        Token t{Token::Uint};
        t.u = v;
        return scalar(t, number_end());
    }
    bool number_float(json::number_float_t v, const std::string& raw) {
        Token t{Token::Float};
        t.d = v;
        t.raw = raw;
        return scalar(t, number_end());
    }
    bool string(std::string& v) {
        Token t{Token::String};
        t.raw = v;
        return scalar(t, last_token_end());
    }
    bool binary(json::binary_t&) { return fail("binary values are not JSON", last_token_end()); }

    bool start_object(std::size_t) { return start(Token::Object); }
    bool start_array(std::size_t) { return start(Token::Array); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(std::string& k) {
        if (skip_depth_ > 0) return true;
        // Only the top-level object has keys that we read.
        const int idx = find_field(k);
        target_ = idx;
        if (idx >= 0) {
            if (seen_[static_cast<std::size_t>(idx)]) {
                std::string s = "duplicate field `";
                append_escaped(s, k);
                return fail(s + "`", last_token_end());
            }
            seen_[static_cast<std::size_t>(idx)] = true;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& ex) {
        if (root_done_) {
            // Something follows the complete top-level value.
            std::size_t k = root_end_;
            while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t' || text_[k] == '\n' || text_[k] == '\r'))
                ++k;
            return fail("trailing characters", k);
        }
        // position counts the character that stopped the parser (end of input included).
        const std::size_t at = position > 0 ? position - 1 : 0;
        if (ex.id == 406) {
            const std::size_t end = number_end();
            const std::size_t start = number_start(end);
            return fail("number out of range: `" + std::string(text_.substr(start, end + 1 - start)) +
                            "` does not fit a 64-bit float",
                        end);
        }
        std::string what = ex.what();
        // Drop nlohmann's "[json.exception...] parse error at line L, column C: " prefix;
        // our own position follows the message.
        const std::size_t col = what.find("column ");
        if (col != std::string::npos) {
            const std::size_t colon = what.find(": ", col);
            if (colon != std::string::npos) what.erase(0, colon + 2);
        }
        return fail(what, at < text_.size() ? at : text_.size());
    }

private:
    // Offset of the last character of the token just read: strings, literals
    // and brackets end exactly where the parser stopped reading.
    std::size_t last_token_end() const {
        const auto n = static_cast<std::size_t>(reached_ - text_.data());
        return n > 0 ? n - 1 : 0;
    }
    // A number is only known to end once the parser has read one character
    // past it; a JSON number always ends with a digit.
    std::size_t number_end() const {
        std::size_t n = static_cast<std::size_t>(reached_ - text_.data());
        if (n > 0 && !(text_[n - 1] >= '0' && text_[n - 1] <= '9')) --n;
        return n > 0 ? n - 1 : 0;
    }
    std::size_t number_start(std::size_t end) const {
        std::size_t k = end;
        while (k > 0) {
            const char c = text_[k - 1];
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) break;
            --k;
        }
        return k;
    }

    bool fail(std::string msg, std::size_t offset) {
        message_ = std::move(msg);
        error_offset_ = offset;
        return false;
    }

    // Where does the value that starts now go? Returns the field index, -1 to
    // skip it, or -2 when the top-level array already holds every field.
    int next_target() {
        if (root_ == Token::Array) {
            if (array_index_ >= kArrayFields) return -2;
            return static_cast<int>(array_index_++);
        }
        return target_;
    }

    bool root_scalar(const Token& t, std::size_t at) {
        return fail("invalid type: " + describe(t) + ", expected struct CutConfig", at);
    }

    bool scalar(const Token& t, std::size_t at) {
        if (skip_depth_ > 0) return true;
        if (depth_ == 0) return root_scalar(t, at);
        const int idx = next_target();
        if (idx == -2) return fail("trailing characters", at);
        if (idx < 0) return true;  // unknown key: its value is dropped
        const Field& f = kFields[static_cast<std::size_t>(idx)];
        Value v;
        std::string err = check_value(f, t, v);
        if (!err.empty()) return fail(std::move(err), at);
        f.set(config_, v);
        return true;
    }

    bool start(Token::Type type) {
        const std::size_t at = last_token_end();
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        if (depth_ == 0) {
            root_ = type;
            depth_ = 1;
            return true;
        }
        const int idx = next_target();
        if (idx == -2) return fail("trailing characters", at);
        if (idx >= 0) {
            Token t{type};
            return fail(invalid_type(t, kFields[static_cast<std::size_t>(idx)]), at);
        }
        skip_depth_ = 1;  // the value of an unknown key, however deep
        return true;
    }

    bool end() {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        // Only the root container can close here.
        depth_ = 0;
        root_done_ = true;
        root_end_ = static_cast<std::size_t>(reached_ - text_.data());
        return true;
    }

    std::string_view text_;
    const char* reached_;
    CutConfig& config_;

    Token::Type root_ = Token::Null;
    int depth_ = 0;                  // 1 inside the root container
    std::uint64_t skip_depth_ = 0;   // nesting inside a skipped value
    int target_ = -1;                // field of the current key in the root object
    std::size_t array_index_ = 0;    // next field of the root array
    std::bitset<std::tuple_size_v<decltype(kFields)>> seen_;
    bool root_done_ = false;
    std::size_t root_end_ = 0;

    std::string message_;
    std::size_t error_offset_ = 0;
};

// 1-based line and column (in characters) of a byte offset.
std::string position_text(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::span<const std::string_view> cut_config_field_names() { return kFieldNames; }

Result<CutConfig> read_cut_config(std::string_view text) {
    const std::string_view body = trim_unicode_white(text);
    if (body.empty()) return Result<CutConfig>::success(CutConfig{});

    CutConfig config;
    Handler handler(body, config);
    const bool ok = nlohmann::json::sax_parse(TrackingIterator(body.data(), handler.reached()),
                                              TrackingIterator(body.data() + body.size(), nullptr), &handler,
                                              nlohmann::json::input_format_t::json, /*strict=*/true,
                                              /*ignore_comments=*/false);
    if (ok && !handler.failed()) return Result<CutConfig>::success(config);

    std::string message = handler.failed() ? handler.message() : std::string("invalid JSON");
    // Positions refer to the text as given, before trimming.
    const std::size_t lead = static_cast<std::size_t>(body.data() - text.data());
    message += position_text(text, lead + handler.error_offset());
    return Result<CutConfig>::failure(ErrorKind::JsonParse, std::move(message));
}

}  // namespace vexplot
