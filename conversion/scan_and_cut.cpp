// SPDX-License-Identifier: MIT
#include "conversion/scan_and_cut.h"

#include <algorithm>
#include <cmath>

#include "conversion/engine_bridge.h"
#include "conversion/job_conversion.h"
#include "conversion/pen_moves.h"
#include "conversion/text_number.h"
#include "conversion/vendor/vendor_adapter.h"
#include "conversion/device_geometry.h"

namespace cut_core {
namespace {

constexpr double kUnitsPerMm = kHostDeviceGeometry.unitsPerMm;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An SVG number at `i` (sign, digits, fraction, exponent); advances `i`.
std::optional<double> ReadSvgNumber(std::string_view s, std::size_t& i) {
    std::size_t p = i;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        negative = s[p] == '-';
        ++p;
    }
    const std::size_t start = p;
    std::size_t digits = 0;
    while (p < s.size() && IsDigit(s[p])) ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && IsDigit(s[p])) ++p, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
        if (q < s.size() && IsDigit(s[q])) {
            while (q < s.size() && IsDigit(s[q])) ++q;
            p = q;
        }
    }
    std::size_t used = 0;
    auto v = ReadLeadingNumber(s.substr(start, p - start), &used);
    // The whole scanned span must be consumed; otherwise the number is rejected rather than read
    // in part.
    if (!v || used != p - start) return std::nullopt;
    i = p;
    return negative ? -*v : *v;
}

// Writes a path-format move with both coordinates formatted to no decimals, for example "PU" with
// 12 and 3 gives "PU12,3;".
std::string Point(const char* pen, double x, double y) {
    return std::string(pen) + FormatFixed(x, 0) + "," + FormatFixed(y, 0) + ";";
}

}  // namespace

// An empty placeholder returns the text unchanged, since searching for it would match at every
// position. Searching resumes after the inserted number, so a number cannot be matched again.
// "X{OFFSETX}" with 1200 gives "X1200".
std::string FillPlaceholder(std::string text, std::string_view placeholder, std::int64_t value) {
    if (placeholder.empty()) return text;
    const std::string number = FormatInteger(value);
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + number.size())) {
        text.replace(at, placeholder.size(), number);
    }
    return text;
}

// Only absolute M, L, C and Z separated by blanks are moved, with even arguments shifted by dx and
// odd ones by dy. Any other command, a comma, implicit repeated numbers or a non-finite result
// returns the input unmoved. For example, "M10 20L30 40" with dx 5 and dy -2 gives "M15 18L35 38".
std::string TranslatePathData(const std::string& d, double dx, double dy) {
    if (d.empty() || (dx == 0.0 && dy == 0.0)) return d;
    std::string out;
    out.reserve(d.size() + 16);
    std::size_t i = 0;
    const std::string_view s(d);
    while (i < s.size()) {
        const char c = s[i];
        if (IsSpace(c)) {
            out += c;
            ++i;
            continue;
        }
        int count;
        switch (c) {
            case 'M': case 'L': count = 2; break;
            case 'C': count = 6; break;
            case 'Z': count = 0; break;
            default: return d;  // relative or other commands, commas, repeated numbers
        }
        out += c;
        ++i;
        for (int k = 0; k < count; ++k) {
            while (i < s.size() && IsSpace(s[i])) out += s[i++];
            auto v = ReadSvgNumber(s, i);
            if (!v) return d;
            const double moved = *v + ((k % 2 == 0) ? dx : dy);
            if (!std::isfinite(moved)) return d;
            out += FormatGeneral6(moved);
        }
    }
    return out;
}

