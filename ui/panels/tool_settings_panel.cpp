// SPDX-License-Identifier: MIT
#include "ui/panels/tool_settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "production/presets.h"
#include "ui/common/presenter.h"

#include "ui/common/ui_events.h"
#include "ui/panels/spin_buttons.h"
#include "ui/texts.h"

namespace cut_ui {

namespace {

using cut_core::TextKey;

// Tr and X both look a text up in the current language, Tr by TextKey and X by ExtraText;
// LabelText adds the colon form used by the field labels.
QString Tr(TextKey key) { return QString::fromStdString(cut_core::Text(key)); }
QString LabelText(TextKey key) { return QString::fromStdString(cut_core::LabelWithColon(cut_core::Text(key))); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString X(cut_core::ExtraText key) { return QString::fromStdString(cut_core::Text(key)); }

namespace production = cut_core::production;
// The combo box stores the preset's plain name under Qt::UserRole, through addItem's data
// argument. This extra role records whether the preset is a shipped one.
constexpr int kShippedRole = Qt::UserRole + 1;

// What the list shows for a preset: the family's are marked as shipped.
QString PresetLabel(const QString& name, bool shipped) {
    return shipped ? X(cut_core::ExtraText::PresetShipped).replace(QLatin1String("%1"), name) : name;
}

// Whether two presets cut alike (their names aside).
bool SameValues(const production::MaterialPreset& a, const production::MaterialPreset& b) {
    // Names are left out of the comparison, which RefreshPresetMarker uses to tell whether the
    // current settings still match the chosen preset.
    return a.carrier == b.carrier && a.cmd == b.cmd && a.pressure == b.pressure && a.speed == b.speed &&
           a.offcenter == b.offcenter && a.overcut == b.overcut && a.slop == b.slop && a.passes == b.passes;
}

}  // namespace

ToolSettingsPanel::ToolSettingsPanel(QWidget* parent, QObject* eventTarget, const UiContext& context,
                                     const cut_core::PluginConfig& config, const QFont& font)
    : QWidget(parent), eventTarget_(eventTarget), context_(context) {
    setObjectName(kObjectName);
    setFont(font);
    // Through StoreOrEmpty, a context without a settings store still loads defaults instead of
    // dereferencing null.
    model_.Load(StoreOrEmpty(context_.settings), config);
    userPresets_ = production::LoadUserPresets(StoreOrEmpty(context_.settings)).presets;
    shippedPresets_ = production::LoadFamilyProfile(config).presets;
    // The order matters: the widgets must exist before the carrier list is filled. The carrier
    // list must be filled before ShowCurrent, or findData cannot find the current carrier.
    // ApplyTexts also fills the preset list.
    BuildControls();
    FillCarrierList();
    ApplyTexts();
    ShowCurrent();
}

ToolSettingsPanel::~ToolSettingsPanel() {
    // Children losing focus while they are torn down must not read back.
    filling_ = true;
}

void ToolSettingsPanel::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    presetGroup_ = new QGroupBox(this);
    auto* presetRows = new QGridLayout(presetGroup_);
    presets_ = new QComboBox(presetGroup_);
    presetSave_ = new QPushButton(presetGroup_);
    presetRename_ = new QPushButton(presetGroup_);
    presetDelete_ = new QPushButton(presetGroup_);
    presetRows->addWidget(presets_, 0, 0, 1, 3);
    presetRows->addWidget(presetSave_, 1, 0);
    presetRows->addWidget(presetRename_, 1, 1);
    presetRows->addWidget(presetDelete_, 1, 2);
    // Turning off autoDefault stops these buttons from becoming a default button that Enter would
    // press.
    for (QPushButton* b : {presetSave_, presetRename_, presetDelete_}) b->setAutoDefault(false);
    layout->addWidget(presetGroup_);

    selectionGroup_ = new QGroupBox(this);
    auto* selection = new QVBoxLayout(selectionGroup_);
    carriers_ = new QComboBox(selectionGroup_);
    selection->addWidget(carriers_);
    layout->addWidget(selectionGroup_);

