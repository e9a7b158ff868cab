// SPDX-License-Identifier: MIT
// Material presets: named sets of tool settings a sign shop keeps per
// material (carrier, tool command, pressure, speed, compensation, passes).
// The user's own live in the settings store; each cutter family ships a few
// in its profile folder as presets.json, with the family's media width.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/plugin_config.h"
#include "config/tool_settings.h"

namespace cut_core {
class ISettingsStore;
}

namespace cut_core::production {

struct MaterialPreset {
    std::string name;
    std::string carrier;    // toolcarrier1 ...; empty: the carrier in use
    std::string cmd;        // tool command, "SP1"
    std::string pressure;   // number, without command letters
    std::string speed;
    std::string offcenter;  // compensation values, mm
    std::string overcut;
    std::string slop;
    int passes = 1;
    bool shipped = false;   // from the family's presets.json (read-only)
};

inline constexpr std::size_t kMaxPresetNameLength = 40;  // characters
inline constexpr std::size_t kMaxPresets = 100;
inline constexpr std::size_t kMaxToolCommandLength = 32;

// A name is 1 to 40 characters of printable text: valid UTF-8 without
// control, format or separator characters (tabs, line breaks, direction
// marks, zero-width characters), and not starting or ending with a space.
enum class PresetNameProblem { None, Empty, TooLong, NotUtf8, Unprintable, EdgeSpace };
PresetNameProblem CheckPresetName(std::string_view name);
// The English message for a problem with `name`.
std::string PresetNameMessage(PresetNameProblem problem);

// Empty when the values can go into a cutter's commands: numbers for
// pressure, speed and compensation (or empty), a tool command of printable
// ASCII without ';', passes 1..10.
std::string CheckPresetValues(const MaterialPreset& preset);

struct PresetList {
    std::vector<MaterialPreset> presets;
    // False when the stored value is not a preset list this program wrote;
    // it is kept aside, not overwritten, by the next change.
    bool readable = true;
};
PresetList LoadUserPresets(ISettingsStore& store);

enum class PresetOutcome { Ok, BadName, BadValues, NameTaken, NotFound, TooMany, StoreFailed };
struct PresetChange {
    PresetOutcome outcome = PresetOutcome::StoreFailed;
    std::string error;  // English, when not Ok
    bool ok() const { return outcome == PresetOutcome::Ok; }
};
// Adds the preset, or replaces the one with the same name. Each change is one
// write of the whole list: it lands whole or not at all.
PresetChange SaveUserPreset(ISettingsStore& store, const MaterialPreset& preset);
PresetChange RenameUserPreset(ISettingsStore& store, std::string_view from, std::string_view to);
PresetChange DeleteUserPreset(ISettingsStore& store, std::string_view name);

// The folder of a cutter family's profile: "brevan", "dastrin", "pellori", "toleno".
std::string FamilyFolderName(const PluginConfig& config);
// Where profile folders are looked for: the configuration search's shipped
// profile folders (<exe>/../share/ormelcut/profiles, and the source tree's
// examples/plugin_config for a program run from its build folder).
std::vector<std::filesystem::path> ProfileFolders();

struct FamilyProfile {
    std::vector<MaterialPreset> presets;
    double mediaWidthMm = 0.0;  // 0: the file names none
    std::filesystem::path file;  // the presets.json read; empty when none was found
    std::string error;           // English, when the file exists but cannot be used
};
FamilyProfile ReadFamilyProfile(const std::filesystem::path& file);
// The first <folder>/<family>/presets.json that exists.
FamilyProfile LoadFamilyProfile(const PluginConfig& config,
                                const std::vector<std::filesystem::path>& folders = ProfileFolders());

// The user's preset of that name, else the family's.
std::optional<MaterialPreset> FindPreset(std::string_view name, const std::vector<MaterialPreset>& user,
                                         const std::vector<MaterialPreset>& shipped);

// Puts the preset's values into the tool settings and selects its carrier;
// the switches of the values it sets are turned on. False, with a message,
// when the carrier is not one of this cutter's.
bool ApplyPreset(const MaterialPreset& preset, ToolSettingsSnapshot& tools, std::string& currentCarrier,
                 std::string& error);
// The current tool settings of a carrier as a preset.
MaterialPreset PresetFromSettings(std::string name, const ToolSettingsSnapshot& tools, const std::string& carrier,
                                  int passes);

}  // namespace cut_core::production
