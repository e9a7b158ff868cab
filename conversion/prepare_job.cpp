// SPDX-License-Identifier: MIT
#include "conversion/prepare_job.h"

#include <utility>

#include "config/settings.h"
#include "config/stored_settings.h"
#include "conversion/job_conversion.h"
#include "conversion/vendor/tool_prefix.h"
#include "conversion/vendor/vendor_adapter.h"

namespace cut_core {

bool StoredDieCutterMode(const PluginConfig& config, ISettingsStore& store) {
    bool machineType = false;
    LoadMachineType(store, machineType);
    // The device type choice exists only for the die-cutter family.
    return ClientIdFromName(config.clientname) == kClientToleno && machineType;
}

JobSettings ExportJobSettings(const CutJob& job, const PluginConfig& config, ISettingsStore& store) {
    JobSettings settings;
    settings.tools.plugin = config;
    settings.cutMode = job.isScanAndCut ? 1 : 0;
    settings.dieCutter = StoredDieCutterMode(config, store);
    return settings;
}

JobSettings StoredJobSettings(const PluginConfig& config, ISettingsStore& store) {
    StoredToolSettings stored = LoadStoredToolSettings(store, config);
    JobSettings settings;
    settings.tools = std::move(stored.snapshot);
    settings.currentCarrier = std::move(stored.currentCarrier);
    LoadPathOptimizationMode(store, settings.cutMode);
    settings.dieCutter = StoredDieCutterMode(config, store);
    return settings;
}

std::string PreparedJob::FailureLine() const {
    return (scanAndCut ? "Failed to convert ScanAndCut job: " : "Failed to convert cut job: ") + error;
}

namespace {

PreparedJob Prepare(const CutJob& job, const JobSettings& settings, PrepareMode mode, CutJob* consumed) {
    PreparedJob out;
    out.scanAndCut = job.isScanAndCut;
    const PluginConfig config = settings.tools.plugin ? *settings.tools.plugin : LoadPluginConfig();
    const ConversionOptions options = BuildConversionOptions(settings.tools, settings.currentCarrier, settings.cutMode);

    if (job.isScanAndCut) {
        ScanAndCutResult scan = ConvertScanAndCut(job, options, config, mode == PrepareMode::Window);
        if (!scan.ok) {
            out.error = std::move(scan.error);
            return out;
        }
        // An export holds the joined segments as sent; the window shows each
        // segment where it lies on the page.
        if (mode == PrepareMode::Window) out.previewText = std::move(scan.previewText);
        if (mode == PrepareMode::Export) out.previewText = std::move(scan.text);
        else out.deviceText = std::move(scan.text);
        if (mode != PrepareMode::Export) out.parts = std::move(scan.segments);
        out.ok = true;
        return out;
    }

    const JobTexts texts = mode == PrepareMode::Export ? JobTexts::Preview
                           : mode == PrepareMode::Send ? JobTexts::Device
                                                       : JobTexts::Both;
    ConversionResult converted =
        consumed ? ConvertJob(std::move(*consumed), options, settings.dieCutter, texts, settings.keepOrigin)
                 : ConvertJob(job, options, settings.dieCutter, texts, settings.keepOrigin);
    if (!converted.ok) {
        out.error = std::move(converted.error);
        return out;
    }
    out.previewText = std::move(converted.previewText);
    if (mode == PrepareMode::Export) {
        out.ok = true;
        return out;
    }

    std::string device = std::move(converted.deviceText);
    AdapterContext adapter;
    adapter.dieCutter = settings.dieCutter ? 1 : 0;
    if (!settings.colorRows.empty()) {
        // Each colour brings its own carrier's prefix; none goes in front.
        ConversionResult byColor =
            ConvertByColor(job, settings.colorRows, settings.tools, settings.cutMode, settings.dieCutter);
        if (byColor.ok) {
            device = std::move(byColor.deviceText);
            // The window shows the colours in the order they are cut.
            out.previewText = std::move(byColor.previewText);
        } else {
            out.colorError = byColor.error;
        }
    } else {
        // The carrier the user selected is the one whose command, speed and
        // pressure go out; the configuration's default only stands in when
        // none is selected.
        const std::string carrier =
            settings.currentCarrier.empty() ? DefaultToolCarrier(config) : settings.currentCarrier;
        adapter.toolPrefix = BuildToolPrefix(settings.tools, carrier);
    }
    out.deviceText = AdapterForClient(options.clientId).WrapDeviceText(device, adapter);
    out.ok = true;
    return out;
}

}  // namespace

PreparedJob PrepareJob(const CutJob& job, const JobSettings& settings, PrepareMode mode) {
    return Prepare(job, settings, mode, nullptr);
}

PreparedJob PrepareJob(CutJob&& job, const JobSettings& settings, PrepareMode mode) {
    // Cut by colour reads the job again after the whole-job conversion.
    return Prepare(job, settings, mode, settings.colorRows.empty() ? &job : nullptr);
}

}  // namespace cut_core
