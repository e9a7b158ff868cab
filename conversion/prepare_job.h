// SPDX-License-Identifier: MIT
// The one way from a loaded job and the user's settings to what the window,
// an export and a send need: the preview text, the framed device text and,
// for scan-and-cut, its parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/plugin_config.h"
#include "config/tool_settings.h"
#include "conversion/color_conversion.h"
#include "conversion/scan_and_cut.h"
#include "cutjob/cut_job.h"

namespace cut_core {

class ISettingsStore;

// Which texts a caller needs; only those are made.
enum class PrepareMode {
    Export,  // the preview text: what an exported .plt holds
    Send,    // the framed device text (and scan-and-cut parts)
    Window,  // both
};

// What of the user's settings shapes a conversion.
struct JobSettings {
    ToolSettingsSnapshot tools;  // its plugin is the configuration converted with
    std::string currentCarrier;  // whose compensation and tool command apply
    std::int32_t cutMode = 0;    // 0 path order, 1 optimised
    bool dieCutter = false;      // the die-cutter family set to die cutting
    // Cut by colour, groups in this order; empty: the whole job at once.
    std::vector<ColorRow> colorRows;
    // The whole job keeps its own coordinates instead of being moved to the
    // origin (a test cut at a chosen place, the rest of a job cut again).
    bool keepOrigin = false;
};

// Whether the configuration's family is set to die cutting in the store.
bool StoredDieCutterMode(const PluginConfig& config, ISettingsStore& store);

// An export: the configuration's defaults without compensation; scan-and-cut
// jobs in optimised order.
JobSettings ExportJobSettings(const CutJob& job, const PluginConfig& config, ISettingsStore& store);

// What the window would convert with right after start-up: the stored tool
// settings, cut mode and device type.
JobSettings StoredJobSettings(const PluginConfig& config, ISettingsStore& store);

struct PreparedJob {
    bool ok = false;
    std::string error;  // English, from the conversion that failed
    bool scanAndCut = false;
    std::string previewText;
    std::string deviceText;  // framed for the cutter family
    std::vector<ScanAndCutSegmentOutput> parts;
    // Cut by colour failed (the device text is then the whole job's).
    std::string colorError;

    // "Failed to convert cut job: ..." or the scan-and-cut equivalent.
    std::string FailureLine() const;
};

PreparedJob PrepareJob(const CutJob& job, const JobSettings& settings, PrepareMode mode);
// The same for a job the caller is done with: its paths are released as soon
// as the engine has its document.
PreparedJob PrepareJob(CutJob&& job, const JobSettings& settings, PrepareMode mode);

}  // namespace cut_core