// Follows the current point and the subpath start through absolute and relative commands, and adds
// each end point and control-point y. A Bézier curve lies within its control points, so its extent
// is covered. For an arc, only the end point counts. Reading stops at the first malformed token,
// and the extent of what was read so far is returned; NaN values are ignored.
std::optional<std::pair<double, double>> VerticalExtent(std::string_view d) {
    bool any = false;
    double minY = 0.0;
    double maxY = 0.0;
    auto add = [&](double y) {
        if (std::isnan(y)) return;
        if (!any) {
            minY = maxY = y;
            any = true;
        } else {
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    };
    auto isSep = [](char c) { return IsSpace(c) || c == ','; };
    auto isCommand = [](char c) {
        switch (c) {
            case 'M': case 'A': case 'C': case 'H': case 'L': case 'Q': case 'S': case 'T': case 'V': case 'Z':
            case 'm': case 'a': case 'c': case 'h': case 'l': case 'q': case 's': case 't': case 'v': case 'z':
                return true;
            default:
                return false;
        }
    };

    double cx = 0.0, cy = 0.0, sx = 0.0, sy = 0.0;
    double cubicY = 0.0, quadX = 0.0, quadY = 0.0;
    char prev = 0;  // upper-case letter of the previous segment, for S/T reflections
    char cmd = 0;
    std::size_t i = 0;
    while (true) {
        while (i < d.size() && isSep(d[i])) ++i;
        if (i >= d.size()) break;
        const char c = d[i];
        if (isCommand(c)) {
            cmd = c;
            ++i;
            if (c == 'Z' || c == 'z') {
                // Back to the subpath's start, whose y is already counted.
                cx = sx;
                cy = sy;
                prev = 'Z';
            }
            continue;
        }
        if (cmd == 0 || cmd == 'Z' || cmd == 'z') break;  // numbers without a command

        const bool rel = cmd >= 'a' && cmd <= 'z';
        const char up = static_cast<char>(rel ? cmd - 'a' + 'A' : cmd);
        int count = 0;
        switch (up) {
            case 'M': case 'L': case 'T': count = 2; break;
            case 'H': case 'V': count = 1; break;
            case 'S': case 'Q': count = 4; break;
            case 'C': count = 6; break;
            case 'A': count = 7; break;
            default: break;
        }
        double a[7] = {};
        bool ok = true;
        for (int k = 0; k < count && ok; ++k) {
            while (i < d.size() && isSep(d[i])) ++i;
            if (up == 'A' && (k == 3 || k == 4)) {
                // Arc flags are single digits and may touch what follows.
                if (i < d.size() && (d[i] == '0' || d[i] == '1')) {
                    a[k] = d[i] == '1' ? 1.0 : 0.0;
                    ++i;
                } else {
                    ok = false;
                }
                continue;
            }
            auto v = ReadSvgNumber(d, i);
            if (!v) ok = false;
            else a[k] = *v;
        }
        if (!ok) break;

        // Relative commands are offset from the current point; absolute ones from zero.
        const double ox = rel ? cx : 0.0;
        const double oy = rel ? cy : 0.0;
        switch (up) {
            case 'M':
                cx = a[0] + ox;
                cy = a[1] + oy;
                sx = cx;
                sy = cy;
                add(cy);
                cmd = rel ? 'l' : 'L';  // further pairs are line-tos
                break;
            case 'L':
                cx = a[0] + ox;
                cy = a[1] + oy;
                add(cy);
                break;
            case 'H':
                cx = a[0] + ox;
                add(cy);
                break;
            case 'V':
                cy = a[0] + oy;
                add(cy);
                break;
            case 'C':
                // The second control point's y is kept so that a following S can reflect it.
                add(a[1] + oy);
                cubicY = a[3] + oy;
                add(cubicY);
                cx = a[4] + ox;
                cy = a[5] + oy;
                add(cy);
                break;
            case 'S': {
                // The reflected first control point counts like a written one.
                add((prev == 'C' || prev == 'S') ? 2 * cy - cubicY : cy);
                cubicY = a[1] + oy;
                add(cubicY);
                cx = a[2] + ox;
                cy = a[3] + oy;
                add(cy);
                break;
            }
            case 'Q':
                quadX = a[0] + ox;
                quadY = a[1] + oy;
                add(quadY);
                cx = a[2] + ox;
                cy = a[3] + oy;
                add(cy);
                break;
            case 'T': {
                // T reflects the previous quadratic control point through the current point;
                // otherwise the control point is the current point. With cy 10 and quadY 4, the
                // new control y is 16.
                const bool reflect = prev == 'Q' || prev == 'T';
                quadX = reflect ? 2 * cx - quadX : cx;
                quadY = reflect ? 2 * cy - quadY : cy;
                add(quadY);
                cx = a[0] + ox;
                cy = a[1] + oy;
                add(cy);
                break;
            }
            case 'A':
                cx = a[5] + ox;
                cy = a[6] + oy;
                add(cy);
                break;
            default:
                break;
        }
        // Z has already set prev to 'Z' and skipped this line, so an S or T after a close does not
        // reflect.
        prev = up;
    }
    if (!any) return std::nullopt;
    return std::make_pair(minY, maxY);
}

// Keeps the part of each pen-down segment whose x lies in [0, limit]. The pen starts at 0,0, and
// the current point advances on every move, including dropped ones. Pen-up moves outside the band
// are dropped, and other statements are copied. A limit of 0 or less returns the text unchanged.
std::string ClipX(std::string_view text, std::int32_t limit) {
    if (limit <= 0) return std::string(text);
    const double lim = limit;
    std::string out;
    out.reserve(text.size());
    double curX = 0.0;
    double curY = 0.0;
    auto inside = [lim](double x) { return x >= 0.0 && x <= lim; };
    CutterStatements statements(text);
    std::string_view statement;
    auto keep = [&] {
        out += statement;
        out += ';';
    };
    while (statements.Next(statement)) {
        const std::optional<PenMove> move = StatementMove(statement);
        if (!move) {
            keep();
            continue;
        }
        const double x0 = curX;
        const double y0 = curY;
        const double x1 = move->x;
        const double y1 = move->y;
        curX = x1;
        curY = y1;
        if (!move->penDown) {
            if (inside(x1)) keep();
            continue;
        }
        if (inside(x0) && inside(x1)) {
            keep();
            continue;
        }
        // Both ends lie beyond the same edge, so nothing of the segment is visible.
        if ((x0 < 0.0 && x1 < 0.0) || (x0 > lim && x1 > lim)) continue;
        // Finds where the segment crosses each edge and keeps the range between them. From (-10,0)
        // to (10,20) with limit 100: dx is 20, ta is 0.5 and tb is 5.5, so t0 is 0.5 and t1 is 1.
        // The output is "PU0,10;PD10,20;".
        const double dx = x1 - x0;
        double t0 = 0.0;
        double t1 = 1.0;
        if (dx != 0.0) {
            const double ta = (0.0 - x0) / dx;
            const double tb = (lim - x0) / dx;
            t0 = std::max(0.0, std::min(ta, tb));
            t1 = std::min(1.0, std::max(ta, tb));
        }
        // The small tolerance keeps a segment that only grazes an edge.
        if (t0 > t1 + 1e-9) continue;
        const double dy = y1 - y0;
        // When the segment enters from outside, the pen first lifts to the entry point, since the
        // move that led there was dropped.
        if (!inside(x0)) out += Point("PU", x0 + t0 * dx, y0 + t0 * dy);
        out += Point("PD", x0 + t1 * dx, y0 + t1 * dy);
        if (t1 < 0.999999999 && inside(x1)) out += Point("PU", x1, y1);
    }
    return out;
}

// The feed goes before the first "!PG;" if there is one, otherwise at the end. A length of 3000
// adds "PU3000,0;".
std::string AddFeedMove(std::string_view text, std::int32_t length) {
    const std::string feed = "PU" + FormatInteger(length) + ",0;";
    std::string out(text);
    const std::size_t at = out.find("!PG;");
    if (at == std::string::npos) out += feed;
    else out.insert(at, feed);
    return out;
}

// Only path-format moves are shifted and rewritten with whole-number coordinates; a dialect's
// moves and all other statements are copied unshifted.
std::string ShiftMoves(std::string_view text, double dx, double dy) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    CutterStatements statements(text);
    std::string_view statement;
    while (statements.Next(statement)) {
        if (const std::optional<PenMove> move = StatementMove(statement)) {
            out += Point(move->penDown ? "PD" : "PU", move->x + dx, move->y + dy);
        } else {
            out += statement;
            out += ';';
        }
    }
    return out;
}

