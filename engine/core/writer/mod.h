// Device stage shared by all writers, number formatting, and format dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../config.h"
#include "../error.h"
#include "../geometry_types.h"
#include "../transform.h"

namespace vexplot {

// Device units, backlash and overcut applied; DevicePath::source indexes `paths`.
std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config);

// Ties round to even. Integer mode (0) saturates to int64 and prints NaN as 0;
// decimal mode prints exactly `decimals` digits after the point. Above 65535
// decimals (outside the supported range) 17 decimals are printed.
std::string format_coordinate(double value, std::uint32_t decimals);

// The writer of `format`; an unknown format writes nothing.
std::string write_output(const PathList& paths, const CutConfig& config, OutputFormat format);

namespace writer_detail {

inline constexpr std::uint32_t kMaxSupportedDecimals = 65535;
inline constexpr std::uint32_t kOutOfRangeDecimals = 17;

// Same text as format_coordinate, appended without a temporary string.
void append_coordinate(std::string& out, double value, std::uint32_t decimals);
// x + "," + y
void append_pair(std::string& out, const Point& p, std::uint32_t decimals);
void append_int(std::string& out, std::int64_t value);

// Expected length of a text holding every point of `dev` once, so writers
// can reserve their output in one go.
std::size_t text_size_estimate(const std::vector<DevicePath>& dev, std::uint32_t decimals);

// "lift" with a swivel force or speed configured.
bool swivel_handling_on(const CutConfig& config);

// Per point index of one device path: which command to write before it.
enum class SwivelMark : std::uint8_t { None = 0, Swivel = 1, Restore = 2 };
// Swivel wins when an index both starts one range and follows the end of
// another; index 0 never carries a mark.
std::vector<SwivelMark> swivel_marks(const CutPath& path, std::size_t point_count);

}  // namespace writer_detail
}  // namespace vexplot
