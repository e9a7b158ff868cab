// SPDX-License-Identifier: MIT
// SVG intake: the document's subpaths as curve segments in user units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/config.h"
#include "core/model/error.h"
#include "core/model/geometry_types.h"
#include "core/svg/svg_types.h"

namespace vexplot {

struct SvgSubpath {
    std::vector<Segment> segments;
    std::optional<std::string> fill_color;  // "#RRGGBB", upper-case hex
    bool closed = false;
    std::int32_t clip = -1;  // index into SvgIntake::clips; -1: not clipped
};

// One outline of a clip area in user units: its subpaths count as closed.
struct ClipOutline {
    std::vector<SvgSubpath> subpaths;
    bool even_odd = false;   // fill rule; nonzero otherwise
    std::int32_t clip = -1;  // the outline counts only inside this area
};

// Where cut geometry may go: the union of the outlines, inside the area
// `within` (-1: nothing more). No outlines: nowhere. Areas only refer to
// areas listed before them.
struct ClipArea {
    std::vector<ClipOutline> outlines;
    std::int32_t within = -1;
};

struct SvgIntake {
    std::vector<SvgSubpath> subpaths;
    double mm_per_unit = 25.4 / 96.0;
    std::vector<ClipArea> clips;  // only with honour_clip_paths or clip_to_page
};

// InvalidConfig when svg_dpi <= 0, SvgParse when the reader rejects the text.
Result<SvgIntake> read_svg(std::string_view svg, const CutConfig& config);

// The subpaths of one path the reader hands over (its commands through its
// absolute transform), appended to `out`.
void append_subpaths(const svg::Affine& transform, std::span<const svg::Command> commands,
                     const std::optional<std::string>& fill, std::vector<SvgSubpath>& out, std::int32_t clip = -1);

// The clip areas of the reader's clip regions, index for index.
std::vector<ClipArea> collect_clips(const std::vector<svg::ClipRegion>& regions);

// "#RRGGBB" for a plain colour fill that is not fully transparent.
std::optional<std::string> fill_color_of(const std::optional<svg::Fill>& fill);

// Shortest decimal text that reads back to the same double ("0", "-96", "0.5").
std::string shortest_number(double v);

}  // namespace vexplot
