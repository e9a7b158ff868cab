// Placeholder until the writers land.
#include "mod.h"

namespace vexplot {

std::vector<DevicePath> prepare_device_paths(const PathList&, const CutConfig&) { return {}; }
std::string format_coordinate(double, std::uint32_t) { return "0"; }
std::string write_output(const PathList&, const CutConfig&, OutputFormat) { return {}; }

}  // namespace vexplot
