// SPDX-License-Identifier: MIT
#include "config/settings.h"

#include <initializer_list>
#include <mutex>
#include <tuple>

#include "log/logger.h"

namespace cut_core {

namespace {

// The mutex and the root text are function-local statics. The root starts as kDefaultSettingsRoot
// and changes only through SetSettingsRoot, always under this mutex.
std::mutex& RootMutex() {
    static std::mutex m;
    return m;
}

std::string& RootText() {
    static std::string root = kDefaultSettingsRoot;
    return root;
}

// Key reads the root under the lock on every call, so a SetSettingsRoot affects all later reads
// and writes. `sub` carries its own leading backslash, giving root + "\\Connection".
std::string Key(std::string_view sub) { return GetSettingsRoot() + std::string(sub); }

// For example, group "\\Compensation" and name "toolcarrier1" give the key
// root\Compensation\toolcarrier1.
std::string CarrierKey(std::string_view group, std::string_view name) {
    return GetSettingsRoot() + std::string(group) + "\\" + std::string(name);
}

// The registry buffer holds 255 UTF-16 code units plus the terminator.
size_t Utf16Units(std::string_view utf8) {
    // Counts UTF-16 units from UTF-8 by skipping continuation bytes. Each lead byte counts as one
    // unit, or two for a four-byte lead of 0xF0 or above. For example, "é" (C3 A9) counts 1, and a
    // four-byte character counts 2.
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += (c >= 0xF0) ? 2 : 1;      // four-byte sequences need a surrogate pair
    }
    return units;
}

constexpr size_t kMaxStringUnits = 255;

// Any non-zero dword reads as true. When the value is absent or is not a dword, false is returned
// and `out` is left unchanged.
bool ReadBoolSwitch(ISettingsStore& store, std::string_view sub, std::string_view name, bool& out) {
    auto v = ReadSettingDword(store, Key(sub), name);
    if (!v) return false;
    out = *v != 0;
    return true;
}

}  // namespace

void SetSettingsRoot(std::string root) {
    std::lock_guard<std::mutex> g(RootMutex());
    RootText() = std::move(root);
}

std::string GetSettingsRoot() {
    std::lock_guard<std::mutex> g(RootMutex());
    return RootText();
}

std::optional<std::uint32_t> ReadSettingDword(ISettingsStore& store, std::string_view key, std::string_view name) {
    SettingsValue v = store.Read(key, name);
    // A value of any other kind, such as a string, is treated as absent.
    if (v.kind != SettingsValue::Kind::Dword) return std::nullopt;
    return v.dword;
}

std::optional<std::string> ReadSettingString(ISettingsStore& store, std::string_view key, std::string_view name) {
    SettingsValue v = store.Read(key, name);
    if (v.kind != SettingsValue::Kind::String) return std::nullopt;
    // A string longer than 255 UTF-16 units is treated as absent, not truncated.
    if (Utf16Units(v.text) > kMaxStringUnits) return std::nullopt;
    return std::move(v.text);
}

bool LoadConnectionSettingsFromRegistry(ISettingsStore& store, ConnectionSettings& s) {
    const std::string key = Key("\\Connection");
    bool any = false;
    // Each value is applied on its own, and a missing or rejected value leaves the caller's field
    // as it was. A PortType of 3 or more becomes 0.
    if (auto v = ReadSettingDword(store, key, "PortType")) {
        s.portType = *v >= 3 ? 0 : static_cast<int>(*v);
        any = true;
    }
    if (auto v = ReadSettingString(store, key, "HardwareId")) {
        s.hardwareId = *v;
        any = true;
    }
    if (auto v = ReadSettingString(store, key, "ComPortName")) {
        s.comPortName = *v;
        any = true;
    }
    // A stored BaudRate of 0 is ignored, keeping the caller's rate.
    if (auto v = ReadSettingDword(store, key, "BaudRate"); v && *v != 0) {
        s.baudRate = *v;
        any = true;
    }
    if (auto v = ReadSettingDword(store, key, "FlowControl")) {
        s.flowControl = *v >= 3 ? 0 : static_cast<int>(*v);
        any = true;
    }
    if (auto v = ReadSettingString(store, key, "TcpHost")) {
        s.tcpHost = *v;
        any = true;
    }
    // A TcpPort outside 1..65535 is ignored.
    if (auto v = ReadSettingDword(store, key, "TcpPort"); v && *v >= 1 && *v <= 65535) {
        s.tcpPort = *v;
        any = true;
    }
    // When no value was read, `s` is untouched and nothing is logged.
    if (!any) return false;
    LogInfo("LoadConnectionSettingsFromRegistry: portType=%d, hardwareId=%s, comPort=%s, baudRate=%lu, "
            "flowControl=%d, tcpHost=%s, tcpPort=%lu",
            s.portType, s.hardwareId.c_str(), s.comPortName.c_str(), static_cast<unsigned long>(s.baudRate),
            s.flowControl, s.tcpHost.c_str(), static_cast<unsigned long>(s.tcpPort));
    return true;
}

