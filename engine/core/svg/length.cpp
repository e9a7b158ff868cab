// SPDX-License-Identifier: MIT
#include "core/svg/length.h"

#include <cmath>
#include <string>

#include "core/svg/number.h"

namespace vexplot::svg {
namespace {

bool iequals(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::optional<Length> parse_length(std::string_view text) {
    text = trim(text);
    std::size_t pos = 0;
    double v = 0.0;
    // The unit is everything after the number. Only outer white space was trimmed, so "5 px"
    // leaves " px", which matches no entry and gives nullopt.
    if (scan_number(text, pos, v) != NumberScan::Ok) return std::nullopt;
    const std::string_view unit = text.substr(pos);
    static const struct {
        const char* name;
        LengthUnit unit;
    } kUnits[] = {{"", LengthUnit::None}, {"px", LengthUnit::Px}, {"mm", LengthUnit::Mm},
                  {"cm", LengthUnit::Cm}, {"in", LengthUnit::In}, {"pt", LengthUnit::Pt},
                  {"pc", LengthUnit::Pc}, {"%", LengthUnit::Percent}, {"em", LengthUnit::Em},
                  {"ex", LengthUnit::Ex}};
    // The empty name comes first, so a bare number gets LengthUnit::None; the first
    // case-insensitive match wins, so "PX" and "Px" both give px.
    for (const auto& u : kUnits) {
        if (iequals(unit, u.name)) return Length{v, u.unit};
    }
    return std::nullopt;
}

double to_user(const Length& l, const LengthContext& ctx, Axis axis) {
    switch (l.unit) {
        case LengthUnit::None:
        case LengthUnit::Px: return l.value;
        // At the default 96 dpi, 25.4mm gives 96 and so does 72pt.
        case LengthUnit::Mm: return l.value * ctx.dpi / 25.4;
        case LengthUnit::Cm: return l.value * ctx.dpi / 2.54;
        case LengthUnit::In: return l.value * ctx.dpi;
        case LengthUnit::Pt: return l.value * ctx.dpi / 72.0;
        case LengthUnit::Pc: return l.value * ctx.dpi / 6.0;
        case LengthUnit::Em: return l.value * ctx.font_size;
        case LengthUnit::Ex: return l.value * ctx.font_size / 2.0;
        // A 300 by 400 viewport has a diagonal reference of sqrt((90000 + 160000) / 2) ≈ 353.6, so
        // 10% on that axis gives about 35.4.
        case LengthUnit::Percent: {
            double ref = 0.0;
            if (axis == Axis::X) ref = ctx.viewport_w;
            else if (axis == Axis::Y) ref = ctx.viewport_h;
            else ref = std::sqrt((ctx.viewport_w * ctx.viewport_w + ctx.viewport_h * ctx.viewport_h) / 2.0);
            return l.value * ref / 100.0;
        }
    }
    return l.value;
}

}  // namespace vexplot::svg
