#include "svg/matrix.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "svg/number.h"

namespace vexplot::svg {
namespace {

constexpr double kPi = 3.141592653589793;

double radians(double degrees) { return degrees * (kPi / 180.0); }

// Exact values at the quarter turns keep rotate(90) free of 6e-17 residues.
void cos_sin_degrees(double angle, double& cs, double& sn) {
    const double r = std::fmod(angle, 360.0);
    const double q = r < 0 ? r + 360.0 : r;
    if (q == 0.0) { cs = 1; sn = 0; return; }
    if (q == 90.0) { cs = 0; sn = 1; return; }
    if (q == 180.0) { cs = -1; sn = 0; return; }
    if (q == 270.0) { cs = 0; sn = -1; return; }
    cs = std::cos(radians(angle));
    sn = std::sin(radians(angle));
}

}  // namespace

Matrix Matrix::rotate_degrees(double angle) {
    double cs = 1, sn = 0;
    cos_sin_degrees(angle, cs, sn);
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
    while (pos < s.size()) {
        std::size_t name_end = pos;
        while (name_end < s.size() && ((s[name_end] >= 'a' && s[name_end] <= 'z') ||
                                       (s[name_end] >= 'A' && s[name_end] <= 'Z'))) {
            ++name_end;
        }
        const std::string_view name = s.substr(pos, name_end - pos);
        pos = name_end;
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
            if (args.size() > 6) return std::nullopt;
        }
        if (pos >= s.size()) return std::nullopt;
        ++pos;  // ')'
        const std::size_t n = args.size();
        Matrix m;
        if (name == "matrix" && n == 6) {
            m = {args[0], args[1], args[2], args[3], args[4], args[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            m = Matrix::translate(args[0], n == 2 ? args[1] : 0.0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            m = Matrix::scale(args[0], n == 2 ? args[1] : args[0]);
        } else if (name == "rotate" && n == 1) {
            m = Matrix::rotate_degrees(args[0]);
        } else if (name == "rotate" && n == 3) {
            m = Matrix::translate(args[1], args[2]) * Matrix::rotate_degrees(args[0]) * Matrix::translate(-args[1], -args[2]);
        } else if (name == "skewX" && n == 1) {
            m = Matrix::skew_x_degrees(args[0]);
        } else if (name == "skewY" && n == 1) {
            m = Matrix::skew_y_degrees(args[0]);
        } else {
            return std::nullopt;
        }
        result = result * m;
        skip_comma_wsp(s, pos);
    }
    return result;
}

}  // namespace vexplot::svg
