#include "core/writer/path.h"

#include "core/writer/mod.h"

namespace vexplot {

TextBuffer write_path_text_buffer(DeviceStream& dev, const CutConfig& config, TextBuffer out) {
    const std::uint32_t decimals = config.coord_decimals;
    out.reserve(writer_detail::text_size_estimate(dev, decimals));
    while (const DevicePath* next = dev.next()) {
        const DevicePath& dp = *next;
        if (dp.points.size() < 2) continue;
        if (decimals == 0) {
            writer_detail::append_points(out, dp.points, 0, 1, "PU", ";");
            writer_detail::append_points(out, dp.points, 1, dp.points.size(), "PD", ";");
            continue;
        }
        for (std::size_t i = 0; i < dp.points.size(); ++i) {
            out += i == 0 ? "PU" : "PD";
            writer_detail::append_pair(out, dp.points[i], decimals);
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
