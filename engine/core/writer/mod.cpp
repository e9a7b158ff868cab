// Device stage shared by all writers, coordinate formatting and format dispatch.
#include "mod.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "../backlash.h"
#include "family.h"
#include "hpgl.h"
#include "path.h"

namespace vexplot {
namespace {

double round_half_even(double v) {
    const double r = std::round(v);  // halves away from zero
    if (std::fabs(r - v) == 0.5) return 2.0 * std::round(v * 0.5);
    return r;
}

// NaN gives 0; values beyond the range stick to its ends instead of wrapping.
std::int64_t saturate_to_int64(double r) {
    if (std::isnan(r)) return 0;
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

double power_of_ten(std::uint32_t d) {
    // Exact by repeated multiplication up to 1e22; beyond that only the
    // last bits of the rounding scale change.
    if (d <= 22) {
        double s = 1.0;
        for (std::uint32_t i = 0; i < d; ++i) s *= 10.0;
        return s;
    }
    return std::pow(10.0, static_cast<double>(d));
}

void append_decimal(TextBuffer& out, double value, std::uint32_t d) {
    if (!std::isfinite(value)) {
        // Same clamping as integer mode, then the zero decimals.
        writer_detail::append_int(out, saturate_to_int64(value));
        out.push_back('.');
        out.append(d, '0');
        return;
    }
    const double scale = power_of_ten(d);
    const double scaled = value * scale;
    // When the scaled value overflows, the value has no digits that far
    // down to round away; it is printed as it is.
    const double v = (std::isfinite(scale) && std::isfinite(scaled)) ? round_half_even(scaled) / scale : value;
    // Sign, up to 309 integer digits, the point and d decimals.
    if (d <= 17) {
        char buf[340];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, static_cast<int>(d));
        if (res.ec == std::errc{}) out.append(buf, static_cast<std::size_t>(res.ptr - buf));
        return;
    }
    char* at = out.room(320 + d);
    const auto res = std::to_chars(at, at + 320 + d, v, std::chars_format::fixed, static_cast<int>(d));
    if (res.ec == std::errc{}) out.commit(res.ptr);
}

// Integer mode of append_coordinate by the general route.
char* put_rounded_general(char* at, double value) {
    if (value > -4503599627370496.0 && value < 4503599627370496.0) {
        auto i = static_cast<std::int64_t>(value);  // toward zero, exact here
        const double f = value - static_cast<double>(i);  // exact as well
        if (f > 0.5 || (f == 0.5 && (i & 1) != 0)) {
            ++i;
        } else if (f < -0.5 || (f == -0.5 && (i & 1) != 0)) {
            --i;
        }
        return std::to_chars(at, at + 20, i).ptr;
    }
    return std::to_chars(at, at + 20, saturate_to_int64(round_half_even(value))).ptr;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// v < 10^4, without leading zeros.
inline char* put_below_10000(char* at, std::uint32_t v) {
    if (v >= 100) {
        const std::uint32_t high = v / 100;
        if (high >= 10) {
            std::memcpy(at, kDigitPairs + 2 * high, 2);
            at += 2;
        } else {
            *at++ = static_cast<char>('0' + high);
        }
        std::memcpy(at, kDigitPairs + 2 * (v % 100), 2);
        return at + 2;
    }
    if (v >= 10) {
        std::memcpy(at, kDigitPairs + 2 * v, 2);
        return at + 2;
    }
    *at = static_cast<char>('0' + v);
    return at + 1;
}

// v < 10^8, without leading zeros.
inline char* put_small(char* at, std::uint32_t v) {
    if (v < 10000) return put_below_10000(at, v);
    const std::uint32_t low = v % 10000;
    at = put_below_10000(at, v / 10000);
    std::memcpy(at, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(at + 2, kDigitPairs + 2 * (low % 100), 2);
    return at + 4;
}

}  // namespace

namespace writer_detail {

// Device coordinates are almost always far below 10^8 in size. There, adding
// and taking away 2^52 rounds to a whole number half to even in the
// default rounding mode (the numbers from 2^52 to 2^53 are exactly the
// integers), without a branch on the fraction that the processor could
// not predict; anything else takes the general route.
char* put_rounded(char* at, double value) {
#if FLT_EVAL_METHOD == 0
    constexpr double k52 = 4503599627370496.0;
    // Below 10^8 - 1 in size, so that the rounded value stays below 10^8.
    constexpr double kSmall = 99999999.0;
    if (value >= 0.0 && value < kSmall) return put_small(at, static_cast<std::uint32_t>((value + k52) - k52));
    if (value < 0.0 && value > -kSmall) {
        const double r = (value - k52) + k52;
        if (r == 0.0) {  // no "-0"
            *at = '0';
            return at + 1;
        }
        *at = '-';
        return put_small(at + 1, static_cast<std::uint32_t>(-r));
    }
#endif
    return put_rounded_general(at, value);
}

char* put_pair(char* at, const Point& p) {
    at = put_rounded(at, p.x);
    *at++ = ',';
    return put_rounded(at, p.y);
}

void append_int(TextBuffer& out, std::int64_t value) {
    char* at = out.room(20);
    out.commit(std::to_chars(at, at + 20, value).ptr);
}

std::size_t text_size_estimate(const DeviceStream& dev, std::uint32_t decimals) {
    // Seven digits and a sign per number cover a plotter's whole range; the
    // command letters and separators take about four more characters a point.
    // Longer decimals are left to grow the text on demand.
    const std::size_t number = 8 + (decimals == 0 ? 0 : std::min<std::size_t>(decimals, 17) + 1);
    return 128 + 16 * dev.path_count() + dev.point_bound() * (2 * number + 4);
}

void append_coordinate(TextBuffer& out, double value, std::uint32_t decimals) {
    if (decimals > kMaxSupportedDecimals) decimals = kOutOfRangeDecimals;
    if (decimals == 0) {
        char* at = out.room(kMaxIntegerChars);
        out.commit(put_rounded(at, value));
        return;
    }
    append_decimal(out, value, decimals);
}

void append_pair(TextBuffer& out, const Point& p, std::uint32_t decimals) {
    if (decimals == 0) {  // the common case, written in one go
        out.commit(put_pair(out.room(kMaxPairChars), p));
        return;
    }
    append_coordinate(out, p.x, decimals);
    out.push_back(',');
    append_coordinate(out, p.y, decimals);
}

bool swivel_handling_on(const CutConfig& config) {
    return config.blade_corner_action == BladeCornerAction::Lift &&
           (config.swivel_force.has_value() || config.swivel_speed.has_value());
}

std::vector<SwivelMark> swivel_marks(const CutPath& path, std::size_t point_count) {
    std::vector<SwivelMark> marks(point_count, SwivelMark::None);
    for (const auto& [first, last] : path.swivel_ranges) {
        // Written as `last < point_count - 1` without wrapping for either value.
        if (last < point_count && last + 1 < point_count) marks[last + 1] = SwivelMark::Restore;
    }
    for (const auto& [first, last] : path.swivel_ranges) {
        if (first >= 1 && first < point_count) marks[first] = SwivelMark::Swivel;
    }
    return marks;
}

}  // namespace writer_detail

std::string format_coordinate(double value, std::uint32_t decimals) {
    TextBuffer out;
    writer_detail::append_coordinate(out, value, decimals);
    return out.str();
}

namespace {
const PathList kNoPaths;
}  // namespace

DeviceStream::DeviceStream(const PathList& paths, const CutConfig& config) : DeviceStream(paths, config, nullptr) {}

// With a stage the origin is found over its output (below), not over the input.
DeviceStream::DeviceStream(const PathList& paths, const CutConfig& config, PathStage* stage)
    : paths_(paths), config_(config), stage_(stage), map_(stage != nullptr ? kNoPaths : paths, config) {
    for (const CutPath& path : paths) {
        if (path.points.size() < 2) continue;  // left out, as to_device_units does
        ++path_count_;
        point_bound_ += path.points.size() + 1;
    }
    const double unit = config.hpgl_units_per_mm;
    const double xp = config.backlash_x_pos.value_or(config.backlash_x);
    const double xn = config.backlash_x_neg.value_or(config.backlash_x);
    const double yp = config.backlash_y_pos.value_or(config.backlash_y);
    const double yn = config.backlash_y_neg.value_or(config.backlash_y);
    if (!(xp == 0.0 && xn == 0.0 && yp == 0.0 && yn == 0.0) && path_count_ > 0) {
        play_ = BacklashParams{xp * unit, xn * unit, yp * unit, yn * unit, config.backlash_deadband * unit};
        backlash_on_ = play_.x_pos > 0.0 || play_.x_neg > 0.0 || play_.y_pos > 0.0 || play_.y_neg > 0.0;
    }
}

DeviceStream::DeviceStream(PathList& paths, const CutConfig& config, bool release_written, PathStage& stage)
    : DeviceStream(static_cast<const PathList&>(paths), config, &stage) {
    staged_ = &paths;
    if (release_written) consumed_ = &paths;
    point_bound_ = stage.expected_points(point_bound_ - path_count_) + path_count_;
    if (!config.preserve_origin) {
        // The origin is the corner of what is printed: one pass through the
        // stage for it alone, then the stage starts over for printing.
        constexpr double inf = std::numeric_limits<double>::infinity();
        Point lowest{inf, inf};
        for (std::size_t i = 0; i < paths.size(); ++i) {
            CutPath& path = paths[i];
            if (path.points.size() < 2) continue;
            const CutPath& out = stage.apply(i, path, stage_out_) ? stage_out_ : path;
            if (out.points.size() < 2) continue;
            for (const Point& q : out.points) {
                const Point p = map_.oriented(q);
                if (p.x < lowest.x) lowest.x = p.x;
                if (p.y < lowest.y) lowest.y = p.y;
            }
        }
        map_.set_origin(lowest);
        stage.restart();
    }
}

DeviceStream::DeviceStream(PathList& paths, const CutConfig& config, bool release_written)
    : DeviceStream(static_cast<const PathList&>(paths), config) {
    if (release_written) consumed_ = &paths;
}

void DeviceStream::release_written() {
    if (consumed_ == nullptr || !has_current_) return;
    release_points(current_.source);
    has_current_ = false;
}

void DeviceStream::release_points(std::size_t index) {
    CutPath& done = (*consumed_)[index];
    std::vector<Point>().swap(done.points);
    std::vector<std::pair<std::size_t, std::size_t>>().swap(done.swivel_ranges);
}

// Backlash over all paths as one sequence, so that the moves between paths
// also count as travel of each axis. Swivel arcs are turned on the spot by
// the blade: their inner points follow the offset in force at the arc's
// start, and the arc's end is measured from its start.
void DeviceStream::apply_backlash(const CutPath& src) {
    constexpr std::size_t kNoRef = static_cast<std::size_t>(-1);
    std::vector<Point>& pts = current_.points;
    const std::size_t count = pts.size();
    // The blade offset stage gives valid arcs in order and apart from each
    // other: then one walk along the arcs does it, without marking points.
    bool in_order = true;
    std::size_t after = 0;  // the first index the next arc may start at
    for (const auto& [first, last] : src.swivel_ranges) {
        if (!(first < last && last < count && first >= after)) {
            in_order = false;
            break;
        }
        after = last + 1;
    }
    if (in_order) {
        const auto& arcs = src.swivel_ranges;
        std::size_t j = 0;
        Point arc_start{};
        for (std::size_t k = 0; k < count; ++k) {
            const Point p = pts[k];
            bool inner = false;
            bool arc_end = false;
            if (j < arcs.size() && k >= arcs[j].first) {
                if (k == arcs[j].first) {
                    arc_start = p;
                } else if (k < arcs[j].second) {
                    inner = true;
                } else {
                    arc_end = true;
                    ++j;
                }
            }
            if (!first_point_) {  // the job's first point keeps its exact value
                if (!inner) {
                    const Point& r = arc_end ? arc_start : previous_;
                    ax_.update(p.x - r.x, play_.x_pos, play_.x_neg, play_.deadband);
                    ay_.update(p.y - r.y, play_.y_pos, play_.y_neg, play_.deadband);
                }
                pts[k] = Point{p.x + ax_.offset, p.y + ay_.offset};
            }
            first_point_ = false;
            previous_ = p;
        }
        return;
    }

    bool has_arcs = false;
    for (const auto& [first, last] : src.swivel_ranges) {
        if (!(first < last && last < count)) continue;
        if (!has_arcs) {
            arc_.assign(count, false);
            ref_.assign(count, kNoRef);
            has_arcs = true;
        }
        for (std::size_t k = first + 1; k < last; ++k) arc_[k] = true;
        ref_[last] = first;
    }
    // Differences are taken between the original points.
    if (has_arcs) original_.assign(pts.begin(), pts.end());
    for (std::size_t k = 0; k < count; ++k) {
        const Point p = pts[k];
        if (!first_point_) {  // the job's first point keeps its exact value
            if (!has_arcs || !arc_[k]) {
                const Point& r = has_arcs && ref_[k] != kNoRef ? original_[ref_[k]] : previous_;
                ax_.update(p.x - r.x, play_.x_pos, play_.x_neg, play_.deadband);
                ay_.update(p.y - r.y, play_.y_pos, play_.y_neg, play_.deadband);
            }
            pts[k] = Point{p.x + ax_.offset, p.y + ay_.offset};
        }
        first_point_ = false;
        previous_ = p;
    }
}

const DevicePath* DeviceStream::next() {
    release_written();
    while (index_ < paths_.size()) {
        const std::size_t i = index_++;
        if (paths_[i].points.size() < 2) continue;
        const bool own = stage_ != nullptr && stage_->apply(i, (*staged_)[i], stage_out_);
        const CutPath& src = own ? stage_out_ : paths_[i];
        if (src.points.size() < 2) continue;
        source_ = &src;
        current_.source = i;
        std::vector<Point>& pts = current_.points;
        if (own) {
            // The stage's buffer becomes the device path in place and the
            // previous device buffer goes back to the stage, so a large path
            // is never held twice; the input is done with already.
            if (consumed_ != nullptr) release_points(i);
            has_current_ = false;
            for (Point& p : stage_out_.points) p = map_.device(p);
            pts.swap(stage_out_.points);
        } else {
            has_current_ = true;
            pts.clear();
            pts.reserve(src.points.size() + 1);
            for (const Point& p : src.points) pts.push_back(map_.device(p));
        }
        if (backlash_on_) apply_backlash(src);

        if (config_.overcut > 0.0 && !(config_.overcut_closed_only && !src.is_closed())) {
            const std::size_t n = pts.size();
            const Point last = pts[n - 1];
            const Point prev = pts[n - 2];
            const double ux = last.x - prev.x;
            const double uy = last.y - prev.y;
            const double len = std::sqrt(ux * ux + uy * uy);
            if (len >= 1e-9) {  // coincident (or NaN) ends give no direction
                const double k = config_.overcut * config_.hpgl_units_per_mm / len;
                pts.push_back(Point{last.x + ux * k, last.y + uy * k});
            }
        }
        return &current_;
    }
    return nullptr;
}

std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config) {
    DeviceStream stream(paths, config);
    std::vector<DevicePath> dev;
    dev.reserve(stream.path_count());
    while (const DevicePath* dp = stream.next()) dev.push_back(*dp);
    return dev;
}

TextBuffer write_output_text(const PathList& paths, const CutConfig& config, OutputFormat format) {
    switch (format) {
        case OutputFormat::Hpgl: return write_hpgl_text(paths, config);
        case OutputFormat::Path: return write_path_text_buffer(paths, config);
        case OutputFormat::Brevan:
        case OutputFormat::Toleno:
        case OutputFormat::BrevanPlain:
        case OutputFormat::TolenoPlain: return write_family_text(paths, config, format);
    }
    return {};
}

namespace {

TextBuffer write_format(DeviceStream& dev, const CutConfig& config, OutputFormat format, TextBuffer out) {
    switch (format) {
        case OutputFormat::Hpgl: return write_hpgl_text(dev, config, std::move(out));
        case OutputFormat::Path: return write_path_text_buffer(dev, config, std::move(out));
        case OutputFormat::Brevan:
        case OutputFormat::Toleno:
        case OutputFormat::BrevanPlain:
        case OutputFormat::TolenoPlain: return write_family_text(dev, config, format, std::move(out));
    }
    return out;
}

// The text of the whole stream, of which a buffer with a sink has handed on every byte.
TextBuffer write_stream(DeviceStream& dev, const CutConfig& config, OutputFormat format, TextBuffer out) {
    TextBuffer text = write_format(dev, config, format, std::move(out));
    text.flush();
    return text;
}

}  // namespace

TextBuffer write_output_text(PathList&& paths, const CutConfig& config, OutputFormat format, TextBuffer out) {
    DeviceStream dev(paths, config, !out.streams());
    return write_stream(dev, config, format, std::move(out));
}

TextBuffer write_output_text(PathList& paths, const CutConfig& config, OutputFormat format, PathStage& stage,
                             TextBuffer out) {
    DeviceStream dev(paths, config, !out.streams(), stage);
    return write_stream(dev, config, format, std::move(out));
}

std::string write_output(const PathList& paths, const CutConfig& config, OutputFormat format) {
    return write_output_text(paths, config, format).str();
}

}  // namespace vexplot
