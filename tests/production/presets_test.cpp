// SPDX-License-Identifier: MIT
// Material presets: the name rules, a store that a refused change leaves
// byte for byte as it was, the families' shipped presets, and what applying
// one does to the tool settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/vendor/tool_prefix.h"
#include "production/presets.h"
#include "support/test_paths.h"

namespace {

using namespace cut_core;
using namespace cut_core::production;
namespace fs = std::filesystem;

// Gives each test its own empty settings folder and a JSON store rooted there; File returns the
// store's settings.json exactly as written, so tests can compare whole files before and after a
// change.
class PresetStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is set before the store is made, and WhatThisVersionCannotReadIsKept builds the
        // key it writes raw preset text under from this same constant.
        SetSettingsRoot(kOrmelDeskSettingsRoot);
        // The process id and the test's name both go into the folder name, so two runs at once, or
        // two tests of one run, never share a store.
        dir = fs::temp_directory_path() / ("presets_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left when it stopped before TearDown, so every test
        // starts from an empty store.
        fs::remove_all(dir);
        store = std::make_unique<JsonSettingsStore>(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Reads in binary so line endings and every byte count in the comparison; a missing file gives
    // an empty string, which is why RefusedChangesLeaveTheStoreAsItWas first asserts its snapshot
    // is not empty.
    std::string File() const {
        std::ifstream in(dir / "settings.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Every value here passes the store's value checks, so in a test only the field it changes can
    // decide whether a save is refused.
    static MaterialPreset Preset(std::string name) {
        MaterialPreset p;
        p.name = std::move(name);
        p.carrier = "toolcarrier2";
        p.cmd = "SP2";
        p.pressure = "150";
        p.speed = "20";
        p.offcenter = "0.25";
        p.overcut = "0.3";
        p.slop = "0.5";
        p.passes = 2;
        return p;
    }
    // Loads from the store on each call, so the names are what was written, in stored order, not
    // what the test holds in memory.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& p : LoadUserPresets(*store).presets) names.push_back(p.name);
        return names;
    }

    fs::path dir;
    std::unique_ptr<JsonSettingsStore> store;
};

// Each name maps to exactly one problem; the table covers ASCII and non-ASCII text that is
// accepted as well as each way a name can be refused.
TEST(PresetName, PrintableTextUpToFortyCharacters) {
    struct Case {
        std::string name;
        PresetNameProblem problem;
    };
    const std::string forty(40, 'a');
    std::string fortyHan;
    // Each of these characters takes three bytes in UTF-8, so the name is 120 bytes but 40
    // characters; that it is accepted shows the limit counts characters.
    for (int i = 0; i < 40; ++i) fortyHan += "字";
    // The escaped Unprintable cases are well-formed UTF-8 that is still refused, the NotUtf8 cases
    // are byte sequences that are not valid UTF-8, and EdgeSpace counts a non-ASCII space at the
    // end as well as an ASCII one.
    const Case cases[] = {
        {"Vinyl 80 µm", PresetNameProblem::None},
        {"乙烯基 / Vinil (fosco) #2", PresetNameProblem::None},
        {forty, PresetNameProblem::None},
        {fortyHan, PresetNameProblem::None},  // characters, not bytes
        {"", PresetNameProblem::Empty},
        {forty + "b", PresetNameProblem::TooLong},
        {"a\tb", PresetNameProblem::Unprintable},
        {"two\nlines", PresetNameProblem::Unprintable},
        {"bell\x07", PresetNameProblem::Unprintable},
        {"del\x7F", PresetNameProblem::Unprintable},
        {"\xC2\x85next line", PresetNameProblem::Unprintable},
        {"right\xE2\x80\xAEto left", PresetNameProblem::Unprintable},
        {"zero\xE2\x80\x8Bwidth", PresetNameProblem::Unprintable},
        {"line\xE2\x80\xA8sep", PresetNameProblem::Unprintable},
        {"\xEF\xBB\xBF" "bom", PresetNameProblem::Unprintable},
        {"bad \xC3\x28 utf8", PresetNameProblem::NotUtf8},
        {"overlong \xC0\xAF", PresetNameProblem::NotUtf8},
        {"surrogate \xED\xA0\x80", PresetNameProblem::NotUtf8},
        {"cut \xE2\x82", PresetNameProblem::NotUtf8},
        {" leading", PresetNameProblem::EdgeSpace},
        {"trailing ", PresetNameProblem::EdgeSpace},
        {"ideographic\xE3\x80\x80", PresetNameProblem::EdgeSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckPresetName(c.name), c.problem);
        // A message is empty exactly when there is no problem, so the UI can use an empty message
        // to mean the name is fine.
        EXPECT_EQ(PresetNameMessage(c.problem).empty(), c.problem == PresetNameProblem::None);
    }
    EXPECT_EQ(PresetNameMessage(PresetNameProblem::Unprintable),
              "a preset name cannot hold tabs, line breaks or other invisible control characters");
}

TEST_F(PresetStore, SaveRenameDeleteKeepEveryOtherPreset) {
    ASSERT_TRUE(SaveUserPreset(*store, Preset("Cast vinyl")).ok());
    ASSERT_TRUE(SaveUserPreset(*store, Preset("Sandblast")).ok());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cast vinyl", "Sandblast"}));

    MaterialPreset changed = Preset("Cast vinyl");
    changed.speed = "35";
    // Saving under an existing name replaces that entry where it stands: the count stays 2 and the
    // changed preset is still first, ahead of Sandblast.
    ASSERT_TRUE(SaveUserPreset(*store, changed).ok());  // same name: replaced in place
    const auto loaded = LoadUserPresets(*store).presets;
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].speed, "35");
    // Passes, carrier and offcenter were not changed, so their values here show the whole preset
    // survived being stored and read back, not only the edited speed.
    EXPECT_EQ(loaded[0].passes, 2);
    EXPECT_EQ(loaded[0].carrier, "toolcarrier2");
    EXPECT_EQ(loaded[0].offcenter, "0.25");

    // Renaming to a name with a non-ASCII character is accepted and keeps the preset, then
    // deleting the other leaves only it.
    ASSERT_TRUE(RenameUserPreset(*store, "Cast vinyl", "Cast vinyl 50 µm").ok());
    ASSERT_TRUE(DeleteUserPreset(*store, "Sandblast").ok());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cast vinyl 50 µm"}));
}

TEST_F(PresetStore, RefusedChangesLeaveTheStoreAsItWas) {
    ASSERT_TRUE(SaveUserPreset(*store, Preset("Cast vinyl")).ok());
    ASSERT_TRUE(SaveUserPreset(*store, Preset("Sandblast")).ok());
    // Snapshot of the file's bytes after two good saves; every refused change below is compared
    // against it.
    const std::string before = File();
    ASSERT_FALSE(before.empty());

    MaterialPreset injected = Preset("Injected");
    // Appends a second device command to the speed; the store refuses it as not a plain number
    // rather than writing it.
    injected.speed = "30;PU0,0";
    MaterialPreset command = Preset("Command");
    command.cmd = "SP1;IN";
    struct Case {
        const char* what;
        PresetChange change;
        PresetOutcome outcome;
        std::string error;
    };
    // Every refused call runs while this table is built, in order, before any check; so each
    // comparison with before in the loop proves that none of the ten calls wrote anything.
    const Case cases[] = {
        {"tab in name", SaveUserPreset(*store, Preset("Vinyl\tred")), PresetOutcome::BadName,
         "a preset name cannot hold tabs, line breaks or other invisible control characters"},
        {"empty name", SaveUserPreset(*store, Preset("")), PresetOutcome::BadName, "a preset needs a name"},
        {"long name", SaveUserPreset(*store, Preset(std::string(41, 'x'))), PresetOutcome::BadName,
         "a preset name has at most 40 characters"},
        {"bad bytes", SaveUserPreset(*store, Preset("\xFF\xFE")), PresetOutcome::BadName,
         "a preset name must be UTF-8 text"},
        {"speed with a command", SaveUserPreset(*store, injected), PresetOutcome::BadValues,
         "the preset's speed is not a plain number: 30;PU0,0"},
        {"two commands", SaveUserPreset(*store, command), PresetOutcome::BadValues,
         "the preset's tool command holds a character a command cannot"},
        {"rename onto another", RenameUserPreset(*store, "Cast vinyl", "Sandblast"), PresetOutcome::NameTaken,
         "a preset named Sandblast already exists"},
        {"rename to a bad name", RenameUserPreset(*store, "Cast vinyl", "new\nline"), PresetOutcome::BadName,
         "a preset name cannot hold tabs, line breaks or other invisible control characters"},
        {"rename unknown", RenameUserPreset(*store, "Paper", "Card"), PresetOutcome::NotFound,
         "there is no preset named Paper"},
        {"delete unknown", DeleteUserPreset(*store, "Paper"), PresetOutcome::NotFound, "there is no preset named Paper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.change.outcome, c.outcome);
        EXPECT_EQ(c.change.error, c.error);
        EXPECT_EQ(File(), before);
    }
    // After all the refusals, both presets still load under their original names and in their
    // original order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cast vinyl", "Sandblast"}));
}

TEST_F(PresetStore, AtMostAHundredPresets) {
    // Fills the store to the limit; each save must succeed or the limit case below would not be
    // reached.
    for (std::size_t i = 0; i < kMaxPresets; ++i) ASSERT_TRUE(SaveUserPreset(*store, Preset("p" + std::to_string(i))).ok());
    const std::string before = File();
    const PresetChange c = SaveUserPreset(*store, Preset("one more"));
    EXPECT_EQ(c.outcome, PresetOutcome::TooMany);
    EXPECT_EQ(File(), before);
    // A save under a name already stored replaces rather than adds, so it is still allowed when
    // the store is full.
    EXPECT_TRUE(SaveUserPreset(*store, Preset("p7")).ok());  // replacing still works
}

TEST_F(PresetStore, WhatThisVersionCannotReadIsKept) {
    const std::string key = std::string(kOrmelDeskSettingsRoot) + "\\Presets";
    // An entry of a later version (no name this version accepts) survives a change to another.
    ASSERT_TRUE(store->WriteString(key, "Presets",
                                   R"({"presets":[{"name":"Old","speed":"20"},{"name":"Tab\tname","future":true}]})"));
    // The unreadable entry is hidden when loading but, as the next lines show, kept in the stored
    // text when another preset is saved; the new one is added after Old.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Old"}));
    ASSERT_TRUE(SaveUserPreset(*store, Preset("New")).ok());
    const SettingsValue v = store->Read(key, "Presets");
    EXPECT_NE(v.text.find("\"future\":true"), std::string::npos) << v.text;
    EXPECT_EQ(Names(), (std::vector<std::string>{"Old", "New"}));

    // A value that is no preset list is moved aside, never overwritten.
    ASSERT_TRUE(store->WriteString(key, "Presets", "not json"));
    // Text that is not a preset list makes the load report itself unreadable instead of returning
    // an empty list.
    EXPECT_FALSE(LoadUserPresets(*store).readable);
    ASSERT_TRUE(SaveUserPreset(*store, Preset("Fresh")).ok());
    // The unreadable text is kept under PresetsUnreadable before the fresh list is written, and
    // the list then holds only Fresh.
    EXPECT_EQ(store->Read(key, "PresetsUnreadable").text, "not json");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Fresh"}));
}

TEST(ShippedPresets, EveryFamilyShipsUsablePresetsForItsOwnCarriers) {
    const fs::path root = fs::path(test_support::SourceDir()) / "examples" / "plugin_config";
    for (const char* family : {"brevan", "dastrin", "pellori", "toleno"}) {
        SCOPED_TRACE(family);
        const PluginConfig config = LoadPluginConfig((root / family / "plugin_config.json").string());
        EXPECT_EQ(FamilyFolderName(config), family);
        // The only folder searched is the source tree's examples, so each family's presets.json
        // must come from there, beside its plugin_config.json.
        const FamilyProfile profile = LoadFamilyProfile(config, {root});
        EXPECT_EQ(profile.error, "");
        EXPECT_EQ(profile.file, root / family / "presets.json");
        EXPECT_GT(profile.mediaWidthMm, 0.0);
        ASSERT_GE(profile.presets.size(), 3u);
        for (const MaterialPreset& p : profile.presets) {
            SCOPED_TRACE(p.name);
            EXPECT_TRUE(p.shipped);
            ToolSettingsSnapshot tools;
            tools.plugin = config;
            std::string carrier, error;
            // The snapshot holds only the family's plugin config, so success means each shipped
            // preset names a carrier that family's cutter has; the chosen carrier is the preset's
            // own.
            EXPECT_TRUE(ApplyPreset(p, tools, carrier, error)) << error;
            EXPECT_EQ(carrier, p.carrier);
        }
    }
}

TEST(ShippedPresets, TheInstalledFolderComesBeforeTheSourceTree) {
    const fs::path base = fs::temp_directory_path() / ("profiles_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "installed" / "pellori");
    std::ofstream(base / "installed" / "pellori" / "presets.json")
        << R"({"mediaWidthMm": 610, "presets": [{"name": "Only", "speed": 20, "passes": 3}, {"name": "Bad", "speed": "x"}]})";
    PluginConfig config;
    // The client name is in capitals, yet the lower-case pellori folder is found.
    config.clientname = "PELLORI";
    const fs::path source = fs::path(test_support::SourceDir()) / "examples" / "plugin_config";
    // The installed folder is listed first, so its file wins over the family's presets.json in the
    // source tree.
    const FamilyProfile p = LoadFamilyProfile(config, {base / "installed", source});
    EXPECT_EQ(p.mediaWidthMm, 610);
    ASSERT_EQ(p.presets.size(), 1u);  // the unusable one is left out
    EXPECT_EQ(p.presets[0].speed, "20");
    EXPECT_EQ(p.presets[0].passes, 3);
    // A folder without the family falls through to the next; when no folder has it the file path
    // is empty.
    EXPECT_EQ(LoadFamilyProfile(config, {base / "nowhere", source}).file, source / "pellori" / "presets.json");
    EXPECT_TRUE(LoadFamilyProfile(config, {base / "nowhere"}).file.empty());
    fs::remove_all(base);
}

TEST(ApplyingAPreset, SetsTheCarrierItsValuesAndTheirSwitches) {
    PluginConfig config;
    config.hasToolcarrier1 = config.hasToolcarrier2 = true;
    config.toolcarrier1 = ToolCarrierConfig{true, "SP1", "30", "120", "VS", "FS", "0.525", "0.525", "1.0"};
    config.toolcarrier2 = ToolCarrierConfig{false, "SP2", "20", "200", "VS", "FS", "0.25", "0.3", "0.5"};
    config.toolCarriers = {{"toolcarrier1", config.toolcarrier1}, {"toolcarrier2", config.toolcarrier2}};
    ToolSettingsSnapshot tools;
    tools.plugin = config;
    // The carrier starts as toolcarrier1; a successful apply switches it to the preset's carrier.
    std::string carrier = "toolcarrier1", error;

    MaterialPreset p;
    p.name = "Stencil";
    p.carrier = "toolcarrier2";
    p.pressure = "250";
    p.speed = "12";
    p.overcut = "0.8";
    ASSERT_TRUE(ApplyPreset(p, tools, carrier, error)) << error;
    EXPECT_EQ(carrier, "toolcarrier2");
    EXPECT_TRUE(tools.applyToolParameters);
    EXPECT_TRUE(tools.applyCompensation);
    // A preset with no command leaves this switch off, while parameters and compensation are
    // switched on because the preset sets them.
    EXPECT_FALSE(tools.applyToolCommand);  // the preset names no command
    EXPECT_EQ(tools.compensation["toolcarrier2"].overcut, "0.8");
    // The preset sets no offcenter, so toolcarrier2's configured 0.25 is used instead.
    EXPECT_EQ(tools.compensation["toolcarrier2"].offcenter, "0.25");  // the carrier's own
    tools.applyToolCommand = true;
    // With the command switch turned on by hand, the prefix is the carrier's command SP2, then the
    // preset's speed 12 and pressure 250, not the carrier's 20 and 200.
    EXPECT_EQ(BuildToolPrefix(tools, carrier), "SP2;VS12;FS250;");

    // Back as a preset: what it was made of.
    const MaterialPreset back = PresetFromSettings("Again", tools, carrier, 3);
    EXPECT_EQ(back.pressure, "250");
    EXPECT_EQ(back.overcut, "0.8");
    EXPECT_EQ(back.passes, 3);

    p.carrier = "toolcarrier7";
    // An unknown carrier fails with a message naming the preset and the carrier, and leaves the
    // current carrier as it was.
    EXPECT_FALSE(ApplyPreset(p, tools, carrier, error));
    EXPECT_EQ(error, "the preset Stencil uses toolcarrier7, which this cutter does not have");
    EXPECT_EQ(carrier, "toolcarrier2");
}

TEST(ApplyingAPreset, TheUsersOwnComesBeforeTheFamilys) {
    MaterialPreset mine, shipped;
    mine.name = shipped.name = "Cast vinyl";
    mine.speed = "11";
    shipped.speed = "22";
    shipped.shipped = true;
    // The user's list is searched before the shipped one, so a user preset with the same name
    // hides the family's.
    EXPECT_EQ(FindPreset("Cast vinyl", {mine}, {shipped})->speed, "11");
    EXPECT_EQ(FindPreset("Cast vinyl", {}, {shipped})->speed, "22");
    // Names match case-sensitively: a lower-case name finds neither list's preset.
    EXPECT_FALSE(FindPreset("cast vinyl", {mine}, {shipped}));
}

}  // namespace
