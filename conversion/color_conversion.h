// SPDX-License-Identifier: MIT
// Cut by colour: the job's colour groups, the colour value rules the panel
// shares, and the conversion that cuts the groups one after another, each
// with its own tool carrier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/plugin_config.h"
#include "conversion/conversion_types.h"
#include "config/tool_settings.h"
#include "cutjob/cut_job.h"

namespace cut_core {

// Red in bits 0-7, green in 8-15, blue in 16-23.
using ColorValue = std::uint32_t;

// What the panel shows for a colour key that does not parse (pure red).
inline constexpr ColorValue kUnparsedColorValue = 255;

// One colour group as the user ordered it; the row order is the cutting order.
struct ColorRow {
    std::string colorKey;  // the group's colour text as written in the job
    ColorValue rgb = 0;
    std::string carrier;  // tool carrier name (UTF-8)
    std::vector<std::string> paths;  // ids of the group's paths
    std::size_t pathCount = 0;
};

// One job path and the row that claimed it, as indices into the caller's lists.
struct ColorAssignment {
    std::size_t row = 0;
    std::size_t path = 0;
};

// "#rrggbb" in either case, exactly seven characters; nothing otherwise.
std::optional<ColorValue> ParseColorText(std::string_view text);

// "RGB(r, g, b)".
std::string FormatColorText(ColorValue value);

// Each of the three channels differs by at most 1.
bool ColorsClose(ColorValue a, ColorValue b);

// Groups by exact stroke colour text over the cut paths, in order of first use.
std::vector<CutJobColor> DeriveColorGroups(const CutJob& job);

// Stores the derived groups when the job brings none.
void EnsureColorGroups(CutJob& job);

// The carrier a group's tool hint selects.
std::string ToolCarrierForGroup(std::string_view tool, const PluginConfig& config);

// The panel's initial rows: the job's groups (derived when it has none), with
// their parsed colour (kUnparsedColorValue when the key does not parse) and
// the carrier of their tool hint.
std::vector<ColorRow> BuildColorRows(const CutJob& job, const PluginConfig& config);

// For each cuttable path in document order, the first row that claims it by
// id or by a close colour; unclaimed paths are left out.
std::vector<ColorAssignment> AssignPathsToColors(const std::vector<CutJobPath>& paths,
                                                 const std::vector<ColorRow>& rows);
// The same in cutting order: row after row as the user ordered them, each
// row's paths in document order.
std::vector<ColorAssignment> ColorCuttingOrder(const std::vector<CutJobPath>& paths, const std::vector<ColorRow>& rows);

// The device text of the claimed paths, row by row in the rows' order and in
// document order within a row, each converted alone and preceded by its
// carrier's tool prefix whenever colour or carrier changes; the preview is all
// claimed paths, in the same order, in one path-format pass.
ConversionResult ConvertByColor(const CutJob& job, const std::vector<ColorRow>& rows,
                                const ToolSettingsSnapshot& settings, std::int32_t cutMode, bool dieCutterMode);

}  // namespace cut_core
