/*
 * Writes the Brevan cutter dialects as text: each device path from a DeviceStream becomes a pen-up
 * move to its first point followed by pen-down draws through the rest. The full dialect opens with
 * a tool command carrying speed and force. When swivel handling is on and the path's source has
 * swivel ranges, it switches to the swivel tool settings before marked points and back again at
 * restore marks. The plain dialect writes no tool commands. Both skip paths under two points and
 * end with the same trailer, and the PathList overloads build a DeviceStream and delegate.
 */
#include "brevan.h"

#include "mod.h"

namespace vexplot {
namespace {

using writer_detail::append_int;
using writer_detail::append_pair;
using writer_detail::SwivelMark;

// The dialect separates commands with leading spaces, not terminators.
constexpr const char* kTrailer = " U0,0 @;";

// Writes "T1,0,<speed>,<force>;": speed 300 and force 80 give "T1,0,300,80;".
void append_tool(TextBuffer& out, std::int32_t speed, std::int32_t force) {
    out += "T1,0,";
    append_int(out, speed);
    out.push_back(',');
    append_int(out, force);
    out.push_back(';');
}

}  // namespace

TextBuffer write_brevan_text(DeviceStream& dev, const CutConfig& config, TextBuffer out) {
    const bool swivel_on = writer_detail::swivel_handling_on(config);
    // Unset swivel force or speed falls back to the job's own value.
    const std::int32_t swivel_force = config.swivel_force.value_or(config.force);
    const std::int32_t swivel_speed = config.swivel_speed.value_or(config.speed);

    out.reserve(writer_detail::text_size_estimate(dev, 0));
    append_tool(out, config.speed, config.force);
    out += "IN IN";
    while (const DevicePath* next = dev.next()) {
        const DevicePath& dp = *next;
        const std::size_t n = dp.points.size();
        if (n < 2) continue;
        const CutPath& src = dev.source();
        std::vector<SwivelMark> marks;
        // Marks are read per point index of this path, so they are built for its n points.
        if (swivel_on && !src.swivel_ranges.empty()) marks = writer_detail::swivel_marks(src, n);

        out += " U";
        append_pair(out, dp.points[0], 0);
        if (marks.empty()) {
            // With no marks, every draw after the first point is written in one call.
            writer_detail::append_points(out, dp.points, 1, n, " D", "");
            continue;
        }
        for (std::size_t i = 1; i < n; ++i) {
            // A Swivel mark switches to the swivel settings before point i is drawn, and a Restore
            // mark switches back to the job's speed and force; any other mark writes only the
            // draw.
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

// config is unused: the plain dialect carries no speed or force.
TextBuffer write_brevan_plain_text(DeviceStream& dev, const CutConfig& /*config*/, TextBuffer out) {
    out.reserve(writer_detail::text_size_estimate(dev, 0));
    out += "IN IN";
    while (const DevicePath* next = dev.next()) {
        const DevicePath& dp = *next;
        const std::size_t n = dp.points.size();
        if (n < 2) continue;
        out += " U";
        append_pair(out, dp.points[0], 0);
        writer_detail::append_points(out, dp.points, 1, n, " D", "");
    }
    out += kTrailer;
    return out;
}

// The stream built here converts paths to device units as they are read.
TextBuffer write_brevan_text(const PathList& paths, const CutConfig& config) {
    DeviceStream dev(paths, config);
    return write_brevan_text(dev, config);
}

std::string write_brevan(const PathList& paths, const CutConfig& config) {
    return write_brevan_text(paths, config).str();
}

TextBuffer write_brevan_plain_text(const PathList& paths, const CutConfig& config) {
    DeviceStream dev(paths, config);
    return write_brevan_plain_text(dev, config);
}

std::string write_brevan_plain(const PathList& paths, const CutConfig& config) {
    return write_brevan_plain_text(paths, config).str();
}

}  // namespace vexplot
