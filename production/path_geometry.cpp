// SPDX-License-Identifier: MIT
#include "production/path_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace cut_core::production {
namespace {

constexpr double kPi = 3.141592653589793;
// Sub-division caps: a curve of kilometres at a hair's tolerance must not
// exhaust memory; 4096 pieces per curve is far below a device unit anyway.
constexpr int kMaxPieces = 4096;

bool IsWsp(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Argument counts per command letter in either case; -1 marks any other character, which is how
// the parser tells a new command from a repeated argument list.
int ArgCount(char cmd) {
    switch (cmd) {
        case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
        case 'H': case 'h': case 'V': case 'v': return 1;
        case 'C': case 'c': return 6;
        case 'S': case 's': case 'Q': case 'q': return 4;
        case 'A': case 'a': return 7;
        case 'Z': case 'z': return 0;
        default: return -1;
    }
}

// The SVG number grammar: sign, digits with an optional fraction, exponent.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}

    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return s_[pos_]; }
    void Skip() { ++pos_; }
    void SkipWsp() {
        while (pos_ < s_.size() && IsWsp(s_[pos_])) ++pos_;
    }
    // At most one comma with blanks on either side, so "1,2", "1 , 2" and "1 2" all separate
    // numbers, while "1,,2" leaves a comma the next Number refuses.
    void SkipCommaWsp() {
        SkipWsp();
        if (pos_ < s_.size() && s_[pos_] == ',') {
            ++pos_;
            SkipWsp();
        }
    }

    // Scans the extent first and converts after, so a failed number leaves the position unmoved; a
    // digit is required before or after the point, so "." or "-" alone fails while ".5" and "5."
    // pass.
    bool Number(double& v) {
        std::size_t i = pos_;
        if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
        std::size_t digits = 0;
        while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9') ++i, ++digits;
        if (i < s_.size() && s_[i] == '.') {
            ++i;
            while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9') ++i, ++digits;
        }
        if (digits == 0) return false;
        // The exponent is taken only when a digit follows, so in "2e" the number ends at 2 and the
        // e is left for the next token.
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            if (j < s_.size() && s_[j] >= '0' && s_[j] <= '9') {
                while (j < s_.size() && s_[j] >= '0' && s_[j] <= '9') ++j;
                i = j;
            }
        }
        std::size_t from = pos_;
        if (s_[from] == '+') ++from;  // from_chars takes no plus sign
        const auto r = std::from_chars(s_.data() + from, s_.data() + i, v);
        // from_chars reports an overflow such as 1e999 as an error, and isfinite keeps any
        // non-finite value out of the coordinates.
        if (r.ec != std::errc() || !std::isfinite(v)) return false;
        pos_ = i;
        SkipCommaWsp();
        return true;
    }

    // Arc flags are single characters needing no separator, so "11" reads as two flags.
    bool Flag(bool& v) {
        if (pos_ < s_.size() && (s_[pos_] == '0' || s_[pos_] == '1')) {
            v = s_[pos_] == '1';
            ++pos_;
            SkipCommaWsp();
            return true;
        }
        return false;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

double Dist(Point2 a, Point2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Chooses n so that second / n² stays within tolerance; zero, negative or NaN inputs give 1 piece
// and huge or infinite ratios give kMaxPieces. Example: second 3 with tolerance 0.1 gives
// ceil(sqrt(30)) = ceil(5.48) = 6 pieces.
int PiecesFor(double second, double tolerance) {
    if (!(second > 0.0) || !(tolerance > 0.0)) return 1;
    const double n = std::ceil(std::sqrt(second / tolerance));
    if (!(n < kMaxPieces)) return kMaxPieces;
    return std::max(1, static_cast<int>(n));
}

void FlattenCubic(Polyline& out, Point2 p0, Point2 c1, Point2 c2, Point2 p3, double tolerance) {
    // Uniform steps: the chord error is at most |B''|max / (8 n^2), and
    // |B''| <= 6 max(|p0 - 2c1 + c2|, |c1 - 2c2 + p3|).
    const double ax = p0.x - 2 * c1.x + c2.x, ay = p0.y - 2 * c1.y + c2.y;
    const double bx = c1.x - 2 * c2.x + p3.x, by = c1.y - 2 * c2.y + p3.y;
    const double m = std::max(std::sqrt(ax * ax + ay * ay), std::sqrt(bx * bx + by * by));
    // Together the bounds give error <= 6m / (8n²) = 0.75m / n², hence the 0.75; a cubic with
    // evenly spaced collinear controls has m = 0 and becomes one line to p3.
    const int n = PiecesFor(0.75 * m, tolerance);
    // Starts at i = 1 because the caller's polyline already ends at p0; at t = 1 the weights are
    // 0, 0, 0, 1, so the last point is p3 exactly.
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y});
    }
}

