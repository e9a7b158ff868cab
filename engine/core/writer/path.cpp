#include "path.h"

#include "mod.h"

namespace vexplot {

std::string write_path_text(const PathList& paths, const CutConfig& config) {
    const std::vector<DevicePath> dev = prepare_device_paths(paths, config);
    const std::uint32_t decimals = config.coord_decimals;
    std::string out;
    out.reserve(writer_detail::text_size_estimate(dev, decimals));
    for (const DevicePath& dp : dev) {
        if (dp.points.size() < 2) continue;
        for (std::size_t i = 0; i < dp.points.size(); ++i) {
            out += i == 0 ? "PU" : "PD";
            writer_detail::append_pair(out, dp.points[i], decimals);
            out.push_back(';');
        }
    }
    return out;
}

}  // namespace vexplot
