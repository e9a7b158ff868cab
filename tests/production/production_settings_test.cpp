// SPDX-License-Identifier: MIT
// The production tab's stored choices: read back as written, values out of
// range ignored, and only what changed written again.
#include <gtest/gtest.h>

#include <map>

#include "config/settings.h"
#include "config/settings_store.h"
#include "production/production_settings.h"

namespace {

using namespace cut_core;
using namespace cut_core::production;

// A store in memory that counts its writes.
class MemoryStore final : public ISettingsStore {
public:
    // Values live in one map keyed "key|name", so the same name under two keys stays separate; a
    // pair never written reads back as a default-constructed SettingsValue.
    SettingsValue Read(std::string_view key, std::string_view name) override {
        auto it = values.find(std::string(key) + "|" + std::string(name));
        return it == values.end() ? SettingsValue{} : it->second;
    }
    // Every write, even one that repeats a stored value, counts, so the count shows how many
    // fields a save chose to write.
    bool WriteDword(std::string_view key, std::string_view name, std::uint32_t value) override {
        ++writes;
        values[std::string(key) + "|" + std::string(name)] = SettingsValue{SettingsValue::Kind::Dword, value, {}};
        return true;
    }
    bool WriteString(std::string_view key, std::string_view name, std::string_view value) override {
        ++writes;
        values[std::string(key) + "|" + std::string(name)] =
            SettingsValue{SettingsValue::Kind::String, 0, std::string(value)};
        return true;
    }
    std::map<std::string, SettingsValue> values;
    int writes = 0;
};

// Everything saved comes back as written except copies: saved as 7, it loads as 1.
TEST(ProductionSettings, StoredChoicesComeBackButNeverTheCopies) {
    SetSettingsRoot(kOrmelDeskSettingsRoot);
    MemoryStore store;
    ProductionOptions o;
    o.copies = 7;
    o.gapMm = 2.5;
    o.mediaWidthMm = 610;
    o.weedBox = true;
    o.weedLines = true;
    o.weedMarginMm = 1.25;
    o.passes = 3;
    o.testCutAt = {12, 40};
    ASSERT_TRUE(SaveProductionSettings(store, o));
    ProductionOptions back;
    LoadProductionSettings(store, back);
    EXPECT_EQ(back.copies, 1);
    EXPECT_EQ(back.gapMm, 2.5);
    EXPECT_EQ(back.mediaWidthMm, 610);
    EXPECT_TRUE(back.weedBox);
    EXPECT_TRUE(back.weedLines);
    EXPECT_EQ(back.weedMarginMm, 1.25);
    EXPECT_EQ(back.passes, 3);
    EXPECT_EQ(back.testCutAt.x, 12);
    EXPECT_EQ(back.testCutAt.y, 40);

    // One change, one write.
    ProductionOptions changed = back;
    changed.passes = 2;
    // Zeroing the counter here leaves only the writes of the second save to be counted.
    store.writes = 0;
    // With the loaded options passed as what is already stored, only passes differs (3 against 2),
    // so exactly one write is expected.
    ASSERT_TRUE(SaveProductionSettings(store, changed, &back));
    EXPECT_EQ(store.writes, 1);
}

// The store is filled directly with a negative gap, a width that is not a number, a zero margin
// and 40 passes; each of these leaves its field at the default of a fresh ProductionOptions, while
// the WeedBox value of 1 is still taken.
TEST(ProductionSettings, ValuesOutOfRangeKeepTheDefaults) {
    SetSettingsRoot(kOrmelDeskSettingsRoot);
    MemoryStore store;
    // The loader reads under this key, as the WeedBox check below shows.
    const std::string key = std::string(kOrmelDeskSettingsRoot) + "\\Production";
    store.WriteString(key, "CopyGap", "-4");
    store.WriteString(key, "MediaWidth", "wide");
    store.WriteString(key, "WeedMargin", "0");
    store.WriteDword(key, "Passes", 40);
    store.WriteDword(key, "WeedBox", 1);
    ProductionOptions o;
    LoadProductionSettings(store, o);
    EXPECT_EQ(o.gapMm, kDefaultGapMm);
    // The width that does not parse leaves mediaWidthMm at 0 rather than kDefaultMediaWidthMm.
    EXPECT_EQ(o.mediaWidthMm, 0);
    EXPECT_EQ(o.weedMarginMm, kDefaultWeedMarginMm);
    EXPECT_EQ(o.passes, 1);
    EXPECT_TRUE(o.weedBox);

    // With "wide" stored, StoredMediaWidth falls back to kDefaultMediaWidthMm for an empty family,
    // then to the family's own 1300; a stored "720" that parses is preferred over both.
    FamilyProfile family;
    EXPECT_EQ(StoredMediaWidth(store, family), kDefaultMediaWidthMm);
    family.mediaWidthMm = 1300;
    EXPECT_EQ(StoredMediaWidth(store, family), 1300);
    store.WriteString(key, "MediaWidth", "720");
    EXPECT_EQ(StoredMediaWidth(store, family), 720);
}

}  // namespace
