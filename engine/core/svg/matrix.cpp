// SPDX-License-Identifier: MIT
#include "core/svg/matrix.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/svg/number.h"

namespace vexplot::svg {
namespace {

constexpr double kPi = 3.141592653589793;

double radians(double degrees) { return degrees * (kPi / 180.0); }

// Exact values at the quarter turns keep rotate(90) free of 6e-17 residues.
void cos_sin_degrees(double angle, double& cs, double& sn) {
    // fmod keeps the sign of angle, so -90 becomes 270 after the shift and yields (0, -1). The
    // exact cases fire only when the reduced angle is exactly a multiple of 90; other angles use
    // cos and sin of the unreduced angle.
    const double r = std::fmod(angle, 360.0);
    const double q = r < 0 ? r + 360.0 : r;
    if (q == 0.0) { cs = 1; sn = 0; return; }
    if (q == 90.0) { cs = 0; sn = 1; return; }
    if (q == 180.0) { cs = -1; sn = 0; return; }
    if (q == 270.0) { cs = 0; sn = -1; return; }
    cs = std::cos(radians(angle));
    sn = std::sin(radians(angle));
}

// One argument of a CSS transform function: a number and its unit text.
struct CssArg {
    double value = 0.0;
    std::string_view unit;
    std::string_view text;  // number and unit
};

// Sizes must agree and only a's letters are lowercased, so b must be written in lowercase.
bool lower_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A bare number counts as degrees; 100grad gives 90 and 0.5turn gives 180. Any other unit gives
// nullopt, which rejects the enclosing function.
std::optional<double> css_angle_degrees(const CssArg& a) {
    if (a.unit.empty() || lower_equals(a.unit, "deg")) return a.value;
    if (lower_equals(a.unit, "rad")) return a.value * (180.0 / kPi);
    if (lower_equals(a.unit, "grad")) return a.value * 0.9;
    if (lower_equals(a.unit, "turn")) return a.value * 360.0;
    return std::nullopt;
}

// Re-parses the argument's whole text so the unit goes through parse_length and to_user; an angle
// unit such as "deg" fails there. A huge value scaled by dpi can overflow, and the non-finite
// result is rejected.
std::optional<double> css_length(const CssArg& a, const LengthContext& ctx, Axis axis) {
    const auto len = parse_length(a.text);
    if (!len) return std::nullopt;
    const double v = to_user(*len, ctx, axis);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// The letters of a transform function's name at pos; pos moves past them.
std::string_view read_function_name(std::string_view s, std::size_t& pos) {
    std::size_t end = pos;
    while (end < s.size() && ((s[end] >= 'a' && s[end] <= 'z') || (s[end] >= 'A' && s[end] <= 'Z'))) ++end;
    const std::string_view name = s.substr(pos, end - pos);
    pos = end;
    return name;
}

// Any unit makes the argument invalid, so scale(2px) rejects the function.
std::optional<double> css_number(const CssArg& a) {
    if (!a.unit.empty()) return std::nullopt;
    return a.value;
}

}  // namespace

Matrix Matrix::rotate_degrees(double angle) {
    double cs = 1, sn = 0;
    cos_sin_degrees(angle, cs, sn);
    // rotate(90) maps (1, 0) to (0, 1).
    return {cs, sn, -sn, cs, 0, 0};
}

Matrix Matrix::skew_x_degrees(double angle) { return {1, 0, std::tan(radians(angle)), 1, 0, 0}; }
Matrix Matrix::skew_y_degrees(double angle) { return {1, std::tan(radians(angle)), 0, 1, 0, 0}; }

bool Matrix::is_finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
}

std::optional<Matrix> parse_transform_list(std::string_view s) {
    Matrix result;
    std::size_t pos = 0;
    skip_wsp(s, pos);
    // An empty or all-white-space list leaves result as the identity.
    while (pos < s.size()) {
        const std::string_view name = read_function_name(s, pos);
        skip_wsp(s, pos);
        if (pos >= s.size() || s[pos] != '(') return std::nullopt;
        ++pos;
        std::vector<double> args;
        skip_wsp(s, pos);
        while (pos < s.size() && s[pos] != ')') {
            double v = 0.0;
            if (scan_number(s, pos, v) != NumberScan::Ok) return std::nullopt;
            args.push_back(v);
            skip_comma_wsp(s, pos);
            // The count is checked after the push, so a seventh argument aborts at once. A comma
            // right before ')' is accepted.
            if (args.size() > 6) return std::nullopt;
        }
        // Input ended before ')' closed the argument list.
        if (pos >= s.size()) return std::nullopt;
        ++pos;  // ')'
        const std::size_t n = args.size();
        Matrix m;
        // Names compare case-sensitively here, unlike in parse_css_transform.
        if (name == "matrix" && n == 6) {
            m = {args[0], args[1], args[2], args[3], args[4], args[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            m = Matrix::translate(args[0], n == 2 ? args[1] : 0.0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            m = Matrix::scale(args[0], n == 2 ? args[1] : args[0]);
        } else if (name == "rotate" && n == 1) {
            m = Matrix::rotate_degrees(args[0]);
        } else if (name == "rotate" && n == 3) {
            // Read right to left: the centre is moved to the origin, the rotation applied, then
            // the centre moved back, so rotate(90, 1, 1) leaves (1, 1) in place.
            m = Matrix::translate(args[1], args[2]) * Matrix::rotate_degrees(args[0]) * Matrix::translate(-args[1], -args[2]);
        } else if (name == "skewX" && n == 1) {
            m = Matrix::skew_x_degrees(args[0]);
        } else if (name == "skewY" && n == 1) {
            m = Matrix::skew_y_degrees(args[0]);
        } else {
            return std::nullopt;
        }
        // Each later function acts on points first, so "translate(10) scale(2)" maps (1, 0) to (2,
        // 0) and then to (12, 0).
        result = result * m;
        skip_comma_wsp(s, pos);
    }
    return result;
}

std::optional<Matrix> parse_css_transform(std::string_view s, const LengthContext& ctx) {
    s = trim(s);
    if (lower_equals(s, "none")) return Matrix{};
    // Unlike the attribute, an empty value is invalid instead of the identity.
    if (s.empty()) return std::nullopt;
    Matrix result;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::string_view name = read_function_name(s, pos);
        // No white space may stand between the name and '(', and an empty name fails.
        if (name.empty() || pos >= s.size() || s[pos] != '(') return std::nullopt;
        ++pos;
        CssArg args[6];
        std::size_t n = 0;
        skip_wsp(s, pos);
        while (pos < s.size() && s[pos] != ')') {
            // A seventh argument is rejected before it is scanned.
            if (n == 6) return std::nullopt;
            const std::size_t arg_start = pos;
            if (scan_number(s, pos, args[n].value) != NumberScan::Ok) return std::nullopt;
            const std::size_t unit_start = pos;
            // scan_number takes an exponent only when digits follow the 'e', so "1em" leaves unit
            // "em" and "1e3px" gives 1000 with unit "px".
            while (pos < s.size() && ((s[pos] >= 'a' && s[pos] <= 'z') || (s[pos] >= 'A' && s[pos] <= 'Z') ||
                                      s[pos] == '%')) {
                ++pos;
            }
            args[n].unit = s.substr(unit_start, pos - unit_start);
            args[n].text = s.substr(arg_start, pos - arg_start);
            ++n;
            skip_comma_wsp(s, pos);
        }
        if (pos >= s.size()) return std::nullopt;
        ++pos;  // ')'
        // m stays empty when the name and count match no case or an argument has the wrong kind of
        // unit; a single bad function rejects the whole value.
        std::optional<Matrix> m;
        const auto len = [&](std::size_t i, Axis axis) { return css_length(args[i], ctx, axis); };
        const auto num = [&](std::size_t i) { return css_number(args[i]); };
        const auto angle = [&](std::size_t i) { return css_angle_degrees(args[i]); };
        // All six entries must be unitless; v is still filled so the loop needs no early exit.
        if (lower_equals(name, "matrix") && n == 6) {
            double v[6];
            bool ok = true;
            for (std::size_t i = 0; i < 6; ++i) {
                const auto x = num(i);
                ok = ok && x.has_value();
                v[i] = x.value_or(0.0);
            }
            if (ok) m = Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (lower_equals(name, "translate") && (n == 1 || n == 2)) {
            const auto x = len(0, Axis::X);
            // With one argument ty is 0, while scale with one argument below is uniform.
            const auto y = n == 2 ? len(1, Axis::Y) : std::optional<double>(0.0);
            if (x && y) m = Matrix::translate(*x, *y);
        } else if (lower_equals(name, "translatex") && n == 1) {
            if (const auto x = len(0, Axis::X)) m = Matrix::translate(*x, 0.0);
        } else if (lower_equals(name, "translatey") && n == 1) {
            if (const auto y = len(0, Axis::Y)) m = Matrix::translate(0.0, *y);
        } else if (lower_equals(name, "scale") && (n == 1 || n == 2)) {
            const auto x = num(0);
            const auto y = n == 2 ? num(1) : x;
            if (x && y) m = Matrix::scale(*x, *y);
        } else if (lower_equals(name, "scalex") && n == 1) {
            if (const auto x = num(0)) m = Matrix::scale(*x, 1.0);
        } else if (lower_equals(name, "scaley") && n == 1) {
            if (const auto y = num(0)) m = Matrix::scale(1.0, *y);
        } else if (lower_equals(name, "rotate") && n == 1) {
            if (const auto a = angle(0)) m = Matrix::rotate_degrees(*a);
        } else if (lower_equals(name, "skew") && (n == 1 || n == 2)) {
            const auto ax = angle(0);
            const auto ay = n == 2 ? angle(1) : std::optional<double>(0.0);
            // The x angle fills c and the y angle fills b; a single argument skews only along x.
            if (ax && ay) m = Matrix{1, std::tan(radians(*ay)), std::tan(radians(*ax)), 1, 0, 0};
        } else if (lower_equals(name, "skewx") && n == 1) {
            if (const auto a = angle(0)) m = Matrix::skew_x_degrees(*a);
        } else if (lower_equals(name, "skewy") && n == 1) {
            if (const auto a = angle(0)) m = Matrix::skew_y_degrees(*a);
        }
        if (!m) return std::nullopt;
        result = result * *m;
        // Only white space is skipped, so a comma after ')' leaves an empty name for the next pass
        // and the value fails.
        skip_wsp(s, pos);
    }
    return result;
}

}  // namespace vexplot::svg