    compensationGroup_ = new QGroupBox(this);
    auto* comp = new QGridLayout(compensationGroup_);
    applyCompensation_ = new QCheckBox(compensationGroup_);
    comp->addWidget(applyCompensation_, 0, 0, 1, 3);
    // Builds one label, edit and spinner row and assigns the new widgets through the member
    // pointers passed by reference.
    auto compRow = [&](int row, QLabel*& label, QLineEdit*& edit, SpinButtons*& spin) {
        label = new QLabel(compensationGroup_);
        edit = new QLineEdit(compensationGroup_);
        spin = new SpinButtons(compensationGroup_, kSpinMin, kSpinMax);
        comp->addWidget(label, row, 0);
        comp->addWidget(edit, row, 1);
        comp->addWidget(spin, row, 2);
    };
    compRow(1, offcenterLabel_, offcenter_, offcenterSpin_);
    compRow(2, overcutLabel_, overcut_, overcutSpin_);
    compRow(3, slopLabel_, slop_, slopSpin_);
    layout->addWidget(compensationGroup_);

    applyCommand_ = new QCheckBox(this);
    layout->addWidget(applyCommand_);
    command_ = new QLineEdit(this);
    // The tool command field only shows the carrier's command; UpdateEnabled keeps it disabled
    // whatever the checkbox says.
    command_->setReadOnly(true);
    command_->setEnabled(false);
    layout->addWidget(command_);

    applyParameters_ = new QCheckBox(this);
    layout->addWidget(applyParameters_);
    // Created without a parent; addLayout below hands it to the panel's layout.
    auto* params = new QGridLayout;
    pressureLabel_ = new QLabel(this);
    pressure_ = new QLineEdit(this);
    pressureSpin_ = new SpinButtons(this, kSpinMin, kSpinMax);
    speedLabel_ = new QLabel(this);
    speed_ = new QLineEdit(this);
    speedSpin_ = new SpinButtons(this, kSpinMin, kSpinMax);
    params->addWidget(pressureLabel_, 0, 0);
    params->addWidget(pressure_, 0, 1);
    params->addWidget(pressureSpin_, 0, 2);
    params->addWidget(speedLabel_, 1, 0);
    params->addWidget(speed_, 1, 1);
    params->addWidget(speedSpin_, 1, 2);
    layout->addLayout(params);
    layout->addStretch(1);

    const std::pair<QWidget*, int> ids[] = {{carriers_, kCarrierList},
                                            {applyCompensation_, kCompensationCheck},
                                            {offcenter_, kOffcenterEdit},
                                            {overcut_, kOvercutEdit},
                                            {slop_, kSlopEdit},
                                            {applyCommand_, kToolCommandCheck},
                                            {command_, kToolCommandEdit},
                                            {applyParameters_, kToolParametersCheck},
                                            {pressure_, kPressureEdit},
                                            {speed_, kSpeedEdit},
                                            {offcenterSpin_, kOffcenterSpin},
                                            {overcutSpin_, kOvercutSpin},
                                            {slopSpin_, kSlopSpin},
                                            {pressureSpin_, kPressureSpin},
                                            {speedSpin_, kSpeedSpin},
                                            {presets_, kPresetList},
                                            {presetSave_, kPresetSave},
                                            {presetRename_, kPresetRename},
                                            {presetDelete_, kPresetDelete}};
    // Control(id) finds widgets by this property.
    for (const auto& [widget, id] : ids) widget->setProperty("controlId", id);
    for (const auto& [label, field] : {std::pair<QLabel*, QWidget*>{offcenterLabel_, offcenter_},
                                       {overcutLabel_, overcut_},
                                       {slopLabel_, slop_},
                                       {pressureLabel_, pressure_},
                                       {speedLabel_, speed_}}) {
        // With a buddy, the label's mnemonic moves focus into its field.
        label->setBuddy(field);
    }

