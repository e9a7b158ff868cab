// SPDX-License-Identifier: MIT
// Clipping of flattened paths to the clip areas of SVG intake.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/geometry_types.h"
#include "core/svg/svg_intake.h"

namespace vexplot {

// Each path i clipped to intake.clips[clip_of[i]] (unchanged when -1): a
// path wholly inside stays as it is; one that crosses the area's edge
// becomes the open pieces inside it, in millimetres, with its colour; one
// wholly outside, or in an area without outlines, is dropped. Clip outlines
// are flattened with tol_units (user units).
PathList clip_to_areas(PathList paths, const std::vector<std::int32_t>& clip_of, const SvgIntake& intake,
                       double tol_units);

}  // namespace vexplot
