#include "svg_intake_paths.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>

#include "svg/path_data.h"
#include "svg/svg_document.h"
#include "svg_intake.h"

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

// Stroke colour when the stroke is a plain colour, else the fill's.
std::optional<std::string> colour_of(const svg::Node& node) {
    if (auto stroke = fill_color_of(node.stroke)) return stroke;
    return fill_color_of(node.fill);
}

// The dash lengths in millimetres along the path: scaled by the transform's
// mean scale (exact for the usual uniform scales and rotations).
void append_dash(std::string& out, const svg::Node& node, double mm) {
    out += "[";
    const svg::Affine& t = node.transform;
    const double scale = std::sqrt(std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c));
    const std::size_t open = out.size();
    for (double v : node.dash) {
        if (out.size() > open) out.push_back(',');
        if (!append_mm(out, v * scale * mm)) {
            out.resize(open);  // a dash beyond range: no pattern rather than a wrong one
            break;
        }
    }
    out += "]";
}

}  // namespace

Result<std::string> svg_paths_json(std::string_view svg_text, const CutConfig& config) {
    const double dpi = config.svg_dpi;
    if (!(dpi > 0) || !std::isfinite(dpi)) {
        return Result<std::string>::failure(ErrorKind::InvalidConfig,
                                            "svg_dpi 必须 > 0，实际 " + shortest_number(dpi));
    }
    svg::ParseOptions options;
    options.dpi = dpi;
    svg::ParseResult parsed = svg::parse_document(svg_text, options);
    if (!parsed.ok) return Result<std::string>::failure(ErrorKind::SvgParse, std::move(parsed.error));
    const double mm = 25.4 / dpi;

    std::string out = "{\"width\":";
    if (!append_mm(out, parsed.document.width * mm)) out += "null";
    out += ",\"height\":";
    if (!append_mm(out, parsed.document.height * mm)) out += "null";
    out += ",\"paths\":[";
    bool first = true;
    for (svg::Node& node : parsed.document.nodes) {
        if (node.kind != svg::NodeKind::Path) continue;
        // The intake's own reading of the element, one node at a time; its
        // commands are released as soon as it is written.
        svg::Document one;
        one.nodes.push_back(std::move(node));
        const std::vector<SvgSubpath> subpaths = collect_subpaths(one);
        const svg::Node& n = one.nodes.front();
        if (subpaths.empty()) continue;
        const std::string d = path_data(subpaths, mm);
        if (d.empty()) continue;
        if (!first) out.push_back(',');
        first = false;
        out += "{\"id\":";
        append_json_string(out, n.id);
        out += ",\"element\":";
        append_json_string(out, n.element);
        out += ",\"d\":";
        append_json_string(out, d);
        out += ",\"color\":";
        if (const auto colour = colour_of(n)) append_json_string(out, *colour);
        else out += "null";
        out += ",\"dash\":";
        append_dash(out, n, mm);
        out += "}";
    }
    out += "],\"skipped\":[";
    for (std::size_t i = 0; i < parsed.document.skipped.size(); ++i) {
        const svg::SkippedElements& s = parsed.document.skipped[i];
        if (i > 0) out.push_back(',');
        out += "{\"kind\":";
        append_json_string(out, s.kind);
        out += ",\"count\":" + std::to_string(s.count) + "}";
    }
    out += "]}";
    return Result<std::string>::success(std::move(out));
}

}  // namespace vexplot
