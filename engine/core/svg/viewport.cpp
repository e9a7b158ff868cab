// SPDX-License-Identifier: MIT
#include "core/svg/viewport.h"

#include <algorithm>
#include <vector>

#include "core/svg/number.h"

namespace vexplot::svg {

// Exactly four numbers are required: "0 0 100" or a fifth number gives nullopt.
std::optional<ViewBox> parse_view_box(std::string_view text) {
    std::vector<double> v;
    if (!parse_number_list(text, v) || v.size() != 4) return std::nullopt;
    return ViewBox{v[0], v[1], v[2], v[3]};
}

AspectRatio parse_aspect_ratio(std::string_view text) {
    std::vector<std::string_view> words;
    // Words are split at whitespace and commas, and runs of separators collapse, so "xMinYMax ,
    // slice" gives two words.
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && (is_wsp(text[i]) || text[i] == ',')) ++i;
        std::size_t j = i;
        while (j < text.size() && !is_wsp(text[j]) && text[j] != ',') ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    std::size_t k = 0;
    if (k < words.size() && words[k] == "defer") ++k;
    // Empty text or a lone "defer" gives the default.
    if (k >= words.size()) return {};
    AspectRatio par;
    const std::string_view align = words[k++];
    if (align == "none") {
        par.none = true;
    } else {
        if (align.size() != 8 || align[0] != 'x' || align[4] != 'Y') return {};
        const auto axis = [](std::string_view a) {
            if (a == "Min") return 0;
            if (a == "Mid") return 1;
            if (a == "Max") return 2;
            return -1;
        };
        par.align_x = axis(align.substr(1, 3));
        par.align_y = axis(align.substr(5, 3));
        if (par.align_x < 0 || par.align_y < 0) return {};
    }
    if (k < words.size()) {
        if (words[k] == "slice") par.slice = true;
        else if (words[k] != "meet") return {};
        ++k;
    }
    // Any word left after meet or slice makes the whole attribute fall back to the default.
    if (k != words.size()) return {};
    return par;
}

Matrix view_box_transform(const ViewBox& vb, const AspectRatio& par, double w, double h) {
    double sx = w / vb.w;
    double sy = h / vb.h;
    if (!par.none) {
        // meet takes the smaller scale so the whole viewBox fits inside the viewport; slice takes
        // the larger so it covers the viewport.
        const double s = par.slice ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
    }
    double tx = -vb.x * sx;
    double ty = -vb.y * sy;
    if (!par.none) {
        const double extra_w = w - vb.w * sx;
        const double extra_h = h - vb.h * sy;
        // Example: viewBox 0 0 100 50 onto 200 by 200 with xMidYMid meet gives sx 2 and sy 4, so s
        // is 2; extra_h is 200 - 50*2 = 100, and align_y 1 adds 50 to ty, centring the drawing
        // vertically.
        tx += extra_w * par.align_x / 2.0;
        ty += extra_h * par.align_y / 2.0;
    }
    return {sx, 0, 0, sy, tx, ty};
}

}  // namespace vexplot::svg
