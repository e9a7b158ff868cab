// SPDX-License-Identifier: MIT
#include "core/svg/svg_intake_paths.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/svg/number.h"
#include "core/svg/path_data.h"
#include "core/svg/svg_document.h"
#include "core/svg/svg_intake.h"

namespace vexplot {
namespace {

// A JSON string: quotes, backslashes and control characters escaped; a byte
// that does not start a well-formed UTF-8 sequence (an attribute may carry
// one through a character reference) becomes U+FFFD, so the text always
// parses as JSON.
void append_json_string(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
            ++i;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            const std::size_t extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
            std::uint32_t cp = c & (extra == 1 ? 0x1Fu : extra == 2 ? 0x0Fu : 0x07u);
            bool ok = extra > 0 && i + extra < s.size();
            for (std::size_t k = 1; ok && k <= extra; ++k) {
                const auto cc = static_cast<unsigned char>(s[i + k]);
                ok = (cc & 0xC0) == 0x80;
                cp = (cp << 6) | (cc & 0x3Fu);
            }
            if (ok && extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
            if (ok && extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
            if (ok) {
                out.append(s.substr(i, extra + 1));
                i += extra + 1;
            } else {
                out += "\\ufffd";
                ++i;
            }
        }
    }
    out.push_back('"');
}

// A millimetre value as the engine reads path data back: in single
// precision. The shortest text of that float is printed when it reads back
// to the same float through a double, as the reader reads numbers; in the
// rare case it would not (a double rounding), the float's exact value is.
// False for a value beyond single precision.
bool append_mm(std::string& out, double v) {
    if (!svg::fits_float(v)) return false;
    float f = static_cast<float>(v);
    if (f == 0.0f) f = 0.0f;  // no "-0"
    char buf[40];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, f);
    double back = 0.0;
    std::from_chars(buf, r.ptr, back);
    if (static_cast<float>(back) != f) r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(f));
    out.append(buf, r.ptr);
    return true;
}

// Appends " x y" in millimetres; false (nothing appended) when a coordinate
// does not fit single precision.
bool append_point(std::string& out, const Point& p, double mm) {
    const std::size_t mark = out.size();
    out.push_back(' ');
    bool ok = append_mm(out, p.x * mm);
    out.push_back(' ');
    ok = ok && append_mm(out, p.y * mm);
    if (!ok) out.resize(mark);
    return ok;
}

// The path data of one element's subpaths. Quadratic pieces are raised to
// cubics (the same curve). A point beyond single precision in millimetres
// (only at a tiny svg_dpi) ends the element's data before its subpath.
std::string path_data(const std::vector<SvgSubpath>& subpaths, double mm) {
    std::string d;
    for (const SvgSubpath& sub : subpaths) {
        const std::size_t subpath_start = d.size();
        if (!d.empty()) d.push_back(' ');
        d.push_back('M');
        const Point start = sub.segments.front().start;
        bool ok = append_point(d, start, mm);
        // A closed subpath's last line back to its start is what Z draws
        // anyway (the reader adds it the same way); a zero-length one stays,
        // since without it the subpath would have nothing to cut.
        std::size_t count = sub.segments.size();
        const Segment& last = sub.segments.back();
        if (sub.closed && last.kind == SegmentKind::Line && last.end == start && !(last.start == start)) --count;
        for (std::size_t i = 0; i < count; ++i) {
            const Segment& s = sub.segments[i];
            if (!ok) break;
            switch (s.kind) {
                case SegmentKind::Line:
                    d += " L";
                    ok = append_point(d, s.end, mm);
                    break;
                case SegmentKind::Quad: {
                    const Point c1{s.start.x + 2.0 / 3.0 * (s.c1.x - s.start.x),
                                   s.start.y + 2.0 / 3.0 * (s.c1.y - s.start.y)};
                    const Point c2{s.end.x + 2.0 / 3.0 * (s.c1.x - s.end.x), s.end.y + 2.0 / 3.0 * (s.c1.y - s.end.y)};
                    d += " C";
                    ok = append_point(d, c1, mm) && append_point(d, c2, mm) && append_point(d, s.end, mm);
                    break;
                }
                case SegmentKind::Cubic:
                    d += " C";
                    ok = append_point(d, s.c1, mm) && append_point(d, s.c2, mm) && append_point(d, s.end, mm);
                    break;
            }
        }
        if (!ok) {
            d.resize(subpath_start);
            return d;
        }
        if (sub.closed) d += " Z";
    }
    return d;
}

