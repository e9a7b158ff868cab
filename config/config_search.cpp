// SPDX-License-Identifier: MIT
#include "config/config_search.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

#include "platform/paths.h"

namespace cut_core {
namespace fs = std::filesystem;

namespace {

// The one file name looked for in every candidate folder and inside every profile folder.
constexpr const char* kFileName = "plugin_config.json";

// Relative entries are invalid by the XDG rules; they would name folders
// under whatever the current folder happens to be.
bool IsAbsolute(const char* text) { return text && text[0] == '/'; }

bool Exists(const fs::path& p) {
    std::error_code ec;
    // The error_code overload makes a path that cannot be checked count as absent instead of
    // throwing.
    return fs::exists(p, ec);
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    // As with Exists, an error counts as not being a regular file.
    return fs::is_regular_file(p, ec);
}

// Profile folders under `root` that hold a plugin_config.json.
std::vector<std::string> ProfileNames(const fs::path& root) {
    // Keeps entries with plain names that hold a regular plugin_config.json, in the directory's
    // own order. A missing root, or an error while reading it, ends the scan with the names
    // gathered so far.
    std::vector<std::string> names;
    std::error_code ec;
    if (root.empty()) return names;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsPlainProfileName(name) && IsFile(it->path() / kFileName)) names.push_back(name);
    }
    return names;
}

// Whether `folder` lies inside `tree` (both made absolute, links resolved).
bool Inside(const fs::path& folder, const fs::path& tree) {
    std::error_code ec;
    // weakly_canonical accepts a path whose tail does not exist, and any error counts as outside.
    // A relative path starting with ".." means outside, while an empty one means there is no
    // relative path between them.
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path t = fs::weakly_canonical(tree, ec);
    if (ec) return false;
    const fs::path rel = f.lexically_relative(t);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

ConfigPlaces ConfigPlacesFor(const ConfigEnvLookup& env, const fs::path& executableFolder) {
    // Variables come from the lookup rather than the process environment, so callers can pass
    // their own; a null lookup yields no variables at all.
    auto get = [&env](const char* name) -> const char* { return env ? env(name) : nullptr; };
    ConfigPlaces places;
    places.executableFolder = executableFolder;

    const char* home = get("XDG_CONFIG_HOME");
    const char* userHome = get("HOME");
    // A relative XDG_CONFIG_HOME is ignored and $HOME/.config is used instead. With neither,
    // userFolder stays empty.
    if (IsAbsolute(home)) places.userFolder = fs::path(home) / "ormelcut";
    else if (userHome && *userHome) places.userFolder = fs::path(userHome) / ".config" / "ormelcut";

    const char* dirs = get("XDG_CONFIG_DIRS");
    // The list is split on ':' in order, and empty or relative entries are dropped: "/a::b:/c"
    // gives /a/ormelcut and /c/ormelcut. An unset or empty variable means /etc/xdg.
    const std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, colon - start);
        if (IsAbsolute(entry.c_str())) places.systemFolders.push_back(fs::path(entry) / "ormelcut");
        start = colon + 1;
    }
    // /etc/ormelcut is always the last system folder, after the XDG ones.
    places.systemFolders.push_back("/etc/ormelcut");

    // Shipped profiles sit in share/ormelcut/profiles beside the executable's parent folder, so
    // /usr/bin gives /usr/share/ormelcut/profiles.
    if (!executableFolder.empty())
        places.shippedProfileFolders.push_back(
            (executableFolder.parent_path() / "share" / "ormelcut" / "profiles").lexically_normal());
    return places;
}

