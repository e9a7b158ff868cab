// SPDX-License-Identifier: MIT
#include "conversion/job_conversion.h"

#include "conversion/engine_bridge.h"
#include "conversion/text_number.h"
#include "conversion/vendor/vendor_adapter.h"

namespace cut_core {

// Starts from default options and takes the client id from the snapshot's plugin configuration, or
// from a freshly loaded one when the snapshot carries none. Compensation is filled only when it is
// switched on and the tool name has an entry; otherwise bladeOffset, overcut and preAlignLength
// keep their defaults.
ConversionOptions BuildConversionOptions(const ToolSettingsSnapshot& settings, const std::string& toolName,
                                         std::int32_t cutMode) {
    ConversionOptions options;
    const PluginConfig config = settings.plugin ? *settings.plugin : LoadPluginConfig();
    options.clientId = ClientIdFromName(config.clientname);
    options.cutMode = cutMode;
    if (settings.applyCompensation) {
        auto it = settings.compensation.find(toolName);
        if (it != settings.compensation.end()) {
            // The stored texts map onto the engine's names: offcenter to bladeOffset, overcut to
            // overcut, slop to preAlignLength.
            options.bladeOffset = DecimalOrZero(it->second.offcenter);
            options.overcut = DecimalOrZero(it->second.overcut);
            options.preAlignLength = DecimalOrZero(it->second.slop);
        }
    }
    return options;
}

namespace {

// The paths SelectCutPaths picks, borrowed from the job instead of copied.
std::vector<BridgePathView> SelectCutPathViews(const std::vector<CutJobPath>& paths) {
    // The views point into `paths`, so they are valid only while that vector lives unchanged.
    // Paths not marked for cutting or with empty data are skipped, and a dash array is passed only
    // for dashed paths.
    std::vector<BridgePathView> out;
    for (const auto& p : paths) {
        if (!p.cut || p.d.empty()) continue;
        out.push_back(BridgePathView{p.d, p.dashed ? std::string_view(p.dashArray) : std::string_view()});
    }
    return out;
}

}  // namespace

// Same selection as the views, copied into owning strings for callers that outlive the job.
std::vector<BridgePath> SelectCutPaths(const std::vector<CutJobPath>& paths) {
    std::vector<BridgePath> out;
    for (const BridgePathView& v : SelectCutPathViews(paths))
        out.push_back(BridgePath{std::string(v.d), std::string(v.dashArray)});
    return out;
}

// Scans each adjacent character pair for a drawing command: "PD", a dialect's "D" before a digit,
// or "D-" with at least one character after it. "PU0,0;PD10,0;" is true at "PD"; "IN;PU0,0;" is
// false. Texts shorter than two characters are false.
bool HasDrawingCommand(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const char a = text[i];
        const char b = text[i + 1];
        if (a == 'P' && b == 'D') return true;
        if (a == 'D' && b >= '0' && b <= '9') return true;
        if (a == 'D' && b == '-' && i + 2 < n) return true;
    }
    return false;
}

std::int32_t DeviceFormatFor(const ConversionOptions& options) {
    return AdapterForClient(options.clientId).DeviceFormat();
}

namespace {

// One engine run for the texts asked for: the path format for the preview,
// the client's device format for the cutter (a copy of the preview where the
// family cuts from the path format itself).
bool RunEngine(const std::string& svg, const ConversionOptions& options, JobTexts texts, bool preserveOrigin,
               ConversionResult& result, std::string& error) {
    // Formats go in a fixed order: the path format first when a preview is wanted, then the device
    // format. With Both and a device format of 3, the list is just {3}. With Device only, the list
    // is {deviceFormat}, so back and front are the same text.
    const bool wantPreview = texts != JobTexts::Device;
    const bool wantDevice = texts != JobTexts::Preview;
    const std::int32_t deviceFormat = DeviceFormatFor(options);
    const bool deviceIsPreview = wantPreview && wantDevice && deviceFormat == kPathFormat;
    std::vector<std::int32_t> formats;
    if (wantPreview) formats.push_back(kPathFormat);
    if (wantDevice && !deviceIsPreview) formats.push_back(deviceFormat);
    std::vector<std::string> outputs;
    if (!ConvertSvgViaEngineFormats(svg, options, kEngineSvgDpi, formats, outputs, error, preserveOrigin)) return false;
    // This must copy before the preview moves out of the same element below; reversing the two
    // steps would leave the device text empty.
    if (deviceIsPreview) result.deviceText = outputs.front();
    else if (wantDevice) result.deviceText = std::move(outputs.back());
    if (wantPreview) result.previewText = std::move(outputs.front());
    return true;
}

}  // namespace

