// Device stage shared by all writers, coordinate formatting and format dispatch.
#include "mod.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "../backlash.h"
#include "brevan.h"
#include "hpgl.h"
#include "path.h"
#include "toleno.h"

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

void append_decimal(std::string& out, double value, std::uint32_t d) {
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
        if (res.ec == std::errc{}) out.append(buf, res.ptr);
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + 320 + d);
    const auto res = std::to_chars(out.data() + start, out.data() + out.size(), v, std::chars_format::fixed,
                                   static_cast<int>(d));
    out.resize(res.ec == std::errc{} ? static_cast<std::size_t>(res.ptr - out.data()) : start);
}

}  // namespace

namespace writer_detail {

void append_int(std::string& out, std::int64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

std::size_t text_size_estimate(const std::vector<DevicePath>& dev, std::uint32_t decimals) {
    // Seven digits and a sign per number cover a plotter's whole range; the
    // command letters and separators take about four more characters a point.
    // Longer decimals are left to grow the text on demand.
    const std::size_t number = 8 + (decimals == 0 ? 0 : std::min<std::size_t>(decimals, 17) + 1);
    std::size_t points = 0;
    for (const DevicePath& dp : dev) points += dp.points.size();
    return 128 + 16 * dev.size() + points * (2 * number + 4);
}

void append_coordinate(std::string& out, double value, std::uint32_t decimals) {
    if (decimals > kMaxSupportedDecimals) decimals = kOutOfRangeDecimals;
    if (decimals == 0) {
        append_int(out, saturate_to_int64(round_half_even(value)));
        return;
    }
    append_decimal(out, value, decimals);
}

void append_pair(std::string& out, const Point& p, std::uint32_t decimals) {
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
    std::string out;
    writer_detail::append_coordinate(out, value, decimals);
    return out;
}

std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config) {
    // to_device_units leaves out paths with fewer than two points.
    std::vector<DevicePath> dev = to_device_units(paths, config);
    const double unit = config.hpgl_units_per_mm;

    const double xp = config.backlash_x_pos.value_or(config.backlash_x);
    const double xn = config.backlash_x_neg.value_or(config.backlash_x);
    const double yp = config.backlash_y_pos.value_or(config.backlash_y);
    const double yn = config.backlash_y_neg.value_or(config.backlash_y);
    if (!(xp == 0.0 && xn == 0.0 && yp == 0.0 && yn == 0.0) && !dev.empty()) {
        // One sequence over all paths, so that the moves between paths also
        // count as travel of each axis.
        std::vector<std::vector<Point>*> pieces;
        pieces.reserve(dev.size());
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        std::size_t start = 0;
        for (DevicePath& dp : dev) {
            const std::size_t count = dp.points.size();
            for (const auto& [first, last] : paths[dp.source].swivel_ranges) {
                if (first < last && last < count) ranges.emplace_back(start + first, start + last);
            }
            pieces.push_back(&dp.points);
            start += count;
        }
        const BacklashParams params{xp * unit, xn * unit, yp * unit, yn * unit, config.backlash_deadband * unit};
        compensate_backlash_in_place(pieces, ranges, params);
    }

    if (config.overcut > 0.0) {
        const double reach = config.overcut * unit;
        for (DevicePath& dp : dev) {
            const std::size_t n = dp.points.size();
            if (n < 2) continue;
            if (config.overcut_closed_only && !paths[dp.source].is_closed()) continue;
            const Point last = dp.points[n - 1];
            const Point prev = dp.points[n - 2];
            const double ux = last.x - prev.x;
            const double uy = last.y - prev.y;
            const double len = std::sqrt(ux * ux + uy * uy);
            if (!(len >= 1e-9)) continue;  // coincident (or NaN) ends give no direction
            const double k = reach / len;
            dp.points.push_back(Point{last.x + ux * k, last.y + uy * k});
        }
    }
    return dev;
}

std::string write_output(const PathList& paths, const CutConfig& config, OutputFormat format) {
    switch (format) {
        case OutputFormat::Brevan: return write_brevan(paths, config);
        case OutputFormat::Toleno: return write_toleno(paths, config);
        case OutputFormat::Hpgl: return write_hpgl(paths, config);
        case OutputFormat::Path: return write_path_text(paths, config);
        case OutputFormat::BrevanPlain: return write_brevan_plain(paths, config);
        case OutputFormat::TolenoPlain: return write_toleno_plain(paths, config);
    }
    return {};
}

}  // namespace vexplot