ScanAndCutResult ConvertScanAndCut(const CutJob& job, const ConversionOptions& options, const PluginConfig& config,
                                   bool withPreview) {
    ScanAndCutResult result;
    if (!job.ok || !job.isScanAndCut) {
        result.error = "not a ScanAndCut job";
        return result;
    }
    const ScanArea& area = job.scanArea;
    if (!area.valid) {
        result.error = "missing scan area metadata";
        return result;
    }
    // The page paths are preferred when present, and the job's paths are used otherwise.
    const std::vector<CutJobPath>& source = job.pagePaths.empty() ? job.paths : job.pagePaths;
    if (source.empty()) {
        result.error = "no page paths for ScanAndCut";
        return result;
    }
    // A segment count below 1 is treated as 1, and a count above kMaxScanSegments is rejected.
    const std::int32_t n = std::max<std::int32_t>(1, area.segments);
    if (n > kMaxScanSegments) {
        result.error = "too many ScanAndCut segments: " + FormatInteger(n);
        return result;
    }

    // The offsets and lengths are device units, truncated to integers.
    const std::int32_t offsetX = TruncToInt32(area.left * kUnitsPerMm);
    const std::int32_t xLength = TruncToInt32((area.right - area.left) * kUnitsPerMm);
    // h is each segment's height in millimetres.
    const double h = (area.bottom - area.top) / n;

    ConversionOptions segmentOptions = options;
    // Segments are converted without the pre-align length.
    segmentOptions.preAlignLength = 0.0;
    const std::int32_t format = DeviceFormatFor(segmentOptions);
    const IVendorAdapter& adapter = AdapterForClient(options.clientId);

    std::vector<ScanSegment> kept;
    for (std::int32_t i = 0; i < n; ++i) {
        ScanSegment seg;
        seg.top = area.top + i * h;
        // The last segment ends exactly at the scan area's bottom, so the sum of the steps cannot
        // fall short of it.
        seg.bottom = (i == n - 1) ? area.bottom : seg.top + h;
        seg.offsetY = TruncToInt32(seg.top * kUnitsPerMm);
        seg.yLength = TruncToInt32((seg.bottom - seg.top) * kUnitsPerMm);
        const bool last = i == n - 1;

        std::vector<CutJobPath> moved;
        for (const auto& p : source) {
            if (!p.cut || p.d.empty()) continue;
            // With several segments, a path goes into each segment its vertical extent overlaps.
            // Only the last segment includes its bottom edge. A path crossing a boundary goes into
            // both segments and is cut apart by ClipX below. A path with no readable extent goes
            // into every segment.
            if (n > 1) {
                if (auto ext = VerticalExtent(p.d)) {
                    const bool below = ext->second >= seg.top;
                    const bool above = last ? ext->first <= seg.bottom : ext->first < seg.bottom;
                    if (!(below && above)) continue;
                }
            }
            CutJobPath copy = p;
            // Moves the segment's top to y 0, and moves x by the truncated device offset converted
            // back to millimetres.
            copy.d = TranslatePathData(p.d, -offsetX / kUnitsPerMm, -seg.top);
            moved.push_back(std::move(copy));
        }

        // The window's preview wants the segment in the path format too: from
        // the same engine run unless that is the device format already.
        std::vector<std::int32_t> formats{format};
        if (withPreview && format != kPathFormat) formats.push_back(kPathFormat);
        std::vector<std::string> texts;
        std::string error;
        // Origin preservation is on, so the translation above is what places the segment. The
        // device format is always first, so texts.front() is the device text.
        if (!ConvertSvgViaEngineFormats(WriteEngineSvg(SelectCutPaths(moved)), segmentOptions, kEngineSvgDpi, formats,
                                        texts, error, true) ||
            texts.front().empty()) {
            continue;  // a failed segment is left out without a message
        }
        std::string hpgl = std::move(texts.front());
        if (withPreview) {
            // Where the segment is cut on the page: device x runs along the
            // drawing's y, device y along its x (the clip above relies on it too).
            std::string path = formats.size() > 1 ? std::move(texts.back()) : hpgl;
            if (n > 1) path = ClipX(path, seg.yLength);
            // Device x runs along the page's y, so the shift is the segment's top in device units
            // for x and offsetX for y.
            seg.preview = ShiftMoves(path, seg.top * kUnitsPerMm, offsetX);
        }
        // Each segment is cut to its own length. Every segment except the last ends with a pen-up
        // feed of that length.
        if (n > 1) hpgl = ClipX(hpgl, seg.yLength);
        if (!last) hpgl = AddFeedMove(hpgl, seg.yLength);
        seg.hpgl = std::move(hpgl);
        // Fills the configured command templates with this segment's offsets and lengths.
        seg.premoveCommand =
            FillPlaceholder(FillPlaceholder(config.scanCutPremoveCmd, "{OFFSETX}", offsetX), "{OFFSETY}", seg.offsetY);
        seg.lengthCommand =
            FillPlaceholder(FillPlaceholder(config.scanCutCmd, "{XLENGTH}", xLength), "{YLENGTH}", seg.yLength);
        kept.push_back(std::move(seg));
    }
    if (kept.empty()) {
        result.error = "ScanAndCut produced no segments";
        return result;
    }
    // The joined text places each non-empty pre-move command before its framed segment. Each part
    // pairs the same pre-move command with the framed segment.
    for (const auto& seg : kept) {
        result.previewText += seg.preview;
        if (!seg.premoveCommand.empty()) result.text += seg.premoveCommand;
        const std::string framed = adapter.ComposeScanSegment(ScanSegmentText{seg.hpgl, seg.lengthCommand, seg.premoveCommand});
        result.text += framed;
        result.segments.push_back(ScanAndCutSegmentOutput{seg.premoveCommand, framed});
    }
    result.ok = true;
    return result;
}

}  // namespace cut_core
