// SPDX-License-Identifier: MIT
// Device stage shared by all writers, coordinate formatting and format dispatch.
#include "core/writer/mod.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/writer/family.h"
#include "core/writer/hpgl.h"
#include "core/writer/path.h"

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

std::vector<SwivelMark> swivel_marks(const DevicePiece& piece) {
    const std::size_t point_count = piece.points.size();
    std::vector<SwivelMark> marks(point_count, SwivelMark::None);
    // The path's first point never carries a mark.
    const std::size_t lowest = piece.first ? 1 : 0;
    if (piece.arc_ended_before && lowest == 0 && point_count > 0) marks[0] = SwivelMark::Restore;
    for (const auto& [first, last] : piece.swivel_ranges) {
        // Written as `last < point_count - 1` without wrapping for either value.
        if (last < point_count && last + 1 < point_count) marks[last + 1] = SwivelMark::Restore;
    }
    for (const auto& [first, last] : piece.swivel_ranges) {
        if (first >= lowest && first < point_count) marks[first] = SwivelMark::Swivel;
    }
    return marks;
}

}  // namespace writer_detail

std::string format_coordinate(double value, std::uint32_t decimals) {
    TextBuffer out;
    writer_detail::append_coordinate(out, value, decimals);
    return out.str();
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

TextBuffer write_output_text(PathList&& paths, const CutConfig& config, OutputFormat format, TextBuffer out,
                             std::size_t piece_points) {
    DeviceStream dev(paths, config, !out.streams(), piece_points);
    return write_stream(dev, config, format, std::move(out));
}

TextBuffer write_output_text(PathList& paths, const CutConfig& config, OutputFormat format, PathStage& stage,
                             TextBuffer out, std::size_t piece_points) {
    DeviceStream dev(paths, config, !out.streams(), stage, piece_points);
    return write_stream(dev, config, format, std::move(out));
}

std::string write_output(const PathList& paths, const CutConfig& config, OutputFormat format) {
    return write_output_text(paths, config, format).str();
}

}  // namespace vexplot
