// SPDX-License-Identifier: MIT
// Scan-and-cut: the scanned area split into segments along its height, each
// converted in place, framed for the client and joined into one text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/plugin_config.h"
#include "conversion/conversion_types.h"
#include "cutjob/cut_job.h"

namespace cut_core {

// More segments than this are refused: each one is an engine pass, and a
// job asking for millions would keep the tool busy for hours.
inline constexpr std::int32_t kMaxScanSegments = 10000;

struct ScanSegment {
    double top = 0.0;
    double bottom = 0.0;
    std::int32_t offsetY = 0;
    std::int32_t yLength = 0;
    std::string hpgl;
    std::string premoveCommand;
    std::string lengthCommand;
    std::string preview;  // path format, moved to where the segment lies on the page
};

struct ScanAndCutSegmentOutput {
    std::string premoveCommand;
    std::string framedText;
};

struct ScanAndCutResult {
    bool ok = false;
    std::string error;
    std::string text;
    std::vector<ScanAndCutSegmentOutput> segments;
    // With a preview asked for: every segment in the path format where it is
    // cut on the page, one after another, never joined.
    std::string previewText;
};

ScanAndCutResult ConvertScanAndCut(const CutJob& job, const ConversionOptions& options, const PluginConfig& config,
                                   bool withPreview = false);

// The PU/PD moves of a path-format text moved by (dx, dy) device units.
std::string ShiftMoves(std::string_view text, double dx, double dy);

// Moves absolute M/L/C/Z path data by (dx, dy); anything else comes back unchanged.
std::string TranslatePathData(const std::string& d, double dx, double dy);

// Smallest and largest y named by the path data, when it names any point.
std::optional<std::pair<double, double>> VerticalExtent(std::string_view d);

// Keeps the pen-up/pen-down moves of a device text inside 0 <= x <= limit.
std::string ClipX(std::string_view text, std::int32_t limit);

// "PU<length>,0;" just before the first "!PG;", or at the end.
std::string AddFeedMove(std::string_view text, std::int32_t length);

// Replaces every occurrence of `placeholder`, resuming after each inserted number.
std::string FillPlaceholder(std::string text, std::string_view placeholder, std::int64_t value);

}  // namespace cut_core