    // currentIndexChanged also fires for changes made in code: the clear and addItem in
    // FillCarrierList, and setCurrentIndex in ShowCurrent. filling_ ignores those, and index -1
    // comes from an emptied list.
    connect(carriers_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || index < 0) return;
        ReadBack();  // into the carrier being left
        // ReadBack has already stored the edits in the carrier being left; ShowCurrent then shows
        // the new carrier, and Commit saves the selection and posts the change.
        model_.SelectCarrier(carriers_->itemData(index).toString().toStdString());
        ShowCurrent();
        Commit();
    });
    for (QCheckBox* box : {applyCompensation_, applyCommand_, applyParameters_}) {
        // clicked fires only on user action, not on setChecked, so ShowCurrent does not start a
        // commit.
        connect(box, &QCheckBox::clicked, this, [this] {
            ReadBack();
            Commit();
        });
    }
    connect(offcenterSpin_, &SpinButtons::Stepped, this,
            [this](int d) { OnCompensationStep(CompensationField::Offcenter, d); });
    connect(overcutSpin_, &SpinButtons::Stepped, this,
            [this](int d) { OnCompensationStep(CompensationField::Overcut, d); });
    connect(slopSpin_, &SpinButtons::Stepped, this, [this](int d) { OnCompensationStep(CompensationField::Slop, d); });
    connect(pressureSpin_, &SpinButtons::Stepped, this,
            [this](int d) { OnParameterStep(ParameterField::Pressure, d); });
    connect(speedSpin_, &SpinButtons::Stepped, this, [this](int d) { OnParameterStep(ParameterField::Speed, d); });
    // The event filter catches focus leaving one of these edits and reads back and commits what
    // was typed.
    for (QLineEdit* edit : {offcenter_, overcut_, slop_, pressure_, speed_}) edit->installEventFilter(this);

    // activated fires only for a user's choice, not for setCurrentIndex in FillPresetList. The
    // "none" item carries an empty name, which PresetNamed does not find among named presets.
    connect(presets_, &QComboBox::activated, this, [this](int index) {
        ChoosePreset(presets_->itemData(index).toString());
    });
    connect(presetSave_, &QPushButton::clicked, this, [this] { SavePreset(); });
    connect(presetRename_, &QPushButton::clicked, this, [this] { RenamePreset(); });
    connect(presetDelete_, &QPushButton::clicked, this, [this] { DeletePreset(); });
}

void ToolSettingsPanel::FillPresetList(const QString& select) {
    // The earlier flag value is restored afterwards, because ApplyTexts calls this while its own
    // guard may already be set.
    const bool wasFilling = filling_;
    filling_ = true;
    presets_->clear();
    // Item 0 is always "none"; the rest of the panel treats index <= 0 as no preset chosen.
    presets_->addItem(X(cut_core::ExtraText::PresetNone), QString());
    for (const auto& p : userPresets_) {
        presets_->addItem(Q(p.name), Q(p.name));
        presets_->setItemData(presets_->count() - 1, false, kShippedRole);
    }
    // The family's, unless one of the user's has taken the name.
    for (const auto& p : shippedPresets_) {
        // Searches only the user list, so a user preset with the same name hides the shipped one.
        if (production::FindPreset(p.name, userPresets_, {})) continue;
        presets_->addItem(PresetLabel(Q(p.name), true), Q(p.name));
        presets_->setItemData(presets_->count() - 1, true, kShippedRole);
    }
    // A name that is no longer listed, such as a deleted preset, gives -1 and falls back to
    // "none".
    const int at = select.isEmpty() ? 0 : presets_->findData(select);
    presets_->setCurrentIndex(at < 0 ? 0 : at);
    filling_ = wasFilling;
    // The buttons and the marker are updated after the flag is restored, for whichever item ended
    // up selected.
    UpdatePresetButtons();
    RefreshPresetMarker();
}

production::MaterialPreset ToolSettingsPanel::CurrentAsPreset(const QString& name) const {
    // Without a passes callback, a preset records 1 pass.
    return production::PresetFromSettings(name.toStdString(), model_.Snapshot(), model_.Current(),
                                          passesSource_ ? passesSource_() : 1);
}

void ToolSettingsPanel::RefreshPresetMarker() {
    const int index = presets_->currentIndex();
    // Index 0 ("none") and -1 (empty list) have no label to mark.
    if (index <= 0) return;
    const QString name = presets_->itemData(index).toString();
    const QString label = PresetLabel(name, presets_->itemData(index, kShippedRole).toBool());
    // The mark appears only after a preset was chosen or saved and its values then differ.
    // Stepping the pressure away from the preset marks it; stepping back restores the plain label.
    const bool modified = presetBaseline_ && !SameValues(*presetBaseline_, CurrentAsPreset(name));
    presets_->setItemText(index,
                          modified ? X(cut_core::ExtraText::PresetModified).replace(QLatin1String("%1"), label) : label);
}

