/*
 * Turns a stream of device paths into Toleno cutter text in two forms. The full form writes a
 * fixed header with a test stroke and selects tool 1 with the job's force and speed. For each path
 * of two or more points it then lifts to the first point and draws to the rest. When swivel
 * handling is on and the path's source has swivel ranges, it switches to tool 2 with the swivel
 * force and speed at a Swivel mark, and back to tool 1 at a Restore mark. The plain form writes
 * only the pen-up and pen-down moves, and the PathList overloads build the DeviceStream and
 * forward to the stream overloads.
 */
#include "toleno.h"

#include "mod.h"

namespace vexplot {
namespace {

using writer_detail::append_int;
using writer_detail::append_pair;
using writer_detail::SwivelMark;

// "SP<tool>;FS<force>;VS<speed>;"
void append_tool(TextBuffer& out, int tool, std::int32_t force, std::int32_t speed) {
    // Example: tool 1, force 80 and speed 300 give "SP1;FS80;VS300;".
    out += "SP";
    append_int(out, tool);
    out += ";FS";
    append_int(out, force);
    out += ";VS";
    append_int(out, speed);
    out.push_back(';');
}

// Writes the command, the point's coordinate pair and a closing semicolon, so one call is one
// complete move.
void append_move(TextBuffer& out, const char* cmd, const Point& p) {
    out += cmd;
    append_pair(out, p, 0);
    out.push_back(';');
}

}  // namespace

TextBuffer write_toleno_text(DeviceStream& dev, const CutConfig& config, TextBuffer out) {
    const bool swivel_on = writer_detail::swivel_handling_on(config);
    // An unset swivel force or speed falls back to the job's own force or speed.
    const std::int32_t swivel_force = config.swivel_force.value_or(config.force);
    const std::int32_t swivel_speed = config.swivel_speed.value_or(config.speed);

    // A one-unit test stroke at the origin with fixed force and speed settles
    // the blade before the job's own tool settings.
    out.reserve(writer_detail::text_size_estimate(dev, 0));
    out += "IN;FS60;VS200;PU0,0;PD1,1;PU0,0;";
    append_tool(out, 1, config.force, config.speed);
    while (const DevicePath* next = dev.next()) {
        const DevicePath& dp = *next;
        const std::size_t n = dp.points.size();
        // A path with fewer than two points yields no text at all, not even its pen-up.
        if (n < 2) continue;
        const CutPath& src = dev.source();
        std::vector<SwivelMark> marks;
        // marks stays empty when swivel handling is off or the source path has no swivel ranges,
        // and that sends the path down the batch branch below.
        if (swivel_on && !src.swivel_ranges.empty()) marks = writer_detail::swivel_marks(src, n);

        append_move(out, "PU", dp.points[0]);
        if (marks.empty()) {
            // With no marks, every point after the first goes out in one append_points call.
            writer_detail::append_points(out, dp.points, 1, n, "PD", ";");
            continue;
        }
        for (std::size_t i = 1; i < n; ++i) {
            // marks[i] belongs to point i of this device path, and the tool change is written
            // before that point's move. A point with neither mark keeps the tool last chosen, so
            // tool 2 stays active until a Restore mark.
            if (!marks.empty() && marks[i] == SwivelMark::Swivel)
                append_tool(out, 2, swivel_force, swivel_speed);
            else if (!marks.empty() && marks[i] == SwivelMark::Restore)
                append_tool(out, 1, config.force, config.speed);
            append_move(out, "PD", dp.points[i]);
        }
    }
    // The trailer returns the pen to the origin and ends the job text.
    out += "PU0,0; @ @";
    return out;
}

TextBuffer write_toleno_plain_text(DeviceStream& dev, const CutConfig& /*config*/, TextBuffer out) {
    out.reserve(writer_detail::text_size_estimate(dev, 0));
    while (const DevicePath* next = dev.next()) {
        const DevicePath& dp = *next;
        const std::size_t n = dp.points.size();
        // Short paths are skipped as in the full form. This form writes no header, tool selection
        // or trailer, and the config is unused.
        if (n < 2) continue;
        append_move(out, "PU", dp.points[0]);
        writer_detail::append_points(out, dp.points, 1, n, "PD", ";");
    }
    return out;
}

TextBuffer write_toleno_text(const PathList& paths, const CutConfig& config) {
    DeviceStream dev(paths, config);
    return write_toleno_text(dev, config);
}

std::string write_toleno(const PathList& paths, const CutConfig& config) {
    return write_toleno_text(paths, config).str();
}

TextBuffer write_toleno_plain_text(const PathList& paths, const CutConfig& config) {
    DeviceStream dev(paths, config);
    return write_toleno_plain_text(dev, config);
}

std::string write_toleno_plain(const PathList& paths, const CutConfig& config) {
    return write_toleno_plain_text(paths, config).str();
}

}  // namespace vexplot
