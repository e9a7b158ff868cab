// SPDX-License-Identifier: MIT
#include "core/svg/shapes.h"

#include <algorithm>
#include <cmath>

#include "core/svg/number.h"
#include "core/svg/path_data.h"

namespace vexplot::svg {
namespace {

void move(std::vector<CommandD>& out, double x, double y) { out.push_back({CommandKind::Move, {{x, y}, {}, {}}}); }
void line(std::vector<CommandD>& out, double x, double y) { out.push_back({CommandKind::Line, {{x, y}, {}, {}}}); }
void close(std::vector<CommandD>& out) { out.push_back({CommandKind::Close, {}}); }

// Every caller passes endpoints a quarter of the ellipse apart, with no rotation, the small arc
// and the positive sweep, so each call adds one quarter arc turning the same way as the header's
// clockwise-with-y-down outline.
void arc(std::vector<CommandD>& out, PointD from, double rx, double ry, PointD to) {
    append_arc(out, from, rx, ry, 0.0, false, true, to);
}

}  // namespace

void append_rect(std::vector<CommandD>& out, double x, double y, double w, double h, std::optional<double> rx,
                 std::optional<double> ry) {
    // Written as negated comparisons so that a NaN width or height also draws nothing.
    if (!(w > 0.0) || !(h > 0.0)) return;
    // A negative radius counts as absent, so it falls back to the other radius just like a missing
    // one.
    if (rx && *rx < 0) rx.reset();
    if (ry && *ry < 0) ry.reset();
    // With both absent the radius is 0 and a plain rectangle follows; with only ry = 5 given, rxv
    // and ryv both become 5.
    double rxv = rx ? *rx : (ry ? *ry : 0.0);
    double ryv = ry ? *ry : rxv;
    // Each radius is clamped on its own axis: w = 10, h = 4, rx = 3 gives rxv = 3 and ryv = min(3,
    // 2) = 2.
    rxv = std::min(rxv, w / 2.0);
    ryv = std::min(ryv, h / 2.0);
    // A zero radius on either axis gives sharp corners: a move, three lines, and a close that
    // draws the fourth side.
    if (rxv <= 0.0 || ryv <= 0.0) {
        move(out, x, y);
        line(out, x + w, y);
        line(out, x + w, y + h);
        line(out, x, y + h);
        close(out);
        return;
    }
    const double r = x + w, b = y + h;
    // With a radius of half a side the straight piece has no length; leave it out.
    const auto edge = [&](PointD from, PointD to) {
        // from equals to when the radius is exactly half that side, e.g. w = 10 with rxv = 5.
        if (!(from == to)) line(out, to.x, to.y);
    };
    // The outline starts just after the top-left corner and runs along the top, then each corner
    // arc and edge in turn, ending with the top-left arc back at the start.
    move(out, x + rxv, y);
    edge({x + rxv, y}, {r - rxv, y});
    arc(out, {r - rxv, y}, rxv, ryv, {r, y + ryv});
    edge({r, y + ryv}, {r, b - ryv});
    arc(out, {r, b - ryv}, rxv, ryv, {r - rxv, b});
    edge({r - rxv, b}, {x + rxv, b});
    arc(out, {x + rxv, b}, rxv, ryv, {x, b - ryv});
    edge({x, b - ryv}, {x, y + ryv});
    arc(out, {x, y + ryv}, rxv, ryv, {x + rxv, y});
    close(out);
}

void append_ellipse(std::vector<CommandD>& out, double cx, double cy, double rx, double ry) {
    if (!(rx > 0.0) || !(ry > 0.0)) return;
    // The four extreme points of the ellipse; the quarter arcs join them in the order right,
    // bottom, left, top.
    const PointD right{cx + rx, cy}, bottom{cx, cy + ry}, left{cx - rx, cy}, top{cx, cy - ry};
    move(out, right.x, right.y);
    arc(out, right, rx, ry, bottom);
    arc(out, bottom, rx, ry, left);
    arc(out, left, rx, ry, top);
    arc(out, top, rx, ry, right);
    close(out);
}

void append_line(std::vector<CommandD>& out, double x1, double y1, double x2, double y2) {
    move(out, x1, y1);
    line(out, x2, y2);
}

// first marks where this shape's commands begin, so the first pair read becomes a move and close
// is added only if at least one pair was read.
void append_poly(std::vector<CommandD>& out, std::string_view points, bool polygon) {
    const std::size_t first = out.size();
    std::size_t pos = 0;
    skip_wsp(points, pos);
    while (pos < points.size()) {
        double x = 0.0, y = 0.0;
        // Any failed scan, whether missing or out of range, ends the list; an x without its y is
        // dropped along with everything after it.
        if (scan_number(points, pos, x) != NumberScan::Ok) break;
        skip_comma_wsp(points, pos);
        if (scan_number(points, pos, y) != NumberScan::Ok) break;
        skip_comma_wsp(points, pos);
        if (out.size() == first) move(out, x, y);
        else line(out, x, y);
    }
    // A single point still gives a move followed by a close.
    if (polygon && out.size() != first) close(out);
}

// The *_path functions return a fresh list filled by the matching append_* function.
std::vector<CommandD> rect_path(double x, double y, double w, double h, std::optional<double> rx,
                                std::optional<double> ry) {
    std::vector<CommandD> out;
    append_rect(out, x, y, w, h, rx, ry);
    return out;
}

std::vector<CommandD> ellipse_path(double cx, double cy, double rx, double ry) {
    std::vector<CommandD> out;
    append_ellipse(out, cx, cy, rx, ry);
    return out;
}

std::vector<CommandD> line_path(double x1, double y1, double x2, double y2) {
    std::vector<CommandD> out;
    append_line(out, x1, y1, x2, y2);
    return out;
}

std::vector<CommandD> poly_path(std::string_view points, bool polygon) {
    std::vector<CommandD> out;
    append_poly(out, points, polygon);
    return out;
}

}  // namespace vexplot::svg
