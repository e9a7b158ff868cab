// SPDX-License-Identifier: MIT
#include "conversion/color_conversion.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "conversion/engine_bridge.h"
#include "conversion/job_conversion.h"
#include "conversion/vendor/tool_prefix.h"

namespace cut_core {
namespace {

// Locale-free on purpose: the colour text is a file format, not user text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every path of a colour job is converted alone; shifting each one to the
// origin on its own would stack all paths in the cutter's corner, so the
// passes keep the job's origin and the paths keep their places.
ConversionResult ConvertInPlace(const std::vector<CutJobPath>& paths, const ConversionOptions& options) {
    return ConvertPaths(paths, options, JobTexts::Both, /*preserveOrigin=*/true);
}

unsigned Channel(ColorValue value, int shift) { return (value >> shift) & 0xFFu; }

}  // namespace

std::optional<ColorValue> ParseColorText(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    ColorValue digits = 0;  // 0xRRGGBB as written
    for (std::size_t i = 1; i < 7; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return std::nullopt;
        digits = (digits << 4) | static_cast<ColorValue>(d);
    }
    const ColorValue r = (digits >> 16) & 0xFFu;
    const ColorValue g = (digits >> 8) & 0xFFu;
    const ColorValue b = digits & 0xFFu;
    return r | (g << 8) | (b << 16);
}

std::string FormatColorText(ColorValue value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "RGB(%u, %u, %u)", Channel(value, 0), Channel(value, 8), Channel(value, 16));
    return buf;
}

bool ColorsClose(ColorValue a, ColorValue b) {
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>(Channel(a, shift));
        const int cb = static_cast<int>(Channel(b, shift));
        if (ca - cb > 1 || cb - ca > 1) return false;
    }
    return true;
}

std::vector<CutJobColor> DeriveColorGroups(const CutJob& job) {
    std::vector<CutJobColor> groups;
    std::unordered_map<std::string, std::size_t> byColor;  // colour text -> group
    for (const auto& path : job.paths) {
        if (!path.cut || path.strokeColor.empty()) continue;
        auto [it, added] = byColor.try_emplace(path.strokeColor, groups.size());
        if (added) {
            CutJobColor group;
            group.color = path.strokeColor;
            group.tool = "default";
            groups.push_back(std::move(group));
        }
        groups[it->second].pathIds.push_back(path.id);
    }
    return groups;
}

void EnsureColorGroups(CutJob& job) {
    if (job.colors.empty()) job.colors = DeriveColorGroups(job);
}

std::string ToolCarrierForGroup(std::string_view tool, const PluginConfig& config) {
    if (tool == "toolcarrier2" || tool == "2") return "toolcarrier2";
    if (tool == "toolcarrier1" || tool == "1") return "toolcarrier1";
    if (tool == "default") return DefaultToolCarrier(config);
    return "toolcarrier1";
}

std::vector<ColorRow> BuildColorRows(const CutJob& job, const PluginConfig& config) {
    const std::vector<CutJobColor> derived = job.colors.empty() ? DeriveColorGroups(job) : std::vector<CutJobColor>{};
    const std::vector<CutJobColor>& groups = job.colors.empty() ? derived : job.colors;
    std::vector<ColorRow> rows;
    rows.reserve(groups.size());
    for (const auto& group : groups) {
        ColorRow row;
        row.colorKey = group.color;
        row.rgb = ParseColorText(group.color).value_or(kUnparsedColorValue);
        row.carrier = ToolCarrierForGroup(group.tool, config);
        row.paths = group.pathIds;
        row.pathCount = row.paths.size();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ColorAssignment> AssignPathsToColors(const std::vector<CutJobPath>& paths,
                                                 const std::vector<ColorRow>& rows) {
    // The earliest row listing each id, so a path is matched without scanning
    // every row's list (jobs with thousands of paths are common).
    std::unordered_map<std::string_view, std::size_t> firstRowById;
    std::vector<std::optional<ColorValue>> rowColors;
    rowColors.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const auto& id : rows[r].paths) {
            if (!id.empty()) firstRowById.try_emplace(id, r);
        }
        rowColors.push_back(ParseColorText(rows[r].colorKey));
    }

    std::vector<ColorAssignment> out;
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const CutJobPath& path = paths[p];
        if (!path.cut || path.d.empty()) continue;
        std::size_t claim = rows.size();
        if (!path.id.empty()) {
            auto it = firstRowById.find(path.id);
            if (it != firstRowById.end()) claim = it->second;
        }
        if (const auto stroke = ParseColorText(path.strokeColor)) {
            for (std::size_t r = 0; r < claim; ++r) {
                if (rowColors[r] && ColorsClose(*stroke, *rowColors[r])) {
                    claim = r;
                    break;
                }
            }
        }
        if (claim < rows.size()) out.push_back(ColorAssignment{claim, p});
    }
    return out;
}

