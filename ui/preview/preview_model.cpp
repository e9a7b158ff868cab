// SPDX-License-Identifier: MIT
#include "ui/preview/preview_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace cut_ui {
namespace {

void AppendFixed2(std::string& out, double value) {
    char buf[400];
    // Writes the value with exactly two decimals; std::to_chars does not depend on the locale. A
    // 400-byte buffer holds the fixed form of any finite double, and "inf" is written only when
    // the conversion reports an error.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (ec == std::errc()) {
        out.append(buf, ptr);
    } else {
        out += "inf";
    }
}

// Appends "width × height" and the unit with two decimals each. For example, 210 and 297 give
// "210.00 × 297.00 mm".
void AppendSize(std::string& out, double width, double height, bool inches) {
    AppendFixed2(out, width);
    out += " \xC3\x97 ";  // U+00D7 MULTIPLICATION SIGN
    AppendFixed2(out, height);
    out += inches ? " in" : " mm";
}

// Keeps at most `capacity - 1` characters (code points), like a fixed text buffer.
void TruncateCharacters(std::string& s, std::size_t capacity) {
    // Counts code points by counting only UTF-8 lead bytes. With capacity 4, "a×bc" (× is two
    // bytes) reaches its fourth lead byte at 'c' and is cut to "a×b".
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Continuation bytes (10xxxxxx) belong to the code point before them, so cutting only at a
        // lead byte never splits a character.
        if ((c & 0xC0) == 0x80) continue;
        if (chars == capacity - 1) {
            s.resize(i);
            return;
        }
        ++chars;
    }
}

}  // namespace

PreviewDrawing ReadPreviewDrawing(std::string input, bool swapAxes) {
    PreviewDrawing d;
    // The text is moved into the drawing before the view is taken, so the parser reads the copy
    // that the drawing keeps.
    d.text = std::move(input);
    const std::string_view text = d.text;

    cut_core::CutterCommands commands(text);
    cut_core::CutterCommand command;
    while (commands.Next(command)) {
        double x = 0.0, y = 0.0;
        // A set-up command carries no geometry; of a move only the first pair
        // is drawn (the engine writes one a command).
        if (command.kind == cut_core::CutterCommandKind::Other ||
            !cut_core::CoordinatePairs(command.arguments).Next(x, y)) {
            continue;
        }
        // Swapping happens before the page size is read, so a swapped drawing also gets its page
        // width and height exchanged.
        if (swapAxes) std::swap(x, y);
        if (command.kind == cut_core::CutterCommandKind::PageSize) {
            // A page size with a zero or negative side is ignored, and FitToWindow then frames the
            // drawing's own bounds.
            if (x > 0.0 && y > 0.0) {
                d.hasPageSize = true;
                d.pageWidth = x;
                d.pageHeight = y;
            }
            continue;
        }
        d.moves.push_back({command.kind == cut_core::CutterCommandKind::PenDown, x, y});
    }
    if (d.moves.empty()) return d;

    // The bounds cover every move, pen-up ones included, so travel moves also widen the frame, the
    // grid and the status size.
    d.minX = d.maxX = d.moves.front().x;
    d.minY = d.maxY = d.moves.front().y;
    for (const PreviewMove& m : d.moves) {
        d.minX = std::min(d.minX, m.x);
        d.maxX = std::max(d.maxX, m.x);
        d.minY = std::min(d.minY, m.y);
        d.maxY = std::max(d.maxY, m.y);
    }

    std::vector<PreviewPoint> run;
    // Each pen-down run starts at the point before its first pen-down move, which is where the pen
    // came down. A pen-up move closes the run, and runs with fewer than two points are dropped.
    PreviewPoint prev{d.moves.front().x, d.moves.front().y};
    for (const PreviewMove& m : d.moves) {
        if (m.penDown) {
            if (run.empty()) run.push_back(prev);
            run.push_back({m.x, m.y});
        } else {
            if (run.size() >= 2) d.subPaths.push_back(std::move(run));
            run.clear();
        }
        prev = {m.x, m.y};
    }
    if (run.size() >= 2) d.subPaths.push_back(std::move(run));

    d.segments.reserve(d.moves.size());
    d.cumulativeLength.reserve(d.moves.size() + 1);
    double sum = 0.0;
    // The first segment runs from the first point to itself, so segments pair one-to-one with
    // moves.
    prev = {d.moves.front().x, d.moves.front().y};
    for (const PreviewMove& m : d.moves) {
        const double dx = m.x - prev.x;
        const double dy = m.y - prev.y;
        double length = std::sqrt(dx * dx + dy * dy);
        // Zero lengths are raised to 1e-12, so dividing by a segment's length never divides by
        // zero. This also keeps the running sums strictly increasing.
        if (length < 1e-12) length = 1e-12;
        d.segments.push_back({prev.x, prev.y, m.x, m.y, length, m.penDown});
        sum += length;
        d.cumulativeLength.push_back(sum);
        prev = {m.x, m.y};
    }
    d.totalLength = sum;
    return d;
}

