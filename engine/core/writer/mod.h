// SPDX-License-Identifier: MIT
// Number formatting shared by the writers, and format dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/device/device_stream.h"
#include "core/model/config.h"
#include "core/model/error.h"
#include "core/model/geometry_types.h"
#include "core/writer/text_buffer.h"

namespace vexplot {

// Ties round to even. Integer mode (0) saturates to int64 and prints NaN as 0;
// decimal mode prints exactly `decimals` digits after the point. Above 65535
// decimals (outside the supported range) 17 decimals are printed.
std::string format_coordinate(double value, std::uint32_t decimals);

// The writer of `format`; an unknown format writes nothing.
std::string write_output(const PathList& paths, const CutConfig& config, OutputFormat format);
// The same text in a buffer that can be handed out without a copy.
TextBuffer write_output_text(const PathList& paths, const CutConfig& config, OutputFormat format);
// The same, freeing the paths' points as they are written: the paths are
// left without points. The text goes into `out`; one with a sink has handed
// all of it on when the call returns. Points are freed as they are written
// only while the text is held: otherwise nothing grows in their place.
// Paths of more than `piece_points` points are printed in pieces.
TextBuffer write_output_text(PathList&& paths, const CutConfig& config, OutputFormat format, TextBuffer out = {},
                             std::size_t piece_points = kPiecePoints);
// The same with `stage` run on each path just before it is printed. The
// stage may look at any path of the list while the points of those written
// are freed; the list keeps its length.
TextBuffer write_output_text(PathList& paths, const CutConfig& config, OutputFormat format, PathStage& stage,
                             TextBuffer out = {}, std::size_t piece_points = kPiecePoints);

namespace writer_detail {

inline constexpr std::uint32_t kMaxSupportedDecimals = 65535;
inline constexpr std::uint32_t kOutOfRangeDecimals = 17;

// Integer mode of format_coordinate written at `at`, which has room for
// kMaxIntegerChars; returns the end. put_pair writes x "," y the same way.
inline constexpr std::size_t kMaxIntegerChars = 20;
inline constexpr std::size_t kMaxPairChars = 2 * kMaxIntegerChars + 1;
char* put_rounded(char* at, double value);
char* put_pair(char* at, const Point& p);

// `before` x "," y `after` for each of the points [from, to) in integer
// mode, written into room taken a few hundred points at a time.
template <std::size_t B, std::size_t A>
void append_points(TextBuffer& out, const std::vector<Point>& pts, std::size_t from, std::size_t to,
                   const char (&before)[B], const char (&after)[A]) {
    constexpr std::size_t kStep = 256;
    constexpr std::size_t kEach = (B - 1) + kMaxPairChars + (A - 1);
    while (from < to) {
        const std::size_t end = to - from > kStep ? from + kStep : to;
        char* at = out.room((end - from) * kEach);
        for (; from < end; ++from) {
            for (std::size_t c = 0; c + 1 < B; ++c) *at++ = before[c];
            at = put_pair(at, pts[from]);
            for (std::size_t c = 0; c + 1 < A; ++c) *at++ = after[c];
        }
        out.commit(at);
    }
}

// The same with `before` and `after` chosen at run time (a dialect's table).
inline void append_points(TextBuffer& out, const std::vector<Point>& pts, std::size_t from, std::size_t to,
                          std::string_view before, std::string_view after) {
    constexpr std::size_t kStep = 256;
    const std::size_t each = before.size() + kMaxPairChars + after.size();
    while (from < to) {
        const std::size_t end = to - from > kStep ? from + kStep : to;
        char* at = out.room((end - from) * each);
        for (; from < end; ++from) {
            for (const char c : before) *at++ = c;
            at = put_pair(at, pts[from]);
            for (const char c : after) *at++ = c;
        }
        out.commit(at);
    }
}

// Same text as format_coordinate, appended without a temporary string.
void append_coordinate(TextBuffer& out, double value, std::uint32_t decimals);
// x + "," + y
void append_pair(TextBuffer& out, const Point& p, std::uint32_t decimals);
void append_int(TextBuffer& out, std::int64_t value);

// Expected length of a text holding every point of the stream once, so
// writers can reserve their output in one go.
std::size_t text_size_estimate(const DeviceStream& dev, std::uint32_t decimals);

// "lift" with a swivel force or speed configured.
bool swivel_handling_on(const CutConfig& config);

// Per point index of one device piece: which command to write before it.
enum class SwivelMark : std::uint8_t { None = 0, Swivel = 1, Restore = 2 };
// Swivel wins when an index both starts one range and follows the end of
// another; a path's first point never carries a mark.
std::vector<SwivelMark> swivel_marks(const DevicePiece& piece);

}  // namespace writer_detail
}  // namespace vexplot
