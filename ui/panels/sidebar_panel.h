// SPDX-License-Identifier: MIT
// The left-hand sidebar: a tab control with the connection, tool settings and
// cut-by-colour panels. Changes reach the main window as posted events
// (kEventToolSettingsChanged, kEventConnectionSettingsChanged).
#pragma once

#include <QWidget>

class QLabel;

#include <string>

#include "config/settings.h"
#include "conversion/conversion_types.h"
#include "config/tool_settings.h"
#include "ui/common/ui_context.h"


namespace cut_ui {

class ConnectionPanel;
class ToolSettingsPanel;
class CutByColorPanel;
class ProductionPanel;
class SidebarTabWidget;

class SidebarPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "OrmelCutSidebarPanel";
    enum Tab { kConnectionTab = 0, kToolSettingsTab = 1, kCutByColorTab = 2, kProductionTab = 3 };

    // `eventTarget` receives the posted events (the main window); the panels
    // fill themselves from the plugin configuration and the settings store.
    SidebarPanel(QWidget* parent, QObject* eventTarget, const UiContext& context, const QFont& font);
    ~SidebarPanel() override;

    cut_core::ConnectionSettings GetConnectionSettings() const;
    void SaveConnectionSettings();
    // The "Die Cutter" radio is checked while the device type group is shown.
    bool IsDieCutter() const;
    // The connection tab's status line, repeated in the status bar under the tabs.
    void SetStatusText(const QString& text);
    QString StatusText() const;
    // A second line of the status bar (a conversion under way); empty: none.
    void SetNotice(const QString& text);
    QLabel* StatusBar() const { return statusBar_; }
    // "mm" or "in"; forwarded to the tool settings panel.
    void SetUnits(const std::string& unit);
    void ApplyToolSettings();
    // Every field still being edited is taken as entered, as leaving it
    // would: what the window shows is what the next cut or save uses. True
    // when a value changed by it.
    bool CommitPendingEdits();
    cut_core::ConversionOptions GetCutOptions(int cutMode) const;
    // The carrier, compensation and parameter state as the conversions see it.
    cut_core::ToolSettingsSnapshot GetToolSettingsSnapshot() const;
    int ActiveTab() const;
    // As a user click on a tab would (tests and keyboard use the same path).
    void SelectTab(int index);
    // Sets every text again in the current language.
    void ApplyTexts();

    ConnectionPanel* Connection() const { return connection_; }
    ToolSettingsPanel* ToolSettings() const { return tools_; }
    CutByColorPanel* ColorPanel() const { return colors_; }
    ProductionPanel* Production() const { return production_; }
    SidebarTabWidget* Tabs() const { return tabs_; }

    // What the tabs and the tallest panel need; the window keeps at least this.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kStatusBarGap = 4;
    void UpdateStatusBar();
    int StatusBarHeight() const;
    void LayoutParts();

    QObject* eventTarget_;
    UiContext context_;
    SidebarTabWidget* tabs_ = nullptr;
    ConnectionPanel* connection_ = nullptr;
    ToolSettingsPanel* tools_ = nullptr;
    CutByColorPanel* colors_ = nullptr;
    ProductionPanel* production_ = nullptr;
    int activeTab_ = 0;
    QLabel* statusBar_ = nullptr;
    QString notice_;
};

}  // namespace cut_ui
