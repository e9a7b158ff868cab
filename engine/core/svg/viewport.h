// SPDX-License-Identifier: MIT
// viewBox and preserveAspectRatio: the mapping from a viewBox onto a viewport.
#pragma once

#include <optional>
#include <string_view>

#include "core/svg/matrix.h"

namespace vexplot::svg {

struct ViewBox {
    double x = 0, y = 0, w = 0, h = 0;
};

// Four numbers; nullopt when the text is not that. Width or height <= 0 is
// returned as read: callers decide (it disables rendering).
std::optional<ViewBox> parse_view_box(std::string_view text);

struct AspectRatio {
    bool none = false;  // scale non-uniformly
    int align_x = 1;    // 0 min, 1 mid, 2 max
    int align_y = 1;
    bool slice = false;
};

// "[defer] <align> [meet|slice]"; anything unreadable gives the default
// xMidYMid meet.
AspectRatio parse_aspect_ratio(std::string_view text);

// User space of the viewBox to the viewport (0,0)-(w,h).
Matrix view_box_transform(const ViewBox& vb, const AspectRatio& par, double w, double h);

}  // namespace vexplot::svg
