// SPDX-License-Identifier: MIT
#include "ui/panels/production_panel.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <vector>

#include "production/presets.h"
#include "production/production_settings.h"
#include "ui/common/ui_events.h"
#include "ui/panels/tool_settings_model.h"
#include "ui/texts.h"

namespace cut_ui {
namespace {

using cut_core::ExtraText;
namespace production = cut_core::production;

// X gives an extra-text key's text in the current language as a QString; Label adds the colon for
// the labels beside fields, while the accessible names below use X so a screen reader hears no
// colon.
QString X(ExtraText key) { return QString::fromStdString(cut_core::Text(key)); }
QString Label(ExtraText key) { return QString::fromStdString(cut_core::LabelWithColon(cut_core::Text(key))); }

// Builds a millimetre spin box with two decimals, range lo to hi and the given step; the caller
// owns it through `parent`.
QDoubleSpinBox* MmSpin(QWidget* parent, double lo, double hi, double step) {
    auto* s = new QDoubleSpinBox(parent);
    // Millimetres with a point, as every other number of the tool.
    s->setLocale(QLocale::c());
    s->setDecimals(2);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    // Only a finished value reconverts the job, not every digit typed.
    s->setKeyboardTracking(false);
    return s;
}

// Integer counterpart for copies and passes; keyboard tracking is off for the same reason, so
// Changed runs once per entered value, not per digit.
QSpinBox* CountSpin(QWidget* parent, int lo, int hi) {
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setKeyboardTracking(false);
    return s;
}

}  // namespace

// The family profile is read before any widget exists: a positive family media width replaces the
// built-in default and makes familyWidth_ true, which later picks the tooltip's source text;
// stored_ is loaded next because the initial values come from it.
ProductionPanel::ProductionPanel(QWidget* parent, QObject* eventTarget, const UiContext& context,
                                 const cut_core::PluginConfig& config, const QFont& font)
    : QWidget(parent), eventTarget_(eventTarget), context_(context) {
    setObjectName(kObjectName);
    setFont(font);
    const production::FamilyProfile family = production::LoadFamilyProfile(config);
    familyWidth_ = family.mediaWidthMm > 0.0;
    if (familyWidth_) defaultMediaWidth_ = family.mediaWidthMm;
    production::LoadProductionSettings(StoreOrEmpty(context_.settings), stored_);

    auto* layout = new QVBoxLayout(this);
    copiesGroup_ = new QGroupBox(this);
    auto* copies = new QGridLayout(copiesGroup_);
    copiesLabel_ = new QLabel(copiesGroup_);
    copies_ = CountSpin(copiesGroup_, 1, production::kMaxCopies);
    gapLabel_ = new QLabel(copiesGroup_);
    gap_ = MmSpin(copiesGroup_, 0.0, 1000.0, 1.0);
    widthLabel_ = new QLabel(copiesGroup_);
    width_ = MmSpin(copiesGroup_, 10.0, production::kMaxMediaWidthMm, 10.0);
    copies->addWidget(copiesLabel_, 0, 0);
    copies->addWidget(copies_, 0, 1);
    copies->addWidget(gapLabel_, 1, 0);
    copies->addWidget(gap_, 1, 1);
    copies->addWidget(widthLabel_, 2, 0);
    copies->addWidget(width_, 2, 1);
    copies->setColumnStretch(1, 1);
    layout->addWidget(copiesGroup_);

    weedGroup_ = new QGroupBox(this);
    auto* weed = new QGridLayout(weedGroup_);
    weedBox_ = new QCheckBox(weedGroup_);
    weedLines_ = new QCheckBox(weedGroup_);
    marginLabel_ = new QLabel(weedGroup_);
    margin_ = MmSpin(weedGroup_, 0.1, 100.0, 0.5);
    weed->addWidget(weedBox_, 0, 0, 1, 2);
    weed->addWidget(weedLines_, 1, 0, 1, 2);
    weed->addWidget(marginLabel_, 2, 0);
    weed->addWidget(margin_, 2, 1);
    weed->setColumnStretch(1, 1);
    layout->addWidget(weedGroup_);

    cutGroup_ = new QGroupBox(this);
    auto* passesRow = new QGridLayout(cutGroup_);
    passesLabel_ = new QLabel(cutGroup_);
    passes_ = CountSpin(cutGroup_, 1, production::kMaxPasses);
    passesRow->addWidget(passesLabel_, 0, 0);
    passesRow->addWidget(passes_, 0, 1);
    passesRow->setColumnStretch(1, 1);
    layout->addWidget(cutGroup_);

    testGroup_ = new QGroupBox(this);
    auto* test = new QGridLayout(testGroup_);
    acrossLabel_ = new QLabel(testGroup_);
    across_ = MmSpin(testGroup_, 0.0, production::kMaxMediaWidthMm, 5.0);
    alongLabel_ = new QLabel(testGroup_);
    along_ = MmSpin(testGroup_, 0.0, 100000.0, 5.0);
    testCut_ = new QPushButton(testGroup_);
    testCut_->setAutoDefault(false);
    test->addWidget(acrossLabel_, 0, 0);
    test->addWidget(across_, 0, 1);
    test->addWidget(alongLabel_, 1, 0);
    test->addWidget(along_, 1, 1);
    test->addWidget(testCut_, 2, 0, 1, 2, Qt::AlignLeft);
    test->setColumnStretch(1, 1);
    layout->addWidget(testGroup_);

    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b03020;"));
    problem_->hide();
    layout->addWidget(problem_);
    layout->addStretch(1);

    // Tags each control with its ControlId so Control(id) can find it; the buddies let a label's
    // mnemonic move the focus to its field.
    const std::pair<QWidget*, int> ids[] = {
        {copies_, kCopiesSpin},   {gap_, kGapSpin},       {width_, kMediaWidthSpin},   {weedBox_, kWeedBoxCheck},
        {weedLines_, kWeedLinesCheck}, {margin_, kWeedMarginSpin}, {passes_, kPassesSpin},
        {across_, kTestCutAcrossSpin}, {along_, kTestCutAlongSpin}, {testCut_, kTestCutButton},
        {problem_, kProblemLabel}};
    for (const auto& [w, id] : ids) w->setProperty("controlId", id);
    for (const auto& [label, field] : {std::pair<QLabel*, QWidget*>{copiesLabel_, copies_}, {gapLabel_, gap_},
                                       {widthLabel_, width_}, {marginLabel_, margin_}, {passesLabel_, passes_},
                                       {acrossLabel_, across_}, {alongLabel_, along_}}) {
        label->setBuddy(field);
    }

    // Changed returns early while filling_ is set, so these initial values are neither saved nor
    // announced. Copies always start at 1 because they belong to one job, and a stored width of 0
    // or less means none was chosen, so the default is shown instead.
    filling_ = true;
    copies_->setValue(1);
    gap_->setValue(stored_.gapMm);
    width_->setValue(stored_.mediaWidthMm > 0.0 ? stored_.mediaWidthMm : defaultMediaWidth_);
    weedBox_->setChecked(stored_.weedBox);
    weedLines_->setChecked(stored_.weedLines);
    margin_->setValue(stored_.weedMarginMm);
    passes_->setValue(stored_.passes);
    across_->setValue(stored_.testCutAt.x);
    along_->setValue(stored_.testCutAt.y);
    filling_ = false;

    // Connected only after the initial values are set; every spin box and check box funnels into
    // Changed, while the test-cut button only emits TestCutRequested.
    for (QSpinBox* s : {copies_, passes_}) connect(s, &QSpinBox::valueChanged, this, [this] { Changed(); });
    for (QDoubleSpinBox* s : {gap_, width_, margin_, across_, along_})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { Changed(); });
    for (QCheckBox* c : {weedBox_, weedLines_}) connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(testCut_, &QPushButton::clicked, this, [this] { emit TestCutRequested(); });
    ApplyTexts();
}

