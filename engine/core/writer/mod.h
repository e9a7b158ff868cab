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

std::vector<DevicePath> prepare_device_paths(const PathList& paths, const CutConfig& config);
std::string format_coordinate(double value, std::uint32_t decimals);
std::string write_output(const PathList& paths, const CutConfig& config, OutputFormat format);

}  // namespace vexplot
