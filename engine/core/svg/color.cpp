// SPDX-License-Identifier: MIT
#include "core/svg/color.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "core/svg/number.h"

namespace vexplot::svg {
namespace {

// One entry of the named-colour table; the name is lower case so the lowered input can be compared
// to it byte for byte.
struct NamedColor {
    const char* name;
    std::uint8_t r, g, b;
};

// Sorted by name for binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0, 0xf8, 0xff},
    {"antiquewhite", 0xfa, 0xeb, 0xd7},
    {"aqua", 0x00, 0xff, 0xff},
    {"aquamarine", 0x7f, 0xff, 0xd4},
    {"azure", 0xf0, 0xff, 0xff},
    {"beige", 0xf5, 0xf5, 0xdc},
    {"bisque", 0xff, 0xe4, 0xc4},
    {"black", 0x00, 0x00, 0x00},
    {"blanchedalmond", 0xff, 0xeb, 0xcd},
    {"blue", 0x00, 0x00, 0xff},
    {"blueviolet", 0x8a, 0x2b, 0xe2},
    {"brown", 0xa5, 0x2a, 0x2a},
    {"burlywood", 0xde, 0xb8, 0x87},
    {"cadetblue", 0x5f, 0x9e, 0xa0},
    {"chartreuse", 0x7f, 0xff, 0x00},
    {"chocolate", 0xd2, 0x69, 0x1e},
    {"coral", 0xff, 0x7f, 0x50},
    {"cornflowerblue", 0x64, 0x95, 0xed},
    {"cornsilk", 0xff, 0xf8, 0xdc},
    {"crimson", 0xdc, 0x14, 0x3c},
    {"cyan", 0x00, 0xff, 0xff},
    {"darkblue", 0x00, 0x00, 0x8b},
    {"darkcyan", 0x00, 0x8b, 0x8b},
    {"darkgoldenrod", 0xb8, 0x86, 0x0b},
    {"darkgray", 0xa9, 0xa9, 0xa9},
    {"darkgreen", 0x00, 0x64, 0x00},
    {"darkgrey", 0xa9, 0xa9, 0xa9},
    {"darkkhaki", 0xbd, 0xb7, 0x6b},
    {"darkmagenta", 0x8b, 0x00, 0x8b},
    {"darkolivegreen", 0x55, 0x6b, 0x2f},
    {"darkorange", 0xff, 0x8c, 0x00},
    {"darkorchid", 0x99, 0x32, 0xcc},
    {"darkred", 0x8b, 0x00, 0x00},
    {"darksalmon", 0xe9, 0x96, 0x7a},
    {"darkseagreen", 0x8f, 0xbc, 0x8f},
    {"darkslateblue", 0x48, 0x3d, 0x8b},
    {"darkslategray", 0x2f, 0x4f, 0x4f},
    {"darkslategrey", 0x2f, 0x4f, 0x4f},
    {"darkturquoise", 0x00, 0xce, 0xd1},
    {"darkviolet", 0x94, 0x00, 0xd3},
    {"deeppink", 0xff, 0x14, 0x93},
    {"deepskyblue", 0x00, 0xbf, 0xff},
    {"dimgray", 0x69, 0x69, 0x69},
    {"dimgrey", 0x69, 0x69, 0x69},
    {"dodgerblue", 0x1e, 0x90, 0xff},
    {"firebrick", 0xb2, 0x22, 0x22},
    {"floralwhite", 0xff, 0xfa, 0xf0},
    {"forestgreen", 0x22, 0x8b, 0x22},
    {"fuchsia", 0xff, 0x00, 0xff},
    {"gainsboro", 0xdc, 0xdc, 0xdc},
    {"ghostwhite", 0xf8, 0xf8, 0xff},
    {"gold", 0xff, 0xd7, 0x00},
    {"goldenrod", 0xda, 0xa5, 0x20},
    {"gray", 0x80, 0x80, 0x80},
    {"green", 0x00, 0x80, 0x00},
    {"greenyellow", 0xad, 0xff, 0x2f},
    {"grey", 0x80, 0x80, 0x80},
    {"honeydew", 0xf0, 0xff, 0xf0},
    {"hotpink", 0xff, 0x69, 0xb4},
    {"indianred", 0xcd, 0x5c, 0x5c},
    {"indigo", 0x4b, 0x00, 0x82},
    {"ivory", 0xff, 0xff, 0xf0},
    {"khaki", 0xf0, 0xe6, 0x8c},
    {"lavender", 0xe6, 0xe6, 0xfa},
    {"lavenderblush", 0xff, 0xf0, 0xf5},
    {"lawngreen", 0x7c, 0xfc, 0x00},
    {"lemonchiffon", 0xff, 0xfa, 0xcd},
    {"lightblue", 0xad, 0xd8, 0xe6},
    {"lightcoral", 0xf0, 0x80, 0x80},
    {"lightcyan", 0xe0, 0xff, 0xff},
    {"lightgoldenrodyellow", 0xfa, 0xfa, 0xd2},
    {"lightgray", 0xd3, 0xd3, 0xd3},
    {"lightgreen", 0x90, 0xee, 0x90},
    {"lightgrey", 0xd3, 0xd3, 0xd3},
    {"lightpink", 0xff, 0xb6, 0xc1},
    {"lightsalmon", 0xff, 0xa0, 0x7a},
    {"lightseagreen", 0x20, 0xb2, 0xaa},
    {"lightskyblue", 0x87, 0xce, 0xfa},
    {"lightslategray", 0x77, 0x88, 0x99},
    {"lightslategrey", 0x77, 0x88, 0x99},
    {"lightsteelblue", 0xb0, 0xc4, 0xde},
    {"lightyellow", 0xff, 0xff, 0xe0},
    {"lime", 0x00, 0xff, 0x00},
    {"limegreen", 0x32, 0xcd, 0x32},
    {"linen", 0xfa, 0xf0, 0xe6},
    {"magenta", 0xff, 0x00, 0xff},
    {"maroon", 0x80, 0x00, 0x00},
    {"mediumaquamarine", 0x66, 0xcd, 0xaa},
    {"mediumblue", 0x00, 0x00, 0xcd},
    {"mediumorchid", 0xba, 0x55, 0xd3},
    {"mediumpurple", 0x93, 0x70, 0xdb},
    {"mediumseagreen", 0x3c, 0xb3, 0x71},
    {"mediumslateblue", 0x7b, 0x68, 0xee},
    {"mediumspringgreen", 0x00, 0xfa, 0x9a},
    {"mediumturquoise", 0x48, 0xd1, 0xcc},
    {"mediumvioletred", 0xc7, 0x15, 0x85},
    {"midnightblue", 0x19, 0x19, 0x70},
    {"mintcream", 0xf5, 0xff, 0xfa},
    {"mistyrose", 0xff, 0xe4, 0xe1},
    {"moccasin", 0xff, 0xe4, 0xb5},
    {"navajowhite", 0xff, 0xde, 0xad},
    {"navy", 0x00, 0x00, 0x80},
    {"oldlace", 0xfd, 0xf5, 0xe6},
    {"olive", 0x80, 0x80, 0x00},
    {"olivedrab", 0x6b, 0x8e, 0x23},
    {"orange", 0xff, 0xa5, 0x00},
    {"orangered", 0xff, 0x45, 0x00},
    {"orchid", 0xda, 0x70, 0xd6},
    {"palegoldenrod", 0xee, 0xe8, 0xaa},
    {"palegreen", 0x98, 0xfb, 0x98},
    {"paleturquoise", 0xaf, 0xee, 0xee},
    {"palevioletred", 0xdb, 0x70, 0x93},
    {"papayawhip", 0xff, 0xef, 0xd5},
    {"peachpuff", 0xff, 0xda, 0xb9},
    {"peru", 0xcd, 0x85, 0x3f},
    {"pink", 0xff, 0xc0, 0xcb},
    {"plum", 0xdd, 0xa0, 0xdd},
    {"powderblue", 0xb0, 0xe0, 0xe6},
    {"purple", 0x80, 0x00, 0x80},
    {"rebeccapurple", 0x66, 0x33, 0x99},
    {"red", 0xff, 0x00, 0x00},
    {"rosybrown", 0xbc, 0x8f, 0x8f},
    {"royalblue", 0x41, 0x69, 0xe1},
    {"saddlebrown", 0x8b, 0x45, 0x13},
    {"salmon", 0xfa, 0x80, 0x72},
    {"sandybrown", 0xf4, 0xa4, 0x60},
    {"seagreen", 0x2e, 0x8b, 0x57},
    {"seashell", 0xff, 0xf5, 0xee},
    {"sienna", 0xa0, 0x52, 0x2d},
    {"silver", 0xc0, 0xc0, 0xc0},
    {"skyblue", 0x87, 0xce, 0xeb},
    {"slateblue", 0x6a, 0x5a, 0xcd},
    {"slategray", 0x70, 0x80, 0x90},
    {"slategrey", 0x70, 0x80, 0x90},
    {"snow", 0xff, 0xfa, 0xfa},
    {"springgreen", 0x00, 0xff, 0x7f},
    {"steelblue", 0x46, 0x82, 0xb4},
    {"tan", 0xd2, 0xb4, 0x8c},
    {"teal", 0x00, 0x80, 0x80},
    {"thistle", 0xd8, 0xbf, 0xd8},
    {"tomato", 0xff, 0x63, 0x47},
    {"turquoise", 0x40, 0xe0, 0xd0},
    {"violet", 0xee, 0x82, 0xee},
    {"wheat", 0xf5, 0xde, 0xb3},
    {"white", 0xff, 0xff, 0xff},
    {"whitesmoke", 0xf5, 0xf5, 0xf5},
    {"yellow", 0xff, 0xff, 0x00},
    {"yellowgreen", 0x9a, 0xcd, 0x32},
};

// Returns the value of one hex digit in either case, or -1; parse_hex checks every character with
// it before its lambdas convert any digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lowers ASCII letters only: other bytes, UTF-8 included, pass unchanged, so a name with non-ASCII
// letters never matches the table.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Takes the digits after '#', which are not lowered because hex_value accepts both cases. Every
// character is checked first, so one non-digit fails the whole colour even when the length is
// valid. Lengths other than 3, 4, 6 or 8 fail, the empty string included.
std::optional<Rgba> parse_hex(std::string_view h) {
    for (char c : h) {
        if (hex_value(c) < 0) return std::nullopt;
    }
    // A short-form digit is doubled by multiplying by 17: for "#f80", f gives 15*17 = 255, 8 gives
    // 136 and 0 gives 0, the same as "#ff8800".
    const auto nib = [&](std::size_t i) { return static_cast<std::uint8_t>(hex_value(h[i]) * 17); };
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(hex_value(h[i]) * 16 + hex_value(h[i + 1]));
    };
    Rgba c;
    switch (h.size()) {
        case 3: c.r = nib(0); c.g = nib(1); c.b = nib(2); return c;
        case 4: c.r = nib(0); c.g = nib(1); c.b = nib(2); c.alpha = static_cast<float>(nib(3)) / 255.0f; return c;
        case 6: c.r = byte(0); c.g = byte(2); c.b = byte(4); return c;
        case 8: c.r = byte(0); c.g = byte(2); c.b = byte(4); c.alpha = static_cast<float>(byte(6)) / 255.0f; return c;
        default: return std::nullopt;
    }
}

