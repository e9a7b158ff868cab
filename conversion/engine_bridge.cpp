// SPDX-License-Identifier: MIT
#include "conversion/engine_bridge.h"

#include <cstring>

#include "log/logger.h"
#include "conversion/text_number.h"
#include "vexplot.h"

namespace cut_core {
namespace {

// These library functions are used unless a ScopedEngineCalls is active; the pointer is
// thread_local, so a replacement set in one thread leaves other threads on the library's own
// functions.
const EngineCalls kRealEngine{&vexplot_convert, &vexplot_free_string, &vexplot_convert_formats};
thread_local const EngineCalls* tActiveEngine = nullptr;

const EngineCalls& Engine() { return tActiveEngine ? *tActiveEngine : kRealEngine; }

// Only digits, signs, dots, commas, spaces and tabs pass; any other character, e.g. in "4px",
// makes the writer emit the path without a dash pattern.
bool IsPlainDashPattern(std::string_view dash) {
    for (char c : dash) {
        bool ok = (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '+' || c == ',' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Scopes nest: each stores the calls it replaces and restores them when destroyed, so scopes on
// one thread must end in reverse order of creation.
ScopedEngineCalls::ScopedEngineCalls(const EngineCalls& calls) : previous_(tActiveEngine), calls_(calls) {
    tActiveEngine = &calls_;
}

ScopedEngineCalls::~ScopedEngineCalls() { tActiveEngine = previous_; }

namespace {

// Replacement of every byte the SVG attribute must not carry as written;
// null for the rest.
struct XmlEscapeTable {
    // Indexed by the byte as unsigned char; bytes without an entry keep a null text and size 0.
    const char* text[256] = {};
    std::uint8_t size[256] = {};
    constexpr XmlEscapeTable() {
        Set('&', "&amp;");
        Set('<', "&lt;");
        Set('>', "&gt;");
        Set('"', "&quot;");
        Set('\'', "&apos;");
    }
    // The length is counted in a loop because std::strlen cannot be used in a constant expression.
    constexpr void Set(char c, const char* rep) {
        const auto i = static_cast<unsigned char>(c);
        text[i] = rep;
        std::uint8_t n = 0;
        while (rep[n]) ++n;
        size[i] = n;
    }
};
constexpr XmlEscapeTable kXmlEscape;

// Every path list is wrapped in this same fixed canvas; width, height and viewBox agree, so one
// user unit is one viewBox unit.
constexpr std::string_view kSvgOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000000\" height=\"1000000\" "
    "viewBox=\"0 0 1000000 1000000\">";
constexpr std::string_view kSvgClose = "</svg>";
constexpr std::string_view kPathOpen = "<path d=\"";
constexpr std::string_view kDashedStyle = "\" stroke=\"black\" fill=\"none\" stroke-dasharray=\"";
constexpr std::string_view kDashedEnd = "\"/>";
constexpr std::string_view kPlainEnd = "\" fill=\"none\"/>";

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text) {
    // Path data rarely holds a special character: each of the five is looked
    // for with memchr, the runs between them copied whole. Every character's
    // next place is kept, so the text is passed over once per character.
    static constexpr char kSpecial[] = {'&', '<', '>', '"', '\''};
    const char* const data = text.data();
    const std::size_t n = text.size();
    // next[k] is the position of the next kSpecial[k] at or after start, or n when none remains.
    std::size_t next[5];
    auto find = [&](int k, std::size_t from) {
        const void* hit = from < n ? std::memchr(data + from, kSpecial[k], n - from) : nullptr;
        next[k] = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
    };
    for (int k = 0; k < 5; ++k) find(k, 0);
    std::size_t start = 0;
    for (;;) {
        // Picks the nearest special character; when all five sit at n, the rest of the text is
        // copied and the function returns.
        int first = 0;
        for (int k = 1; k < 5; ++k) {
            if (next[k] < next[first]) first = k;
        }
        const std::size_t at = next[first];
        out.append(data + start, at - start);
        if (at == n) return;
        const auto c = static_cast<unsigned char>(data[at]);
        out.append(kXmlEscape.text[c], kXmlEscape.size[c]);
        start = at + 1;
        // Only the character just escaped is searched again, the others' positions still lie
        // ahead. For "a<b&c", next starts as {3,1,5,5,5}: "a" and "&lt;" are written and '<' is
        // searched again (5), then "b" and "&amp;", then "c".
        find(first, start);
    }
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    // Reserves the unescaped size; each escape grows the string past it.
    out.reserve(text.size());
    AppendXmlEscaped(out, text);
    return out;
}

std::string WriteEngineSvgFromViews(const std::vector<BridgePathView>& paths) {
    // One allocation for the whole document unless the paths need escaping.
    std::size_t size = kSvgOpen.size() + kSvgClose.size();
    for (const auto& p : paths) {
        if (p.d.empty()) continue;
        size += kPathOpen.size() + p.d.size() + kDashedStyle.size() + p.dashArray.size() + kDashedEnd.size();
    }
    std::string svg;
    svg.reserve(size);
    svg.append(kSvgOpen);
    for (const auto& p : paths) {
        // Only an empty text escapes to nothing.
        if (p.d.empty()) continue;
        svg.append(kPathOpen);
        AppendXmlEscaped(svg, p.d);
        // A pattern that fails the character test is dropped and the path is written plain.
        if (!p.dashArray.empty() && IsPlainDashPattern(p.dashArray)) {
            svg.append(kDashedStyle);
            AppendXmlEscaped(svg, p.dashArray);
            svg.append(kDashedEnd);
        } else {
            svg.append(kPlainEnd);
        }
    }
    svg.append(kSvgClose);
    return svg;
}

std::string WriteEngineSvg(const std::vector<BridgePath>& paths) {
    std::vector<BridgePathView> views;
    views.reserve(paths.size());
    // The views point into `paths`, which stays alive for the whole call.
    for (const auto& p : paths) views.push_back(BridgePathView{p.d, p.dashArray});
    return WriteEngineSvgFromViews(views);
}

// Numbers pass through FormatFixed with 8 decimals; backlash and flatness are fixed, and
// optimize_path_order is true only for cutMode 1, so any other value keeps document order.
std::string ComposeEngineConfig(const ConversionOptions& options, double svgDpi, bool preserveOrigin) {
    auto num = [](double v) { return FormatFixed(v, 8); };
    std::string json = "{\n";
    json += "  \"svg_dpi\": " + num(svgDpi) + ",\n";
    json += "  \"hpgl_units_per_mm\": " + num(options.unitsPerMm) + ",\n";
    json += "  \"blade_offset\": " + num(options.bladeOffset) + ",\n";
    json += "  \"pre_align_length\": " + num(options.preAlignLength) + ",\n";
    json += "  \"backlash_x\": 0.0,\n";
    json += "  \"backlash_y\": 0.0,\n";
    json += "  \"overcut\": " + num(options.overcut) + ",\n";
    json += "  \"flatness_tolerance\": 0.05,\n";
    json += std::string("  \"optimize_path_order\": ") + (options.cutMode == 1 ? "true" : "false") + ",\n";
    json += std::string("  \"preserve_origin\": ") + (preserveOrigin ? "true" : "false") + "\n";
    json += "}";
    return json;
}

const char* EngineFormatName(std::int32_t format) {
    switch (format) {
        case VEXPLOT_FORMAT_BREVAN: return "Brevan";
        case VEXPLOT_FORMAT_TOLENO: return "Toleno";
        case VEXPLOT_FORMAT_HPGL: return "HPGL";
        case VEXPLOT_FORMAT_PATH: return "Path";
        default: return "?";  // the plain dialects are never asked for by the host
    }
}

// A fixed message for each listed status replaces whatever text the engine sent; FailureText uses
// the engine's own text only for other codes.
std::optional<std::string> EngineStatusText(std::int32_t status) {
    switch (status) {
        case VEXPLOT_SVG_PARSE: return std::string("SVG 解析失败（格式非法、或缺少尺寸/视口）");
        case VEXPLOT_INVALID_CONFIG: return std::string("config 配置无效（字段组合矛盾等）");
        case VEXPLOT_JSON_PARSE: return std::string("config JSON 非法、拼写错误或缺字段");
        case VEXPLOT_OUT_OF_RANGE: return std::string("输入超出设备工作区");
        case VEXPLOT_LAYOUT: return std::string("几何布局失败（如校准图放置不下）");
        case VEXPLOT_INTERNAL: return std::string("vexplot 内部错误，请向供应商反馈并附带输入");
        // The host never streams its text, so it never sees VEXPLOT_OUTPUT_STOPPED;
        // anything else keeps the engine's own text.
        default: return std::nullopt;
    }
}

bool ConvertViaEngine(const std::vector<BridgePath>& paths, const ConversionOptions& options, double svgDpi,
                      std::int32_t format, std::string& output, std::string& error, bool preserveOrigin) {
    return ConvertSvgViaEngine(WriteEngineSvg(paths), options, svgDpi, format, output, error, preserveOrigin);
}

namespace {

// The user message for a failed call; releases the engine's error text.
std::string FailureText(const EngineCalls& engine, std::int32_t rc, char* outError) {
    // A known status wins over the engine's text, which wins over a generic text with the code.
    // The engine's text is freed here in every branch, so callers must not free it again.
    std::string error;
    if (auto fixed = EngineStatusText(rc)) {
        error = *fixed;
    } else if (outError) {
        error = outError;
    } else {
        error = "vexplot_convert failed, rc=" + FormatInteger(rc);
    }
    if (outError) engine.freeString(outError);
    Logger::Instance().Error("vexplot_convert failed (rc=" + FormatInteger(rc) + "): " + error);
    return error;
}

void LogCall(std::int32_t format, double svgDpi, const std::string& config) {
    Logger::Instance().Debug("vexplot format=" + FormatInteger(format) + " (" + EngineFormatName(format) +
                             ") svg_dpi=" + FormatFixed(svgDpi, 4));
    Logger::Instance().Debug("vexplot config: " + config);
}

}  // namespace

bool ConvertSvgViaEngine(const std::string& svg, const ConversionOptions& options, double svgDpi,
                         std::int32_t format, std::string& output, std::string& error, bool preserveOrigin) {
    // Both outputs are cleared first, so a failure leaves output empty and a success leaves error
    // empty.
    output.clear();
    error.clear();
    const std::string config = ComposeEngineConfig(options, svgDpi, preserveOrigin);
    LogCall(format, svgDpi, config);

    const EngineCalls& engine = Engine();
    char* outText = nullptr;
    char* outError = nullptr;
    const std::int32_t rc =
        engine.convert(svg.c_str(), config.c_str(), static_cast<std::uint32_t>(format), &outText, &outError);
    if (rc == 0) {
        // The engine never fills the error on success, but a stray one must not leak.
        if (outError) engine.freeString(outError);
        // A success code without text is still reported as a failure.
        if (!outText) {
            error = "vexplot_convert returned null output";
            return false;
        }
        output = outText;
        engine.freeString(outText);
        return true;
    }
    // On failure any text the engine returned is released unread.
    if (outText) engine.freeString(outText);
    error = FailureText(engine, rc, outError);
    return false;
}

bool ConvertSvgViaEngineFormats(const std::string& svg, const ConversionOptions& options, double svgDpi,
                                const std::vector<std::int32_t>& formats, std::vector<std::string>& outputs,
                                std::string& error, bool preserveOrigin) {
    // outputs has one slot per requested format and is reset to empty strings on every failure, so
    // no partial results reach the caller.
    outputs.assign(formats.size(), std::string());
    error.clear();
    const EngineCalls& engine = Engine();
    // Without the multi-format entry point each format is a separate engine call; the first
    // failure stops the loop with that call's error.
    if (!engine.convertFormats) {
        for (std::size_t i = 0; i < formats.size(); ++i) {
            if (!ConvertSvgViaEngine(svg, options, svgDpi, formats[i], outputs[i], error, preserveOrigin)) {
                outputs.assign(formats.size(), std::string());
                return false;
            }
        }
        return true;
    }
    const std::string config = ComposeEngineConfig(options, svgDpi, preserveOrigin);
    std::vector<std::uint32_t> codes;
    for (const std::int32_t format : formats) {
        LogCall(format, svgDpi, config);
        codes.push_back(static_cast<std::uint32_t>(format));
    }
    std::vector<char*> texts(formats.size(), nullptr);
    char* outError = nullptr;
    // One call fills texts[i] for codes[i].
    const std::int32_t rc =
        engine.convertFormats(svg.c_str(), config.c_str(), codes.data(), codes.size(), texts.data(), &outError);
    bool missing = false;
    // Every returned text is freed, even when rc reports failure, and copied only on success; a
    // null slot is noted rather than stopping the loop, so later texts are still freed.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i]) {
            missing = true;
            continue;
        }
        if (rc == 0) outputs[i] = texts[i];
        engine.freeString(texts[i]);
    }
    if (rc != 0) {
        outputs.assign(formats.size(), std::string());
        error = FailureText(engine, rc, outError);
        return false;
    }
    if (outError) engine.freeString(outError);
    // Success with any null slot fails as a whole, and the texts already copied are discarded.
    if (missing) {
        outputs.assign(formats.size(), std::string());
        error = "vexplot_convert returned null output";
        return false;
    }
    return true;
}

// Only the full version text is released; the version and git strings are logged and left as they
// are.
void LogEngineVersion() {
    if (const char* v = vexplot_version()) Logger::Instance().Info(std::string("vexplot version: ") + v);
    if (const char* g = vexplot_git_hash()) Logger::Instance().Info(std::string("vexplot git: ") + g);
    if (char* full = vexplot_version_full()) {
        Logger::Instance().Info(std::string("vexplot full: ") + full);
        vexplot_free_string(full);
    }
}

}  // namespace cut_core
