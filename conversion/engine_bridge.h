// SPDX-License-Identifier: MIT
// The only place the host talks to the vexplot engine: the SVG document and
// the configuration text of one conversion, the call and its status texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_types.h"

namespace cut_core {

// A path for the SVG writer that borrows its texts (job paths run to tens of
// megabytes; the writer needs no copy of its own).
struct BridgePathView {
    std::string_view d;
    std::string_view dashArray;
};

std::string XmlEscape(std::string_view text);
// Appends the escaped `text` to `out`.
void AppendXmlEscaped(std::string& out, std::string_view text);
std::string WriteEngineSvg(const std::vector<BridgePath>& paths);
std::string WriteEngineSvgFromViews(const std::vector<BridgePathView>& paths);
std::string ComposeEngineConfig(const ConversionOptions& options, double svgDpi, bool preserveOrigin);

// Name of a format code for the log line ("?" when unknown).
const char* EngineFormatName(std::int32_t format);

// Fixed user message for an engine status, or nothing.
std::optional<std::string> EngineStatusText(std::int32_t status);

// Clears both texts, converts and returns true with `output` filled, or false
// with `error` filled.
bool ConvertViaEngine(const std::vector<BridgePath>& paths, const ConversionOptions& options, double svgDpi,
                      std::int32_t format, std::string& output, std::string& error, bool preserveOrigin);
// The same for an SVG document already written by WriteEngineSvg, so that
// several passes over one set of paths write it once.
bool ConvertSvgViaEngine(const std::string& svg, const ConversionOptions& options, double svgDpi,
                         std::int32_t format, std::string& output, std::string& error, bool preserveOrigin);

// One engine run for several formats (the stages before the writers run
// once): outputs[i] is the text of formats[i]. False with `error` filled when
// the conversion fails, and then no output is kept.
bool ConvertSvgViaEngineFormats(const std::string& svg, const ConversionOptions& options, double svgDpi,
                                const std::vector<std::int32_t>& formats, std::vector<std::string>& outputs,
                                std::string& error, bool preserveOrigin);

// The three version lines of the run log, written once at start-up.
void LogEngineVersion();

// The engine's entry points as the bridge calls them. Tests swap in their own
// for the current thread to reach the bridge's and the driver's failure paths.
struct EngineCalls {
    std::int32_t (*convert)(const char* svg, const char* config, std::uint32_t format, char** outText,
                            char** outError);
    void (*freeString)(char* text);
    // Null: one `convert` per format.
    std::int32_t (*convertFormats)(const char* svg, const char* config, const std::uint32_t* formats,
                                   std::size_t count, char** outTexts, char** outError) = nullptr;
};

class ScopedEngineCalls {
public:
    explicit ScopedEngineCalls(const EngineCalls& calls);
    ~ScopedEngineCalls();
    ScopedEngineCalls(const ScopedEngineCalls&) = delete;
    ScopedEngineCalls& operator=(const ScopedEngineCalls&) = delete;

private:
    const EngineCalls* previous_;
    EngineCalls calls_;
};

}  // namespace cut_core
