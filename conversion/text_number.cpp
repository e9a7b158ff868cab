// SPDX-License-Identifier: MIT
#include "conversion/text_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace cut_core {

std::string FormatFixed(double value, int decimals) {
    // Large enough for the widest double in fixed notation plus the decimals.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

std::string FormatGeneral6(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

std::string FormatInteger(std::int64_t value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::int64_t TruncToInt64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::optional<double> ReadLeadingNumber(std::string_view text, std::size_t* used) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // from_chars would also take "inf"/"nan"; device and path texts never hold
    // them, so only digits and a point may start the number.
    if (pos >= text.size() || !((text[pos] >= '0' && text[pos] <= '9') || text[pos] == '.')) return std::nullopt;
    double value = 0.0;
    auto res = std::from_chars(text.data() + pos, text.data() + text.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: an exponent with a minus sign
        // underflowed to zero, anything else overflowed.
        std::string_view consumed(text.data() + pos, static_cast<std::size_t>(res.ptr - (text.data() + pos)));
        auto e = consumed.find_first_of("eE");
        bool underflow = e != std::string_view::npos && e + 1 < consumed.size() && consumed[e + 1] == '-';
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    if (used) *used = static_cast<std::size_t>(res.ptr - text.data());
    return negative ? -value : value;
}

double DecimalOrZero(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    auto v = ReadLeadingNumber(text);
    if (!v || !std::isfinite(*v)) return 0.0;
    return *v;
}

}  // namespace cut_core
