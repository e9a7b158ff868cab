// SPDX-License-Identifier: MIT
// The tool settings as the conversions see them: the panel's switches, its
// per-carrier values and the plugin configuration they were read with. The
// window fills it; conversions never reach into widgets or the settings store.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "config/plugin_config.h"

namespace cut_core {

struct CompensationValues {
    std::string offcenter;  // mm, as text
    std::string overcut;
    std::string slop;
};

// Per-carrier values that replace the plugin configuration's when non-empty.
struct ToolParameterOverrides {
    std::string pressure;
    std::string speed;
    std::string cmd;
    std::string pressureCommand;
    std::string speedCommand;
};

struct ToolSettingsSnapshot {
    bool applyCompensation = false;    // "ApplyCompensationToHpgl"
    bool applyToolCommand = false;     // "ApplyCmdToHpgl"
    bool applyToolParameters = false;  // "ApplyToHpgl"
    std::map<std::string, CompensationValues> compensation;
    std::map<std::string, ToolParameterOverrides> toolParameters;
    std::optional<PluginConfig> plugin;
};

}  // namespace cut_core
