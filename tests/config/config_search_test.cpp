// SPDX-License-Identifier: MIT
// Where an installed tool finds plugin_config.json and the profiles, with
// temp folders for every place and the environment passed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/config_search.h"
#include "config/plugin_config.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using namespace cut_core;
namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

// Wraps an Env map as a ConfigEnvLookup that returns nullptr for a name not in the map, so an
// unset variable differs from one set to "". The lambda keeps a reference to the map, so the map
// must outlive every call. Lookup({}) below works only because the temporary lives until the end
// of the full expression that calls ConfigPlacesFor.
ConfigEnvLookup Lookup(const Env& env) {
    return [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

// Each test gets a fresh temp tree. TearDown passes an empty file to UsePluginConfigFile, because
// the choice it records changes what DefaultPluginConfigPath returns for later tests.
class PluginConfigSearch : public ::testing::Test {
protected:
    void TearDown() override { UsePluginConfigFile({}); }
    // Writes text to a path under the temp root and returns the full path. The default text is a
    // minimal config with a clientname, enough for a file to count as found.
    fs::path Put(const fs::path& relative, const std::string& text = R"({"clientname":"toleno"})") {
        return dir_.Write(relative, text);
    }
    // Every place in the temp tree: bin/ the executable's folder, home/ the
    // user's, sys1/ and sys2/ the XDG system folders, etc/ the last one.
    ConfigPlaces Places() const {
        ConfigPlaces places;
        places.executableFolder = root_ / "bin";
        places.userFolder = root_ / "home" / "ormelcut";
        places.systemFolders = {root_ / "sys1" / "ormelcut", root_ / "sys2" / "ormelcut", root_ / "etc" / "ormelcut"};
        // Two shipped profile folders, searched in this order: a profile in share/ hides one of
        // the same name in src/examples.
        places.shippedProfileFolders = {root_ / "share" / "ormelcut" / "profiles", root_ / "src" / "examples"};
        return places;
    }
    // dir_ is declared before root_ so it is built first; root_ is initialised from dir_.Path()
    // and relies on that order.
    test_support::TempDir dir_{"ormel-config-search"};
    const fs::path root_ = dir_.Path();
};

TEST(ConfigPlacesFor, FollowsTheXdgVariablesAndTheirDefaults) {
    struct Case {
        Env env;
        fs::path user;
        std::vector<fs::path> system;
    };
    // When XDG_CONFIG_DIRS is unset or empty, these two system folders are expected. The cases
    // show /etc/ormelcut always comes last, and the /etc/xdg folder is only the default for an
    // unusable variable.
    const std::vector<fs::path> defaults = {"/etc/xdg/ormelcut", "/etc/ormelcut"};
    // Traced case "/a:rel::/b/": the relative entry and the empty entry are dropped, and "/b/"
    // loses its trailing slash, giving /a/ormelcut, /b/ormelcut, then /etc/ormelcut. With neither
    // XDG_CONFIG_HOME nor HOME set, the user folder is empty.
    const std::vector<Case> cases = {
        {{{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, "/x/cfg/ormelcut", defaults},
        // Relative values are not valid XDG values and are passed over.
        {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/home/u/.config/ormelcut", defaults},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/ormelcut", defaults},
        {{}, "", defaults},
        {{{"XDG_CONFIG_DIRS", ""}}, "", defaults},
        {{{"XDG_CONFIG_DIRS", "/a:rel::/b/"}}, "", {"/a/ormelcut", "/b/ormelcut", "/etc/ormelcut"}},
        {{{"XDG_CONFIG_DIRS", "/etc/ormel-site"}}, "", {"/etc/ormel-site/ormelcut", "/etc/ormelcut"}},
    };
    for (const Case& c : cases) {
        const ConfigPlaces places = ConfigPlacesFor(Lookup(c.env), "/opt/ormel/bin");
        EXPECT_EQ(places.userFolder, c.user);
        EXPECT_EQ(places.systemFolders, c.system);
        EXPECT_EQ(places.executableFolder, "/opt/ormel/bin");
        // The shipped folder is taken from the executable folder's parent: /opt/ormel/bin gives
        // /opt/ormel/share/ormelcut/profiles, whatever the environment holds.
        EXPECT_EQ(places.shippedProfileFolders, std::vector<fs::path>{"/opt/ormel/share/ormelcut/profiles"});
    }
    // An empty executable folder yields no shipped profile folders.
    EXPECT_TRUE(ConfigPlacesFor(Lookup({}), {}).shippedProfileFolders.empty());
}

// Files are added from the last place to the first: each new one takes over.
TEST_F(PluginConfigSearch, TheFirstPlaceWithAFileWins) {
    const ConfigPlaces places = Places();
    PluginConfigChoice choice = ChoosePluginConfig(places, std::nullopt);
    EXPECT_TRUE(choice.ok);
    // ok with found false: nothing exists, but that is not an error; the choice still names a
    // file.
    EXPECT_FALSE(choice.found);
    // None anywhere: the file beside the executable, whose absence the loader reports.
    EXPECT_EQ(choice.file, root_ / "bin" / "plugin_config.json");
    EXPECT_EQ(PluginConfigLogLine(choice.file), "Plugin configuration: built-in defaults (no plugin_config.json found)");

    // Places are filled from the last in search order to the first, so each new file must beat
    // every file written before it. The final file, beside the executable, is the one that wins
    // overall.
    for (const char* place : {"etc/ormelcut", "sys2/ormelcut", "sys1/ormelcut", "home/ormelcut", "bin"}) {
        const fs::path file = Put(fs::path(place) / "plugin_config.json");
        choice = ChoosePluginConfig(places, std::nullopt);
        EXPECT_TRUE(choice.found) << place;
        EXPECT_EQ(choice.file, file);
        EXPECT_EQ(PluginConfigLogLine(choice.file), "Plugin configuration: " + file.string());
    }
    // Five candidates: the executable folder, the user folder and the three system folders. The
    // shipped profile folders are not plain candidates.
    EXPECT_EQ(PluginConfigCandidates(places).size(), 5u);
}

TEST_F(PluginConfigSearch, ProfilesOfTheUserHideTheShippedOnes) {
    const ConfigPlaces places = Places();
    Put("share/ormelcut/profiles/brevan/plugin_config.json", R"({"clientname":"brevan"})");
    Put("share/ormelcut/profiles/toleno/plugin_config.json");
    Put("src/examples/brevan/plugin_config.json");  // hidden by the installed one
    Put("src/examples/pellori/plugin_config.json");
    Put("home/ormelcut/profiles/toleno/plugin_config.json");
    Put("home/ormelcut/profiles/mine/plugin_config.json");
    fs::create_directories(root_ / "share/ormelcut/profiles/empty");  // no file: no profile
    Put("share/ormelcut/profiles/README", "not a profile");

    // The list comes back sorted by name, not grouped by place.
    const std::vector<ProfileEntry> list = ListProfiles(places);
    std::vector<std::string> names;
    // Labels each entry: ":user+" for a user profile that replaces a shipped one of the same name,
    // ":user" for a user-only one, and ":shipped" otherwise.
    for (const ProfileEntry& p : list) names.push_back(p.name + (p.user ? p.replacesShipped ? ":user+" : ":user" : ":shipped"));
    EXPECT_EQ(names, (std::vector<std::string>{"brevan:shipped", "mine:user", "pellori:shipped", "toleno:user+"}));

    // brevan resolves to share/, not src/examples, because the first shipped folder wins. toleno
    // resolves to the user copy.
    const std::map<std::string, fs::path> expected = {
        {"brevan", root_ / "share/ormelcut/profiles/brevan/plugin_config.json"},
        {"pellori", root_ / "src/examples/pellori/plugin_config.json"},
        {"toleno", root_ / "home/ormelcut/profiles/toleno/plugin_config.json"},
        {"mine", root_ / "home/ormelcut/profiles/mine/plugin_config.json"},
    };
    for (const auto& [name, file] : expected) {
        const PluginConfigChoice choice = ChoosePluginConfig(places, name);
        EXPECT_TRUE(choice.ok && choice.found) << name << ": " << choice.error;
        EXPECT_EQ(choice.file, file);
    }
    // A profile wins over a file beside the executable: it was asked for.
    Put("bin/plugin_config.json");
    // Naming a profile overrides the search order that would otherwise pick
    // bin/plugin_config.json.
    EXPECT_EQ(ChoosePluginConfig(places, std::string("brevan")).file, expected.at("brevan"));

    // The "empty" folder holds no plugin_config.json, so it is not a profile. The error lists the
    // names sorted, marking user profiles with "(user)".
    const PluginConfigChoice unknown = ChoosePluginConfig(places, std::string("empty"));
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error,
              "unknown profile 'empty'; available profiles: brevan, mine (user), pellori, toleno (user)");
}

TEST_F(PluginConfigSearch, ProfileNamesArePlainFolderNames) {
    const ConfigPlaces places = Places();
    Put("home/ormelcut/profiles/ok/plugin_config.json");
    // If ".." were accepted, "profiles/.." would resolve to this file and the choice would
    // succeed, so the test would catch it.
    Put("home/ormelcut/plugin_config.json");  // what "profiles/.." would reach
    // The last name is built with an explicit length of 3 so its embedded NUL is kept. Both kinds
    // of separator and an absolute path are covered.
    const std::vector<std::string> bads = {"", ".", "..", "../ormelcut", "a/b", "/etc/ormelcut", "a\\b", std::string("a\0b", 3)};
    for (const std::string& bad : bads) {
        EXPECT_FALSE(IsPlainProfileName(bad)) << bad;
        const PluginConfigChoice choice = ChoosePluginConfig(places, bad);
        EXPECT_FALSE(choice.ok) << bad;
        // rfind with position 0 only matches at the start, so this checks that the error begins
        // with the prefix.
        EXPECT_EQ(choice.error.rfind("invalid profile name '", 0), 0u) << choice.error;
    }
    // Dots inside or at the front of a name, spaces and hyphens are all allowed; only whole-name
    // "." and ".." are refused.
    for (const char* good : {"ok", "a..b", ".ok", "Brevan 60", "toleno-2"}) EXPECT_TRUE(IsPlainProfileName(good)) << good;
    EXPECT_TRUE(ChoosePluginConfig(places, std::string("ok")).ok);

    // A default ConfigPlaces has no folders at all, which gives the "no profiles are installed"
    // wording instead of a list.
    ConfigPlaces bare;
    const PluginConfigChoice none = ChoosePluginConfig(bare, std::string("ok"));
    EXPECT_EQ(none.error, "unknown profile 'ok'; no profiles are installed");
}

TEST_F(PluginConfigSearch, TheChosenFileStandsForTheEmptyPathUntilReleased) {
    const fs::path chosen = Put("chosen/plugin_config.json", R"({"clientname":"pellori"})");
    // While a file is set, DefaultPluginConfigPath returns it and LoadPluginConfig() with no
    // argument reads it. The clientname check proves the chosen file was read, not the search
    // result.
    UsePluginConfigFile(chosen.string());
    EXPECT_EQ(DefaultPluginConfigPath(), chosen.string());
    EXPECT_EQ(LoadPluginConfig().clientname, "pellori");
    UsePluginConfigFile({});
    // Once released, the default path goes back to the plain search over the process's own places.
    EXPECT_EQ(DefaultPluginConfigPath(), ChoosePluginConfig(ProcessConfigPlaces(), std::nullopt).file.string());
}

// The test runs from the build tree: the source tree's example profiles
// stand in for the installed ones.
TEST(ProcessConfigPlaces, TheBuildTreeFindsTheSourceProfiles) {
    const std::vector<fs::path> folders = ProcessConfigPlaces().shippedProfileFolders;
    ASSERT_FALSE(folders.empty());
    // The last shipped folder is the source tree's examples/plugin_config, so the families below
    // exist without an install.
    EXPECT_EQ(folders.back(), fs::path(test_support::SourceDir()) / "examples" / "plugin_config");
    std::vector<std::string> names;
    // User profiles are skipped, since they depend on the machine running the test; only shipped
    // names are checked.
    for (const ProfileEntry& p : ListProfiles(ProcessConfigPlaces()))
        if (!p.user) names.push_back(p.name);
    for (const char* family : {"brevan", "dastrin", "pellori", "toleno"})
        EXPECT_NE(std::find(names.begin(), names.end(), family), names.end()) << family;
}

}  // namespace
