// SPDX-License-Identifier: MIT
#include "conversion/vendor/tool_prefix.h"

namespace cut_core {
namespace {

// Entries of config.toolCarriers are searched first, in their order, so an entry named
// "toolcarrier1" wins over the fixed slot. The fixed slots count only when their has-flag is set.
// A null result makes BuildToolPrefix return an empty prefix.
const ToolCarrierConfig* FindCarrier(const PluginConfig& config, const std::string& name) {
    for (const auto& [carrierName, carrier] : config.toolCarriers) {
        if (carrierName == name) return &carrier;
    }
    if (name == "toolcarrier1" && config.hasToolcarrier1) return &config.toolcarrier1;
    if (name == "toolcarrier2" && config.hasToolcarrier2) return &config.toolcarrier2;
    return nullptr;
}

}  // namespace

// The prefix is empty when there is no plugin config or the tool names no carrier. Override values
// replace carrier values only when they are non-empty. For example, carrier cmd "SP1", speed "20",
// empty pressure, no overrides and both apply flags set give "SP1;VS20;".
std::string BuildToolPrefix(const ToolSettingsSnapshot& settings, const std::string& toolName) {
    if (!settings.plugin) return {};
    const ToolCarrierConfig* carrier = FindCarrier(*settings.plugin, toolName);
    if (!carrier) return {};

    // A static empty set keeps the reference valid when the tool has no override entry.
    static const ToolParameterOverrides kNoOverrides;
    auto it = settings.toolParameters.find(toolName);
    const ToolParameterOverrides& overrides = it != settings.toolParameters.end() ? it->second : kNoOverrides;

    std::string prefix;
    if (settings.applyToolCommand) {
        std::string cmd = overrides.cmd.empty() ? carrier->cmd : overrides.cmd;
        if (!cmd.empty()) prefix += cmd + ";";
    }

    std::string speed = carrier->speed;
    std::string pressure = carrier->pressure;
    if (settings.applyToolParameters) {
        if (!overrides.speed.empty()) speed = overrides.speed;
        if (!overrides.pressure.empty()) pressure = overrides.pressure;
    }
    // The command names fall back to VS and FS. Overridden names are taken whatever
    // applyToolParameters says, but they only reach the prefix when it is set.
    std::string speedCommand = carrier->speedCommand.empty() ? "VS" : carrier->speedCommand;
    std::string pressureCommand = carrier->pressureCommand.empty() ? "FS" : carrier->pressureCommand;
    if (!overrides.speedCommand.empty()) speedCommand = overrides.speedCommand;
    if (!overrides.pressureCommand.empty()) pressureCommand = overrides.pressureCommand;

    if (settings.applyToolParameters) {
        if (!speed.empty()) prefix += speedCommand + speed + ";";
        if (!pressure.empty()) prefix += pressureCommand + pressure + ";";
    }
    return prefix;
}

// When neither fixed carrier exists this still answers "toolcarrier1", which FindCarrier then
// finds only through a toolCarriers entry of that name.
std::string DefaultToolCarrier(const PluginConfig& config) {
    if (config.hasToolcarrier2 && (config.toolcarrier2.isDefault || !config.hasToolcarrier1)) return "toolcarrier2";
    return "toolcarrier1";
}

}  // namespace cut_core