// Out-of-range channels are clamped before rounding, so 300 gives 255 and -5 gives 0; lround
// rounds halves away from zero, so 127.5 gives 128.
std::uint8_t to_byte(double v) {
    v = std::clamp(v, 0.0, 255.0);
    return static_cast<std::uint8_t>(std::lround(v));
}

// rgb(r g b), rgb(r, g, b), rgba(r, g, b, a), rgb(r g b / a); channels are
// numbers (0..255) or percentages, clamped like browsers do.
std::optional<Rgba> parse_functional(std::string_view args) {
    std::size_t pos = 0;
    double ch[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Only the second and third channels are preceded by the separator helper; the first skips
        // leading whitespace only.
        if (i > 0) skip_comma_wsp(args, pos);
        else skip_wsp(args, pos);
        double v = 0.0;
        if (scan_number(args, pos, v) != NumberScan::Ok) return std::nullopt;
        // A percentage is scaled to 0..255 before clamping: 50% gives 127.5, which to_byte rounds
        // to 128.
        if (pos < args.size() && args[pos] == '%') {
            ++pos;
            v = v * 255.0 / 100.0;
        }
        ch[i] = v;
    }
    // Alpha defaults to 1 and changes only if a fourth value follows; "rgb(" and "rgba(" are
    // handled alike, so either may give or omit alpha.
    Rgba c{to_byte(ch[0]), to_byte(ch[1]), to_byte(ch[2]), 1.0f};
    skip_wsp(args, pos);
    if (pos < args.size() && (args[pos] == ',' || args[pos] == '/')) {
        ++pos;
        skip_wsp(args, pos);
        double a = 0.0;
        if (scan_number(args, pos, a) != NumberScan::Ok) return std::nullopt;
        if (pos < args.size() && args[pos] == '%') {
            ++pos;
            // A percentage alpha is divided by 100, so 50% gives 0.5; a plain number is already on
            // the 0..1 scale. Both are clamped to it.
            a /= 100.0;
        }
        c.alpha = static_cast<float>(std::clamp(a, 0.0, 1.0));
        skip_wsp(args, pos);
    }
    // Anything left after the last value, such as a fifth number or stray text, rejects the whole
    // colour.
    if (pos != args.size()) return std::nullopt;
    return c;
}

}  // namespace

