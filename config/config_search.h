// SPDX-License-Identifier: MIT
// Which plugin_config.json an installed tool reads, and the cutter-family
// profiles a user picks with --profile. Everything is decided from a
// ConfigPlaces value, so tests build one from temp folders and a fake
// environment instead of changing the process's.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cut_core {

// Reads one environment variable; null when unset.
using ConfigEnvLookup = std::function<const char*(const char*)>;

struct ConfigPlaces {
    // plugin_config.json here wins over every other place.
    std::filesystem::path executableFolder;
    // $XDG_CONFIG_HOME/ormelcut (default ~/.config/ormelcut); empty when unknown.
    std::filesystem::path userFolder;
    // Each $XDG_CONFIG_DIRS entry /ormelcut (default /etc/xdg/ormelcut), then /etc/ormelcut.
    std::vector<std::filesystem::path> systemFolders;
    // Folders holding shipped profiles NAME/plugin_config.json, first wins:
    // <exe>/../share/ormelcut/profiles, and in a build tree the source's examples.
    std::vector<std::filesystem::path> shippedProfileFolders;
};

// The places for `executableFolder` under the environment `env`.
ConfigPlaces ConfigPlacesFor(const ConfigEnvLookup& env, const std::filesystem::path& executableFolder);
// The running process's places (its environment, platform::ExecutableFolder();
// in the build tree also the source tree's example profiles).
ConfigPlaces ProcessConfigPlaces();

// The file names the search tries, in order.
std::vector<std::filesystem::path> PluginConfigCandidates(const ConfigPlaces& places);

// A profile name is one plain folder name: not empty, no '/' or '\',
// not "." or "..".
bool IsPlainProfileName(std::string_view name);

struct ProfileEntry {
    std::string name;
    bool user = false;           // the user's own; else shipped
    bool replacesShipped = false;  // a user's profile that hides a shipped one of the same name
    std::filesystem::path file;  // its plugin_config.json
};
// Every profile --profile can pick, sorted by name; a user's profile hides a
// shipped one of the same name.
std::vector<ProfileEntry> ListProfiles(const ConfigPlaces& places);

struct PluginConfigChoice {
    bool ok = false;
    std::string error;  // a bad or unknown profile name (English)
    // The file to read. When none was found (`found` false) the file beside
    // the executable, whose absence LoadPluginConfig reports as before.
    std::filesystem::path file;
    bool found = false;
};

// With a profile: the user's profile of that name, else the shipped one.
// Without: the first candidate that exists.
PluginConfigChoice ChoosePluginConfig(const ConfigPlaces& places, const std::optional<std::string>& profile);

// The run-log line naming the configuration `file` gives.
std::string PluginConfigLogLine(const std::filesystem::path& file);

}  // namespace cut_core
