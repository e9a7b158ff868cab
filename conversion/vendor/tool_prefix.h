// SPDX-License-Identifier: MIT
// The tool command prefix: tool selection, speed and pressure of a carrier.
#pragma once

#include <string>

#include "config/plugin_config.h"
#include "config/tool_settings.h"

namespace cut_core {

std::string BuildToolPrefix(const ToolSettingsSnapshot& settings, const std::string& toolName);

// "toolcarrier2" when it exists and is marked default or there is no
// toolcarrier1; otherwise "toolcarrier1".
std::string DefaultToolCarrier(const PluginConfig& config);

}  // namespace cut_core