bool HpglPreviewModel::SetHpgl(std::string_view text) {
    // Copied first: the caller may hand back our own HpglText().
    return SetDrawing(ReadPreviewDrawing(std::string(text), axesSwapped_));
}

bool HpglPreviewModel::SetDrawing(PreviewDrawing drawing) {
    // A new drawing stops playback and clears the selection. Progress 1.0 shows it whole at once.
    playing_ = false;
    selectedSubPath_ = -1;
    d_ = std::move(drawing);
    progress_ = 1.0;
    // With no moves, the old view is kept and false is returned.
    if (d_.moves.empty()) return false;
    FitToWindow();
    return true;
}

void HpglPreviewModel::SetUnits(std::string_view units) {
    // An empty unit falls back to "mm".
    units_ = units.empty() ? std::string("mm") : std::string(units);
}

double HpglPreviewModel::AnimationStepForSpeed(int speed) {
    // Maps speed 1..100 linearly onto 0.02..0.45, with values outside clamped. For example, speed
    // 50 gives 0.02 + 49·0.43/99 ≈ 0.233.
    const int s = std::clamp(speed, 1, 100);
    return 0.02 + (s - 1) * 0.43 / 99;
}

void HpglPreviewModel::SetAnimationSpeed(int speed) { animationStep_ = AnimationStepForSpeed(speed); }

bool HpglPreviewModel::Play() {
    // A length that overflowed to infinity cannot be walked in fractions.
    if (d_.moves.empty() || !(d_.totalLength >= 1e-18) || !std::isfinite(d_.totalLength)) return false;
    // Playing again after the end restarts from the beginning; otherwise it resumes where Pause
    // left off.
    if (progress_ >= 0.999999999999) progress_ = 0.0;
    playing_ = true;
    return true;
}

void HpglPreviewModel::Pause() { playing_ = false; }

void HpglPreviewModel::ResetAnimation() {
    playing_ = false;
    progress_ = 0.0;
}

bool HpglPreviewModel::Tick() {
    if (!playing_) return false;
    // Each tick adds step × kTickSeconds to the fraction drawn. True is returned only on the tick
    // that reaches the end, and that tick also stops playback.
    progress_ += animationStep_ * kTickSeconds;
    if (progress_ >= 1.0) {
        progress_ = 1.0;
        playing_ = false;
        return true;
    }
    return false;
}

void HpglPreviewModel::SetClientSize(int width, int height) {
    // Only stores the size. Resize also refits the view.
    clientWidth_ = width;
    clientHeight_ = height;
}

void HpglPreviewModel::Resize(int width, int height) {
    SetClientSize(width, height);
    if (!d_.moves.empty()) FitToWindow();
}

void HpglPreviewModel::FitToWindow() {
    if (clientWidth_ < 1 || clientHeight_ < 1) return;
    double originX = d_.minX, originY = d_.minY;
    double extentX = d_.maxX - d_.minX, extentY = d_.maxY - d_.minY;
    // With a page size, the frame is the whole page from the origin rather than the drawing's
    // bounds.
    if (d_.hasPageSize) {
        originX = 0.0;
        originY = 0.0;
        extentX = d_.pageWidth;
        extentY = d_.pageHeight;
    }
    // A flat drawing, such as a single vertical line, gets an extent of 1 so that its scale stays
    // finite.
    if (!(extentX > 1e-9)) extentX = 1.0;
    if (!(extentY > 1e-9)) extentY = 1.0;
    // A control narrower than the margins would get a negative scale and show
    // the drawing mirrored; keep at least one pixel to fit into.
    const double availW = std::max(clientWidth_ - kFitMargin, 1);
    const double availH = std::max(clientHeight_ - kFitMargin, 1);
    // The smaller ratio makes both sides fit. For example, a 400×200 area and extents of 2000×500
    // give min(0.4, 0.2) = 0.2, so the drawing is 400×100, centred on the control by the offsets.
    const double scale = std::min(availH / extentY, availW / extentX);
    const double offsetX = (clientWidth_ - scale * extentX) / 2 - scale * originX;
    const double offsetY = (clientHeight_ - scale * extentY) / 2 - scale * originY;
    // A fit that would give a non-finite or non-positive view keeps the previous one.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(offsetX) || !std::isfinite(offsetY)) return;
    scale_ = scale;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
}