// Reads the controls as they stand, so a number still being typed is not included until
// CommitPendingEdits or leaving the box enters it.
production::ProductionOptions ProductionPanel::Options() const {
    production::ProductionOptions o;
    o.copies = copies_->value();
    o.gapMm = gap_->value();
    o.mediaWidthMm = width_->value();
    o.weedBox = weedBox_->isChecked();
    o.weedLines = weedLines_->isChecked();
    o.weedMarginMm = margin_->value();
    o.passes = passes_->value();
    o.testCutAt = {across_->value(), along_->value()};
    return o;
}

// Saves the current choices and announces them, both as OptionsChanged and as an event posted to
// the window.
void ProductionPanel::Changed() {
    if (filling_) return;
    // Example: with a default of 300 and nothing stored, a box showing 300 is saved as 0, so a
    // later family default still applies; typing 310 stores 310, and after that even 300 is kept
    // as the user's own width.
    production::ProductionOptions now = Options();
    // The media width is stored once the user sets one; until then the
    // family's (or the built-in) default stays in charge.
    if (stored_.mediaWidthMm <= 0.0 && now.mediaWidthMm == defaultMediaWidth_) now.mediaWidthMm = 0.0;
    // The previous stored_ is passed in before being replaced, so the save call still sees the
    // values as they were before this change.
    production::SaveProductionSettings(StoreOrEmpty(context_.settings), now, &stored_);
    stored_ = now;
    emit OptionsChanged();
    // The window hears the change through its event queue as kEventToolSettingsChanged; with no
    // event target only the signal is emitted.
    if (eventTarget_) QCoreApplication::postEvent(eventTarget_, new ValueEvent(kEventToolSettingsChanged));
}