void ToolSettingsPanel::UpdatePresetButtons() {
    // Only the user's own presets can be renamed or deleted.
    const bool own = presets_->currentIndex() > 0 && !presets_->currentData(kShippedRole).toBool();
    presetRename_->setEnabled(own);
    presetDelete_->setEnabled(own);
}

// The user list is searched first, so a user preset shadows a shipped one of the same name;
// shipped may be null when the caller does not need it.
const production::MaterialPreset* ToolSettingsPanel::PresetNamed(const QString& name, bool* shipped) const {
    const std::string n = name.toStdString();
    for (const auto* list : {&userPresets_, &shippedPresets_}) {
        for (const auto& p : *list) {
            if (p.name != n) continue;
            if (shipped) *shipped = list == &shippedPresets_;
            return &p;
        }
    }
    return nullptr;
}

QStringList ToolSettingsPanel::PresetNames() const {
    QStringList names;
    for (int i = 0; i < presets_->count(); ++i) names << presets_->itemText(i);
    return names;
}

QString ToolSettingsPanel::PresetChangeText(const production::PresetChange& change, const QString& name) const {
    using cut_core::ExtraText;
    switch (change.outcome) {
        case production::PresetOutcome::BadName:
            // The outcome does not tell which rule the name broke, so the name is checked again to
            // pick the message; any problem not listed gets the unprintable-name text.
            switch (production::CheckPresetName(name.toStdString())) {
                case production::PresetNameProblem::Empty: return X(ExtraText::PresetNameEmpty);
                case production::PresetNameProblem::TooLong:
                    return X(ExtraText::PresetNameTooLong)
                        .replace(QLatin1String("%1"), QString::number(production::kMaxPresetNameLength));
                case production::PresetNameProblem::EdgeSpace: return X(ExtraText::PresetNameEdgeSpace);
                default: return X(ExtraText::PresetNameUnprintable);
            }
        case production::PresetOutcome::NameTaken:
            return X(ExtraText::PresetNameTaken).replace(QLatin1String("%1"), name);
        case production::PresetOutcome::TooMany:
            return X(ExtraText::PresetTooMany).replace(QLatin1String("%1"), QString::number(production::kMaxPresets));
        case production::PresetOutcome::BadValues:
            return X(ExtraText::PresetNotUsable).replace(QLatin1String("%1"), name);
        // Every other outcome is reported as a store failure.
        default: return X(ExtraText::PresetStoreFailed);
    }
}

void ToolSettingsPanel::ChoosePreset(const QString& name) {
    const production::MaterialPreset* preset = PresetNamed(name);
    // "none", or a name no longer listed, changes no setting; only the button states follow the
    // selection.
    if (!preset) {
        UpdatePresetButtons();
        return;
    }
    const production::MaterialPreset chosen = *preset;
    ReadBack();  // edits of the carrier being left are kept
    std::string error;
    if (!model_.ApplyPreset(chosen, error)) {
        PresenterOf(context_).ShowMessage(
            this, X(cut_core::ExtraText::PresetNotUsable).replace(QLatin1String("%1"), name), IPresenter::Icon::Warning);
        // The failed choice is cleared from the list so it does not look applied.
        FillPresetList(QString());
        return;
    }
    ShowCurrent();
    // The baseline comes from what the model now holds, so the marker compares against the values
    // actually applied.
    presetBaseline_ = CurrentAsPreset(name);
    presetBaseline_->passes = chosen.passes;  // the production tab takes them just below
    FillPresetList(name);
    emit PresetPassesChosen(chosen.passes);
    // Saves the preset's values to the store and posts the change like any other edit.
    Commit();
}

