// SPDX-License-Identifier: MIT
// Hostile inputs for every reader: huge documents, deep nesting, awkward
// numbers, entity bombs. Each case runs in its own child process so its time
// and peak memory are its own; a case passes when the reader returns (with a
// result or an error) within the bounds, and fails on a crash, a sanitizer
// report, or a bound exceeded.
// Usage: hostile_inputs [--seconds N] [--mb N] [CASE-NAME-SUBSTRING...]
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/config.h"
#include "config/plugin_config.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/job_conversion.h"
#include "conversion/scan_and_cut.h"
#include "cutjob/cut_job.h"
#include "vexplot.h"
#include "ui/preview/preview_model.h"

namespace {

// Reserves the final size once; Repeat("[", 1000000) gives a 1 MB string.
std::string Repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Outcome text of one engine call, e.g. "0 (1234 bytes)" or "-1 SVG 解析失败: ...".
std::string Convert(const std::string& svg, const char* config, std::uint32_t format) {
    char* text = nullptr;
    char* error = nullptr;
    const std::int32_t status = vexplot_convert(svg.c_str(), config, format, &text, &error);
    std::string out = std::to_string(status);
    // The byte count of the output text stands in for the text itself.
    if (text) out += " (" + std::to_string(std::strlen(text)) + " bytes)";
    // substr counts bytes, so the 90 limit applies to the encoded message, not to characters.
    if (error) out += " " + std::string(error).substr(0, 90);
    vexplot_free_string(text);
    vexplot_free_string(error);
    // -99 is treated as an internal fault: abort kills the child by a signal, so the case is
    // reported as failed, while any other status, errors included, counts as an answer.
    if (status == -99) {
        std::fprintf(stderr, "internal error: %s\n", out.c_str());
        std::abort();
    }
    return out;
}

// A width of 100mm over a viewBox of 100 user units makes one user unit one millimetre.
std::string Svg(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">" +
           body + "</svg>";
}

// Shared by the config cases, so only the configuration changes between their calls.
const std::string kSmallSvg = Svg("<path d=\"M10 10 L50 10 Q60 30 50 50 L10 50 Z\"/><circle cx=\"70\" cy=\"70\" r=\"10\"/>");

// extra is inserted as it stands just before "paths", so a non-empty extra has to end with a
// comma, as in the scan-area cases.
std::string Job(const std::string& paths, const std::string& extra = {}) {
    return "{\"schema\":\"ormelcut.cutjob.v1\",\"unit\":\"mm\"," + extra + "\"paths\":[" + paths + "]}";
}

std::string JobResult(const cut_core::CutJob& job) {
    return job.ok ? "ok, " + std::to_string(job.paths.size()) + " paths" : "error: " + job.error.substr(0, 90);
}

std::string ConvertJobResult(const cut_core::CutJob& job) {
    if (!job.ok) return "load error: " + job.error.substr(0, 90);
    cut_core::ConversionOptions options;
    const cut_core::ConversionResult r = cut_core::ConvertJob(job, options, false);
    return r.ok ? "converted, " + std::to_string(r.deviceText.size()) + " bytes"
                : "conversion error: " + r.error.substr(0, 90);
}

// The grid and hit-test results are discarded; the case only needs these calls to return within
// the bounds.
std::string PreviewResult(std::string_view text) {
    cut_ui::HpglPreviewModel model;
    model.SetClientSize(800, 600);
    const bool any = model.SetHpgl(text);
    model.FitToWindow();
    (void)model.Grid();
    (void)model.HitTest(model.MinX(), model.MinY());
    return (any ? "shown, " : "empty, ") + std::to_string(model.Moves().size()) + " moves, " + model.StatusText();
}

std::string SettingsResult(const std::string& file_text) {
    // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array; a failure
    // aborts, which fails the case.
    char pattern[] = "/tmp/ormel-hostile-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    const std::filesystem::path folder = pattern;
    // The temporary stream is flushed and closed at the end of this statement, before the store
    // opens the folder.
    std::ofstream(folder / "settings.json", std::ios::binary) << file_text;
    cut_core::JsonSettingsStore store(folder);
    cut_core::SetSettingsRoot(cut_core::kOrmelDeskSettingsRoot);
    cut_core::ConnectionSettings c;
    const bool read = cut_core::LoadConnectionSettingsFromRegistry(store, c);
    const bool wrote = cut_core::SaveActiveTab(store, 1);
    std::error_code ec;
    // The error_code overload keeps a cleanup failure from throwing out of the case.
    std::filesystem::remove_all(folder, ec);
    return std::string(read ? "read" : "nothing read") + ", write " + (wrote ? "ok" : "refused") +
           ", host " + c.tcpHost;
}

// name is what the command-line filters match; run executes in the child and returns the text
// printed after the figures.
struct Case {
    const char* name;
    std::function<std::string()> run;
};

std::vector<Case> Cases() {
    std::vector<Case> c;
    // --- engine: SVG through vexplot_convert ---
    c.push_back({"svg: one path of 1e6 commands", [] {
        // 250000 repeats of four relative lines give 1e6 commands tracing the same unit square.
        return Convert(Svg("<path d=\"M0 0 " + Repeat("l1 0 l0 1 l-1 0 l0 -1 ", 250000) + "\"/>"), "", 2);
    }});
    c.push_back({"svg: 1e6 path commands over 1e4 subpaths", [] {
        std::string d;
        for (int i = 0; i < 10000; ++i)
            d += "M" + std::to_string(i % 100) + " " + std::to_string(i / 100) + Repeat(" l0.5 0 l0 0.5 l-0.5 0", 33) + "z";
        return Convert(Svg("<path d=\"" + d + "\"/>"), "", 3);
    }});
    c.push_back({"svg: 1e6 nested groups", [] {
        // About 3 MB of opening tags and 4 MB of closing ones around a single path.
        return Convert(Svg(Repeat("<g>", 1000000) + "<path d=\"M0 0 L1 1\"/>" + Repeat("</g>", 1000000)), "", 3);
    }});
    // The document ends with a million groups still open.
    c.push_back({"svg: 1e6 unclosed nested elements", [] { return Convert(Svg(Repeat("<g>", 1000000)), "", 3); }});
    c.push_back({"svg: 1e5 sibling paths", [] {
        std::string body;
        // 300 squares per row, so 100000 of them fill 334 rows.
        for (int i = 0; i < 100000; ++i) {
            const std::string x = std::to_string(i % 300), y = std::to_string(i / 300);
            body += "<path d=\"M" + x + " " + y + " h0.5 v0.5 h-0.5 z\"/>";
        }
        return Convert(Svg(body), "", 3);
    }});
    c.push_back({"svg: 1e6 nested tspans in text", [] {
        return Convert(Svg("<text>" + Repeat("<tspan>", 1000000) + "</text>"), "", 3);
    }});
    // l0 is "lol" and each further entity holds ten references to the one before, so l9 expands to
    // 10^9 copies, 3e9 bytes, used once as text and once as an attribute.
    c.push_back({"svg: billion laughs", [] {
        std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY l0 \"lol\">";
        for (int i = 1; i <= 9; ++i)
            doc += "<!ENTITY l" + std::to_string(i) + " \"" + Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">";
        doc += "]><svg xmlns=\"http://www.w3.org/2000/svg\"><title>&l9;</title><path d=\"M0 0 L1 1\" id=\"&l9;\"/></svg>";
        return Convert(doc, "", 3);
    }});
    c.push_back({"svg: 1e6 nested use references", [] {
        std::string body = "<defs><path id=\"u0\" d=\"M0 0 L1 1\"/>";
        // Each group uses the previous entry twice, so a full expansion of u39 would place 2^39
        // copies of the first path.
        for (int i = 1; i < 40; ++i)
            body += "<g id=\"u" + std::to_string(i) + "\"><use href=\"#u" + std::to_string(i - 1) +
                    "\"/><use href=\"#u" + std::to_string(i - 1) + "\" x=\"1\"/></g>";
        return Convert(Svg(body + "</defs><use href=\"#u39\"/>"), "", 3);
    }});
    // Each path data string runs as its own document, and the outcomes are joined with "; ".
    c.push_back({"svg: 1e400, -0, NaN, inf in coordinates", [] {
        std::string out;
        for (const char* d : {"M0 0 L1e400 1", "M-0 -0 L-0 5 L5 -0 z", "M0 0 LNaN 1", "M0 0 Linf 1",
                              "M0 0 L3.4e38 3.4e38 L-3.4e38 0", "M0 0 C1e308 1e308 -1e308 1e308 0 1",
                              "M0 0 A1e400 1e-400 1e400 1 1 10 10", "M1e-320 1e-320 L2e-320 0 z"})
            out += Convert(Svg(std::string("<path d=\"") + d + "\"/>"), "", 2) + "; ";
        // Each attribute goes on a root with no size or viewBox of its own, next to a triangle, a
        // circle and a rect with extreme radius and size.
        for (const char* a : {"width=\"1e400mm\"", "viewBox=\"0 0 -0 1e-400\"", "transform=\"scale(1e400)\"",
                              "transform=\"matrix(NaN 0 0 1 0 0)\"", "transform=\"rotate(1e400)\"",
                              "transform=\"scale(1e-400)\""})
            out += Convert("<svg xmlns=\"http://www.w3.org/2000/svg\" " + std::string(a) +
                               "><path d=\"M0 0 L10 10 L0 10 z\"/><circle r=\"1e400\"/><rect width=\"1e38\" height=\"1e38\" rx=\"1e400\"/></svg>",
                           "", 2) + "; ";
        return out;
    }});
    // --- engine: CutConfig ---
    c.push_back({"config: 1e6 nested brackets in a skipped value", [] {
        // One million arrays nested under an extra key, 2 MB of brackets in all.
        return Convert(kSmallSvg, ("{\"extra\":" + Repeat("[", 1000000) + Repeat("]", 1000000) + "}").c_str(), 3);
    }});
    c.push_back({"config: 1e6 unclosed brackets", [] { return Convert(kSmallSvg, Repeat("[", 1000000).c_str(), 3); }});
    c.push_back({"config: 1e6 nested objects", [] {
        // Objects nested a million deep under the key x, closed again at the end.
        return Convert(kSmallSvg, ("{\"x\":" + Repeat("{\"a\":", 1000000) + "1" + Repeat("}", 1000000) + "}").c_str(), 3);
    }});
    c.push_back({"config: 1e400, -0, NaN and extreme values", [] {
        std::string out;
        // 4294967295 and 18446744073709551615 are the largest 32- and 64-bit unsigned values,
        // -2147483648 the smallest 32-bit signed one.
        for (const char* cfg :
             {"{\"svg_dpi\":1e400}", "{\"svg_dpi\":-0}", "{\"svg_dpi\":NaN}", "{\"svg_dpi\":1e-400}",
              "{\"flatness_tolerance\":1e-300}", "{\"flatness_tolerance\":-0}", "{\"flatness_tolerance\":1e400}",
              "{\"hpgl_units_per_mm\":1e308}", "{\"hpgl_units_per_mm\":1e400}", "{\"scale\":1e308,\"rotate\":1e300}",
              "{\"coord_decimals\":4294967295}", "{\"lead_position_candidates\":18446744073709551615,\"use_lead_in_out\":true}",
              "{\"use_lead_in_out\":true,\"lead_in_length\":1e308,\"lead_out_length\":1e400,\"lead_in_radius\":1e-300}",
              "{\"blade_offset\":1e308}", "{\"blade_offset\":1e-300,\"pre_align_length\":1e308}",
              "{\"adaptive_speed\":true,\"min_speed\":-2147483648,\"speed\":2147483647,\"micro_segment_length\":1e-300}",
              "{\"backlash_x\":1e308,\"backlash_y\":1e400,\"backlash_deadband\":-1e308}", "{\"overcut\":1e308}",
              "{\"svg_pre_scale\":1e400,\"svg_pre_rotate\":1e400,\"svg_pre_offset_x\":-1e400}",
              "{\"blade_micro_segment_length\":0,\"blade_curve_radius_threshold\":1e308,\"blade_angle_threshold\":-0}"}) {
            // 20 configurations through all six formats make 120 calls; each outcome is cut to 40
            // bytes.
            for (std::uint32_t f = 0; f < 6; ++f) out += Convert(kSmallSvg, cfg, f).substr(0, 40) + " ";
            out += "; ";
        }
        return out;
    }});
    // --- host: cut job ---
    c.push_back({"job: 50 MB of paths", [] {
        std::string paths;
        // Entries are appended until the text passes 50e6 bytes.
        for (int i = 0; paths.size() < 50u * 1000 * 1000; ++i) {
            if (i) paths += ',';
            paths += "{\"id\":\"p" + std::to_string(i) + "\",\"d\":\"M0 0 L10 0 L10 10 L0 10 Z\",\"strokeColor\":\"#000000\"}";
        }
        return JobResult(cut_core::ParseCutJobText(Job(paths)));
    }});
    c.push_back({"job: one 50 MB path", [] {
        // 5e6 repeats of a 10-byte piece make 50 MB and 1e7 line commands in one path.
        return JobResult(cut_core::ParseCutJobText(Job("{\"id\":\"a\",\"d\":\"M0 0 " + Repeat("L1 1 L0 0 ", 5000000) + "\"}")));
    }});
    c.push_back({"job: 1e6 nested brackets", [] {
        // The nesting sits under an extra key x of the only path, 500000 repeats of an opening
        // pair and of a closing pair.
        return JobResult(cut_core::ParseCutJobText(Job("{\"id\":\"a\",\"d\":\"M0 0 L1 1\",\"x\":" + Repeat("[{", 500000) +
                                                     Repeat("}]", 500000) + "}")));
    }});
    c.push_back({"job: 1e6 unclosed brackets", [] {
        // No Job wrapper here: the text ends inside a million open arrays.
        return JobResult(cut_core::ParseCutJobText("{\"paths\":" + Repeat("[", 1000000)));
    }});
    c.push_back({"job: 1e400, -0, NaN in the scan area", [] {
        return JobResult(cut_core::ParseCutJobText(
            Job("{\"id\":\"a\",\"d\":\"M0 0 L1 1\"}",
                "\"mode\":\"ScanAndCut\",\"scanArea\":{\"left\":-0,\"top\":NaN,\"right\":1e400,\"bottom\":-1e400,\"segments\":1e400},")));
    }});
    c.push_back({"job: 1e5 paths converted through the engine", [] {
        std::string paths;
        for (int i = 0; i < 100000; ++i) {
            if (i) paths += ',';
            const std::string x = std::to_string(i % 300), y = std::to_string(i / 300);
            // The same 300-per-row grid of squares as the SVG case, but loaded as a job and
            // converted.
            paths += "{\"id\":\"p" + std::to_string(i) + "\",\"d\":\"M" + x + " " + y + " h0.5 v0.5 h-0.5 Z\"}";
        }
        return ConvertJobResult(cut_core::ParseCutJobText(Job(paths)));
    }});
    c.push_back({"job: 1e6 scan segments", [] {
        // A 100 by 100 scan area cut into 1e6 segments, with one triangle as page path, converted
        // with default options and plugin configuration.
        const cut_core::CutJob job = cut_core::ParseCutJobText(
            Job("{\"id\":\"a\",\"d\":\"M0 0 L1 1\"}",
                "\"mode\":\"ScanAndCut\",\"scanArea\":{\"left\":0,\"top\":0,\"right\":100,\"bottom\":100,\"segments\":1000000},"
                "\"pagePaths\":[{\"id\":\"a\",\"d\":\"M10 10 L90 10 L90 90 Z\"}],"));
        if (!job.ok) return "load error: " + job.error;
        cut_core::PluginConfig config;
        cut_core::ConversionOptions options;
        const cut_core::ScanAndCutResult r = cut_core::ConvertScanAndCut(job, options, config);
        return r.ok ? "converted, " + std::to_string(r.segments.size()) + " segments" : "error: " + r.error.substr(0, 90);
    }});
    // --- host: plugin configuration ---
    c.push_back({"plugin config: 1e6 nested braces", [] {
        const auto cfg = cut_core::ParsePluginConfigText("{\"toolSet\":" + Repeat("{\"a\":", 1000000) + Repeat("}", 1000000) + "}", "hostile");
        return "client " + cfg.clientname + ", " + std::to_string(cfg.toolCarriers.size()) + " carriers";
    }});
    c.push_back({"plugin config: 50 MB", [] {
        std::string text = "{\"clientname\":\"toleno\",\"toolSet\":{";
        // i % 12 cycles through twelve carrier names, so nearly all of the 50 MB repeats keys
        // already seen.
        for (int i = 0; text.size() < 50u * 1000 * 1000; ++i)
            text += "\"toolcarrier" + std::to_string(i % 12) + "\":{\"cmd\":\"SP1\",\"speed\":\"VS30;\",\"pressure\":\"FS120;\"},";
        const auto cfg = cut_core::ParsePluginConfigText(text + "}}", "hostile");
        return "client " + cfg.clientname + ", " + std::to_string(cfg.toolCarriers.size()) + " carriers";
    }});
    c.push_back({"plugin config: 1e400, -0, NaN", [] {
        const auto cfg = cut_core::ParsePluginConfigText(
            "{\"communication\":{\"comPort\":{\"baudRate\":1e400,\"dataBits\":-0,\"stopBits\":NaN,\"parity\":99999999999999999999},"
            "\"tcpIp\":{\"port\":-1e400,\"maxPacketSize\":4294967296}},\"toolSet\":{\"toolcarrier1\":{\"compensation\":{\"offcenter\":\"1e400\",\"overcut\":\"NaN\",\"slop\":\"-0\"}}}}",
            "hostile");
        return "baud " + std::to_string(cfg.com.baudRate) + ", port " + std::to_string(cfg.tcp.port);
    }});
    // --- host: settings store ---
    c.push_back({"settings: 1e6 nested brackets", [] {
        return SettingsResult("{\"a\":" + Repeat("[", 1000000) + Repeat("]", 1000000) + "}");
    }});
    c.push_back({"settings: 50 MB file", [] {
        std::string text = "{";
        for (int i = 0; text.size() < 50u * 1000 * 1000; ++i) text += "\"k" + std::to_string(i) + "\":{\"v\":\"" + Repeat("x", 80) + "\"},";
        // Each quadruple backslash in the literal is two backslashes in the file and one after
        // JSON decoding; this key comes last, after the 50 MB of filler.
        return SettingsResult(text + "\"Software\\\\Ormel\\\\OrmelDesk\\\\CutTool\\\\Connection\":{\"TcpHost\":\"127.0.0.1\"}}");
    }});
    c.push_back({"settings: 1e400, -0, NaN", [] {
        return SettingsResult("{\"Software\\\\Ormel\\\\OrmelDesk\\\\CutTool\\\\Connection\":{\"PortType\":1e400,\"TcpPort\":-0,"
                              "\"BaudRate\":18446744073709551616,\"TcpHost\":\"127.0.0.1\"}}");
    }});
    // --- host: scan-and-cut helpers ---
    c.push_back({"scan helpers: 1e6 commands", [] {
        // 500000 repeats of a line and a curve give 1e6 commands besides the move and the close.
        const std::string d = "M0 0 " + Repeat("L1.5 2.5 C1 2 3 4 5 6 ", 500000) + "Z";
        const std::string moved = cut_core::TranslatePathData(d, 12.34, -56.78);
        const auto extent = cut_core::VerticalExtent(moved);
        // 333334 repeats of three pen commands, 1000002 in all.
        const std::string hpgl = "IN;" + Repeat("PU-100,0;PD99999,5;PD50,50,60,60,70,70;", 333334);
        const std::string clipped = cut_core::ClipX(hpgl, 4000);
        return std::to_string(moved.size()) + " bytes moved, extent " + (extent ? "yes" : "no") + ", " +
               std::to_string(clipped.size()) + " bytes clipped";
    }});
    c.push_back({"scan helpers: 1e400, -0, NaN", [] {
        std::string out;
        for (const char* d : {"M1e400 1e400 L-0 -0 Z", "M0 NaN L1 inf", "M0 0 L1e308 -1e308 C1e308 1e308 1e308 1e308 1e308 1e308"}) {
            out += cut_core::TranslatePathData(d, 1e308, -1e308).substr(0, 40) + " | ";
            const auto e = cut_core::VerticalExtent(d);
            out += e ? std::to_string(e->first) + ".." + std::to_string(e->second) + " | " : "none | ";
        }
        out += cut_core::ClipX("PU1e400,0;PD-0,NaN;PD99999999999999999999,1;", 2147483647) + " | ";
        // INT64_MIN is the most negative value the placeholder can receive.
        out += cut_core::FillPlaceholder("SC{XLENGTH};", "{XLENGTH}", INT64_MIN);
        return out;
    }});
    // --- host: preview reader ---
    c.push_back({"preview: 1e6 pen moves", [] { return PreviewResult("IN;" + Repeat("PU0,0;PD400,0;PD400,400;", 333334)); }});
    c.push_back({"preview: 1e6 separators and 10 MB number", [] {
        // One million empty separators, then a pen-down whose first number has 1e7 digits.
        return PreviewResult(Repeat(";", 1000000) + "PD" + Repeat("9", 10000000) + ",1;PU0,0;");
    }});
    c.push_back({"preview: 1e400, -0, NaN", [] {
        return PreviewResult("FSIZE 1e400,1e400;PU-0,-0;PD1e400,1;PDNaN,1;PD1e308,1e308;PD-1e308,-1e308;PD0,0;");
    }});
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults: 60 seconds of CPU and 2048 MB of peak memory per case.
    double seconds = 60;
    long mb = 2048;
    std::vector<std::string> filters;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // atof and atol yield 0 for text that is not a number; a flag given as the last argument
        // has no value and is taken as a filter.
        if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--mb" && i + 1 < argc) mb = std::atol(argv[++i]);
        else filters.push_back(a);
    }
    int failures = 0;
    for (const Case& k : Cases()) {
        if (!filters.empty()) {
            bool hit = false;
            // A case runs when its name contains any filter, compared case-sensitively; with no
            // filters every case runs.
            for (const auto& f : filters) hit = hit || std::string_view(k.name).find(f) != std::string_view::npos;
            if (!hit) continue;
        }
        int pipefd[2];
        // Each case gets its own pipe to carry the child's outcome text back.
        if (pipe(pipefd) != 0) return 2;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipefd[0]);
            // Bounds the case itself: past them the child dies and the case fails.
            rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1};
            setrlimit(RLIMIT_CPU, &cpu);
            alarm(static_cast<unsigned>(seconds * 3));
            const std::string outcome = k.run();
            (void)!write(pipefd[1], outcome.data(), outcome.size());
            // _exit ends the child without running exit handlers or flushing stdio buffers copied
            // from the parent.
            _exit(0);
        }
        // The parent closes its write end so that read sees end of file once the child's end
        // closes.
        close(pipefd[1]);
        std::string outcome;
        char buf[4096];
        for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) outcome.append(buf, static_cast<std::size_t>(n));
        close(pipefd[0]);
        int status = 0;
        rusage usage{};
        // wait4 reaps this child and fills usage with its own CPU time and peak memory.
        wait4(pid, &status, 0, &usage);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // User plus system time of the child, seconds and microseconds combined.
        const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        // ru_maxrss is taken as kilobytes, its unit on Linux.
        const long peak_mb = usage.ru_maxrss / 1024;
        // A pass needs a normal exit with status 0 and peak memory within the bound; any death by
        // signal, from abort, the CPU limit or the alarm, fails.
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && peak_mb <= mb;
        if (!ok) ++failures;
        std::printf("%s  %-48s cpu %6.2f s  wall %6.2f s  peak %5ld MB  %s\n", ok ? "ok  " : "FAIL", k.name, cpu, wall,
                    peak_mb,
                    WIFEXITED(status) ? outcome.substr(0, 160).c_str()
                                      : ("killed by signal " + std::to_string(WTERMSIG(status))).c_str());
        // Flushing after each line keeps results visible when output is piped and leaves nothing
        // buffered for the next fork to copy.
        std::fflush(stdout);
    }
    // 1 when any case failed; a failed pipe has already returned 2.
    return failures == 0 ? 0 : 1;
}