// Writes each drawn element as the reader hands it over: its path data
// through the intake's own reading of the path, one element at a time, so
// nothing but the output text grows with the drawing.
class ElementWriter final : public svg::PathSink {
public:
    ElementWriter(std::string& out, double mm) : out_(out), mm_(mm) {}

    bool wants_paint() const override { return true; }
    std::vector<svg::Command>& commands() override { return commands_; }
    void stroke(const std::optional<svg::Fill>& stroke, const std::vector<double>& dash) override {
        stroke_ = stroke;
        dash_ = dash;
    }
    void shape(std::string_view element, std::string_view id, std::int32_t) override {
        element_.assign(element);
        id_.assign(id);
    }
    void path(const svg::Affine& transform, std::size_t first, const std::optional<svg::Fill>& fill) override {
        subpaths_.clear();
        append_subpaths(transform, std::span<const svg::Command>(commands_).subspan(first), fill_color_of(fill),
                        subpaths_);
        commands_.clear();
        if (subpaths_.empty()) return;
        const std::string d = path_data(subpaths_, mm_);
        if (d.empty()) return;
        if (written_++ > 0) out_.push_back(',');
        out_ += "{\"id\":";
        append_json_string(out_, id_);
        out_ += ",\"element\":";
        append_json_string(out_, element_);
        out_ += ",\"d\":";
        append_json_string(out_, d);
        out_ += ",\"color\":";
        // The stroke's colour when it is a plain colour, else the fill's.
        std::optional<std::string> colour = fill_color_of(stroke_);
        if (!colour) colour = fill_color_of(fill);
        if (colour) append_json_string(out_, *colour);
        else out_ += "null";
        out_ += ",\"dash\":";
        append_dash(transform);
        out_ += "}";
    }
    void skipped(std::string_view kind) override {
        for (auto& [name, count] : skipped_) {
            if (name == kind) {
                ++count;
                return;
            }
        }
        skipped_.emplace_back(std::string(kind), 1);
    }
    void viewport(double width, double height) override {
        width_ = width;
        height_ = height;
    }

    double width() const { return width_; }
    double height() const { return height_; }
    const std::vector<std::pair<std::string, std::size_t>>& skipped_kinds() const { return skipped_; }

private:
    // The dash lengths in millimetres along the path: scaled by the
    // transform's mean scale (exact for uniform scales and rotations).
    void append_dash(const svg::Affine& t) {
        out_ += "[";
        const double scale = std::sqrt(std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c));
        const std::size_t open = out_.size();
        for (double v : dash_) {
            if (out_.size() > open) out_.push_back(',');
            if (!append_mm(out_, v * scale * mm_)) {
                out_.resize(open);  // a dash beyond range: no pattern rather than a wrong one
                break;
            }
        }
        out_ += "]";
    }

    std::string& out_;
    double mm_;
    std::vector<svg::Command> commands_;
    std::vector<SvgSubpath> subpaths_;
    std::optional<svg::Fill> stroke_;
    std::vector<double> dash_;
    std::string element_;
    std::string id_;
    std::size_t written_ = 0;
    double width_ = 0.0;
    double height_ = 0.0;
    std::vector<std::pair<std::string, std::size_t>> skipped_;
};

}  // namespace

Result<std::string> svg_paths_json(std::string_view svg_text, const CutConfig& config) {
    const double dpi = config.svg_dpi;
    if (!(dpi > 0) || !std::isfinite(dpi)) {
        return Result<std::string>::failure(ErrorKind::InvalidConfig,
                                            "svg_dpi 必须 > 0，实际 " + shortest_number(dpi));
    }
    svg::ParseOptions options;
    options.dpi = dpi;
    const double mm = 25.4 / dpi;
    std::string paths;
    ElementWriter writer(paths, mm);
    svg::WalkResult walked = svg::walk_paths(svg_text, options, writer);
    if (!walked.ok) return Result<std::string>::failure(ErrorKind::SvgParse, std::move(walked.error));

    std::string out = "{\"width\":";
    if (!append_mm(out, writer.width() * mm)) out += "null";
    out += ",\"height\":";
    if (!append_mm(out, writer.height() * mm)) out += "null";
    out += ",\"paths\":[";
    out += paths;
    out += "],\"skipped\":[";
    bool first = true;
    for (const auto& [kind, count] : writer.skipped_kinds()) {
        if (!first) out.push_back(',');
        first = false;
        out += "{\"kind\":";
        append_json_string(out, kind);
        out += ",\"count\":" + std::to_string(count) + "}";
    }
    out += "]}";
    return Result<std::string>::success(std::move(out));
}

}  // namespace vexplot