void ToolSettingsPanel::SavePreset() {
    const bool own = presets_->currentIndex() > 0 && !presets_->currentData(kShippedRole).toBool();
    // An own preset offers its name, so accepting the prompt overwrites it; a shipped preset or
    // "none" starts with an empty prompt.
    const std::optional<QString> answer = PresenterOf(context_).AskText(
        this, X(cut_core::ExtraText::PresetNamePrompt), own ? presets_->currentData().toString() : QString());
    if (!answer) return;
    // Spaces around a typed name are not part of it.
    const QString name = answer->trimmed();
    if (RefuseShippedName(name)) return;
    ReadBack();
    const production::MaterialPreset preset = CurrentAsPreset(name);
    // SaveUserPreset judges the name, the count limit and the values. The list is reloaded from
    // the store afterwards so it shows what the store holds.
    const production::PresetChange change = production::SaveUserPreset(StoreOrEmpty(context_.settings), preset);
    if (!change.ok()) {
        PresenterOf(context_).ShowMessage(this, PresetChangeText(change, name), IPresenter::Icon::Warning);
        return;
    }
    userPresets_ = production::LoadUserPresets(StoreOrEmpty(context_.settings)).presets;
    // The saved preset becomes the baseline, so its "modified" mark clears.
    presetBaseline_ = preset;
    FillPresetList(name);
}

bool ToolSettingsPanel::RefuseShippedName(const QString& name) {
    // A user preset of a shipped one's name would hide it from the list for
    // good; the family's presets stay what they are.
    if (!production::FindPreset(name.toStdString(), {}, shippedPresets_)) return false;
    PresenterOf(context_).ShowMessage(
        this, X(cut_core::ExtraText::PresetNameShipped).replace(QLatin1String("%1"), name), IPresenter::Icon::Warning);
    return true;
}

void ToolSettingsPanel::RenamePreset() {
    // Uses the same test as UpdatePresetButtons: nothing happens for "none" or a shipped preset.
    if (presets_->currentIndex() <= 0 || presets_->currentData(kShippedRole).toBool()) return;
    const QString from = presets_->currentData().toString();
    const std::optional<QString> answer =
        PresenterOf(context_).AskText(this, X(cut_core::ExtraText::PresetNamePrompt), from);
    if (!answer) return;
    const QString to = answer->trimmed();
    if (RefuseShippedName(to)) return;
    const production::PresetChange change =
        production::RenameUserPreset(StoreOrEmpty(context_.settings), from.toStdString(), to.toStdString());
    if (!change.ok()) {
        PresenterOf(context_).ShowMessage(this, PresetChangeText(change, to), IPresenter::Icon::Warning);
        return;
    }
    userPresets_ = production::LoadUserPresets(StoreOrEmpty(context_.settings)).presets;
    FillPresetList(to);
}

void ToolSettingsPanel::DeletePreset() {
    if (presets_->currentIndex() <= 0 || presets_->currentData(kShippedRole).toBool()) return;
    const QString name = presets_->currentData().toString();
    if (!PresenterOf(context_).AskYesNo(
            this, X(cut_core::ExtraText::PresetDeleteConfirm).replace(QLatin1String("%1"), name)))
        return;
    const production::PresetChange change =
        production::DeleteUserPreset(StoreOrEmpty(context_.settings), name.toStdString());
    if (!change.ok()) {
        PresenterOf(context_).ShowMessage(this, PresetChangeText(change, name), IPresenter::Icon::Warning);
        return;
    }
    userPresets_ = production::LoadUserPresets(StoreOrEmpty(context_.settings)).presets;
    // After a delete the list goes back to "none".
    FillPresetList(QString());
}

void ToolSettingsPanel::FillCarrierList() {
    // The first addItem after clear makes index 0 current; without filling_, that would select the
    // first carrier and commit it.
    filling_ = true;
    carriers_->clear();
    // The text is translated and the data is the raw name; every lookup uses the data, so a change
    // of language does not affect selection.
    for (const std::string& name : model_.Carriers()) carriers_->addItem(Q(CarrierDisplayText(name)), Q(name));
    filling_ = false;
}

void ToolSettingsPanel::ShowCurrent() {
    // filling_ stays set while the widgets are rewritten, so the carrier handler, and the edits'
    // focus handling, do not read half-filled values back.
    filling_ = true;
    const ToolSettingsView v = model_.View();
    // A current carrier that is not in the list gives -1, and the combo box then shows no
    // selection.
    carriers_->setCurrentIndex(carriers_->findData(Q(model_.Current())));
    applyCompensation_->setChecked(model_.ApplyCompensation());
    applyCommand_->setChecked(model_.ApplyToolCommand());
    applyParameters_->setChecked(model_.ApplyToolParameters());
    offcenter_->setText(Q(v.offcenter));
    overcut_->setText(Q(v.overcut));
    slop_->setText(Q(v.slop));
    offcenterSpin_->SetPosition(v.offcenterPos);
    overcutSpin_->SetPosition(v.overcutPos);
    slopSpin_->SetPosition(v.slopPos);
    pressure_->setText(Q(v.pressure));
    speed_->setText(Q(v.speed));
    pressureSpin_->SetPosition(v.pressurePos);
    speedSpin_->SetPosition(v.speedPos);
    command_->setText(Q(v.cmd));
    UpdateEnabled();
    filling_ = false;
}