ConfigPlaces ProcessConfigPlaces() {
    const fs::path exe = platform::ExecutableFolder();
    ConfigPlaces places = ConfigPlacesFor([](const char* name) { return std::getenv(name); }, exe);
    // No $HOME: the password database still knows the user's folder.
    if (places.userFolder.empty()) {
        const fs::path config = platform::UserConfigFolder();
        if (!config.empty()) places.userFolder = config / "ormelcut";
    }
#if defined(ORMEL_BUILD_TREE) && defined(ORMEL_SOURCE_PROFILES)
    // Not installed yet: the profiles are the source tree's examples.
    if (!exe.empty() && Inside(exe, ORMEL_BUILD_TREE)) places.shippedProfileFolders.push_back(ORMEL_SOURCE_PROFILES);
#endif
    return places;
}

std::vector<fs::path> PluginConfigCandidates(const ConfigPlaces& places) {
    std::vector<fs::path> out;
    // The order here is the search order, and ChoosePluginConfig takes the first file that exists.
    if (!places.executableFolder.empty()) out.push_back(places.executableFolder / kFileName);
    if (!places.userFolder.empty()) out.push_back(places.userFolder / kFileName);
    for (const fs::path& folder : places.systemFolders) out.push_back(folder / kFileName);
    return out;
}

bool IsPlainProfileName(std::string_view name) {
    // Rejects any name that, joined as one path component, could leave the profile root or name
    // more than one folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::vector<ProfileEntry> ListProfiles(const ConfigPlaces& places) {
    // Shipped folders fill the map first, and the earliest folder wins a name clash. A user
    // profile then replaces a shipped one of the same name and records that it overrides it. The
    // map returns the entries sorted by name.
    std::map<std::string, ProfileEntry> byName;
    for (const fs::path& root : places.shippedProfileFolders) {
        for (const std::string& name : ProfileNames(root)) {
            if (byName.count(name)) continue;  // an earlier folder's wins
            byName[name] = ProfileEntry{name, false, false, root / name / kFileName};
        }
    }
    if (!places.userFolder.empty()) {
        const fs::path root = places.userFolder / "profiles";
        for (const std::string& name : ProfileNames(root)) {
            const bool shipped = byName.count(name) != 0;
            byName[name] = ProfileEntry{name, true, shipped, root / name / kFileName};
        }
    }
    std::vector<ProfileEntry> out;
    for (auto& [name, entry] : byName) out.push_back(std::move(entry));
    return out;
}

PluginConfigChoice ChoosePluginConfig(const ConfigPlaces& places, const std::optional<std::string>& profile) {
    PluginConfigChoice choice;
    if (profile) {
        // With a profile, only that profile's file can be chosen, and an unknown name becomes an
        // error listing what is installed.
        if (!IsPlainProfileName(*profile)) {
            choice.error = "invalid profile name '" + *profile +
                           "': a profile is named by a plain folder name (no '/', not '.' or '..')";
            return choice;
        }
        for (const ProfileEntry& entry : ListProfiles(places)) {
            if (entry.name != *profile) continue;
            choice.ok = true;
            choice.found = true;
            choice.file = entry.file;
            return choice;
        }
        std::string known;
        // ListProfiles is run a second time to build the list of names for the error message.
        for (const ProfileEntry& entry : ListProfiles(places))
            known += (known.empty() ? "" : ", ") + entry.name + (entry.user ? " (user)" : "");
        choice.error = "unknown profile '" + *profile + "'; " +
                       (known.empty() ? std::string("no profiles are installed") : "available profiles: " + known);
        return choice;
    }
    choice.ok = true;
    // Without a profile, the first existing candidate wins.
    for (const fs::path& candidate : PluginConfigCandidates(places)) {
        if (Exists(candidate)) {
            choice.found = true;
            choice.file = candidate;
            return choice;
        }
    }
    // When no candidate exists, ok stays true and found stays false, and the file is the
    // executable folder's path, which may be empty.
    choice.file = places.executableFolder / kFileName;
    return choice;
}

std::string PluginConfigLogLine(const fs::path& file) {
    // The line names the file only when it exists; otherwise it reports built-in defaults.
    if (Exists(file)) return "Plugin configuration: " + file.string();
    return "Plugin configuration: built-in defaults (no plugin_config.json found)";
}

}  // namespace cut_core