void FlattenQuad(Polyline& out, Point2 p0, Point2 c, Point2 p2, double tolerance) {
    // |B''| = 2 |p0 - 2c + p2|, so n^2 >= |p0 - 2c + p2| / (4 tolerance).
    const double ax = p0.x - 2 * c.x + p2.x, ay = p0.y - 2 * c.y + p2.y;
    const int n = PiecesFor(0.25 * std::sqrt(ax * ax + ay * ay), tolerance);
    // As with the cubic, p0 is not repeated and t = 1 yields p2 exactly.
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1.0 - t;
        out.push_back({u * u * p0.x + 2 * u * t * c.x + t * t * p2.x, u * u * p0.y + 2 * u * t * c.y + t * t * p2.y});
    }
}

// Signed angle from u to v in [-π, π], from the cross product over the dot product.
double VectorAngle(double ux, double uy, double vx, double vy) { return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy); }

// The endpoint-to-centre conversion of the SVG arc rules.
void FlattenArc(Polyline& out, Point2 from, const PathSegment& s, double tolerance) {
    const Point2 to = s.p[0];
    double rx = std::fabs(s.rx), ry = std::fabs(s.ry);
    // Equal end points draw nothing; a zero radius turns the arc into a straight line to the end.
    if ((from.x == to.x && from.y == to.y)) return;
    if (rx == 0.0 || ry == 0.0) {
        out.push_back(to);
        return;
    }
    const double phi = std::fmod(s.rotationDeg, 360.0) * kPi / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to span the chord are scaled by sqrt(lambda) until it just fits, and the
    // centre then lies at the chord's midpoint. Example: rx = ry = 1 from (0,0) to (4,0) gives x1
    // = -2, lambda 4, so both radii become 2, a half circle.
    if (lambda > 1.0) {
        const double k = std::sqrt(lambda);
        rx *= k;
        ry *= k;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // max(0, ...) absorbs the small negative num that rounding can leave after that scaling.
    double coef = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Of the two possible centres, the sign picks the one matching the requested large-arc and
    // sweep pair.
    if (s.largeArc == s.sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const double cx = cs * cxp - sn * cyp + (from.x + to.x) / 2;
    const double cy = sn * cxp + cs * cyp + (from.y + to.y) / 2;
    const double theta = VectorAngle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double delta = VectorAngle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // Adding or removing a full turn makes delta negative for sweep 0 and positive for sweep 1.
    if (!s.sweep && delta > 0) delta -= 2 * kPi;
    if (s.sweep && delta < 0) delta += 2 * kPi;
    // Chord error r (1 - cos(step / 2)) <= tolerance on the larger radius.
    const double r = std::max(rx, ry);
    double step = kPi / 2;
    // Solves r (1 - cos(step / 2)) = tolerance; when r is no larger than tolerance the step stays
    // a quarter turn. Example: r 10 with tolerance 0.1 gives 2 acos(0.99) ≈ 0.283 rad, so a half
    // circle takes ceil(π / 0.283) = 12 pieces.
    if (r > tolerance) step = std::min(step, 2 * std::acos(1.0 - tolerance / r));
    int n = static_cast<int>(std::ceil(std::fabs(delta) / step));
    n = std::clamp(n, 1, kMaxPieces);
    // Inner points only; i stops at n - 1 because the end point is appended separately.
    for (int i = 1; i < n; ++i) {
        const double a = theta + delta * i / n;
        const double ex = rx * std::cos(a), ey = ry * std::sin(a);
        out.push_back({cs * ex - sn * ey + cx, sn * ex + cs * ey + cy});
    }
    out.push_back(to);  // exactly the end point the data names
}

void AppendNumber(std::string& out, double v) { out += FormatNumber(v); }

}  // namespace

void Box::Add(Point2 p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

// An empty box is skipped, so its corner values never reach this one.
void Box::Add(const Box& b) {
    if (b.Empty()) return;
    Add(Point2{b.minX, b.minY});
    Add(Point2{b.maxX, b.maxY});
}

// An empty box comes back unchanged; a negative amount shrinks the box on every side.
Box Box::Grown(double by) const {
    if (Empty()) return *this;
    return Box{minX - by, minY - by, maxX + by, maxY + by};
}

Point2 PathSegment::End() const {
    switch (kind) {
        case Kind::Cubic: return p[2];
        case Kind::Quad: return p[1];
        default: return p[0];
    }
}

// Produces absolute segments: relative values are added to the current point, H and V keep the
// other coordinate, and S and T reflect the previous control point. On any bad token it returns
// the segments read so far with complete cleared.
ParsedPath ParsePathData(std::string_view d) {
    ParsedPath out;
    Scanner in(d);
    Point2 cur, start, lastCtrl;
    char lastKind = 0;  // 'C' or 'Q' when the previous piece leaves a control point to reflect
    // The data must begin with a moveto; after Z, the next drawing command first gets an explicit
    // Move back to the subpath start.
    bool haveMove = false, afterClose = false;
    char cmd = 0;
    auto fail = [&] {
        out.complete = false;
        return out;
    };
    in.SkipWsp();
    while (!in.AtEnd()) {
        const char c = in.Peek();
        // A command letter starts a new command; otherwise the previous one repeats, so "M0 0 10 0
        // 10 10" is a move and two lines. Numbers before any command or after Z fail.
        if (ArgCount(c) >= 0) {
            cmd = c;
            in.Skip();
            in.SkipWsp();
        } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
            return fail();
        } else if (cmd == 'M') {
            cmd = 'L';  // further pairs after a move are lines
        } else if (cmd == 'm') {
            cmd = 'l';
        }
        if (!haveMove && cmd != 'M' && cmd != 'm') return fail();
        const bool rel = cmd >= 'a' && cmd <= 'z';
        // Offsets come from the point before this command; for a leading "m" that is still (0,0),
        // so it acts as absolute. Example: "M10 10 l5 0" draws a line to (15,10).
        const double ox = rel ? cur.x : 0.0, oy = rel ? cur.y : 0.0;
        double v[7] = {};
        bool large = false, sweep = false;
        const int n = ArgCount(cmd);
        for (int i = 0; i < n; ++i) {
            // Argument slots 3 and 4 of an arc are the flags and leave v untouched, so v[5] and
            // v[6] hold the end point.
            if ((cmd == 'A' || cmd == 'a') && (i == 3 || i == 4)) {
                if (!in.Flag(i == 3 ? large : sweep)) return fail();
                continue;
            }
            if (!in.Number(v[i])) return fail();
        }
        PathSegment seg;
        // Runs just before each drawing segment, so "M0 0 L5 0 Z L5 5" becomes M, L, Z, a Move
        // back to (0,0), then the line.
        auto beforeDraw = [&] {
            if (afterClose) {
                PathSegment m;
                m.kind = PathSegment::Kind::Move;
                m.p[0] = start;
                out.segments.push_back(m);
                afterClose = false;
            }
        };
        char nextKind = 0;
        Point2 ctrl;
        switch (cmd) {
            case 'M': case 'm':
                seg.kind = PathSegment::Kind::Move;
                seg.p[0] = {ox + v[0], oy + v[1]};
                out.segments.push_back(seg);
                cur = start = seg.p[0];
                haveMove = true;
                afterClose = false;
                break;
            case 'Z': case 'z':
                seg.kind = PathSegment::Kind::Close;
                seg.p[0] = start;
                out.segments.push_back(seg);
                cur = start;
                afterClose = true;
                break;
            case 'L': case 'l': case 'H': case 'h': case 'V': case 'v': {
                Point2 p = cur;
                if (cmd == 'L' || cmd == 'l') p = {ox + v[0], oy + v[1]};
                else if (cmd == 'H' || cmd == 'h') p.x = ox + v[0];
                else p.y = oy + v[0];
                beforeDraw();
                seg.kind = PathSegment::Kind::Line;
                seg.p[0] = p;
                out.segments.push_back(seg);
                cur = p;
                break;
            }
            case 'C': case 'c': case 'S': case 's': {
                Point2 c1, c2, p;
                if (cmd == 'C' || cmd == 'c') {
                    c1 = {ox + v[0], oy + v[1]};
                    c2 = {ox + v[2], oy + v[3]};
                    p = {ox + v[4], oy + v[5]};
                } else {
                    // S reflects the previous cubic's second control about the current point, e.g.
                    // control (8,10) at point (10,10) gives (12,10); after anything else the first
                    // control is the current point.
                    c1 = lastKind == 'C' ? Point2{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
                    c2 = {ox + v[0], oy + v[1]};
                    p = {ox + v[2], oy + v[3]};
                }
                beforeDraw();
                seg.kind = PathSegment::Kind::Cubic;
                seg.p[0] = c1;
                seg.p[1] = c2;
                seg.p[2] = p;
                out.segments.push_back(seg);
                cur = p;
                nextKind = 'C';
                ctrl = c2;
                break;
            }
            case 'Q': case 'q': case 'T': case 't': {
                Point2 c1, p;
                if (cmd == 'Q' || cmd == 'q') {
                    c1 = {ox + v[0], oy + v[1]};
                    p = {ox + v[2], oy + v[3]};
                } else {
                    c1 = lastKind == 'Q' ? Point2{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
                    p = {ox + v[0], oy + v[1]};
                }
                beforeDraw();
                seg.kind = PathSegment::Kind::Quad;
                seg.p[0] = c1;
                seg.p[1] = p;
                out.segments.push_back(seg);
                cur = p;
                nextKind = 'Q';
                ctrl = c1;
                break;
            }
            case 'A': case 'a':
                beforeDraw();
                seg.kind = PathSegment::Kind::Arc;
                seg.rx = v[0];
                seg.ry = v[1];
                seg.rotationDeg = v[2];
                seg.largeArc = large;
                seg.sweep = sweep;
                seg.p[0] = {ox + v[5], oy + v[6]};
                out.segments.push_back(seg);
                cur = seg.p[0];
                break;
            default: break;
        }
        // Relative values can sum to infinity even when each number is finite; such a segment is
        // dropped and parsing stops.
        if (!std::isfinite(cur.x) || !std::isfinite(cur.y)) {
            out.segments.pop_back();
            return fail();
        }
        // Commands other than C, S, Q and T leave nextKind at 0, so a smooth curve after them has
        // nothing to reflect.
        lastKind = nextKind;
        lastCtrl = ctrl;
        in.SkipCommaWsp();
    }
    return out;
}

std::string FormatNumber(double v) {
    if (v == 0.0) return "0";  // also -0
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Writes absolute commands separated by single spaces; a move to (1,2) then a line to (3,4) gives
// "M1 2 L3 4".
std::string WritePathData(const std::vector<PathSegment>& segments) {
    std::string out;
    auto pair = [&](Point2 p) {
        AppendNumber(out, p.x);
        out += ' ';
        AppendNumber(out, p.y);
    };
    for (const PathSegment& s : segments) {
        if (!out.empty()) out += ' ';
        switch (s.kind) {
            case PathSegment::Kind::Move: out += 'M'; pair(s.p[0]); break;
            case PathSegment::Kind::Line: out += 'L'; pair(s.p[0]); break;
            case PathSegment::Kind::Cubic:
                out += 'C';
                pair(s.p[0]);
                out += ' ';
                pair(s.p[1]);
                out += ' ';
                pair(s.p[2]);
                break;
            case PathSegment::Kind::Quad:
                out += 'Q';
                pair(s.p[0]);
                out += ' ';
                pair(s.p[1]);
                break;
            case PathSegment::Kind::Arc:
                out += 'A';
                AppendNumber(out, s.rx);
                out += ' ';
                AppendNumber(out, s.ry);
                out += ' ';
                AppendNumber(out, s.rotationDeg);
                out += s.largeArc ? " 1" : " 0";
                out += s.sweep ? " 1 " : " 0 ";
                pair(s.p[0]);
                break;
            case PathSegment::Kind::Close: out += 'Z'; break;
        }
    }
    return out;
}

std::string TranslatePathData(std::string_view d, double dx, double dy) {
    ParsedPath parsed = ParsePathData(d);
    for (PathSegment& s : parsed.segments) {
        // Only stored points move; arc radii and rotation describe shape and stay. Data that fails
        // to parse is written only as far as it was read.
        const int points = s.kind == PathSegment::Kind::Cubic ? 3 : s.kind == PathSegment::Kind::Quad ? 2 : 1;
        for (int i = 0; i < points; ++i) {
            s.p[i].x += dx;
            s.p[i].y += dy;
        }
    }
    return WritePathData(parsed.segments);
}

// One polyline per subpath: a Close appends the start, ends the polyline and begins the next at
// the start. Polylines of fewer than two points, such as a lone move, are dropped.
std::vector<Polyline> FlattenSegments(const std::vector<PathSegment>& segments, double tolerance) {
    std::vector<Polyline> out;
    Polyline line;
    Point2 cur, start;
    auto finish = [&] {
        if (line.size() >= 2) out.push_back(std::move(line));
        line.clear();
    };
    for (const PathSegment& s : segments) {
        if (s.kind == PathSegment::Kind::Move) {
            finish();
            cur = start = s.p[0];
            line.push_back(cur);
            continue;
        }
        // A drawing segment with no move before it starts from the current point, (0,0) at first.
        if (line.empty()) line.push_back(cur);
        switch (s.kind) {
            case PathSegment::Kind::Line: line.push_back(s.p[0]); break;
            case PathSegment::Kind::Cubic: FlattenCubic(line, cur, s.p[0], s.p[1], s.p[2], tolerance); break;
            case PathSegment::Kind::Quad: FlattenQuad(line, cur, s.p[0], s.p[1], tolerance); break;
            case PathSegment::Kind::Arc: FlattenArc(line, cur, s, tolerance); break;
            case PathSegment::Kind::Close:
                line.push_back(start);
                finish();
                line.push_back(start);
                break;
            case PathSegment::Kind::Move: break;
        }
        cur = s.kind == PathSegment::Kind::Close ? start : s.End();
    }
    finish();
    return out;
}

std::vector<Polyline> FlattenPathData(std::string_view d, double tolerance) {
    return FlattenSegments(ParsePathData(d).segments, tolerance);
}

Box BoundsOf(const std::vector<Polyline>& lines) {
    Box b;
    for (const Polyline& l : lines) {
        for (Point2 p : l) b.Add(p);
    }
    return b;
}

double LengthOf(const std::vector<Polyline>& lines) {
    double total = 0.0;
    for (const Polyline& l : lines) {
        for (std::size_t i = 1; i < l.size(); ++i) total += Dist(l[i - 1], l[i]);
    }
    return total;
}

double DistanceToSegment(Point2 p, Point2 a, Point2 b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    // A segment shorter than 1e-9 counts as the point a, which also avoids dividing by zero.
    if (len2 < 1e-18) return Dist(p, a);
    // Projects p onto the line and clamps to the segment: p (0,1) with a (0,0), b (2,0) gives t 0
    // and distance 1; p (3,1) clamps to t 1 and measures to b.
    double t = ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return Dist(p, Point2{a.x + t * vx, a.y + t * vy});
}

double SegmentDistance(Point2 a, Point2 b, Point2 c, Point2 d) {
    auto cross = [](Point2 o, Point2 p, Point2 q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    // Strict signs on both tests mean a crossing at inner points. Touching or collinear cases fall
    // through to the endpoint distances, which then come out 0; for segments that do not cross,
    // the nearest pair always includes an endpoint.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0.0;
    return std::min({DistanceToSegment(a, c, d), DistanceToSegment(b, c, d), DistanceToSegment(c, a, b),
                     DistanceToSegment(d, a, b)});
}

}  // namespace cut_core::production
