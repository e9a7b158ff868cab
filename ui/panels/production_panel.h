// SPDX-License-Identifier: MIT
// The "Production" tab: copies across the media, weeding, passes and the
// test cut. Its choices apply to whatever the window converts (the preview
// shows them before anything is cut); they are stored at once, except the
// number of copies, which belongs to one job.
#pragma once

#include <QWidget>

#include "config/plugin_config.h"
#include "production/production_job.h"
#include "ui/common/ui_context.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace cut_ui {

class ProductionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "OrmelCutProductionPanel";
    // Values of each control's "controlId" property.
    enum ControlId {
        kCopiesSpin = 2400,
        kGapSpin = 2401,
        kMediaWidthSpin = 2402,
        kWeedBoxCheck = 2403,
        kWeedLinesCheck = 2404,
        kWeedMarginSpin = 2405,
        kPassesSpin = 2406,
        kTestCutAcrossSpin = 2407,
        kTestCutAlongSpin = 2408,
        kTestCutButton = 2409,
        kProblemLabel = 2410,
    };

    ProductionPanel(QWidget* parent, QObject* eventTarget, const UiContext& context,
                    const cut_core::PluginConfig& config, const QFont& font);

    // What the conversions apply (no test cut, no chosen path).
    cut_core::production::ProductionOptions Options() const;
    // A preset's passes.
    void SetPasses(int passes);
    // Numbers typed but not yet entered count as entered (stored and announced).
    bool CommitPendingEdits();  // true when a value changed
    // The reason the choices cannot be used now, in the current language;
    // empty hides it.
    void SetProblem(const QString& text);
    QString Problem() const;
    void ApplyTexts();
    QWidget* Control(int id) const;
    double DefaultMediaWidth() const { return defaultMediaWidth_; }

signals:
    void TestCutRequested();
    // A choice changed (stored already; the window hears it as an event too).
    void OptionsChanged();

private:
    void Changed();

    QObject* eventTarget_;
    UiContext context_;
    cut_core::production::ProductionOptions stored_;  // as read or last written
    double defaultMediaWidth_ = cut_core::production::kDefaultMediaWidthMm;
    bool familyWidth_ = false;
    bool filling_ = false;

    QGroupBox* copiesGroup_ = nullptr;
    QLabel* copiesLabel_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QLabel* gapLabel_ = nullptr;
    QDoubleSpinBox* gap_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    QDoubleSpinBox* width_ = nullptr;
    QGroupBox* weedGroup_ = nullptr;
    QCheckBox* weedBox_ = nullptr;
    QCheckBox* weedLines_ = nullptr;
    QLabel* marginLabel_ = nullptr;
    QDoubleSpinBox* margin_ = nullptr;
    QGroupBox* cutGroup_ = nullptr;
    QLabel* passesLabel_ = nullptr;
    QSpinBox* passes_ = nullptr;
    QGroupBox* testGroup_ = nullptr;
    QLabel* acrossLabel_ = nullptr;
    QDoubleSpinBox* across_ = nullptr;
    QLabel* alongLabel_ = nullptr;
    QDoubleSpinBox* along_ = nullptr;
    QPushButton* testCut_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace cut_ui