bool SaveConnectionSettingsToRegistry(ISettingsStore& store, const ConnectionSettings& s) {
    const std::string key = Key("\\Connection");
    // A portType outside 0..2 and a negative flowControl are saved as 0. FlowControl has no upper
    // bound here, but loading maps 3 or more to 0.
    int portType = (s.portType < 0 || s.portType > 2) ? 0 : s.portType;
    int flowControl = s.flowControl < 0 ? 0 : s.flowControl;
    // The writes run in this order and stop at the first failure. Values written before the
    // failure stay written.
    bool ok = store.WriteDword(key, "PortType", static_cast<std::uint32_t>(portType)) &&
              store.WriteString(key, "HardwareId", s.hardwareId) &&
              store.WriteString(key, "ComPortName", s.comPortName) &&
              store.WriteDword(key, "BaudRate", s.baudRate) &&
              store.WriteDword(key, "FlowControl", static_cast<std::uint32_t>(flowControl)) &&
              store.WriteString(key, "TcpHost", s.tcpHost) && store.WriteDword(key, "TcpPort", s.tcpPort);
    if (!ok) {
        Logger::Instance().Warn("SaveConnectionSettingsToRegistry: failed");
        return false;
    }
    LogInfo("SaveConnectionSettingsToRegistry: portType=%d, hardwareId=%s, comPort=%s, baudRate=%lu, "
            "flowControl=%d, tcpHost=%s, tcpPort=%lu",
            portType, s.hardwareId.c_str(), s.comPortName.c_str(), static_cast<unsigned long>(s.baudRate),
            flowControl, s.tcpHost.c_str(), static_cast<unsigned long>(s.tcpPort));
    return true;
}

bool SaveConnectionSettingsChanges(ISettingsStore& store, const ConnectionSettings& before, const ConnectionSettings& s) {
    const std::string key = Key("\\Connection");
    // These lambdas normalise exactly as the full save does, so changes are judged on saved
    // values. A before portType of 5 and an after of 0 both save as 0, so nothing is written.
    auto portType = [](const ConnectionSettings& c) { return (c.portType < 0 || c.portType > 2) ? 0 : c.portType; };
    auto flowControl = [](const ConnectionSettings& c) { return c.flowControl < 0 ? 0 : c.flowControl; };
    bool ok = true;
    bool wrote = false;
    // After a failed write, `ok` stays false and every later write is skipped.
    auto dword = [&](bool changed, const char* name, std::uint32_t value) {
        if (!changed || !ok) return;
        ok = store.WriteDword(key, name, value);
        wrote = true;
    };
    auto text = [&](bool changed, const char* name, const std::string& value) {
        if (!changed || !ok) return;
        ok = store.WriteString(key, name, value);
        wrote = true;
    };
    dword(portType(before) != portType(s), "PortType", static_cast<std::uint32_t>(portType(s)));
    text(before.hardwareId != s.hardwareId, "HardwareId", s.hardwareId);
    text(before.comPortName != s.comPortName, "ComPortName", s.comPortName);
    dword(before.baudRate != s.baudRate, "BaudRate", s.baudRate);
    dword(flowControl(before) != flowControl(s), "FlowControl", static_cast<std::uint32_t>(flowControl(s)));
    text(before.tcpHost != s.tcpHost, "TcpHost", s.tcpHost);
    dword(before.tcpPort != s.tcpPort, "TcpPort", s.tcpPort);
    if (!ok) {
        Logger::Instance().Warn("SaveConnectionSettingsToRegistry: failed");
        return false;
    }
    // When nothing differs, nothing is written or logged and true is returned.
    if (wrote) {
        LogInfo("SaveConnectionSettingsToRegistry: portType=%d, hardwareId=%s, comPort=%s, baudRate=%lu, "
                "flowControl=%d, tcpHost=%s, tcpPort=%lu",
                portType(s), s.hardwareId.c_str(), s.comPortName.c_str(), static_cast<unsigned long>(s.baudRate),
                flowControl(s), s.tcpHost.c_str(), static_cast<unsigned long>(s.tcpPort));
    }
    return true;
}

