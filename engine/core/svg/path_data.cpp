// SPDX-License-Identifier: MIT
#include "core/svg/path_data.h"

#include <cmath>

#include "core/svg/number.h"

namespace vexplot::svg {
namespace {

constexpr double kPi = 3.141592653589793;

bool finite(PointD p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double vector_angle(double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

int arg_count(char cmd) {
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

// Where finished commands go. Double: kept as read. Single: narrowed to the
// precision of the tree, ending before the first command beyond float range
// (a later command could only follow that one).
struct DoubleSink {
    std::vector<CommandD>& out;
    bool done() const { return false; }
    void take(const CommandD& c) { out.push_back(c); }
};

struct SingleSink {
    std::vector<Command>& out;
    bool stopped = false;
    bool done() const { return stopped; }
    void take(const CommandD& c) {
        if (stopped) return;
        Command f;
        if (!to_single(c, f)) {
            stopped = true;
            return;
        }
        out.push_back(f);
    }
};

template <class Sink>
class Parser {
public:
    Parser(std::string_view s, Sink& sink) : s_(s), sink_(sink) { pending_.reserve(5); }

    void run() {
        skip_wsp(s_, pos_);
        char cmd = 0;
        while (pos_ < s_.size() && !sink_.done()) {
            const std::size_t cmd_pos = pos_;
            const char c = s_[pos_];
            if (arg_count(c) >= 0) {
                cmd = c;
                ++pos_;
                skip_wsp(s_, pos_);
            } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
                fail(cmd_pos, "unexpected character in path data");
                return;
            } else if (cmd == 'M') {
                cmd = 'L';  // extra coordinate pairs after a move are lines
            } else if (cmd == 'm') {
                cmd = 'l';
            }
            if (!have_move_ && cmd != 'M' && cmd != 'm') {
                fail(cmd_pos, "path data must start with a move command");
                return;
            }
            if (!command(cmd, cmd_pos)) return;
            skip_comma_wsp(s_, pos_);
        }
    }

    bool ok = true;
    std::size_t error_offset = 0;
    const char* error = nullptr;

private:
    bool fail(std::size_t at, const char* what) {
        ok = false;
        error_offset = at;
        error = what;
        return false;
    }

    bool number(double& v) {
        const std::size_t at = pos_;
        const NumberScan r = scan_number(s_, pos_, v);
        if (r == NumberScan::Range) return fail(at, "number out of range in path data");
        if (r != NumberScan::Ok) return fail(at, "expected a number in path data");
        skip_comma_wsp(s_, pos_);
        return true;
    }

    bool flag(bool& v) {
        if (pos_ < s_.size() && (s_[pos_] == '0' || s_[pos_] == '1')) {
            v = s_[pos_] == '1';
            ++pos_;
            skip_comma_wsp(s_, pos_);
            return true;
        }
        return fail(pos_, "expected an arc flag (0 or 1) in path data");
    }

    // Emits the implied move after a close when drawing continues.
    void before_draw() {
        if (after_close_) {
            emit({CommandKind::Move, {start_, {}, {}}});
            after_close_ = false;
        }
    }

    void emit(const CommandD& c) { pending_.push_back(c); }

    // One command's output waits in pending_ until the whole command is
    // known to be finite, so a bad command leaves nothing behind.
    bool command(char cmd, std::size_t cmd_pos) {
        const bool rel = cmd >= 'a' && cmd <= 'z';
        const double ox = rel ? cur_.x : 0.0;
        const double oy = rel ? cur_.y : 0.0;
        double v[7] = {};
        bool large = false;
        bool sweep = false;
        const int n = arg_count(cmd);
        for (int i = 0; i < n; ++i) {
            if ((cmd == 'A' || cmd == 'a') && (i == 3 || i == 4)) {
                if (!flag(i == 3 ? large : sweep)) return false;
                continue;
            }
            if (!number(v[i])) return false;
        }
        pending_.clear();
        char next_kind = 0;  // 'C' or 'Q' when this command leaves a control point to reflect
        PointD ctrl{};
        switch (cmd) {
            case 'M': case 'm': {
                const PointD p{ox + v[0], oy + v[1]};
                emit({CommandKind::Move, {p, {}, {}}});
                cur_ = start_ = p;
                have_move_ = true;
                after_close_ = false;
                break;
            }
            case 'Z': case 'z':
                emit({CommandKind::Close, {}});
                cur_ = start_;
                after_close_ = true;
                break;
            case 'L': case 'l': case 'H': case 'h': case 'V': case 'v': {
                PointD p = cur_;
                if (cmd == 'L' || cmd == 'l') p = {ox + v[0], oy + v[1]};
                else if (cmd == 'H' || cmd == 'h') p.x = ox + v[0];
                else p.y = oy + v[0];
                before_draw();
                emit({CommandKind::Line, {p, {}, {}}});
                cur_ = p;
                break;
            }
            case 'C': case 'c': case 'S': case 's': {
                PointD c1, c2, p;
                if (cmd == 'C' || cmd == 'c') {
                    c1 = {ox + v[0], oy + v[1]};
                    c2 = {ox + v[2], oy + v[3]};
                    p = {ox + v[4], oy + v[5]};
                } else {
                    c1 = last_kind_ == 'C' ? PointD{2 * cur_.x - last_ctrl_.x, 2 * cur_.y - last_ctrl_.y} : cur_;
                    c2 = {ox + v[0], oy + v[1]};
                    p = {ox + v[2], oy + v[3]};
                }
                before_draw();
                emit({CommandKind::Cubic, {c1, c2, p}});
                cur_ = p;
                next_kind = 'C';
                ctrl = c2;
                break;
            }
            case 'Q': case 'q': case 'T': case 't': {
                PointD c1, p;
                if (cmd == 'Q' || cmd == 'q') {
                    c1 = {ox + v[0], oy + v[1]};
                    p = {ox + v[2], oy + v[3]};
                } else {
                    c1 = last_kind_ == 'Q' ? PointD{2 * cur_.x - last_ctrl_.x, 2 * cur_.y - last_ctrl_.y} : cur_;
                    p = {ox + v[0], oy + v[1]};
                }
                before_draw();
                emit({CommandKind::Quad, {c1, p, {}}});
                cur_ = p;
                next_kind = 'Q';
                ctrl = c1;
                break;
            }
            case 'A': case 'a': {
                const PointD p{ox + v[5], oy + v[6]};
                before_draw();
                append_arc(pending_, cur_, v[0], v[1], v[2], large, sweep, p);
                cur_ = p;
                break;
            }
            default: break;
        }
        // Sums of huge relative coordinates can still overflow; such a
        // command is an error like an unreadable number.
        bool bad = !finite(cur_);
        for (std::size_t i = 0; i < pending_.size() && !bad; ++i) {
            for (const PointD& q : pending_[i].p) bad = bad || !finite(q);
        }
        if (bad) return fail(cmd_pos, "coordinate out of range in path data");
        for (const CommandD& c : pending_) sink_.take(c);
        last_kind_ = next_kind;
        last_ctrl_ = ctrl;
        return true;
    }

    std::string_view s_;
    Sink& sink_;
    std::size_t pos_ = 0;
    std::vector<CommandD> pending_;  // at most an implied move and four arc pieces
    PointD cur_{};
    PointD start_{};
    PointD last_ctrl_{};
    char last_kind_ = 0;
    bool have_move_ = false;
    bool after_close_ = false;
};

}  // namespace

PathDataResult parse_path_data(std::string_view d) {
    PathDataResult r;
    DoubleSink sink{r.commands};
    Parser<DoubleSink> parser(d, sink);
    parser.run();
    r.ok = parser.ok;
    if (!parser.ok) {
        r.error_offset = parser.error_offset;
        r.error = parser.error;
    }
    return r;
}

namespace {

// At least as many commands as path data `d` can give: every command but a
// close has a number, and every number starts a run of digits; an arc's
// seven numbers give at most four cubics, and a close may be followed by
// the move it implies.
std::size_t command_bound(std::string_view d) {
    std::size_t runs = 0;
    std::size_t closes = 0;
    bool in_digits = false;
    for (const char c : d) {
        const bool digit = c >= '0' && c <= '9';
        runs += digit && !in_digits ? 1 : 0;
        closes += (c | 0x20) == 'z' ? 1 : 0;
        in_digits = digit;
    }
    return runs + 2 * closes;
}

// Path data from this long on has its command list allocated once, at its
// bound, rather than grown through copies of itself: of a huge path those
// copies were most of the memory the reader used.
constexpr std::size_t kBoundFrom = std::size_t{1} << 20;

}  // namespace

void parse_path_data_single(std::string_view d, std::vector<Command>& out) {
    if (d.size() >= kBoundFrom) out.reserve(out.size() + command_bound(d));
    SingleSink sink{out};
    Parser<SingleSink> parser(d, sink);
    parser.run();
}

void append_arc(std::vector<CommandD>& out, PointD from, double rx, double ry, double x_axis_rotation_deg,
                bool large_arc, bool sweep, PointD to) {
    if (from == to) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0.0 || ry == 0.0) {
        out.push_back({CommandKind::Line, {to, {}, {}}});
        return;
    }
    const double phi = std::fmod(x_axis_rotation_deg, 360.0) * (kPi / 180.0);
    const double cs = std::cos(phi);
    const double sn = std::sin(phi);
    const double dx2 = (from.x - to.x) / 2.0;
    const double dy2 = (from.y - to.y) / 2.0;
    const double x1p = cs * dx2 + sn * dy2;
    const double y1p = -sn * dx2 + cs * dy2;
    // Radii too small to reach the end point grow until they just do; the
    // ratio form with hypot keeps tiny radii from overflowing on the way.
    const double k = std::hypot(x1p / rx, y1p / ry);
    if (k > 1.0) {
        rx *= k;
        ry *= k;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
    const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
    double coef = (den > 0.0 && num > 0.0) ? std::sqrt(num / den) : 0.0;
    if (large_arc == sweep) coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cs * cxp - sn * cyp + (from.x + to.x) / 2.0;
    const double cy = sn * cxp + cs * cyp + (from.y + to.y) / 2.0;
    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double theta1 = vector_angle(1.0, 0.0, ux, uy);
    double dtheta = vector_angle(ux, uy, vx, vy);
    if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
    if (sweep && dtheta < 0) dtheta += 2 * kPi;
    // Decided in double: converting a NaN to int would be undefined.
    const double pieces = std::ceil(std::fabs(dtheta) / (kPi / 2) - 1e-9);
    const int segments = pieces >= 4 ? 4 : pieces >= 3 ? 3 : pieces >= 2 ? 2 : 1;
    const double delta = dtheta / segments;
    const double t = 4.0 / 3.0 * std::tan(delta / 4.0);
    const auto map = [&](double ex, double ey) {
        return PointD{cx + rx * cs * ex - ry * sn * ey, cy + rx * sn * ex + ry * cs * ey};
    };
    for (int i = 0; i < segments; ++i) {
        const double a1 = theta1 + i * delta;
        const double a2 = a1 + delta;
        const double c1 = std::cos(a1), s1 = std::sin(a1);
        const double c2 = std::cos(a2), s2 = std::sin(a2);
        const PointD p1 = map(c1 - t * s1, s1 + t * c1);
        const PointD p2 = map(c2 + t * s2, s2 - t * c2);
        const PointD p3 = i + 1 == segments ? to : map(c2, s2);
        out.push_back({CommandKind::Cubic, {p1, p2, p3}});
    }
}

}  // namespace vexplot::svg
