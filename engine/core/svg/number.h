// SPDX-License-Identifier: MIT
// Locale-independent number scanning shared by every SVG micro-syntax
// (path data, lengths, transform lists, viewBox, points, colours).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexplot::svg {

enum class NumberScan : unsigned char {
    Ok,       // a number was read and pos moved past it
    Missing,  // no number starts at pos; pos unchanged
    Range,    // the text is a number whose magnitude does not fit a double; pos unchanged
};

// Reads one number of the SVG grammar ([+-]? digits [. digits] [e[+-]digits])
// at pos. Magnitudes below the smallest double read as 0; magnitudes above the
// largest double give Range, never an infinity. "inf" and "nan" are not numbers.
NumberScan scan_number(std::string_view s, std::size_t& pos, double& out);

// XML white space: space, tab, CR, LF (and form feed, which CSS allows).
inline bool is_wsp(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void skip_wsp(std::string_view s, std::size_t& pos);
// Skips white space, at most one comma, and white space again.
void skip_comma_wsp(std::string_view s, std::size_t& pos);

// The whole text (surrounding white space allowed) is one number.
bool parse_single_number(std::string_view s, double& out);

// Reads a comma/white-space separated list of numbers. Stops at the first
// token that is not a number; returns false if anything but white space is
// left over (the numbers read so far stay in out).
template <class Vec>
bool parse_number_list(std::string_view s, Vec& out) {
    std::size_t pos = 0;
    skip_wsp(s, pos);
    while (pos < s.size()) {
        double v = 0.0;
        if (scan_number(s, pos, v) != NumberScan::Ok) return false;
        out.push_back(v);
        skip_comma_wsp(s, pos);
    }
    return true;
}

std::string_view trim(std::string_view s);

// Shortest decimal text that reads back to the same double ("0", "-96",
// "0.5", "1e+21"), independent of the locale; NaN prints as "NaN".
std::string format_shortest(double v);

}  // namespace vexplot::svg