bool LoadMachineType(ISettingsStore& store, bool& dieCutter) {
    // The machine type is a dword under Connection; any non-zero value means die cutter.
    return ReadBoolSwitch(store, "\\Connection", "MachineType", dieCutter);
}

bool SaveMachineType(ISettingsStore& store, bool dieCutter) {
    return store.WriteDword(Key("\\Connection"), "MachineType", dieCutter ? 1u : 0u);
}

bool LoadCompensationFromRegistry(ISettingsStore& store, std::vector<CompensationEntry>& entries) {
    bool anyEntry = false;
    // Only entries already in `entries` are read, each from its own key by name. No entry is
    // added, and an empty stored string is accepted as a value.
    for (CompensationEntry& e : entries) {
        const std::string key = CarrierKey("\\Compensation", e.name);
        bool any = false;
        if (auto v = ReadSettingString(store, key, "offcenter")) {
            e.offcenter = *v;
            any = true;
        }
        if (auto v = ReadSettingString(store, key, "overcut")) {
            e.overcut = *v;
            any = true;
        }
        if (auto v = ReadSettingString(store, key, "slop")) {
            e.slop = *v;
            any = true;
        }
        if (any) {
            LogInfo("LoadCompensationFromRegistry: loaded '%s' offcenter=%s overcut=%s slop=%s", e.name.c_str(),
                    e.offcenter.c_str(), e.overcut.c_str(), e.slop.c_str());
            anyEntry = true;
        }
    }
    // Returns true when at least one entry received at least one value.
    return anyEntry;
}

bool SaveCompensationToRegistry(ISettingsStore& store, const std::vector<CompensationEntry>& entries) {
    bool allOk = true;
    // Every entry is attempted even after another fails. Within an entry, the three writes stop at
    // the first failure.
    for (const CompensationEntry& e : entries) {
        const std::string key = CarrierKey("\\Compensation", e.name);
        bool ok = store.WriteString(key, "offcenter", e.offcenter) && store.WriteString(key, "overcut", e.overcut) &&
                  store.WriteString(key, "slop", e.slop);
        if (ok) {
            LogInfo("SaveCompensationToRegistry: saved '%s'", e.name.c_str());
        } else {
            LogWarn("SaveCompensationToRegistry: failed to write '%s'", e.name.c_str());
            allOk = false;
        }
    }
    return allOk;
}

namespace {

// Writes the named texts of one carrier key whose value differs from `before`
// (all of them when the carrier had no earlier values).
bool WriteChangedTexts(ISettingsStore& store, const std::string& key,
                       std::initializer_list<std::tuple<const char*, const std::string*, const std::string*>> values,
                       bool& wrote) {
    // A null `before` means the carrier had no earlier values, so that text is written regardless.
    // A failed write returns false at once; earlier writes stay, and `wrote` may already be true.
    for (const auto& [name, before, after] : values) {
        if (before && *before == *after) continue;
        if (!store.WriteString(key, name, *after)) return false;
        wrote = true;
    }
    return true;
}

}  // namespace

