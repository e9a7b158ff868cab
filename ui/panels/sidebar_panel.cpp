// SPDX-License-Identifier: MIT
#include "ui/panels/sidebar_panel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "config/plugin_config.h"
#include "production/production_settings.h"
#include "ui/common/ui_events.h"
#include "ui/panels/connection_panel.h"
#include "ui/panels/cut_by_color_panel.h"
#include "ui/panels/production_panel.h"
#include "ui/panels/sidebar_tab_bar.h"
#include "ui/panels/tool_settings_panel.h"
#include "ui/texts.h"

namespace cut_ui {

SidebarPanel::SidebarPanel(QWidget* parent, QObject* eventTarget, const UiContext& context, const QFont& font)
    : QWidget(parent), eventTarget_(eventTarget), context_(context) {
    setObjectName(kObjectName);
    setFont(font);
    const cut_core::PluginConfig config = cut_core::LoadPluginConfig(context_.pluginConfigPath);

    tabs_ = new SidebarTabWidget(this);
    tabs_->setFont(font);
    // Under the tabs, so what the window says is seen whichever tab is shown.
    statusBar_ = new QLabel(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setWordWrap(true);
    statusBar_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusBar_->setFrameShape(QFrame::StyledPanel);
    statusBar_->setMargin(4);
    connection_ = new ConnectionPanel(tabs_, eventTarget_, context_, config, font);
    tools_ = new ToolSettingsPanel(tabs_, eventTarget_, context_, config, font);
    colors_ = new CutByColorPanel(tabs_, eventTarget_, font);
    production_ = new ProductionPanel(tabs_, eventTarget_, context_, config, font);
    tabs_->addTab(connection_, QString());
    tabs_->addTab(tools_, QString());
    tabs_->addTab(colors_, QString());
    tabs_->addTab(production_, QString());
    // A preset's passes are the production tab's; a saved preset takes them from there.
    connect(tools_, &ToolSettingsPanel::PresetPassesChosen, production_, &ProductionPanel::SetPasses);
    tools_->SetPassesSource([this] { return production_->Options().passes; });
    // The passes belong to a preset too: changing them marks it modified.
    connect(production_, &ProductionPanel::OptionsChanged, tools_, &ToolSettingsPanel::RefreshPresetMarker);
    ApplyTexts();

    int tab = 0;
    if (context_.settings && !cut_core::LoadActiveTab(*context_.settings, tab)) tab = 0;
    // The production tab is kept apart: "ActiveTab" names one of the first three.
    if (context_.settings && cut_core::production::LoadProductionTabShown(*context_.settings)) tab = kProductionTab;
    activeTab_ = tab;
    tabs_->setCurrentIndex(tab);
    if (context_.settings) cut_core::SaveActiveTab(*context_.settings, tab);
    if (eventTarget_) QCoreApplication::postEvent(eventTarget_, new ValueEvent(kEventConnectionSettingsChanged));

    // Connected after the initial selection so creation announces itself once.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index < 0 || index > kProductionTab) return;
        // Leaving the tool tab takes a value still being typed (which posts its
        // change); which tab is shown changes nothing that is cut.
        if (activeTab_ == kToolSettingsTab && index != kToolSettingsTab) tools_->CommitPendingEdits();
        activeTab_ = index;
        if (context_.settings) {
            if (index != kProductionTab) cut_core::SaveActiveTab(*context_.settings, index);
            cut_core::production::SaveProductionTabShown(*context_.settings, index == kProductionTab);
        }
    });
    LayoutParts();
}

SidebarPanel::~SidebarPanel() = default;

cut_core::ConnectionSettings SidebarPanel::GetConnectionSettings() const {
    return connection_->GetConnectionSettings();
}

void SidebarPanel::SaveConnectionSettings() { connection_->SaveConnectionSettings(); }

bool SidebarPanel::IsDieCutter() const { return connection_->IsDieCutter(); }

void SidebarPanel::SetStatusText(const QString& text) {
    connection_->SetStatusText(text);
    UpdateStatusBar();
}

void SidebarPanel::SetNotice(const QString& text) {
    if (text == notice_) return;
    notice_ = text;
    UpdateStatusBar();
}

void SidebarPanel::UpdateStatusBar() {
    QString text = connection_->StatusText();
    if (!notice_.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + notice_;
    statusBar_->setText(text);
    // Three lines show; the whole text is in the tip and for screen readers.
    statusBar_->setToolTip(text);
    statusBar_->setAccessibleDescription(text);
}

int SidebarPanel::StatusBarHeight() const {
    return 3 * QFontMetrics(statusBar_->font()).lineSpacing() + 2 * statusBar_->margin() + 4;
}

QString SidebarPanel::StatusText() const { return connection_->StatusText(); }

void SidebarPanel::SetUnits(const std::string& unit) { tools_->SetUnits(unit); }

void SidebarPanel::ApplyToolSettings() { tools_->ApplyToolSettings(); }

bool SidebarPanel::CommitPendingEdits() {
    bool changed = tools_->CommitPendingEdits();
    changed = colors_->CommitCarrierEditor() || changed;
    changed = production_->CommitPendingEdits() || changed;
    // The connection fields are read as they stand when a send starts.
    return changed;
}

cut_core::ConversionOptions SidebarPanel::GetCutOptions(int cutMode) const { return tools_->GetCutOptions(cutMode); }

cut_core::ToolSettingsSnapshot SidebarPanel::GetToolSettingsSnapshot() const {
    return tools_->GetToolSettingsSnapshot();
}

int SidebarPanel::ActiveTab() const { return activeTab_; }

void SidebarPanel::SelectTab(int index) {
    if (index < 0 || index > kProductionTab) return;
    tabs_->setCurrentIndex(index);
}

void SidebarPanel::ApplyTexts() {
    tabs_->setTabText(kConnectionTab, QString::fromStdString(cut_core::Text(cut_core::TextKey::ConnectionTab)));
    tabs_->setTabText(kToolSettingsTab, QString::fromStdString(cut_core::Text(cut_core::TextKey::ToolSettingsTab)));
    tabs_->setTabText(kCutByColorTab, QString::fromStdString(cut_core::Text(cut_core::TextKey::CutByColourTab)));
    tabs_->setTabText(kProductionTab, QString::fromStdString(cut_core::Text(cut_core::ExtraText::ProductionTab)));
    connection_->ApplyTexts();
    tools_->ApplyTexts();
    colors_->ApplyTexts();
    production_->ApplyTexts();
}

QSize SidebarPanel::minimumSizeHint() const {
    // The tab titles wrap to the sidebar's width, so the height they need
    // follows the width it has now (also before the first resize event).
    tabs_->Bar()->SetAvailableWidth(width());
    const QSize tabs = tabs_->minimumSizeHint();
    return {tabs.width(), tabs.height() + kStatusBarGap + StatusBarHeight()};
}

void SidebarPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutParts();
}

void SidebarPanel::LayoutParts() {
    const int bar = StatusBarHeight();
    tabs_->setGeometry(0, 0, width(), std::max(0, height() - bar - kStatusBarGap));
    statusBar_->setGeometry(0, height() - bar, width(), bar);
}

}  // namespace cut_ui
