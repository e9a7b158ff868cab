#include "brevan.h"

#include "mod.h"

namespace vexplot {
namespace {

using writer_detail::append_int;
using writer_detail::append_pair;
using writer_detail::SwivelMark;

// The dialect separates commands with leading spaces, not terminators.
constexpr const char* kTrailer = " U0,0 @;";

void append_tool(std::string& out, std::int32_t speed, std::int32_t force) {
    out += "T1,0,";
    append_int(out, speed);
    out.push_back(',');
    append_int(out, force);
    out.push_back(';');
}

}  // namespace

std::string write_brevan(const PathList& paths, const CutConfig& config) {
    const std::vector<DevicePath> dev = prepare_device_paths(paths, config);
    const bool swivel_on = writer_detail::swivel_handling_on(config);
    const std::int32_t swivel_force = config.swivel_force.value_or(config.force);
    const std::int32_t swivel_speed = config.swivel_speed.value_or(config.speed);

    std::string out;
    out.reserve(writer_detail::text_size_estimate(dev, 0));
    append_tool(out, config.speed, config.force);
    out += "IN IN";
    for (const DevicePath& dp : dev) {
        const std::size_t n = dp.points.size();
        if (n < 2) continue;
        const CutPath& src = paths[dp.source];
        std::vector<SwivelMark> marks;
        if (swivel_on && !src.swivel_ranges.empty()) marks = writer_detail::swivel_marks(src, n);

        out += " U";
        append_pair(out, dp.points[0], 0);
        for (std::size_t i = 1; i < n; ++i) {
            if (!marks.empty() && marks[i] == SwivelMark::Swivel) {
                out.push_back(' ');
                append_tool(out, swivel_speed, swivel_force);
            } else if (!marks.empty() && marks[i] == SwivelMark::Restore) {
                out.push_back(' ');
                append_tool(out, config.speed, config.force);
            }
            out += " D";
            append_pair(out, dp.points[i], 0);
        }
    }
    out += kTrailer;
    return out;
}

std::string write_brevan_plain(const PathList& paths, const CutConfig& config) {
    const std::vector<DevicePath> dev = prepare_device_paths(paths, config);
    std::string out = "IN IN";
    out.reserve(writer_detail::text_size_estimate(dev, 0));
    for (const DevicePath& dp : dev) {
        const std::size_t n = dp.points.size();
        if (n < 2) continue;
        for (std::size_t i = 0; i < n; ++i) {
            out += i == 0 ? " U" : " D";
            append_pair(out, dp.points[i], 0);
        }
    }
    out += kTrailer;
    return out;
}

}  // namespace vexplot