void HpglPreviewModel::SetView(double scale, double offsetX, double offsetY) {
    // An invalid view is ignored, not partly applied.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(offsetX) || !std::isfinite(offsetY)) return;
    scale_ = scale;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
}

void HpglPreviewModel::Wheel(double x, double y, int delta) {
    // A delta of zero counts as zooming out.
    const double factor = delta > 0 ? kZoomInFactor : kZoomOutFactor;
    const double oldScale = scale_;
    const double newScale = oldScale * factor;
    // Keeps the model point under the cursor fixed, since screen x = offset + scale·model x. For
    // example, offset 0, x 100 and a scale going 1→2 give offset −100, so model 100 still lands on
    // pixel 100.
    const double offsetX = x - (x - offsetX_) / oldScale * newScale;
    const double offsetY = y - (y - offsetY_) / oldScale * newScale;
    // No zoom limit, but a step that would leave the double range is dropped
    // rather than turning every later coordinate into NaN.
    if (!(newScale > 0.0) || !std::isfinite(newScale) || !std::isfinite(offsetX) || !std::isfinite(offsetY)) return;
    scale_ = newScale;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
}

void HpglPreviewModel::MousePress(int x, int y) {
    dragging_ = true;
    pressX_ = x;
    pressY_ = y;
    dragStartOffsetX_ = offsetX_;
    dragStartOffsetY_ = offsetY_;
}

void HpglPreviewModel::MouseMove(int x, int y) {
    if (!dragging_) return;
    // Panning follows the pointer from the offsets saved at the press. Converting to double first
    // keeps the pixel difference from overflowing int.
    offsetX_ = dragStartOffsetX_ + (static_cast<double>(x) - pressX_);
    offsetY_ = dragStartOffsetY_ + (static_cast<double>(y) - pressY_);
}

bool HpglPreviewModel::MouseRelease(int x, int y) {
    bool picked = false;
    if (dragging_ && !d_.moves.empty()) {
        // 64-bit Manhattan distance, so extreme coordinates cannot overflow the subtraction.
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(x) - pressX_) +
                                      std::llabs(static_cast<std::int64_t>(y) - pressY_);
        // A release within kClickSlop of the press counts as a click. The selection then becomes
        // the sub-path under the pointer, or -1 when none is close. True means a pick was made,
        // even an empty one.
        if (distance <= kClickSlop) {
            const PreviewPoint m = ToModel(x, y);
            selectedSubPath_ = HitTest(m.x, m.y);
            picked = true;
        }
    }
    dragging_ = false;
    return picked;
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A degenerate segment is measured as a point.
    if (length < 1e-9) {
        const double ex = px - ax;
        const double ey = py - ay;
        return std::sqrt(ex * ex + ey * ey);
    }
    // t is the projection of the point onto the segment, and clamping it to [0,1] gives the
    // nearest point on the segment. For example, (15,0) against (0,0)-(10,0) gives t 1.5 → 1 and
    // distance 5.
    double t = ((px - ax) * dx + (py - ay) * dy) / (length * length);
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + t * dx - px;
    const double qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

int HpglPreviewModel::HitTest(double modelX, double modelY) const {
    // The pixel tolerance is turned into model units, so picking feels the same at any zoom.
    const double tolerance = kHitTolerancePx / scale_;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < d_.subPaths.size(); ++s) {
        const std::vector<PreviewPoint>& pts = d_.subPaths[s];
        for (std::size_t k = 1; k < pts.size(); ++k) {
            const double d = DistanceToSegment(modelX, modelY, pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y);
            // Only pen-down runs are searched, so travel moves cannot be picked. A strict
            // comparison lets an earlier sub-path win a tie.
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(s);
            }
        }
    }
    return best >= 0 && bestDistance <= tolerance ? best : -1;
}

