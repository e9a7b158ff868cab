#include "core/writer/hpgl.h"

#include <algorithm>

#include "core/writer/mod.h"

namespace vexplot {
namespace {

using writer_detail::append_int;
using writer_detail::append_pair;

// "PD" with the points [from, to) as one comma-separated list.
void append_pen_down(TextBuffer& out, const std::vector<Point>& pts, std::size_t from, std::size_t to,
                     std::uint32_t decimals) {
    out += "PD";
    if (decimals == 0 && from < to) {
        append_pair(out, pts[from], 0);
        writer_detail::append_points(out, pts, from + 1, to, ",", "");
    } else {
        for (std::size_t k = from; k < to; ++k) {
            if (k != from) out.push_back(',');
            append_pair(out, pts[k], decimals);
        }
    }
    out.push_back(';');
}

void append_switch(TextBuffer& out, std::int32_t speed, std::int32_t force) {
    out += "VS";
    append_int(out, speed);
    out += ";FS";
    append_int(out, force);
    out.push_back(';');
}

}  // namespace

TextBuffer write_hpgl_text(DeviceStream& dev, const CutConfig& config, TextBuffer out) {
    const std::uint32_t decimals = config.coord_decimals;
    out.reserve(writer_detail::text_size_estimate(dev, decimals));

    out += "IN;";
    if (config.pen_number > 0) {
        out += "SP";
        append_int(out, config.pen_number);
        out.push_back(';');
    }
    out += "FS";
    append_int(out, config.force);
    out.push_back(';');
    if (!config.adaptive_speed) {
        out += "VS";
        append_int(out, config.speed);
        out.push_back(';');
    }
    std::int32_t current_speed = config.speed;

    const bool swivel_on = writer_detail::swivel_handling_on(config);
    const std::int32_t swivel_force = config.swivel_force.value_or(config.force);

    bool first_path = true;
    while (const DevicePath* next = dev.next()) {
        const DevicePath& dp = *next;
        const std::vector<Point>& pts = dp.points;
        const std::size_t n = pts.size();
        if (n < 2) continue;
        const CutPath& src = dev.source();

        const std::int32_t path_speed = src.speed.value_or(config.speed);
        if (path_speed != current_speed || (first_path && config.adaptive_speed)) {
            out += "VS";
            append_int(out, path_speed);
            out.push_back(';');
            current_speed = path_speed;
        }
        first_path = false;

        out += "PU";
        append_pair(out, pts[0], decimals);
        out.push_back(';');

        if (!swivel_on || src.swivel_ranges.empty()) {
            append_pen_down(out, pts, 1, n, decimals);
            continue;
        }

        // Swivel arcs are cut with their own speed and force; the switches
        // split the pen-down run and do not count as the tracked speed.
        const std::int32_t swivel_speed =
            config.swivel_speed ? std::min(*config.swivel_speed, path_speed) : path_speed;
        const std::vector<writer_detail::SwivelMark> marks = writer_detail::swivel_marks(src, n);
        std::size_t run_start = 1;
        for (std::size_t i = 1; i < n; ++i) {
            if (marks[i] == writer_detail::SwivelMark::None) continue;
            if (run_start < i) append_pen_down(out, pts, run_start, i, decimals);
            if (marks[i] == writer_detail::SwivelMark::Swivel)
                append_switch(out, swivel_speed, swivel_force);
            else
                append_switch(out, path_speed, config.force);
            run_start = i;
        }
        if (run_start < n) append_pen_down(out, pts, run_start, n, decimals);
    }

    out += "PU;SP0;";
    return out;
}

TextBuffer write_hpgl_text(const PathList& paths, const CutConfig& config) {
    DeviceStream dev(paths, config);
    return write_hpgl_text(dev, config);
}

std::string write_hpgl(const PathList& paths, const CutConfig& config) {
    return write_hpgl_text(paths, config).str();
}

}  // namespace vexplot
