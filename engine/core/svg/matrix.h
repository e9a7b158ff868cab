// SPDX-License-Identifier: MIT
// 2x3 affine matrices in double precision for composing the current
// transformation; nodes store the composed result in single precision.
#pragma once

#include <optional>
#include <string_view>

#include "core/svg/length.h"

namespace vexplot::svg {

// x' = a*x + c*y + e, y' = b*x + d*y + f (the SVG matrix(a b c d e f)).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Matrix translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotate_degrees(double angle);
    static Matrix skew_x_degrees(double angle);
    static Matrix skew_y_degrees(double angle);

    // this * m: m is applied first, then this.
    Matrix operator*(const Matrix& m) const {
        return {a * m.a + c * m.b,     b * m.a + d * m.b,     a * m.c + c * m.d,
                b * m.c + d * m.d,     a * m.e + c * m.f + e, b * m.e + d * m.f + f};
    }
    bool is_finite() const;
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// Parses a transform list (matrix, translate, scale, rotate, skewX, skewY,
// separated by white space and/or commas). An invalid list gives nullopt;
// callers then ignore the attribute, as browsers do.
std::optional<Matrix> parse_transform_list(std::string_view text);

// Parses the value of the CSS transform property: "none", or functions
// (matrix, translate, translateX, translateY, scale, scaleX, scaleY, rotate,
// skew, skewX, skewY) whose lengths carry units (resolved with ctx, percentages
// against its viewport) and whose angles carry deg, rad, grad or turn. A bare
// number is taken as px or degrees, as in the transform attribute. Invalid
// text gives nullopt, so the cascade falls back to the next declaration.
std::optional<Matrix> parse_css_transform(std::string_view text, const LengthContext& ctx);

}  // namespace vexplot::svg