void HpglPreviewModel::SelectSubPath(int index) {
    // Any index out of range clears the selection.
    selectedSubPath_ = index >= 0 && static_cast<std::size_t>(index) < d_.subPaths.size() ? index : -1;
}

double HpglPreviewModel::DrawnLength() const {
    const double length = d_.totalLength * progress_;
    // NaN appears when an infinite length meets progress 0, and it is shown as nothing drawn.
    return std::isnan(length) ? 0.0 : length;
}

PreviewDrawExtent HpglPreviewModel::DrawExtent() const {
    PreviewDrawExtent e;
    const std::size_t n = d_.segments.size();
    if (n == 0) return e;
    const double L = DrawnLength();
    // First segment that does not end within L; the sums never decrease, so a
    // binary search finds the same place as walking the list.
    const auto it = std::upper_bound(d_.cumulativeLength.begin() + 1, d_.cumulativeLength.end(), L);
    const std::size_t i = static_cast<std::size_t>(it - (d_.cumulativeLength.begin() + 1));
    e.fullCount = i;
    if (i < n && d_.cumulativeLength[i] <= L + 1e-18) {
        const PreviewSegment& s = d_.segments[i];
        double t = (L - d_.cumulativeLength[i]) / s.length;
        t = std::clamp(t, 0.0, 1.0);
        e.hasPartial = true;
        e.partial = s;
        e.partial.x1 = s.x0 + (s.x1 - s.x0) * t;
        e.partial.y1 = s.y0 + (s.y1 - s.y0) * t;
    }
    // Nothing reached yet: anyDrawn stays false and the extent is empty.
    if (e.fullCount == 0 && !e.hasPartial) return e;
    e.anyDrawn = true;
    e.first = {d_.segments.front().x0, d_.segments.front().y0};
    if (e.hasPartial) {
        e.last = {e.partial.x1, e.partial.y1};
    } else {
        const PreviewSegment& s = d_.segments[e.fullCount - 1];
        e.last = {s.x1, s.y1};
    }
    return e;
}

PreviewHead HpglPreviewModel::Head() const {
    PreviewHead h;
    if (d_.segments.empty()) return h;
    const double L = DrawnLength();
    // Before any progress the head sits at the first point, and at full length it sits on the last
    // move.
    if (L <= 0.0) {
        h.at = {d_.segments.front().x0, d_.segments.front().y0};
        h.penDown = d_.segments.front().penDown;
        return h;
    }
    if (L >= d_.totalLength) {
        h.at = {d_.moves.back().x, d_.moves.back().y};
        h.penDown = d_.segments.back().penDown;
        return h;
    }
    // Segment i covers [cum[i], cum[i+1]]; take the first whose end reaches L.
    const auto it = std::lower_bound(d_.cumulativeLength.begin() + 1, d_.cumulativeLength.end(), L);
    std::size_t i = static_cast<std::size_t>(it - (d_.cumulativeLength.begin() + 1));
    // Keeps the index on the last segment if the search runs past the end.
    if (i >= d_.segments.size()) i = d_.segments.size() - 1;
    const PreviewSegment& s = d_.segments[i];
    const double t = std::clamp((L - d_.cumulativeLength[i]) / s.length, 0.0, 1.0);
    h.at = {s.x0 + (s.x1 - s.x0) * t, s.y0 + (s.y1 - s.y0) * t};
    h.penDown = s.penDown;
    return h;
}

double HpglPreviewModel::GridStep(double raw) {
    // A NaN raw value passes this test and yields NaN, which Grid then rejects.
    if (raw <= 0.0) return 1.0;
    // Rounds to a 1-2-5 step. For example, 37 has p 10 and r 3.7, giving 50, while 0.8 has p 0.1
    // and r 8, giving 1.0.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / p;
    double mult = 10.0;
    if (r < 1.5) {
        mult = 1.0;
    } else if (r < 3.5) {
        mult = 2.0;
    } else if (r < 7.5) {
        mult = 5.0;
    }
    return p * mult;
}