ConversionResult ConvertPaths(const std::vector<CutJobPath>& paths, const ConversionOptions& options, JobTexts texts,
                              bool preserveOrigin) {
    ConversionResult result;
    // The views borrow from `paths`, so the SVG is written from them without copying path data.
    const std::vector<BridgePathView> cutPaths = SelectCutPathViews(paths);
    if (cutPaths.empty()) {
        result.error = "no cuttable paths";
        return result;
    }
    std::string error;
    if (!RunEngine(WriteEngineSvgFromViews(cutPaths), options, texts, preserveOrigin, result, error)) {
        result.error = error.empty() ? "conversion failed" : error;
        return result;
    }
    // Each requested text must draw something; an engine run that succeeds but returns only set-up
    // commands fails here.
    if ((texts != JobTexts::Device && !HasDrawingCommand(result.previewText)) ||
        (texts != JobTexts::Preview && !HasDrawingCommand(result.deviceText))) {
        result.error = "conversion produced no cutting data";
        return result;
    }
    result.pathCount = cutPaths.size();
    result.ok = true;
    return result;
}

namespace {

// The default conversion; with `consumed` (the same job, no longer needed by
// the caller) the job's path texts are released as soon as the engine
// document holds them, so a huge job is not kept twice through both passes.
ConversionResult ConvertJobImpl(const CutJob& job, const ConversionOptions& options, bool dieCutterMode,
                                JobTexts texts, bool preserveOrigin, CutJob* consumed) {
    ConversionResult result;
    if (!job.ok) {
        result.error = job.error.empty() ? "invalid cut job" : job.error;
        return result;
    }
    if (job.unit != "mm") {
        result.error = "unsupported cutjob unit: " + job.unit;
        return result;
    }
    std::string svg;
    std::uint64_t pathCount = 0;
    {
        // The block ends the views' lifetime before the consumed job's paths are released below,
        // so no view outlives the strings it borrows.
        const std::vector<BridgePathView> cutPaths = SelectCutPathViews(SelectCutJobPaths(job, dieCutterMode));
        if (cutPaths.empty()) {
            result.error = "no cuttable paths in job";
            return result;
        }
        pathCount = cutPaths.size();
        svg = WriteEngineSvgFromViews(cutPaths);
    }
    if (consumed) {
        // Swapping with an empty vector frees the storage itself, which clear() would keep; this
        // is what lowers peak memory during the engine run.
        std::vector<CutJobPath>().swap(consumed->paths);
        std::vector<CutJobPath>().swap(consumed->pagePaths);
    }

    const bool wantPreview = texts != JobTexts::Device;
    const bool wantDevice = texts != JobTexts::Preview;
    std::string error;
    if (!RunEngine(svg, options, texts, preserveOrigin, result, error)) {
        // Without an engine message, the fallback names the preview when one was asked for, and
        // otherwise the device conversion.
        result.error = error.empty() ? (wantPreview ? "preview conversion failed" : "HPGL conversion failed") : error;
        return result;
    }
    // The SVG is no longer needed once the engine has returned, so it is freed before the texts
    // are checked.
    std::string().swap(svg);

    // The preview prints the same paths as the device formats: when the text
    // made has nothing drawn, the job has nothing drawable.
    if (!HasDrawingCommand(wantPreview ? result.previewText : result.deviceText)) {
        result.error = "cut paths contain no drawable segments";
        return result;
    }
    // A device-only request has already passed the drawing check above; with Both, only the
    // preview was checked, so the device text is tested here.
    if (wantDevice) {
        if (result.deviceText.empty()) {
            result.error = "HPGL conversion returned empty output";
            return result;
        }
        if (!HasDrawingCommand(result.deviceText)) {
            result.error = "HPGL conversion produced no cutting data";
            return result;
        }
    }
    result.pathCount = pathCount;
    result.ok = true;
    return result;
}

}  // namespace

ConversionResult ConvertJob(const CutJob& job, const ConversionOptions& options, bool dieCutterMode,
                            JobTexts texts, bool preserveOrigin) {
    // No job is consumed, so the caller's paths stay intact.
    return ConvertJobImpl(job, options, dieCutterMode, texts, preserveOrigin, nullptr);
}

ConversionResult ConvertJob(CutJob&& job, const ConversionOptions& options, bool dieCutterMode, JobTexts texts,
                            bool preserveOrigin) {
    // The job passes as both source and target, so its path lists are emptied once the SVG is
    // written.
    return ConvertJobImpl(job, options, dieCutterMode, texts, preserveOrigin, &job);
}

}  // namespace cut_core
