// The conversion driver: which job paths go to the engine, in which format,
// and whether what comes back can cut anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_types.h"
#include "conversion/tool_settings.h"
#include "cutjob/cut_job.h"

namespace cut_core {

inline constexpr double kEngineSvgDpi = 25.4;  // one SVG unit is one millimetre

ConversionOptions BuildConversionOptions(const ToolSettingsSnapshot& settings, const std::string& toolName,
                                         std::int32_t cutMode);

std::vector<BridgePath> SelectCutPaths(const std::vector<CutJobPath>& paths);

bool HasDrawingCommand(std::string_view text);

std::int32_t DeviceFormatFor(const ConversionOptions& options);

// One engine pass (format 3 for a preview pass, else the client's device format).
// preserveOrigin keeps the drawing's own coordinates instead of moving it to the origin.
ConversionResult ConvertPaths(const std::vector<CutJobPath>& paths, const ConversionOptions& options,
                              bool previewPass, bool preserveOrigin = false);

// The default conversion: a preview pass and a device pass.
ConversionResult ConvertJob(const CutJob& job, const ConversionOptions& options, bool dieCutterMode);
// The same for a job the caller is done with (an export): its path lists are
// released once the engine document is written, keeping a large job's peak
// memory down. The job is left without paths.
ConversionResult ConvertJob(CutJob&& job, const ConversionOptions& options, bool dieCutterMode);

}  // namespace cut_core
