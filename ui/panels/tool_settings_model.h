// SPDX-License-Identifier: MIT
// The tool settings panel's state and its text rules without any widget:
// which carriers exist, their compensation and parameter texts, the three
// switches, and how values are shown in millimetres or inches and stepped by
// the spinners.
#pragma once

#include <string>
#include <vector>

#include "config/plugin_config.h"
#include "conversion/conversion_types.h"
#include "config/tool_settings.h"
#include "production/presets.h"

namespace cut_core {
class ISettingsStore;
}

namespace cut_ui {

// `store`, or a store that holds nothing and refuses writes when it is null.
cut_core::ISettingsStore& StoreOrEmpty(cut_core::ISettingsStore* store);

inline constexpr int kSpinMin = 0;
inline constexpr int kSpinMax = 4000;
inline constexpr double kCompensationStepMm = 0.025;
inline constexpr double kMmPerInch = 25.4;

// Carrier names in list order: the configuration's carriers, else
// toolcarrier1/toolcarrier2, else a single toolcarrier1.
std::vector<std::string> CarrierOrder(const cut_core::PluginConfig& config);

// "toolcarrier1"/"toolcarrier2" in the current language, other names as they are.
std::string CarrierDisplayText(const std::string& name);

int ClampSpin(long long position);

// A compensation text (millimetres) as shown: as stored for "mm", converted
// and printed "%.3f" for "in".
std::string CompensationDisplayText(const std::string& mmText, const std::string& unit);
// A shown compensation text back to millimetres.
std::string CompensationMmFromDisplay(const std::string& shown, const std::string& unit);
// round(mm / 0.025) clamped to the spinner range; non-numeric text is 0.
int CompensationSpinPosition(const std::string& mmText);
// Millimetres of a spinner position, "%.3f".
std::string CompensationMmAtPosition(int position);

// Letters followed by the value; empty when the value is empty.
std::string CommandFieldText(const std::string& letters, const std::string& value);
// "FS50;" -> "50": leading letters and trailing ';' and blanks dropped.
std::string StripCommandLetters(const std::string& text);
// The numeric value clamped to the spinner range; non-numeric text is 0.
int ParameterSpinPosition(const std::string& value);

enum class CompensationField { Offcenter, Overcut, Slop };
enum class ParameterField { Pressure, Speed };

// What the panel shows for the current carrier.
struct ToolSettingsView {
    std::string offcenter, overcut, slop;  // display unit
    int offcenterPos = 0, overcutPos = 0, slopPos = 0;
    std::string pressure, speed;  // letters + value
    int pressurePos = 0, speedPos = 0;
    std::string cmd;
    bool compensationEnabled = false;
    bool parametersEnabled = false;
    bool operator==(const ToolSettingsView&) const = default;
};

class ToolSettingsModel {
public:
    // Configuration and store as headless sending reads them.
    void Load(cut_core::ISettingsStore& store, const cut_core::PluginConfig& config);
    // Writes what changed since Load or the last Save (compensation and
    // parameters of every carrier, the switches, the selected carrier), value
    // by value: another window's changes to the rest stay. False when any
    // write failed.
    bool Save(cut_core::ISettingsStore& store);

    const std::vector<std::string>& Carriers() const { return carriers_; }
    const std::string& Current() const { return current_; }
    // False (and no change) for a name that is not listed.
    bool SelectCarrier(const std::string& name);

    const std::string& Unit() const { return unit_; }
    void SetUnit(const std::string& unit) { unit_ = unit; }

    bool ApplyCompensation() const { return snapshot_.applyCompensation; }
    bool ApplyToolCommand() const { return snapshot_.applyToolCommand; }
    bool ApplyToolParameters() const { return snapshot_.applyToolParameters; }
    void SetApplyCompensation(bool on) { snapshot_.applyCompensation = on; }
    void SetApplyToolCommand(bool on) { snapshot_.applyToolCommand = on; }
    void SetApplyToolParameters(bool on) { snapshot_.applyToolParameters = on; }

    cut_core::CompensationValues& CurrentCompensation() { return snapshot_.compensation[current_]; }
    cut_core::ToolParameterOverrides& CurrentParameters() { return snapshot_.toolParameters[current_]; }

    ToolSettingsView View() const;

    // One spinner click on a field of the current carrier; false (nothing
    // changed) while that field is disabled.
    bool StepCompensation(CompensationField field, int delta);
    bool StepParameter(ParameterField field, int delta);

    // Takes a shown text back into the current carrier. A compensation text
    // equal to what View() shows keeps the stored millimetres, so switching
    // units back and forth never rounds a value.
    void ReadBackCompensation(CompensationField field, const std::string& shown);
    void ReadBackParameter(ParameterField field, const std::string& shown);

    // Puts a material preset's carrier and values in place; false with an
    // English message when they do not fit this cutter (nothing changes).
    bool ApplyPreset(const cut_core::production::MaterialPreset& preset, std::string& error);

    const cut_core::ToolSettingsSnapshot& Snapshot() const { return snapshot_; }
    cut_core::ConversionOptions CutOptions(int cutMode) const;

private:
    std::string& CompensationText(CompensationField field);
    const std::string& CompensationText(CompensationField field) const;

    std::vector<std::string> carriers_;
    std::string current_;
    std::string unit_ = "mm";
    cut_core::ToolSettingsSnapshot snapshot_;
    // What the store holds as far as this model knows (read or last written).
    cut_core::ToolSettingsSnapshot stored_;
    std::string storedCurrent_;
};

// Letters of a parameter field: the carrier's, else "FS" / "VS".
std::string PressureLetters(const cut_core::ToolParameterOverrides& p);
std::string SpeedLetters(const cut_core::ToolParameterOverrides& p);

}  // namespace cut_ui
