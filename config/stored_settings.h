// SPDX-License-Identifier: MIT
// The user's stored choices as the panels fill them at start-up, for callers
// without a window (headless sending) and for the panels themselves.
#pragma once

#include <string>

#include "config/plugin_config.h"
#include "config/settings.h"
#include "config/tool_settings.h"

namespace cut_core {

class ISettingsStore;

// The connection settings as the connection panel fills them: defaults, the
// plugin configuration's serial and TCP sections, then the stored values.
ConnectionSettings StoredConnectionSettings(ISettingsStore& store, const PluginConfig& config);

// The tool settings as the tool settings panel holds them after filling from
// the configuration and the store, and the carrier it shows.
struct StoredToolSettings {
    ToolSettingsSnapshot snapshot;
    std::string currentCarrier;
};
StoredToolSettings LoadStoredToolSettings(ISettingsStore& store, const PluginConfig& config);

}  // namespace cut_core
