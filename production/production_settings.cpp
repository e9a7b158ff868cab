// SPDX-License-Identifier: MIT
#include "production/production_settings.h"

#include <charconv>
#include <cmath>

#include "config/settings.h"
#include "config/settings_store.h"

namespace cut_core::production {
namespace {

// The settings key for every production value here; the tab flag alone lives under the UI key
// instead.
std::string Key() { return GetSettingsRoot() + "\\Production"; }

// Returns false and leaves out untouched when the text is missing, has trailing characters, is not
// finite, or lies outside lo to hi, so the caller's current value stays.
bool ReadMm(ISettingsStore& store, const char* name, double lo, double hi, double& out) {
    const std::optional<std::string> text = ReadSettingString(store, Key(), name);
    if (!text) return false;
    double v = 0.0;
    const auto r = std::from_chars(text->data(), text->data() + text->size(), v);
    if (r.ec != std::errc() || r.ptr != text->data() + text->size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

// Only stored values that are present and in range replace fields of o. Copies, grid, the test-cut
// flag and fromSubPath are never loaded. A stored width or margin of 0 keeps the field as it was.
void LoadProductionSettings(ISettingsStore& store, ProductionOptions& o) {
    ReadMm(store, "CopyGap", 0.0, kMaxMediaWidthMm, o.gapMm);
    double width = 0.0;
    if (ReadMm(store, "MediaWidth", 0.0, kMaxMediaWidthMm, width) && width > 0.0) o.mediaWidthMm = width;
    if (auto v = ReadSettingDword(store, Key(), "WeedBox")) o.weedBox = *v != 0;
    if (auto v = ReadSettingDword(store, Key(), "WeedLines")) o.weedLines = *v != 0;
    double margin = 0.0;
    if (ReadMm(store, "WeedMargin", 0.0, kMaxMediaWidthMm, margin) && margin > 0.0) o.weedMarginMm = margin;
    // A stored 0 or 11 passes is ignored, leaving o.passes unchanged.
    if (auto v = ReadSettingDword(store, Key(), "Passes"); v && *v >= 1 && *v <= kMaxPasses) o.passes = static_cast<int>(*v);
    ReadMm(store, "TestCutX", 0.0, kMaxMediaWidthMm, o.testCutAt.x);
    ReadMm(store, "TestCutY", 0.0, 1e6, o.testCutAt.y);
}

// With no before, every value is written. Otherwise only changed ones are. Each write runs before
// && ok, so a failed write still lets the later ones be tried while the result stays false.
bool SaveProductionSettings(ISettingsStore& store, const ProductionOptions& o, const ProductionOptions* before) {
    // Each value is its own write, and only a changed one is written: another
    // window's choices for the rest stay.
    const std::string key = Key();
    bool ok = true;
    auto text = [&](const char* name, double now, double was) {
        if (!before || now != was) ok = store.WriteString(key, name, FormatNumber(now)) && ok;
    };
    auto dword = [&](const char* name, std::uint32_t now, std::uint32_t was) {
        if (!before || now != was) ok = store.WriteDword(key, name, now) && ok;
    };
    // With no before, b aliases o; the lambdas then write without comparing.
    const ProductionOptions& b = before ? *before : o;
    text("CopyGap", o.gapMm, b.gapMm);
    text("MediaWidth", o.mediaWidthMm, b.mediaWidthMm);
    dword("WeedBox", o.weedBox ? 1 : 0, b.weedBox ? 1 : 0);
    dword("WeedLines", o.weedLines ? 1 : 0, b.weedLines ? 1 : 0);
    text("WeedMargin", o.weedMarginMm, b.weedMarginMm);
    dword("Passes", static_cast<std::uint32_t>(o.passes), static_cast<std::uint32_t>(b.passes));
    text("TestCutX", o.testCutAt.x, b.testCutAt.x);
    text("TestCutY", o.testCutAt.y, b.testCutAt.y);
    return ok;
}

// Only a stored 1 shows the tab; a missing value or any other number hides it.
bool LoadProductionTabShown(ISettingsStore& store) {
    const auto v = ReadSettingDword(store, GetSettingsRoot() + "\\UI", "ProductionTab");
    return v && *v == 1;
}

bool SaveProductionTabShown(ISettingsStore& store, bool shown) {
    return store.WriteDword(GetSettingsRoot() + "\\UI", "ProductionTab", shown ? 1 : 0);
}

// A positive stored width wins, then the family's own, then kDefaultMediaWidthMm: nothing stored
// and a family width of 0 gives 600.
double StoredMediaWidth(ISettingsStore& store, const FamilyProfile& family) {
    double width = 0.0;
    if (ReadMm(store, "MediaWidth", 0.0, kMaxMediaWidthMm, width) && width > 0.0) return width;
    if (family.mediaWidthMm > 0.0) return family.mediaWidthMm;
    return kDefaultMediaWidthMm;
}

}  // namespace cut_core::production