void ProductionPanel::SetPasses(int passes) { passes_->setValue(passes); }

// Takes a snapshot of the seven numeric values, makes each spin box enter its text, and reports
// whether any value differs. A value that does change fires valueChanged, so Changed saves and
// posts it as usual. Check boxes have no pending text and are left out.
bool ProductionPanel::CommitPendingEdits() {
    const auto values = [this] {
        return std::vector<double>{double(copies_->value()), double(passes_->value()), gap_->value(), width_->value(),
                                   margin_->value(), across_->value(), along_->value()};
    };
    const std::vector<double> before = values();
    // Without keyboard tracking a spin box takes its text only once it is
    // left or Return is pressed in it; this is the same step.
    for (QAbstractSpinBox* s :
         std::initializer_list<QAbstractSpinBox*>{copies_, gap_, width_, margin_, passes_, across_, along_}) {
        s->interpretText();
    }
    return values() != before;
}

// An empty text hides the label, so the panel shows no blank problem line.
void ProductionPanel::SetProblem(const QString& text) {
    problem_->setText(text);
    problem_->setVisible(!text.isEmpty());
}

QString ProductionPanel::Problem() const { return problem_->text(); }

void ProductionPanel::ApplyTexts() {
    copiesGroup_->setTitle(X(ExtraText::CopiesGroup));
    copiesLabel_->setText(Label(ExtraText::CopyCount));
    gapLabel_->setText(Label(ExtraText::CopyGap));
    widthLabel_->setText(Label(ExtraText::MediaWidth));
    // In the tooltip, %1 becomes the default width in millimetres and %2 names where it comes
    // from: the family profile when familyWidth_ is set, the built-in value otherwise.
    width_->setToolTip(X(ExtraText::MediaWidthTip)
                           .replace(QLatin1String("%1"), QString::number(defaultMediaWidth_))
                           .replace(QLatin1String("%2"), X(familyWidth_ ? ExtraText::MediaWidthFromFamily
                                                                        : ExtraText::MediaWidthBuiltIn)));
    weedGroup_->setTitle(X(ExtraText::WeedingGroup));
    weedBox_->setText(X(ExtraText::WeedBox));
    weedLines_->setText(X(ExtraText::WeedLines));
    marginLabel_->setText(Label(ExtraText::WeedMargin));
    // "Cut", as the window's own group.
    cutGroup_->setTitle(QString::fromStdString(cut_core::Text(cut_core::TextKey::CutGroup)));
    passesLabel_->setText(Label(ExtraText::Passes));
    testGroup_->setTitle(X(ExtraText::TestCutGroup));
    acrossLabel_->setText(Label(ExtraText::TestCutAcross));
    alongLabel_->setText(Label(ExtraText::TestCutAlong));
    testCut_->setText(X(ExtraText::TestCutButton));
    // What a screen reader announces: the label, without its colon.
    const std::pair<QWidget*, ExtraText> names[] = {
        {copies_, ExtraText::CopyCount},    {gap_, ExtraText::CopyGap},        {width_, ExtraText::MediaWidth},
        {margin_, ExtraText::WeedMargin},   {passes_, ExtraText::Passes},      {across_, ExtraText::TestCutAcross},
        {along_, ExtraText::TestCutAlong}};
    // Each spin box gets the same name on itself and on its inner line edit, so whichever one
    // holds the focus is announced by the label's text.
    for (const auto& [w, key] : names) {
        w->setAccessibleName(X(key));
        // The spin box's own editor is what takes the focus.
        if (auto* editor = w->findChild<QLineEdit*>()) editor->setAccessibleName(X(key));
    }
}

// Searches every descendant for a matching controlId and returns the first match, or nullptr when
// none matches. Widgets without the property read as 0, which no ControlId uses, so they never
// match.
QWidget* ProductionPanel::Control(int id) const {
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->property("controlId").toInt() == id) return w;
    }
    return nullptr;
}

}  // namespace cut_ui
