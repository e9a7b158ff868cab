// SPDX-License-Identifier: MIT
// Flattening of intake curves into CutPath polylines in millimetres.
#pragma once

#include <vector>

#include "core/model/config.h"
#include "core/model/geometry_types.h"
#include "core/model/parallel.h"
#include "core/svg/svg_intake.h"

namespace vexplot {

// Most halvings one curve may undergo: 2^24 pieces at worst, far more than any
// real tolerance needs; it only stops input the flatness test can never settle.
inline constexpr int kMaxCurveHalvings = 24;
// A curve is also flat once it deviates by at most this fraction of its
// control points' extent, or by at most kMagnitudeFlatness times its largest
// coordinate (well above rounding noise), which bounds the work whatever the
// tolerance and coordinates. A millionth keeps any curve to about a thousand
// pieces (a billionth allowed 32768, so a few hundred absurdly large arcs in a
// 10 KB document came to a gigabyte of output) and only matters for curves
// over 50 m at the default tolerance.
inline constexpr double kRelativeFlatness = 1e-6;
inline constexpr double kMagnitudeFlatness = 1e-12;
// Flatness tolerance used, in millimetres, when the configured one is unusable
// (0, negative, not a number). 1 micrometre is far below a device unit.
inline constexpr double kFinestFlatnessMm = 0.001;

PathList flatten_paths(const SvgIntake& intake, const CutConfig& config, const Threading& threading = {});

// Append the end points of the flat pieces of one curve, in curve order (the
// start point is not appended). Non-finite pieces are not subdivided.
void flatten_quad(Point p0, Point c, Point p2, double tolerance, std::vector<Point>& out);
void flatten_cubic(Point p0, Point c1, Point c2, Point p3, double tolerance, std::vector<Point>& out);

}  // namespace vexplot