std::vector<ColorAssignment> ColorCuttingOrder(const std::vector<CutJobPath>& paths, const std::vector<ColorRow>& rows) {
    std::vector<ColorAssignment> assignments = AssignPathsToColors(paths, rows);
    std::stable_sort(assignments.begin(), assignments.end(),
                     [](const ColorAssignment& a, const ColorAssignment& b) { return a.row < b.row; });
    return assignments;
}

ConversionResult ConvertByColor(const CutJob& job, const std::vector<ColorRow>& rows,
                                const ToolSettingsSnapshot& settings, std::int32_t cutMode, bool dieCutterMode) {
    ConversionResult result;
    if (!job.ok) {
        result.error = job.error.empty() ? "invalid cut job" : job.error;
        return result;
    }
    if (job.unit != "mm") {
        result.error = "unsupported cutjob unit: " + job.unit;
        return result;
    }
    if (rows.empty()) {
        result.error = "no colors selected for cut-by-color";
        return result;
    }

    const std::vector<CutJobPath>& paths = SelectCutJobPaths(job, dieCutterMode);
    // The row order is the cutting order: colour groups one after another as
    // the user ordered them, each group's paths in document order.
    const std::vector<ColorAssignment> assignments = ColorCuttingOrder(paths, rows);
    if (assignments.empty()) {
        result.error = "no paths match selected colors";
        return result;
    }

    // Options depend only on the carrier; building them once per carrier
    // spares reloading the plugin configuration for every path.
    std::map<std::string, ConversionOptions> optionsByCarrier;
    auto optionsFor = [&](const std::string& carrier) -> const ConversionOptions& {
        auto it = optionsByCarrier.find(carrier);
        if (it == optionsByCarrier.end()) {
            it = optionsByCarrier.emplace(carrier, BuildConversionOptions(settings, carrier, cutMode)).first;
        }
        return it->second;
    };

    // Each path is one engine run for both texts, so the preview shows
    // exactly what is cut, in the same order and with each colour's own
    // carrier values.
    std::string deviceText;
    std::string previewText;
    const ColorRow* previous = nullptr;
    std::vector<CutJobPath> single(1);
    for (const auto& a : assignments) {
        const ColorRow& row = rows[a.row];
        single[0] = paths[a.path];
        ConversionResult one = ConvertInPlace(single, optionsFor(row.carrier));
        if (!one.ok) {
            result.error = one.error.empty() ? "path conversion failed" : one.error;
            return result;
        }
        const bool prefixDue =
            previous == nullptr || !ColorsClose(row.rgb, previous->rgb) || row.carrier != previous->carrier;
        if (prefixDue) deviceText += BuildToolPrefix(settings, row.carrier);
        deviceText += one.deviceText;
        previewText += one.previewText;
        previous = &row;
    }

    result.deviceText = std::move(deviceText);
    result.previewText = std::move(previewText);
    result.pathCount = assignments.size();
    result.ok = true;
    return result;
}

}  // namespace cut_core