PreviewGrid HpglPreviewModel::Grid() const {
    PreviewGrid g;
    // Aims at about eight lines across the larger extent of the drawing.
    const double raw = std::max(d_.maxX - d_.minX, d_.maxY - d_.minY) * 0.125;
    g.step = GridStep(raw);
    if (!std::isfinite(g.step) || !(g.step > 0.0) || !std::isfinite(d_.minX) || !std::isfinite(d_.maxX) ||
        !std::isfinite(d_.minY) || !std::isfinite(d_.maxY)) {
        return g;
    }
    int count = 0;
    // Lines start at the first multiple of the step at or above the minimum, for example 50 for
    // minY 3 with step 50. They are kept only when on screen, and kMaxGridLines caps the loop
    // however far the view is zoomed.
    for (double y = std::ceil(d_.minY / g.step) * g.step; y <= d_.maxY + g.step && count < kMaxGridLines;
         y += g.step, ++count) {
        const double py = scale_ * y + offsetY_;
        if (py >= 0.0 && py < clientHeight_) g.ys.push_back(py);
    }
    count = 0;
    for (double x = std::ceil(d_.minX / g.step) * g.step; x <= d_.maxX + g.step && count < kMaxGridLines;
         x += g.step, ++count) {
        const double px = scale_ * x + offsetX_;
        if (px >= 0.0 && px < clientWidth_) g.xs.push_back(px);
    }
    return g;
}

std::string HpglPreviewModel::StatusText() const {
    const bool inches = UsesInches();
    std::string out;
    if (inches) {
        // Model units are divided by kUnitsPerMm for millimetres and then by 25.4 for inches.
        AppendSize(out, (d_.maxX - d_.minX) / kUnitsPerMm / 25.4, (d_.maxY - d_.minY) / kUnitsPerMm / 25.4, true);
    } else {
        AppendSize(out, (d_.maxX - d_.minX) / kUnitsPerMm, (d_.maxY - d_.minY) / kUnitsPerMm, false);
    }
    if (selectedSubPath_ >= 0 && static_cast<std::size_t>(selectedSubPath_) < d_.subPaths.size()) {
        const std::vector<PreviewPoint>& pts = d_.subPaths[selectedSubPath_];
        double x0 = pts.front().x, x1 = x0, y0 = pts.front().y, y1 = y0;
        for (const PreviewPoint& p : pts) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        // The selected sub-path is numbered from 1, for example "120.00 × 80.00 mm  |  #3: 10.00 ×
        // 5.00 mm".
        out += "  |  #";
        out += std::to_string(selectedSubPath_ + 1);
        out += ": ";
        if (inches) {
            AppendSize(out, (x1 - x0) / kUnitsPerMm / 25.4, (y1 - y0) / kUnitsPerMm / 25.4, true);
        } else {
            AppendSize(out, (x1 - x0) / kUnitsPerMm, (y1 - y0) / kUnitsPerMm, false);
        }
    }
    // Trimmed to fit kStatusTextCapacity characters, keeping at most one fewer than that.
    TruncateCharacters(out, kStatusTextCapacity);
    return out;
}

bool ClipSegmentToRect(double& x0, double& y0, double& x1, double& y1, double left, double top, double right,
                       double bottom) {
    // Most segments lie wholly inside or wholly beyond one edge; settle those
    // without divisions (the comparisons are false for NaN, which falls through).
    if (x0 >= left && x0 <= right && y0 >= top && y0 <= bottom && x1 >= left && x1 <= right && y1 >= top &&
        y1 <= bottom) {
        return true;
    }
    if ((x0 < left && x1 < left) || (x0 > right && x1 > right) || (y0 < top && y1 < top) ||
        (y0 > bottom && y1 > bottom)) {
        return false;
    }
    // Non-finite ends and differences are refused before dividing, so no NaN reaches the clipped
    // ends.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    double t0 = 0.0, t1 = 1.0;
    // Liang–Barsky clipping: for each edge, p is the coordinate change along the segment and q is
    // the distance of the start from that edge. The edges assume top ≤ bottom, as on screen.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this edge: the segment is wholly outside when its start is beyond it, and
        // otherwise this edge sets no limit.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        // Entering an edge raises t0 and leaving lowers t1, and the segment is rejected once t0
        // would pass t1. For example, (−10,5)-(10,5) in 0..20 gets t0 0.5 and starts at x 0.
        if (p[k] < 0.0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
    }
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    const double nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

}  // namespace cut_ui
