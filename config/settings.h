// SPDX-License-Identifier: MIT
// Typed readers and writers of the user's settings. Readers never fail: they
// return whether something was read and leave outputs unchanged otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/plugin_config.h"
#include "config/settings_store.h"

namespace cut_core {

inline constexpr const char* kDefaultSettingsRoot = "Software\\Ormel\\CutTool";
inline constexpr const char* kOrmelDeskSettingsRoot = "Software\\Ormel\\OrmelDesk\\CutTool";
// Where the design application keeps its "Language" value.
inline constexpr const char* kOrmelDeskKey = "Software\\Ormel\\OrmelDesk";
inline constexpr const char* kDefaultTcpHost = "192.168.1.100";

// Process-wide root of the keys below; start-up sets kOrmelDeskSettingsRoot.
void SetSettingsRoot(std::string root);
std::string GetSettingsRoot();

struct ConnectionSettings {
    int portType = 0;  // 0 USB print, 1 serial, 2 TCP, -1 none
    std::string hardwareId;
    std::string comPortName;
    std::uint32_t baudRate = 9600;
    int flowControl = 0;  // 0 none, 1 hardware, 2 software
    std::string tcpHost = kDefaultTcpHost;
    std::uint32_t tcpPort = 9100;
};

struct CompensationEntry {
    std::string name;  // toolcarrier1 ...
    std::string offcenter;
    std::string overcut;
    std::string slop;
};

// Raw typed reads with the registry rules: a DWORD, or a string of at most
// 255 UTF-16 code units; anything else is nullopt. `key` is a full key path.
std::optional<std::uint32_t> ReadSettingDword(ISettingsStore& store, std::string_view key, std::string_view name);
std::optional<std::string> ReadSettingString(ISettingsStore& store, std::string_view key, std::string_view name);

bool LoadConnectionSettingsFromRegistry(ISettingsStore& store, ConnectionSettings& settings);
bool SaveConnectionSettingsToRegistry(ISettingsStore& store, const ConnectionSettings& settings);

// The savers of a window: each writes only the values of `after` that differ
// from `before` (what the window read or last wrote), one by one, so that what
// another window stored in the meantime stays. Entries absent from `before`
// are written whole.
bool SaveConnectionSettingsChanges(ISettingsStore& store, const ConnectionSettings& before, const ConnectionSettings& after);
bool SaveCompensationChanges(ISettingsStore& store, const std::vector<CompensationEntry>& before,
                             const std::vector<CompensationEntry>& after);
bool SaveToolParameterChanges(ISettingsStore& store, const std::vector<std::pair<std::string, ToolCarrierConfig>>& before,
                              const std::vector<std::pair<std::string, ToolCarrierConfig>>& after);

// dieCutter: MachineType non-zero.
bool LoadMachineType(ISettingsStore& store, bool& dieCutter);
bool SaveMachineType(ISettingsStore& store, bool dieCutter);

bool LoadCompensationFromRegistry(ISettingsStore& store, std::vector<CompensationEntry>& entries);
bool SaveCompensationToRegistry(ISettingsStore& store, const std::vector<CompensationEntry>& entries);

bool LoadToolParametersFromRegistry(ISettingsStore& store,
                                    std::vector<std::pair<std::string, ToolCarrierConfig>>& carriers);
bool SaveToolParametersToRegistry(ISettingsStore& store,
                                  const std::vector<std::pair<std::string, ToolCarrierConfig>>& carriers);

bool LoadApplyCompensationToHpgl(ISettingsStore& store, bool& value);
bool SaveApplyCompensationToHpgl(ISettingsStore& store, bool value);
bool LoadApplyToHpgl(ISettingsStore& store, bool& value);
bool SaveApplyToHpgl(ISettingsStore& store, bool value);
bool LoadApplyCmdToHpgl(ISettingsStore& store, bool& value);
bool SaveApplyCmdToHpgl(ISettingsStore& store, bool value);

bool LoadActiveTab(ISettingsStore& store, int& tab);                 // 0..2
bool SaveActiveTab(ISettingsStore& store, int tab);                  // refuses outside 0..2
// Whether the window cuts colour by colour. Never chosen: as the window cut
// before it was a choice of its own, when the colour tab was the one shown.
bool LoadCutByColour(ISettingsStore& store);
bool SaveCutByColour(ISettingsStore& store, bool byColour);
bool LoadPathOptimizationMode(ISettingsStore& store, int& mode);     // 0..1
bool SavePathOptimizationMode(ISettingsStore& store, int mode);      // refuses outside 0..1
bool LoadPreviewAnimSpeed(ISettingsStore& store, int& speed);        // 1..100
bool SavePreviewAnimSpeed(ISettingsStore& store, int speed);         // refuses outside 1..100
bool LoadSelectedToolcarrier(ISettingsStore& store, std::string& name);  // ignored when empty
bool SaveSelectedToolcarrier(ISettingsStore& store, const std::string& name);

// The main window's last normal geometry (its client area in desktop
// coordinates) and whether it was maximised, under "\\UI" as "WindowLeft",
// "WindowTop", "WindowWidth", "WindowHeight" and "WindowMaximized". Left and
// top are stored as 32-bit two's complement: a window on a screen left of or
// above the primary one has negative coordinates.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
};
inline constexpr int kMaxWindowCoordinate = 32767;
// All four numbers must read, left and top within +-32767 and width and height
// within 1..32767; otherwise nothing is read. A missing "WindowMaximized" is false.
bool LoadWindowPlacement(ISettingsStore& store, WindowPlacement& placement);
// Refuses (false, nothing written) what the reader would not take back.
bool SaveWindowPlacement(ISettingsStore& store, const WindowPlacement& placement);

// The design application's "Language" value (0, 1, 2 are meaningful).
std::optional<std::uint32_t> LoadOrmelDeskLanguage(ISettingsStore& store);

}  // namespace cut_core
