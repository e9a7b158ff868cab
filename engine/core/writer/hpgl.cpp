// SPDX-License-Identifier: MIT
#include "core/writer/hpgl.h"

#include <algorithm>

#include "core/writer/mod.h"

namespace vexplot {
namespace {

using writer_detail::append_int;
using writer_detail::append_pair;

// Pen-down points [from, to) added to the run of them: "PD" opens a run,
// its points are separated by commas, and end_run closes it with ";". A run
// may go on across the pieces of a path.
void extend_run(TextBuffer& out, const std::vector<Point>& pts, std::size_t from, std::size_t to,
                std::uint32_t decimals, bool& open) {
    // An empty range writes nothing and leaves the run state as it was, so a closed run is not
    // reopened by an empty "PD".
    if (from >= to) return;
    // Opening a run puts its first point straight after "PD" with no comma before it; the
    // remaining points then start one further on.
    if (!open) {
        out += "PD";
        append_pair(out, pts[from], decimals);
        ++from;
        open = true;
    }
    // In integer mode the points go through the batched writer with "," before each pair; any
    // other decimal count formats each pair on its own.
    if (decimals == 0) {
        writer_detail::append_points(out, pts, from, to, ",", "");
        return;
    }
    for (std::size_t k = from; k < to; ++k) {
        out.push_back(',');
        append_pair(out, pts[k], decimals);
    }
}

// Closing only an open run means calling this twice, or on a run never opened, writes no stray
// ";".
void end_run(TextBuffer& out, bool& open) {
    if (!open) return;
    out.push_back(';');
    open = false;
}

// Written as VS then FS, the reverse of the header's order; used on the way into and out of a
// swivel arc.
void append_switch(TextBuffer& out, std::int32_t speed, std::int32_t force) {
    out += "VS";
    append_int(out, speed);
    out += ";FS";
    append_int(out, force);
    out.push_back(';');
}

}  // namespace

// The header is "IN;", then "SP<pen>;" only for a positive pen, then the force, and the configured
// speed unless adaptive speed is on.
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
    // The last speed printed. A path whose speed equals it prints none: with speed 300 and paths
    // at 300, 500, 500, only "VS500;" follows the header.
    std::int32_t current_speed = config.speed;

    const bool swivel_on = writer_detail::swivel_handling_on(config);
    const std::int32_t swivel_force = config.swivel_force.value_or(config.force);

    bool first_path = true;
    bool run_open = false;
    std::int32_t path_speed = config.speed;
    std::int32_t swivel_speed = config.speed;
    while (const DevicePiece* next = dev.next()) {
        const DevicePiece& piece = *next;
        const std::vector<Point>& pts = piece.points;
        const std::size_t n = pts.size();
        std::size_t from = 0;
        if (piece.first) {
            path_speed = dev.source().speed.value_or(config.speed);
            // With adaptive speed the header printed no VS, so the first path always prints its
            // own.
            if (path_speed != current_speed || (first_path && config.adaptive_speed)) {
                out += "VS";
                append_int(out, path_speed);
                out.push_back(';');
                current_speed = path_speed;
            }
            first_path = false;
            // Swivel arcs are cut with their own speed and force; the
            // switches split the pen-down run and do not count as the
            // tracked speed.
            swivel_speed = config.swivel_speed ? std::min(*config.swivel_speed, path_speed) : path_speed;

            // The previous path's last piece has closed its run, so this pen-up move sits outside
            // any "PD" run.
            out += "PU";
            append_pair(out, pts[0], decimals);
            out.push_back(';');
            from = 1;
        }

        // Without marks the whole piece joins the current run, which an earlier piece of the same
        // path may have opened.
        if (!swivel_on || (piece.swivel_ranges.empty() && !piece.arc_ended_before)) {
            extend_run(out, pts, from, n, decimals, run_open);
        } else {
            const std::vector<writer_detail::SwivelMark> marks = writer_detail::swivel_marks(piece);
            // At each marked index the points before it close the run, the switch follows, and the
            // marked point opens the next run.
            std::size_t run_start = from;
            for (std::size_t i = from; i < n; ++i) {
                if (marks[i] == writer_detail::SwivelMark::None) continue;
                // When the mark falls on the piece's first index this adds nothing, but end_run
                // still closes a run carried over from the previous piece.
                extend_run(out, pts, run_start, i, decimals, run_open);
                end_run(out, run_open);
                if (marks[i] == writer_detail::SwivelMark::Swivel)
                    append_switch(out, swivel_speed, swivel_force);
                else
                    append_switch(out, path_speed, config.force);
                run_start = i;
            }
            extend_run(out, pts, run_start, n, decimals, run_open);
        }
        // A run stays open across the pieces of a path and ends only with its last piece.
        if (piece.last) end_run(out, run_open);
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