bool SaveCompensationChanges(ISettingsStore& store, const std::vector<CompensationEntry>& before,
                             const std::vector<CompensationEntry>& after) {
    bool allOk = true;
    for (const CompensationEntry& e : after) {
        const CompensationEntry* old = nullptr;
        // The last entry in `before` with the same name is used. An entry missing from `before`
        // has all three texts written, and entries found only in `before` are left in the store.
        for (const CompensationEntry& b : before) {
            if (b.name == e.name) old = &b;
        }
        bool wrote = false;
        const bool ok = WriteChangedTexts(store, CarrierKey("\\Compensation", e.name),
                                          {{"offcenter", old ? &old->offcenter : nullptr, &e.offcenter},
                                           {"overcut", old ? &old->overcut : nullptr, &e.overcut},
                                           {"slop", old ? &old->slop : nullptr, &e.slop}},
                                          wrote);
        if (!ok) {
            LogWarn("SaveCompensationToRegistry: failed to write '%s'", e.name.c_str());
            allOk = false;
        } else if (wrote) {
            LogInfo("SaveCompensationToRegistry: saved '%s'", e.name.c_str());
        }
    }
    return allOk;
}

bool SaveToolParameterChanges(ISettingsStore& store, const std::vector<std::pair<std::string, ToolCarrierConfig>>& before,
                              const std::vector<std::pair<std::string, ToolCarrierConfig>>& after) {
    bool allOk = true;
    for (const auto& [name, c] : after) {
        const ToolCarrierConfig* old = nullptr;
        for (const auto& [n, b] : before) {
            if (n == name) old = &b;
        }
        bool wrote = false;
        // Only pressure, speed and cmd are stored per carrier; speedCommand and pressureCommand
        // are not written.
        const bool ok = WriteChangedTexts(store, CarrierKey("\\ToolParameters", name),
                                          {{"pressure", old ? &old->pressure : nullptr, &c.pressure},
                                           {"speed", old ? &old->speed : nullptr, &c.speed},
                                           {"cmd", old ? &old->cmd : nullptr, &c.cmd}},
                                          wrote);
        if (!ok) {
            LogWarn("SaveToolParametersToRegistry: failed to write '%s'", name.c_str());
            allOk = false;
        } else if (wrote) {
            LogInfo("SaveToolParametersToRegistry: saved '%s'", name.c_str());
        }
    }
    return allOk;
}

bool LoadToolParametersFromRegistry(ISettingsStore& store,
                                    std::vector<std::pair<std::string, ToolCarrierConfig>>& carriers) {
    bool anyCarrier = false;
    for (auto& [name, c] : carriers) {
        const std::string key = CarrierKey("\\ToolParameters", name);
        bool any = false;
        // An empty stored pressure or speed is ignored and keeps the carrier's value, whereas cmd
        // below accepts an empty string.
        if (auto v = ReadSettingString(store, key, "pressure"); v && !v->empty()) {
            c.pressure = *v;
            any = true;
        }
        if (auto v = ReadSettingString(store, key, "speed"); v && !v->empty()) {
            c.speed = *v;
            any = true;
        }
        // An empty command is a deliberate choice: it clears the carrier's command.
        if (auto v = ReadSettingString(store, key, "cmd")) {
            c.cmd = *v;
            any = true;
        }
        if (any) {
            LogInfo("LoadToolParametersFromRegistry: loaded '%s' pressure=%s speed=%s cmd=%s", name.c_str(),
                    c.pressure.c_str(), c.speed.c_str(), c.cmd.c_str());
            anyCarrier = true;
        }
    }
    return anyCarrier;
}

