// SPDX-License-Identifier: MIT
#include "core/writer/path.h"

#include "core/writer/mod.h"

namespace vexplot {

// Each path's first point is a pen-up move and every other point a pen-down move, each command
// ended by ";", with no header or trailer.
TextBuffer write_path_text_buffer(DeviceStream& dev, const CutConfig& config, TextBuffer out) {
    const std::uint32_t decimals = config.coord_decimals;
    out.reserve(writer_detail::text_size_estimate(dev, decimals));
    while (const DevicePiece* next = dev.next()) {
        const DevicePiece& piece = *next;
        const std::size_t n = piece.points.size();
        // For a path's first piece of 3 points this gives "PU x0,y0;PD x1,y1;PD x2,y2;"; an empty
        // piece writes nothing.
        const std::size_t from = piece.first && n > 0 ? 1 : 0;  // the path's first point: pen up
        // Integer mode takes the batched writer; other decimal counts format each point
        // separately.
        if (decimals == 0) {
            writer_detail::append_points(out, piece.points, 0, from, "PU", ";");
            writer_detail::append_points(out, piece.points, from, n, "PD", ";");
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            out += i < from ? "PU" : "PD";
            writer_detail::append_pair(out, piece.points[i], decimals);
            out.push_back(';');
        }
    }
    return out;
}

TextBuffer write_path_text_buffer(const PathList& paths, const CutConfig& config) {
    DeviceStream dev(paths, config);
    return write_path_text_buffer(dev, config);
}

std::string write_path_text(const PathList& paths, const CutConfig& config) {
    return write_path_text_buffer(paths, config).str();
}

}  // namespace vexplot
