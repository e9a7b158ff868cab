// SPDX-License-Identifier: MIT
// The conversion driver: which job paths go to the engine, in which format,
// and whether what comes back can cut anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_types.h"
#include "config/tool_settings.h"
#include "cutjob/cut_job.h"

namespace cut_core {

inline constexpr double kEngineSvgDpi = 25.4;  // one SVG unit is one millimetre
inline constexpr std::int32_t kPathFormat = 3;  // the engine's plain path text: what the preview shows

ConversionOptions BuildConversionOptions(const ToolSettingsSnapshot& settings, const std::string& toolName,
                                         std::int32_t cutMode);

std::vector<BridgePath> SelectCutPaths(const std::vector<CutJobPath>& paths);

bool HasDrawingCommand(std::string_view text);

std::int32_t DeviceFormatFor(const ConversionOptions& options);

// Which texts of a conversion a caller needs.
enum class JobTexts { Preview, Device, Both };

// One engine run over the paths for the texts asked for (the path format for
// the preview, the client's device format). preserveOrigin keeps the
// drawing's own coordinates instead of moving it to the origin.
ConversionResult ConvertPaths(const std::vector<CutJobPath>& paths, const ConversionOptions& options, JobTexts texts,
                              bool preserveOrigin = false);

// The default conversion: the preview text and the client's device text, both
// from one engine run (or only the one asked for). The drawing is moved to the
// origin unless `preserveOrigin` is set.
ConversionResult ConvertJob(const CutJob& job, const ConversionOptions& options, bool dieCutterMode,
                            JobTexts texts = JobTexts::Both, bool preserveOrigin = false);
// The same for a job the caller is done with (an export): its path lists are
// released once the engine document is written, keeping a large job's peak
// memory down. The job is left without paths.
ConversionResult ConvertJob(CutJob&& job, const ConversionOptions& options, bool dieCutterMode,
                            JobTexts texts = JobTexts::Both, bool preserveOrigin = false);

}  // namespace cut_core