void ToolSettingsPanel::UpdateEnabled() {
    const bool comp = applyCompensation_->isChecked();
    const bool params = applyParameters_->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{offcenter_, overcut_, slop_, offcenterSpin_, overcutSpin_, slopSpin_}) {
        w->setEnabled(comp);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{pressure_, speed_, pressureSpin_, speedSpin_})
        w->setEnabled(params);
    command_->setEnabled(false);
}

void ToolSettingsPanel::ReadBack() {
    // The switches are read first, then the texts go into the current carrier. Compensation texts
    // that still match View keep their millimetres, and the command is copied as shown.
    model_.SetApplyCompensation(applyCompensation_->isChecked());
    model_.SetApplyToolCommand(applyCommand_->isChecked());
    model_.SetApplyToolParameters(applyParameters_->isChecked());
    model_.ReadBackCompensation(CompensationField::Offcenter, offcenter_->text().toStdString());
    model_.ReadBackCompensation(CompensationField::Overcut, overcut_->text().toStdString());
    model_.ReadBackCompensation(CompensationField::Slop, slop_->text().toStdString());
    model_.ReadBackParameter(ParameterField::Pressure, pressure_->text().toStdString());
    model_.ReadBackParameter(ParameterField::Speed, speed_->text().toStdString());
    model_.CurrentParameters().cmd = command_->text().toStdString();
}

void ToolSettingsPanel::Commit() {
    UpdateEnabled();
    // The result of Save is not checked here; after a failure the model keeps its old baseline and
    // tries those writes again on the next Save.
    model_.Save(StoreOrEmpty(context_.settings));
    PostChanged();
}

void ToolSettingsPanel::PostChanged() {
    RefreshPresetMarker();
    // Posted rather than sent, so the main window handles it later on the event loop; without an
    // event target no one is told.
    if (eventTarget_) QCoreApplication::postEvent(eventTarget_, new ValueEvent(kEventToolSettingsChanged));
}

void ToolSettingsPanel::OnCompensationStep(CompensationField field, int delta) {
    // A disabled field does nothing at all: no read-back, no save, no event.
    if (!model_.ApplyCompensation()) return;
    QLineEdit* edit = field == CompensationField::Offcenter ? offcenter_
                      : field == CompensationField::Overcut ? overcut_
                                                            : slop_;
    SpinButtons* spin = field == CompensationField::Offcenter ? offcenterSpin_
                        : field == CompensationField::Overcut ? overcutSpin_
                                                              : slopSpin_;
    // Text typed but not yet left counts as the starting value.
    model_.ReadBackCompensation(field, edit->text().toStdString());
    model_.StepCompensation(field, delta);
    // The edit and the spinner are rewritten from View, so they show the stepped value in its
    // normal form, such as "0.125" or "0.005" in inches.
    const ToolSettingsView v = model_.View();
    const bool off = field == CompensationField::Offcenter, over = field == CompensationField::Overcut;
    edit->setText(Q(off ? v.offcenter : over ? v.overcut : v.slop));
    spin->SetPosition(off ? v.offcenterPos : over ? v.overcutPos : v.slopPos);
    model_.Save(StoreOrEmpty(context_.settings));
    PostChanged();
}

void ToolSettingsPanel::OnParameterStep(ParameterField field, int delta) {
    if (!model_.ApplyToolParameters()) return;
    const bool isPressure = field == ParameterField::Pressure;
    QLineEdit* edit = isPressure ? pressure_ : speed_;
    model_.ReadBackParameter(field, edit->text().toStdString());
    model_.StepParameter(field, delta);
    const ToolSettingsView v = model_.View();
    // Shows letters plus value again, so "FS50" stepped up reads "FS51".
    edit->setText(Q(isPressure ? v.pressure : v.speed));
    (isPressure ? pressureSpin_ : speedSpin_)->SetPosition(isPressure ? v.pressurePos : v.speedPos);
    model_.Save(StoreOrEmpty(context_.settings));
    PostChanged();
}

