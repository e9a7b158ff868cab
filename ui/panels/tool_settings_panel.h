// SPDX-License-Identifier: MIT
// The "Tool Settings" tab: carrier choice, compensation values with their
// spinners, the tool command and the pressure/speed parameters. Changes are
// stored at once and announced with kEventToolSettingsChanged.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/plugin_config.h"
#include "conversion/conversion_types.h"
#include "config/tool_settings.h"
#include "ui/common/ui_context.h"
#include "ui/panels/tool_settings_model.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cut_ui {

class SpinButtons;

class ToolSettingsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "OrmelCutToolSettingsPanel";
    // Values of each control's "controlId" property.
    enum ControlId {
        kCarrierList = 2200,
        kCompensationCheck = 2201,
        kOffcenterEdit = 2202,
        kOvercutEdit = 2203,
        kSlopEdit = 2204,
        kToolCommandCheck = 2205,
        kToolCommandEdit = 2206,
        kToolParametersCheck = 2207,
        kPressureEdit = 2208,
        kSpeedEdit = 2209,
        kOffcenterSpin = 2212,
        kOvercutSpin = 2213,
        kSlopSpin = 2214,
        kPressureSpin = 2218,
        kSpeedSpin = 2219,
        kPresetList = 2230,
        kPresetSave = 2231,
        kPresetRename = 2232,
        kPresetDelete = 2233,
    };

    ToolSettingsPanel(QWidget* parent, QObject* eventTarget, const UiContext& context,
                      const cut_core::PluginConfig& config, const QFont& font);
    ~ToolSettingsPanel() override;

    // "mm" or "in": the fields are read back first and shown again in the new unit.
    void SetUnits(const std::string& unit);
    std::string Units() const { return model_.Unit(); }
    // Reads the fields back and stores everything.
    void ApplyToolSettings();
    // A value typed but not yet left counts as entered: stored and announced
    // as leaving the field would.
    bool CommitPendingEdits();  // true when a value changed
    cut_core::ConversionOptions GetCutOptions(int cutMode) const;
    cut_core::ToolSettingsSnapshot GetToolSettingsSnapshot() const { return model_.Snapshot(); }
    std::string CurrentCarrier() const { return model_.Current(); }
    void ApplyTexts();

    QWidget* Control(int id) const;

    // Where a saved preset takes its passes from (the production tab).
    void SetPassesSource(std::function<int()> source) { passesSource_ = std::move(source); }
    // The preset list's commands, as its buttons run them (the name is asked
    // through the presenter).
    void ChoosePreset(const QString& name);
    void SavePreset();
    void RenamePreset();
    void DeletePreset();
    // Names in the list, the family's marked, after "(none)"; the chosen one
    // marked as modified once a value differs from it.
    QStringList PresetNames() const;
    // Marks the chosen preset as modified or not, after any value changed
    // (also the passes, which the production tab holds).
    void RefreshPresetMarker();

signals:
    // A preset was chosen: its passes for the production tab.
    void PresetPassesChosen(int passes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillCarrierList();
    void ShowCurrent();
    void UpdateEnabled();
    void ReadBack();
    void Commit();  // enabled states, apply, announce
    void OnCompensationStep(CompensationField field, int delta);
    void OnParameterStep(ParameterField field, int delta);
    void PostChanged();
    void FillPresetList(const QString& select);
    void UpdatePresetButtons();
    const cut_core::production::MaterialPreset* PresetNamed(const QString& name, bool* shipped = nullptr) const;
    // The values a preset saved now would hold.
    cut_core::production::MaterialPreset CurrentAsPreset(const QString& name) const;
    // A shipped preset's name for a user preset: refused with a message (true).
    bool RefuseShippedName(const QString& name);
    // The problem of a refused preset change, worded in the current language.
    QString PresetChangeText(const cut_core::production::PresetChange& change, const QString& name) const;

    QObject* eventTarget_;
    UiContext context_;
    ToolSettingsModel model_;
    bool filling_ = false;
    std::vector<cut_core::production::MaterialPreset> userPresets_;
    std::vector<cut_core::production::MaterialPreset> shippedPresets_;
    std::function<int()> passesSource_;
    // The values as the chosen preset left them (chosen or saved): what
    // "modified" is measured against.
    std::optional<cut_core::production::MaterialPreset> presetBaseline_;

    QGroupBox* presetGroup_ = nullptr;
    QComboBox* presets_ = nullptr;
    QPushButton* presetSave_ = nullptr;
    QPushButton* presetRename_ = nullptr;
    QPushButton* presetDelete_ = nullptr;
    QGroupBox* selectionGroup_ = nullptr;
    QComboBox* carriers_ = nullptr;
    QGroupBox* compensationGroup_ = nullptr;
    QCheckBox* applyCompensation_ = nullptr;
    QLabel* offcenterLabel_ = nullptr;
    QLabel* overcutLabel_ = nullptr;
    QLabel* slopLabel_ = nullptr;
    QLineEdit* offcenter_ = nullptr;
    QLineEdit* overcut_ = nullptr;
    QLineEdit* slop_ = nullptr;
    SpinButtons* offcenterSpin_ = nullptr;
    SpinButtons* overcutSpin_ = nullptr;
    SpinButtons* slopSpin_ = nullptr;
    QCheckBox* applyCommand_ = nullptr;
    QLineEdit* command_ = nullptr;
    QCheckBox* applyParameters_ = nullptr;
    QLabel* pressureLabel_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    QLineEdit* pressure_ = nullptr;
    QLineEdit* speed_ = nullptr;
    SpinButtons* pressureSpin_ = nullptr;
    SpinButtons* speedSpin_ = nullptr;
};

}  // namespace cut_ui