bool SaveToolParametersToRegistry(ISettingsStore& store,
                                  const std::vector<std::pair<std::string, ToolCarrierConfig>>& carriers) {
    bool allOk = true;
    // Every carrier is attempted even after another fails. Within a carrier, the writes stop at
    // the first failure.
    for (const auto& [name, c] : carriers) {
        const std::string key = CarrierKey("\\ToolParameters", name);
        bool ok = store.WriteString(key, "pressure", c.pressure) && store.WriteString(key, "speed", c.speed) &&
                  store.WriteString(key, "cmd", c.cmd);
        if (ok) {
            LogInfo("SaveToolParametersToRegistry: saved '%s'", name.c_str());
        } else {
            LogWarn("SaveToolParametersToRegistry: failed to write '%s'", name.c_str());
            allOk = false;
        }
    }
    return allOk;
}

// All three switches leave `value` unchanged when the setting is absent. The compensation switch
// lives under Compensation and the two HPGL tool switches under ToolParameters.
bool LoadApplyCompensationToHpgl(ISettingsStore& store, bool& value) {
    return ReadBoolSwitch(store, "\\Compensation", "ApplyCompensationToHpgl", value);
}
bool SaveApplyCompensationToHpgl(ISettingsStore& store, bool value) {
    return store.WriteDword(Key("\\Compensation"), "ApplyCompensationToHpgl", value ? 1u : 0u);
}
bool LoadApplyToHpgl(ISettingsStore& store, bool& value) {
    return ReadBoolSwitch(store, "\\ToolParameters", "ApplyToHpgl", value);
}
bool SaveApplyToHpgl(ISettingsStore& store, bool value) {
    return store.WriteDword(Key("\\ToolParameters"), "ApplyToHpgl", value ? 1u : 0u);
}
bool LoadApplyCmdToHpgl(ISettingsStore& store, bool& value) {
    return ReadBoolSwitch(store, "\\ToolParameters", "ApplyCmdToHpgl", value);
}
bool SaveApplyCmdToHpgl(ISettingsStore& store, bool value) {
    return store.WriteDword(Key("\\ToolParameters"), "ApplyCmdToHpgl", value ? 1u : 0u);
}

bool LoadActiveTab(ISettingsStore& store, int& tab) {
    auto v = ReadSettingDword(store, Key("\\UI"), "ActiveTab");
    // A value above 2 is rejected and `tab` is left unchanged.
    if (!v || *v > 2) return false;
    tab = static_cast<int>(*v);
    return true;
}
bool SaveActiveTab(ISettingsStore& store, int tab) {
    // An out-of-range tab is refused before anything is written.
    if (tab < 0 || tab > 2) return false;
    return store.WriteDword(Key("\\UI"), "ActiveTab", static_cast<std::uint32_t>(tab));
}

bool LoadCutByColour(ISettingsStore& store) {
    // A stored CutByColour wins, and only 1 counts as true, so 2 reads as false. Without it, an
    // ActiveTab of 2 is read as by-colour.
    if (const auto v = ReadSettingDword(store, Key("\\UI"), "CutByColour")) return *v == 1;
    int tab = 0;
    return LoadActiveTab(store, tab) && tab == 2;
}
bool SaveCutByColour(ISettingsStore& store, bool byColour) {
    return store.WriteDword(Key("\\UI"), "CutByColour", byColour ? 1 : 0);
}

bool LoadPathOptimizationMode(ISettingsStore& store, int& mode) {
    auto v = ReadSettingDword(store, Key("\\UI"), "PathOptimizationMode");
    // Only modes 0 and 1 are accepted; otherwise `mode` is left unchanged.
    if (!v || *v > 1) return false;
    mode = static_cast<int>(*v);
    return true;
}
bool SavePathOptimizationMode(ISettingsStore& store, int mode) {
    if (mode < 0 || mode > 1) return false;
    return store.WriteDword(Key("\\UI"), "PathOptimizationMode", static_cast<std::uint32_t>(mode));
}

bool LoadPreviewAnimSpeed(ISettingsStore& store, int& speed) {
    auto v = ReadSettingDword(store, Key("\\UI"), "PreviewAnimSpeed");
    // Only speeds 1..100 are accepted; a stored 0 or 101 leaves `speed` unchanged.
    if (!v || *v < 1 || *v > 100) return false;
    speed = static_cast<int>(*v);
    return true;
}
bool SavePreviewAnimSpeed(ISettingsStore& store, int speed) {
    if (speed < 1 || speed > 100) return false;
    return store.WriteDword(Key("\\UI"), "PreviewAnimSpeed", static_cast<std::uint32_t>(speed));
}

