// SPDX-License-Identifier: MIT
#include "config/stored_settings.h"

#include <utility>
#include <vector>

namespace cut_core {

ConnectionSettings StoredConnectionSettings(ISettingsStore& store, const PluginConfig& config) {
    // Built-in defaults, then the family's configuration, then each value the
    // user stored: only values the user changed are stored, so the others
    // follow the family's configuration on every start.
    ConnectionSettings settings;
    if (config.hasComPort) {
        settings.comPortName = config.com.portName;
        settings.baudRate = config.com.baudRate;
    }
    if (config.hasTcpIp) {
        if (!config.tcp.host.empty()) settings.tcpHost = config.tcp.host;
        // A port outside 1..65535, such as 0, keeps the default 9100, and an empty host keeps
        // kDefaultTcpHost.
        if (config.tcp.port >= 1 && config.tcp.port <= 65535) settings.tcpPort = config.tcp.port;
    }
    // The result is ignored: anything not read keeps the values set above.
    LoadConnectionSettingsFromRegistry(store, settings);
    return settings;
}

StoredToolSettings LoadStoredToolSettings(ISettingsStore& store, const PluginConfig& config) {
    // Carriers come from the configuration's list, else from the two fixed fields, else a single
    // default toolcarrier1. The list is therefore never empty and front() below is valid.
    std::vector<std::pair<std::string, ToolCarrierConfig>> carriers = config.toolCarriers;
    if (carriers.empty()) {
        if (config.hasToolcarrier1) carriers.emplace_back("toolcarrier1", config.toolcarrier1);
        if (config.hasToolcarrier2) carriers.emplace_back("toolcarrier2", config.toolcarrier2);
    }
    if (carriers.empty()) carriers.emplace_back("toolcarrier1", ToolCarrierConfig{});

    StoredToolSettings out;
    out.currentCarrier = carriers.front().first;
    for (const auto& [name, carrier] : carriers) {
        if (carrier.isDefault) out.currentCarrier = name;  // the last one marked wins
    }

    std::vector<CompensationEntry> compensation;
    for (const auto& [name, carrier] : carriers) {
        // Compensation starts from each carrier's configured values, which the stored ones then
        // overwrite.
        compensation.push_back(CompensationEntry{name, carrier.offcenter, carrier.overcut, carrier.slop});
    }
    LoadCompensationFromRegistry(store, compensation);
    LoadToolParametersFromRegistry(store, carriers);

    std::string selected;
    // A stored selection counts only if it names a listed carrier. A stored "toolcarrier3" with
    // only two carriers keeps the default.
    if (LoadSelectedToolcarrier(store, selected)) {
        for (const auto& [name, carrier] : carriers) {
            if (name == selected) out.currentCarrier = selected;
        }
    }
    ToolSettingsSnapshot& snap = out.snapshot;
    LoadApplyToHpgl(store, snap.applyToolParameters);
    LoadApplyCmdToHpgl(store, snap.applyToolCommand);
    LoadApplyCompensationToHpgl(store, snap.applyCompensation);
    // The maps are keyed by carrier name, so with duplicate names the later entry wins.
    for (const auto& entry : compensation) {
        snap.compensation[entry.name] = CompensationValues{entry.offcenter, entry.overcut, entry.slop};
    }
    for (const auto& [name, carrier] : carriers) {
        snap.toolParameters[name] =
            ToolParameterOverrides{carrier.pressure, carrier.speed, carrier.cmd, carrier.pressureCommand, carrier.speedCommand};
    }
    snap.plugin = config;
    return out;
}

}  // namespace cut_core
