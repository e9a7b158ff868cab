// SPDX-License-Identifier: MIT
#include "core/svg/number.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace vexplot::svg {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Most numbers in drawings have few digits and a small exponent: their
// digits as an integer and the power of ten are both exact doubles, so one
// multiplication or division gives the correctly rounded value, the same
// double from_chars returns, at a fraction of its cost. False when the text
// is outside that range and needs the general conversion.
bool fast_decimal(std::string_view s, std::size_t mant_begin, std::size_t mant_end, std::int64_t exp,
                  std::size_t frac_digits, bool negative, double& out) {
    std::uint64_t m = 0;
    int significant = 0;
    for (std::size_t i = mant_begin; i < mant_end; ++i) {
        const char c = s[i];
        if (c == '.') continue;
        if (m == 0 && c == '0') continue;  // leading zeros add nothing
        if (++significant > 15) return false;
        m = m * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // 15 digits stay below 2^53: m converts exactly.
    const std::int64_t e10 = exp - static_cast<std::int64_t>(frac_digits);
    double v = static_cast<double>(m);
    if (m != 0) {
        if (e10 < -22 || e10 > 22) return false;
        v = e10 < 0 ? v / kExactPow10[-e10] : v * kExactPow10[e10];
    }
    out = negative ? -v : v;
    return true;
}

}  // namespace

NumberScan scan_number(std::string_view s, std::size_t& pos, double& out) {
    std::size_t i = pos;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t mant_begin = i;
    std::size_t int_digits = 0;
    while (i < n && is_digit(s[i])) { ++i; ++int_digits; }
    std::size_t frac_digits = 0;
    if (i < n && s[i] == '.' && i + 1 < n && is_digit(s[i + 1])) {
        ++i;
        while (i < n && is_digit(s[i])) { ++i; ++frac_digits; }
    } else if (i < n && s[i] == '.' && int_digits > 0) {
        ++i;  // "5." is a number
    }
    if (int_digits == 0 && frac_digits == 0) return NumberScan::Missing;
    const std::size_t mant_end = i;
    // The exponent belongs to the number only when digits follow it: in
    // path data "1e" is a number followed by an (invalid) command letter.
    std::int64_t exp = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool neg = false;
        if (j < n && (s[j] == '+' || s[j] == '-')) { neg = s[j] == '-'; ++j; }
        if (j < n && is_digit(s[j])) {
            while (j < n && is_digit(s[j])) {
                if (exp < 100000000) exp = exp * 10 + (s[j] - '0');  // saturate, only the sign of the order matters
                ++j;
            }
            if (neg) exp = -exp;
            i = j;
        }
    }
    if (fast_decimal(s, mant_begin, mant_end, exp, frac_digits, s[pos] == '-', out)) {
        pos = i;
        return NumberScan::Ok;
    }
    // from_chars rejects a leading '+'; give it the rest.
    std::size_t start = pos;
    if (s[start] == '+') ++start;
    double v = 0.0;
    const char* first = s.data() + start;
    const char* last = s.data() + i;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal order of
        // magnitude: position of the first significant digit plus the exponent.
        std::int64_t order = 0;
        bool found = false;
        std::int64_t k = 0;  // digit position relative to the decimal point (1 = first integer digit)
        std::int64_t int_pos = static_cast<std::int64_t>(int_digits);
        for (std::size_t m = mant_begin; m < mant_end; ++m) {
            if (s[m] == '.') continue;
            ++k;
            if (s[m] != '0') { order = int_pos - k + 1; found = true; break; }
        }
        if (found && order + exp > 0) return NumberScan::Range;
        v = (s[pos] == '-') ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != last) {
        return NumberScan::Missing;  // cannot happen for text that matched the grammar
    }
    out = v;
    pos = i;
    return NumberScan::Ok;
}

void skip_wsp(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && is_wsp(s[pos])) ++pos;
}

void skip_comma_wsp(std::string_view s, std::size_t& pos) {
    skip_wsp(s, pos);
    if (pos < s.size() && s[pos] == ',') {
        ++pos;
        skip_wsp(s, pos);
    }
}

bool parse_single_number(std::string_view s, double& out) {
    s = trim(s);
    std::size_t pos = 0;
    if (scan_number(s, pos, out) != NumberScan::Ok) return false;
    return pos == s.size();
}

std::string format_shortest(double v) {
    if (v != v) return "NaN";  // to_chars would print "nan" or "-nan" by sign bit
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && is_wsp(s[b])) ++b;
    std::size_t e = s.size();
    while (e > b && is_wsp(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace vexplot::svg