// Tries the forms in a fixed order: '#' hex, then rgb()/rgba(), then "transparent", then the named
// table. The first form whose prefix matches decides, so a malformed hex or functional value is
// never retried as a name.
std::optional<Rgba> parse_color(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    if (text[0] == '#') return parse_hex(text.substr(1));
    // Only the prefix checks and the name lookup use the lowered copy; the functional arguments
    // are cut from the original text.
    const std::string low = lower(text);
    for (const char* fn : {"rgb(", "rgba("}) {
        const std::size_t len = std::strlen(fn);
        // Needs both the prefix and a final ')'. Because the size must exceed the prefix length,
        // the substr length cannot underflow: "rgb()" passes an empty argument string.
        if (low.size() > len && low.compare(0, len, fn) == 0 && low.back() == ')') {
            return parse_functional(std::string_view(text).substr(len, text.size() - len - 1));
        }
    }
    // "transparent" is not in the table, so it is matched here as fully transparent black.
    if (low == "transparent") return Rgba{0, 0, 0, 0.0f};
    const auto* first = std::begin(kNamedColors);
    const auto* last = std::end(kNamedColors);
    // Binary search with strcmp, so the table must stay sorted in byte order; an entry added out
    // of order makes lookups near it miss.
    const auto* it = std::lower_bound(first, last, low, [](const NamedColor& nc, const std::string& key) {
        return std::strcmp(nc.name, key.c_str()) < 0;
    });
    // lower_bound gives only the first entry not less than the key, so an exact comparison is
    // still needed: "blu" lands on "blue" and is rejected.
    if (it != last && low == it->name) return Rgba{it->r, it->g, it->b, 1.0f};
    return std::nullopt;
}

}  // namespace vexplot::svg
