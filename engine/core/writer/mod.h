// Device stage shared by all writers, number formatting, and format dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../backlash.h"
#include "../config.h"
#include "../error.h"
#include "../geometry_types.h"
#include "../transform.h"
#include "text_buffer.h"

namespace vexplot {

// Device units, backlash and overcut applied; DevicePath::source indexes `paths`.
std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config);

// The same device paths one at a time, in cutting order. Writers print from
// it directly, so a large job is never held a second time in device units.
class DeviceStream {
public:
    DeviceStream(const PathList& paths, const CutConfig& config);
    // With release_written, each path's points are freed once the writer
    // has moved on to the next path, so the text can grow while the
    // geometry shrinks (the peak memory of a large job is about halved).
    DeviceStream(PathList& paths, const CutConfig& config, bool release_written);
    // The next path of two or more points, or null after the last. The
    // points stay valid until the following call.
    const DevicePath* next();
    // Paths it yields in all, and their points (one spare each for an overcut).
    std::size_t path_count() const { return path_count_; }
    std::size_t point_bound() const { return point_bound_; }
    const PathList& paths() const { return paths_; }

private:
    void apply_backlash(const CutPath& src);
    void release_written();

    const PathList& paths_;
    const CutConfig& config_;
    DeviceMap map_;
    PathList* consumed_ = nullptr;
    bool has_current_ = false;
    std::size_t released_bytes_ = 0;
    std::size_t trim_at_ = static_cast<std::size_t>(-1);
    bool trimmed_ = false;
    std::size_t index_ = 0;
    std::size_t path_count_ = 0;
    std::size_t point_bound_ = 0;
    DevicePath current_;
    // Backlash state carried across paths: travel between paths counts too.
    bool backlash_on_ = false;
    BacklashParams play_;
    BacklashAxis ax_, ay_;
    Point previous_{};
    bool first_point_ = true;
    std::vector<Point> original_;
    std::vector<std::size_t> ref_;
    std::vector<bool> arc_;
};

// Ties round to even. Integer mode (0) saturates to int64 and prints NaN as 0;
// decimal mode prints exactly `decimals` digits after the point. Above 65535
// decimals (outside the supported range) 17 decimals are printed.
std::string format_coordinate(double value, std::uint32_t decimals);

// The writer of `format`; an unknown format writes nothing.
std::string write_output(const PathList& paths, const CutConfig& config, OutputFormat format);
// The same text in a buffer that can be handed out without a copy.
TextBuffer write_output_text(const PathList& paths, const CutConfig& config, OutputFormat format);
// The same, freeing the paths' points as they are written: the paths are
// left without points.
TextBuffer write_output_text(PathList&& paths, const CutConfig& config, OutputFormat format);

namespace writer_detail {

inline constexpr std::uint32_t kMaxSupportedDecimals = 65535;
inline constexpr std::uint32_t kOutOfRangeDecimals = 17;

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

// Per point index of one device path: which command to write before it.
enum class SwivelMark : std::uint8_t { None = 0, Swivel = 1, Restore = 2 };
// Swivel wins when an index both starts one range and follows the end of
// another; index 0 never carries a mark.
std::vector<SwivelMark> swivel_marks(const CutPath& path, std::size_t point_count);

}  // namespace writer_detail
}  // namespace vexplot
