// SPDX-License-Identifier: MIT
#include "conversion/drawing_job.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "vexplot.h"

namespace cut_core {
namespace {

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (path.empty() || std::filesystem::is_directory(p, ec)) return false;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    // Reads in 64 KiB chunks and appends to whatever `text` already holds, so callers pass an
    // empty string. A read error after some data still returns false and leaves the partial text
    // in `text`.
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return !failed;
}

// Joins a count, a kind and the element word, e.g. 1 and "text" give "1 text element", 3 and
// "image" give "3 image elements"; zero takes the plural too.
std::string Plural(std::uint64_t count, std::string_view what) {
    return std::to_string(count) + " " + std::string(what) + (count == 1 ? " element" : " elements");
}

// std::to_chars without a format writes the shortest text that reads back to the same double, so
// 2.5 becomes "2.5" and 3.0 becomes "3", with no trailing zeros.
std::string ShortestNumber(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The engine's error text without its own (Chinese) heading.
std::string EngineDetail(std::string text) {
    // Only a heading at the very start is cut, because rfind from position 0 is a prefix test. The
    // first of the three headings that matches wins, and text with none is returned whole.
    for (std::string_view heading : {"SVG 解析失败: ", "配置无效: ", "内部错误: "}) {
        if (text.rfind(heading, 0) == 0) return text.substr(heading.size());
    }
    return text;
}

// Only the error is set; unlike the success path in JobFromSvgText, ok is never set true here.
CutJob Failed(std::string error) {
    CutJob job;
    job.error = std::move(error);
    return job;
}

// Job paths from the engine's list. Ids must tell paths apart (cut by colour
// finds its paths by id): an element without one, or one drawn again through
// use, gets "<element>-<n>", n counting the paths, never a name in use.
std::vector<CutJobPath> PathsFromList(nlohmann::json& list) {
    // The first pass takes every non-empty string id, including those on entries later skipped for
    // lacking path data, so a generated name never equals an id written in the drawing.
    std::unordered_set<std::string> taken;
    for (const auto& p : list) {
        const auto id = p.find("id");
        if (id != p.end() && id->is_string() && !id->get_ref<const std::string&>().empty())
            taken.insert(id->get<std::string>());
    }
    std::unordered_set<std::string> used;
    std::vector<CutJobPath> paths;
    paths.reserve(list.size());
    std::size_t index = 0;
    for (auto& p : list) {
        // index counts every entry, skipped ones too, so generated numbers follow list position:
        // the third entry, without an id and with element "rect", becomes "rect-3", or "rect-4"
        // when "rect-3" is taken.
        ++index;
        CutJobPath path;
        const auto d = p.find("d");
        if (d == p.end() || !d->is_string()) continue;
        // The path data is moved out of the parsed list, so the caller's list is changed and its
        // "d" values must not be read again.
        path.d = std::move(d->get_ref<std::string&>());
        std::string id = p.value("id", std::string());
        // Duplicates are checked against `used`, not `taken`, so the first entry with a given id
        // keeps it and only later ones are renamed.
        if (id.empty() || used.count(id)) {
            const std::string stem = p.value("element", std::string("path"));
            for (std::size_t n = index;; ++n) {
                id = stem + "-" + std::to_string(n);
                if (!taken.count(id) && !used.count(id)) break;
            }
        }
        used.insert(id);
        path.id = std::move(id);
        const auto color = p.find("color");
        if (color != p.end() && color->is_string()) path.strokeColor = color->get<std::string>();
        const auto dash = p.find("dash");
        // Non-numeric dash entries are dropped and the rest joined with commas, e.g. [4, 2.5]
        // becomes "4,2.5"; an array with no numbers leaves the path undashed.
        if (dash != p.end() && dash->is_array()) {
            for (const auto& v : *dash) {
                if (!v.is_number()) continue;
                if (!path.dashArray.empty()) path.dashArray += ",";
                path.dashArray += ShortestNumber(v.get<double>());
            }
        }
        path.dashed = !path.dashArray.empty();
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

// The dpi in this text and kDrawingSvgDpi are written separately, so a change to one must be made
// in the other.
std::string DrawingReadConfig() { return "{\"svg_dpi\": 96}"; }

CutJob JobFromSvgText(const std::string& svg, const std::string& documentName) {
    // A NUL would end the text early for the engine; such a file is binary.
    if (svg.find('\0') != std::string::npos) return Failed("not an SVG drawing: the file holds binary data");
    // Leading white space is skipped so a cut job whose JSON starts after a blank line or
    // indentation is still recognised before the engine is called.
    const std::size_t first = svg.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && svg[first] == '{')
        return Failed("not an SVG drawing: the file holds JSON (a cut job is opened with --job)");
    char* json = nullptr;
    char* error = nullptr;
    // Both engine strings are released with vexplot_free_string on the failure path and on the
    // success path before the function returns.
    const std::int32_t status = vexplot_svg_paths(svg.c_str(), DrawingReadConfig().c_str(), &json, &error);
    if (status != VEXPLOT_OK) {
        // The detail is copied out before the strings are freed; without engine text, the status's
        // own text stands in.
        std::string detail = error ? EngineDetail(error) : std::string(vexplot_status_text(status));
        vexplot_free_string(json);
        vexplot_free_string(error);
        // The only argument the engine can refuse here is the text itself.
        if (status == VEXPLOT_INVALID_CONFIG) detail = "the file is not UTF-8 text";
        return Failed("not an SVG drawing: " + detail);
    }
    // Parsed with exceptions off, so malformed output yields a discarded value, tested below,
    // instead of throwing; a null text parses as empty and is discarded too.
    nlohmann::json list = nlohmann::json::parse(json ? std::string_view(json) : std::string_view(), nullptr, false);
    vexplot_free_string(json);
    vexplot_free_string(error);
    if (list.is_discarded() || !list.is_object()) return Failed("the engine's path list cannot be read");

    CutJob job;
    job.documentName = documentName;
    job.source = "svg";
    job.unit = "mm";
    job.displayUnit = "mm";
    // Entries with an empty kind or a zero count are dropped, so SkippedSummary reports only kinds
    // with at least one element.
    if (auto skipped = list.find("skipped"); skipped != list.end() && skipped->is_array()) {
        for (const auto& s : *skipped) {
            SkippedElements e;
            e.kind = s.value("kind", std::string());
            e.count = s.value("count", std::uint64_t{0});
            if (!e.kind.empty() && e.count > 0) job.skipped.push_back(std::move(e));
        }
    }
    if (auto paths = list.find("paths"); paths != list.end() && paths->is_array()) job.paths = PathsFromList(*paths);
    job.pathCount = job.paths.size();
    // With no paths the job stays not ok, e.g. "the drawing has nothing to cut: 2 text elements
    // skipped: convert text to paths first".
    if (job.paths.empty()) {
        const std::string why = SkippedSummary(job.skipped);
        job.error = "the drawing has nothing to cut" + (why.empty() ? std::string(" (no paths or shapes)") : ": " + why);
        return job;
    }
    job.ok = true;
    return job;
}

CutJob LoadJobFromSvg(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return Failed("cannot open drawing file");
    return JobFromSvgText(text, std::filesystem::path(path).filename().string());
}

bool IsDrawingFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (path.empty() || std::filesystem::is_directory(p, ec)) return false;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    // Only the first 256 bytes are read; a short file yields fewer and a failed read none, so an
    // empty file is not a drawing.
    char head[256];
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    std::string_view s(head, n);
    // The UTF-8 byte-order mark is dropped first; if nothing but white space fills the head, the
    // file counts as a cut job.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && s[first] == '<';
}

CutJob LoadJobFromFile(const std::string& path) {
    // Any file whose head is not '<' goes to the cut job loader, including one that cannot be
    // opened.
    return IsDrawingFile(path) ? LoadJobFromSvg(path) : LoadCutJob(path);
}

CutJob LoadJob(const std::string& path, JobFileKind kind) {
    return kind == JobFileKind::Drawing ? LoadJobFromSvg(path) : LoadCutJob(path);
}

std::string SkippedSummary(const std::vector<SkippedElements>& skipped) {
    std::string out;
    for (const SkippedElements& s : skipped) {
        if (!out.empty()) out += "; ";
        // The three known kinds get their own advice; any other kind is named as the engine gave
        // it, e.g. kind "pattern" with count 1 gives "1 pattern element skipped: they hold no
        // paths to cut".
        if (s.kind == "text") {
            out += Plural(s.count, "text") + " skipped: convert text to paths first";
        } else if (s.kind == "image") {
            out += Plural(s.count, "image") + " skipped: bitmaps cannot be cut, trace them to paths first";
        } else if (s.kind == "use") {
            out += Plural(s.count, "use") + " skipped: they refer to other files";
        } else {
            out += Plural(s.count, s.kind) + " skipped: they hold no paths to cut";
        }
    }
    return out;
}

}  // namespace cut_core