bool LoadSelectedToolcarrier(ISettingsStore& store, std::string& name) {
    auto v = ReadSettingString(store, Key("\\UI"), "SelectedToolcarrier");
    // An empty stored name is treated as no selection. The save below writes whatever it is given,
    // including an empty name.
    if (!v || v->empty()) return false;
    name = *v;
    return true;
}
bool SaveSelectedToolcarrier(ISettingsStore& store, const std::string& name) {
    return store.WriteString(Key("\\UI"), "SelectedToolcarrier", name);
}

namespace {

// Coordinates may be negative down to -kMaxWindowCoordinate. Extents must be at least 1 and at
// most kMaxWindowCoordinate.
bool CoordinateOk(int v) { return v >= -kMaxWindowCoordinate && v <= kMaxWindowCoordinate; }
bool ExtentOk(int v) { return v >= 1 && v <= kMaxWindowCoordinate; }

}  // namespace

bool LoadWindowPlacement(ISettingsStore& store, WindowPlacement& placement) {
    const std::string key = Key("\\UI");
    const auto left = ReadSettingDword(store, key, "WindowLeft");
    const auto top = ReadSettingDword(store, key, "WindowTop");
    const auto width = ReadSettingDword(store, key, "WindowWidth");
    const auto height = ReadSettingDword(store, key, "WindowHeight");
    // All four values are required. If any is missing, false is returned and `placement` is
    // unchanged.
    if (!left || !top || !width || !height) return false;
    WindowPlacement p;
    // Coordinates are saved as the dword bits of the int, so this cast restores negatives. For
    // example, -10 is saved as 4294967286 and read back as -10.
    p.x = static_cast<std::int32_t>(*left);
    p.y = static_cast<std::int32_t>(*top);
    // Width and height are range-checked as unsigned before the int cast, so an oversized stored
    // value is rejected rather than converted.
    if (*width > static_cast<std::uint32_t>(kMaxWindowCoordinate) ||
        *height > static_cast<std::uint32_t>(kMaxWindowCoordinate)) {
        return false;
    }
    p.width = static_cast<int>(*width);
    p.height = static_cast<int>(*height);
    if (!CoordinateOk(p.x) || !CoordinateOk(p.y) || !ExtentOk(p.width) || !ExtentOk(p.height)) return false;
    // WindowMaximized is optional; when it is absent, p keeps its default.
    if (auto maximized = ReadSettingDword(store, key, "WindowMaximized")) p.maximized = *maximized != 0;
    // `placement` is assigned only after every check has passed.
    placement = p;
    return true;
}

bool SaveWindowPlacement(ISettingsStore& store, const WindowPlacement& p) {
    // An invalid placement is refused before any write. After that, the five writes stop at the
    // first failure.
    if (!CoordinateOk(p.x) || !CoordinateOk(p.y) || !ExtentOk(p.width) || !ExtentOk(p.height)) return false;
    const std::string key = Key("\\UI");
    return store.WriteDword(key, "WindowLeft", static_cast<std::uint32_t>(p.x)) &&
           store.WriteDword(key, "WindowTop", static_cast<std::uint32_t>(p.y)) &&
           store.WriteDword(key, "WindowWidth", static_cast<std::uint32_t>(p.width)) &&
           store.WriteDword(key, "WindowHeight", static_cast<std::uint32_t>(p.height)) &&
           store.WriteDword(key, "WindowMaximized", p.maximized ? 1u : 0u);
}

std::optional<std::uint32_t> LoadOrmelDeskLanguage(ISettingsStore& store) {
    // The value is read from kOrmelDeskKey as given, not under the settings root, and is returned
    // without a range check.
    return ReadSettingDword(store, kOrmelDeskKey, "Language");
}

}  // namespace cut_core