void ToolSettingsPanel::SetUnits(const std::string& unit) {
    if (unit == model_.Unit()) return;
    // The shown text is read back under the old unit before switching, so inch text is still taken
    // as inches.
    ReadBack();
    model_.SetUnit(unit);
    ShowCurrent();
}

bool ToolSettingsPanel::CommitPendingEdits() {
    // While the panel is filling its own widgets, there is nothing the user has typed to take in.
    if (filling_) return false;
    const ToolSettingsView shown = model_.View();
    ReadBack();
    // The views before and after ReadBack are compared; only a difference saves and posts. Typing
    // "FS60" over "FS50" changes the view's pressure and commits.
    if (model_.View() == shown) return false;
    Commit();
    return true;
}

void ToolSettingsPanel::ApplyToolSettings() {
    // Saves without updating the enabled states or posting the change event, unlike Commit.
    ReadBack();
    model_.Save(StoreOrEmpty(context_.settings));
}

cut_core::ConversionOptions ToolSettingsPanel::GetCutOptions(int cutMode) const { return model_.CutOptions(cutMode); }

void ToolSettingsPanel::ApplyTexts() {
    presetGroup_->setTitle(X(cut_core::ExtraText::PresetGroup));
    presetSave_->setText(X(cut_core::ExtraText::PresetSave));
    presetRename_->setText(X(cut_core::ExtraText::PresetRename));
    presetDelete_->setText(X(cut_core::ExtraText::PresetDelete));
    presets_->setAccessibleName(X(cut_core::ExtraText::PresetGroup));
    // Refilling the list relabels it in the new language and keeps the selected preset by name.
    FillPresetList(presets_->currentData().toString());
    selectionGroup_->setTitle(Tr(TextKey::ToolSelection));
    applyCompensation_->setText(Tr(TextKey::CompensationSettings));
    offcenterLabel_->setText(LabelText(TextKey::SharpCornerCompensation));
    overcutLabel_->setText(LabelText(TextKey::OvercutCompensation));
    slopLabel_->setText(LabelText(TextKey::SlopeCompensation));
    applyCommand_->setText(Tr(TextKey::ToolCommand));
    applyParameters_->setText(Tr(TextKey::ToolParameters));
    pressureLabel_->setText(LabelText(TextKey::Pressure));
    speedLabel_->setText(LabelText(TextKey::ToolSpeed));
    // What a screen reader announces for each field: its label, without the colon.
    carriers_->setAccessibleName(Tr(TextKey::ToolSelection));
    command_->setAccessibleName(Tr(TextKey::ToolCommand));
    const std::pair<QLineEdit*, SpinButtons*> fields[] = {{offcenter_, offcenterSpin_}, {overcut_, overcutSpin_},
                                                          {slop_, slopSpin_},           {pressure_, pressureSpin_},
                                                          {speed_, speedSpin_}};
    const TextKey fieldKeys[] = {TextKey::SharpCornerCompensation, TextKey::OvercutCompensation,
                                 TextKey::SlopeCompensation, TextKey::Pressure, TextKey::ToolSpeed};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        fields[i].first->setAccessibleName(Tr(fieldKeys[i]));
        fields[i].second->SetFieldName(Tr(fieldKeys[i]));
    }
    // The earlier value of the flag is restored, whatever it was.
    const bool wasFilling = filling_;
    filling_ = true;
    for (int i = 0; i < carriers_->count(); ++i) {
        carriers_->setItemText(i, Q(CarrierDisplayText(carriers_->itemData(i).toString().toStdString())));
    }
    filling_ = wasFilling;
}

QWidget* ToolSettingsPanel::Control(int id) const {
    // findChildren searches all descendants; the first widget with the id wins, and null means
    // none has it.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->property("controlId").toInt() == id) return w;
    }
    return nullptr;
}

bool ToolSettingsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only the five edits have this filter installed, so leaving any of them reads back and
    // commits, and each focus loss saves. Returning to the base class lets the edit handle its
    // focus-out as usual.
    if (event->type() == QEvent::FocusOut && !filling_) {
        ReadBack();
        Commit();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cut_ui
