// SPDX-License-Identifier: MIT
// A drawing's path elements in millimetres, for a host that builds its own
// job from them: the reader's geometry (transforms, viewBox, units, nested
// viewports and use applied; shapes and arcs as curves) written as path data
// of M, L, C and Z, one entry per drawn element.
#pragma once

#include <string>
#include <string_view>

#include "core/model/config.h"
#include "core/model/error.h"

namespace vexplot {

// The JSON text of vexplot_svg_paths (see vexplot.h). InvalidConfig when
// svg_dpi <= 0, SvgParse when the reader rejects the text.
Result<std::string> svg_paths_json(std::string_view svg, const CutConfig& config);

}  // namespace vexplot
