// SPDX-License-Identifier: MIT
#include "ui/panels/tool_settings_model.h"

#include <algorithm>
#include <cmath>

#include "config/stored_settings.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/job_conversion.h"
#include "conversion/text_number.h"
#include "ui/texts.h"

namespace cut_ui {

using cut_core::DecimalOrZero;
using cut_core::FormatFixed;

namespace {
// A store with nothing in it: every read returns a default SettingsValue and every write reports
// failure. Loading from it gives defaults, and Save on it returns false while the values in memory
// stay as they are.
class EmptyStore final : public cut_core::ISettingsStore {
public:
    cut_core::SettingsValue Read(std::string_view, std::string_view) override { return {}; }
    bool WriteDword(std::string_view, std::string_view, std::uint32_t) override { return false; }
    bool WriteString(std::string_view, std::string_view, std::string_view) override { return false; }
};
}  // namespace

cut_core::ISettingsStore& StoreOrEmpty(cut_core::ISettingsStore* store) {
    // A function-local static, so one shared instance is built on first use and lives to the end
    // of the program; the caller always gets a usable reference.
    static EmptyStore empty;
    return store ? *store : empty;
}

// Names come from the keys of toolCarriers, in that container's iteration order. The two flags
// count only when that map is empty, and the last fallback means the list always holds at least
// one name.
std::vector<std::string> CarrierOrder(const cut_core::PluginConfig& config) {
    std::vector<std::string> names;
    for (const auto& entry : config.toolCarriers) names.push_back(entry.first);
    if (names.empty()) {
        if (config.hasToolcarrier1) names.emplace_back("toolcarrier1");
        if (config.hasToolcarrier2) names.emplace_back("toolcarrier2");
    }
    if (names.empty()) names.emplace_back("toolcarrier1");
    return names;
}

std::string CarrierDisplayText(const std::string& name) {
    if (name == "toolcarrier1") return cut_core::Text(cut_core::TextKey::ToolCarrier1);
    if (name == "toolcarrier2") return cut_core::Text(cut_core::TextKey::ToolCarrier2);
    return name;
}

// Takes a long long so that position + delta is added without int overflow before the clamp: 3999
// + 5 gives 4000, and 0 - 1 gives 0.
int ClampSpin(long long position) {
    if (position < kSpinMin) return kSpinMin;
    if (position > kSpinMax) return kSpinMax;
    return static_cast<int>(position);
}

static bool IsInch(const std::string& unit) { return unit == "in"; }

// Any unit other than "in" shows the stored text untouched, without reformatting it. For inches,
// "2.54" mm gives 2.54 / 25.4 = 0.1, shown as "0.100".
std::string CompensationDisplayText(const std::string& mmText, const std::string& unit) {
    if (!IsInch(unit)) return mmText;
    return FormatFixed(DecimalOrZero(mmText) / kMmPerInch, 3);
}

std::string CompensationMmFromDisplay(const std::string& shown, const std::string& unit) {
    if (!IsInch(unit)) return shown;
    // The reverse of the display rule: "0.100" in inches gives 0.1 * 25.4 = 2.54 mm, printed with
    // FormatGeneral6. Millimetre text passes through as typed.
    return cut_core::FormatGeneral6(DecimalOrZero(shown) * kMmPerInch);
}

int CompensationSpinPosition(const std::string& mmText) {
    // 0.1 mm gives 0.1 / 0.025 = 4 steps, and 0.26 mm gives 10.4, which rounds to 10. Any negative
    // amount ends at 0.
    const double steps = std::round(DecimalOrZero(mmText) / kCompensationStepMm);
    if (!(steps >= kSpinMin)) return kSpinMin;  // also NaN
    if (steps > kSpinMax) return kSpinMax;
    return static_cast<int>(steps);
}

// Position 4 gives "0.100" and position 4000 gives "100.000", so a stepped value always has three
// decimals.
std::string CompensationMmAtPosition(int position) { return FormatFixed(position * kCompensationStepMm, 3); }

std::string CommandFieldText(const std::string& letters, const std::string& value) {
    // An unset value shows an empty field rather than bare letters such as "FS".
    return value.empty() ? std::string() : letters + value;
}

// Only ASCII letters are dropped at the front and only ';', space and tab at the end; nothing in
// between is checked. "VS 20;" becomes " 20": the space stays because it is not a letter.
std::string StripCommandLetters(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() &&
           ((text[begin] >= 'A' && text[begin] <= 'Z') || (text[begin] >= 'a' && text[begin] <= 'z'))) {
        ++begin;
    }
    std::size_t end = text.size();
    while (end > begin && (text[end - 1] == ';' || text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

int ParameterSpinPosition(const std::string& value) {
    const double v = DecimalOrZero(value);
    if (!(v >= kSpinMin)) return kSpinMin;
    if (v > kSpinMax) return kSpinMax;
    // The cast truncates toward zero, so 12.7 gives position 12.
    return static_cast<int>(v);
}

std::string PressureLetters(const cut_core::ToolParameterOverrides& p) {
    // A carrier with no pressure command of its own shows and stores its pressure with "FS";
    // SpeedLetters uses "VS" the same way.
    return p.pressureCommand.empty() ? std::string("FS") : p.pressureCommand;
}

std::string SpeedLetters(const cut_core::ToolParameterOverrides& p) {
    return p.speedCommand.empty() ? std::string("VS") : p.speedCommand;
}

void ToolSettingsModel::Load(cut_core::ISettingsStore& store, const cut_core::PluginConfig& config) {
    cut_core::StoredToolSettings stored = cut_core::LoadStoredToolSettings(store, config);
    carriers_ = CarrierOrder(config);
    current_ = stored.currentCarrier;
    snapshot_ = std::move(stored.snapshot);
    // try_emplace adds an empty entry only for a carrier that has none and keeps any stored
    // values. Every listed carrier then has both entries before stored_ is copied, so these empty
    // entries never look like changes to Save.
    for (const std::string& name : carriers_) {
        snapshot_.compensation.try_emplace(name);
        snapshot_.toolParameters.try_emplace(name);
    }
    stored_ = snapshot_;
    storedCurrent_ = current_;
}

namespace {

// Flattens both maps into lists in carriers_ order. A carrier missing from a map gets empty
// fields, and map entries for unlisted names are left out.
void ToRegistryLists(const std::vector<std::string>& carriers, const cut_core::ToolSettingsSnapshot& snapshot,
                     std::vector<cut_core::CompensationEntry>& compensation,
                     std::vector<std::pair<std::string, cut_core::ToolCarrierConfig>>& parameters) {
    for (const std::string& name : carriers) {
        const auto c = snapshot.compensation.find(name);
        const auto p = snapshot.toolParameters.find(name);
        cut_core::CompensationEntry entry{name, {}, {}, {}};
        if (c != snapshot.compensation.end()) {
            entry.offcenter = c->second.offcenter;
            entry.overcut = c->second.overcut;
            entry.slop = c->second.slop;
        }
        compensation.push_back(entry);
        cut_core::ToolCarrierConfig carrier;
        if (p != snapshot.toolParameters.end()) {
            carrier.pressure = p->second.pressure;
            carrier.speed = p->second.speed;
            carrier.cmd = p->second.cmd;
        }
        parameters.emplace_back(name, carrier);
    }
}

}  // namespace

bool ToolSettingsModel::Save(cut_core::ISettingsStore& store) {
    std::vector<cut_core::CompensationEntry> compensation, storedCompensation;
    std::vector<std::pair<std::string, cut_core::ToolCarrierConfig>> parameters, storedParameters;
    // The current state and the baseline are flattened the same way, so the Save*Changes calls
    // receive lists that line up carrier by carrier.
    ToRegistryLists(carriers_, snapshot_, compensation, parameters);
    ToRegistryLists(carriers_, stored_, storedCompensation, storedParameters);
    bool ok = cut_core::SaveCompensationChanges(store, storedCompensation, compensation);
    // The save call comes before "&& ok", so a failed compensation write does not skip the
    // parameter write; every later write follows the same pattern.
    ok = cut_core::SaveToolParameterChanges(store, storedParameters, parameters) && ok;
    if (snapshot_.applyToolParameters != stored_.applyToolParameters)
        ok = cut_core::SaveApplyToHpgl(store, snapshot_.applyToolParameters) && ok;
    if (snapshot_.applyToolCommand != stored_.applyToolCommand)
        ok = cut_core::SaveApplyCmdToHpgl(store, snapshot_.applyToolCommand) && ok;
    if (snapshot_.applyCompensation != stored_.applyCompensation)
        ok = cut_core::SaveApplyCompensationToHpgl(store, snapshot_.applyCompensation) && ok;
    if (current_ != storedCurrent_) ok = cut_core::SaveSelectedToolcarrier(store, current_) && ok;
    // The baseline moves forward only when every write succeeded. After a failure, the next Save
    // compares against the old baseline again and retries each difference.
    if (ok) {
        stored_ = snapshot_;
        storedCurrent_ = current_;
    }
    return ok;
}

bool ToolSettingsModel::SelectCarrier(const std::string& name) {
    for (const std::string& n : carriers_) {
        if (n == name) {
            current_ = name;
            return true;
        }
    }
    return false;
}

std::string& ToolSettingsModel::CompensationText(CompensationField field) {
    // operator[] creates an empty entry for current_ when it has none, so the returned reference
    // is always valid. Slop is also the result for any value outside the three listed cases.
    cut_core::CompensationValues& c = snapshot_.compensation[current_];
    switch (field) {
        case CompensationField::Offcenter:
            return c.offcenter;
        case CompensationField::Overcut:
            return c.overcut;
        case CompensationField::Slop:
            break;
    }
    return c.slop;
}

const std::string& ToolSettingsModel::CompensationText(CompensationField field) const {
    // The non-const overload runs here, so even this const call can insert an empty entry for
    // current_.
    return const_cast<ToolSettingsModel*>(this)->CompensationText(field);
}

ToolSettingsView ToolSettingsModel::View() const {
    ToolSettingsView v;
    // find, unlike operator[], inserts nothing. A carrier without entries shows empty texts and
    // spinner positions of 0.
    const auto c = snapshot_.compensation.find(current_);
    const auto p = snapshot_.toolParameters.find(current_);
    const cut_core::CompensationValues comp =
        c != snapshot_.compensation.end() ? c->second : cut_core::CompensationValues{};
    const cut_core::ToolParameterOverrides params =
        p != snapshot_.toolParameters.end() ? p->second : cut_core::ToolParameterOverrides{};
    v.offcenter = CompensationDisplayText(comp.offcenter, unit_);
    v.overcut = CompensationDisplayText(comp.overcut, unit_);
    v.slop = CompensationDisplayText(comp.slop, unit_);
    // Positions always come from the millimetre text, whatever the unit, so one spinner step is
    // always 0.025 mm.
    v.offcenterPos = CompensationSpinPosition(comp.offcenter);
    v.overcutPos = CompensationSpinPosition(comp.overcut);
    v.slopPos = CompensationSpinPosition(comp.slop);
    v.pressure = CommandFieldText(PressureLetters(params), params.pressure);
    v.speed = CommandFieldText(SpeedLetters(params), params.speed);
    v.pressurePos = ParameterSpinPosition(params.pressure);
    v.speedPos = ParameterSpinPosition(params.speed);
    v.cmd = params.cmd;
    v.compensationEnabled = snapshot_.applyCompensation;
    v.parametersEnabled = snapshot_.applyToolParameters;
    return v;
}

bool ToolSettingsModel::StepCompensation(CompensationField field, int delta) {
    if (!snapshot_.applyCompensation) return false;
    std::string& text = CompensationText(field);
    // "0.100" mm at delta +1 goes from position 4 to 5 and is stored as "0.125". Text that does
    // not read as a number counts as 0, so stepping it up gives "0.025".
    text = CompensationMmAtPosition(ClampSpin(static_cast<long long>(CompensationSpinPosition(text)) + delta));
    return true;
}

bool ToolSettingsModel::StepParameter(ParameterField field, int delta) {
    if (!snapshot_.applyToolParameters) return false;
    cut_core::ToolParameterOverrides& p = snapshot_.toolParameters[current_];
    std::string& value = field == ParameterField::Pressure ? p.pressure : p.speed;
    // "50" at +1 becomes "51"; "12.7" truncates to 12 first and becomes "13". The value is stored
    // without letters.
    value = std::to_string(ClampSpin(static_cast<long long>(ParameterSpinPosition(value)) + delta));
    return true;
}

void ToolSettingsModel::ReadBackCompensation(CompensationField field, const std::string& shown) {
    std::string& text = CompensationText(field);
    // 2.5 mm shown in inches is "0.098". Reading "0.098" back unchanged keeps "2.5" rather than
    // 0.098 * 25.4 = 2.4892.
    if (shown == CompensationDisplayText(text, unit_)) return;
    text = CompensationMmFromDisplay(shown, unit_);
}

void ToolSettingsModel::ReadBackParameter(ParameterField field, const std::string& shown) {
    cut_core::ToolParameterOverrides& p = snapshot_.toolParameters[current_];
    (field == ParameterField::Pressure ? p.pressure : p.speed) = StripCommandLetters(shown);
}

bool ToolSettingsModel::ApplyPreset(const cut_core::production::MaterialPreset& preset, std::string& error) {
    // The preset is applied to a copy and to a local carrier name, so a failure at either check
    // leaves snapshot_ and current_ untouched.
    cut_core::ToolSettingsSnapshot next = snapshot_;
    std::string carrier = current_;
    if (!cut_core::production::ApplyPreset(preset, next, carrier, error)) return false;
    if (std::find(carriers_.begin(), carriers_.end(), carrier) == carriers_.end()) {
        error = "the preset's carrier is not listed";
        return false;
    }
    snapshot_ = std::move(next);
    current_ = carrier;
    return true;
}

cut_core::ConversionOptions ToolSettingsModel::CutOptions(int cutMode) const {
    // Built from snapshot_ alone: text still being edited in the panel counts only after it has
    // been read back.
    return cut_core::BuildConversionOptions(snapshot_, current_, cutMode);
}

}  // namespace cut_ui
