// SPDX-License-Identifier: MIT
#include "ui/panels/sidebar_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "sidebar_test_util.h"
#include "ui/common/ui_events.h"
#include "ui/panels/connection_panel.h"
#include "ui/panels/cut_by_color_panel.h"
#include "ui/panels/production_panel.h"
#include "ui/panels/tool_settings_panel.h"

namespace cut_ui {
namespace {

using panel_test::EventRecorder;
using panel_test::PanelEnvironment;

constexpr const char* kConfig = R"({"clientname":"toleno","communication":{"tcpIp":{"ipHost":"127.0.0.1","port":9300}},
  "toolSet":{"toolcarrier1":{"default":true,"pressure":"FS80","compensation":{"offcenter":"0.5","overcut":"0.3","slop":"2.0"}}}})";

// Each test gets its own temp settings store, with kConfig written and linked from the context,
// plus a recorder that receives the events the sidebar posts.
class SidebarPanelTest : public ::testing::Test {
protected:
    // Config must come before any sidebar is built, because the sidebar reads the plugin
    // configuration path from the context when it is constructed.
    SidebarPanelTest() { env.Config(kConfig); }
    std::unique_ptr<SidebarPanel> Make() {
        // A null parent leaves the unique_ptr as sole owner, so reset() in a test really destroys
        // the widget tree.
        return std::make_unique<SidebarPanel>(nullptr, &events, env.context, QFont());
    }

    // The sidebar keeps a context pointing at this store, so the environment must outlive every
    // sidebar; fixture members outlive the locals of a test body.
    PanelEnvironment env;
    EventRecorder events;
};

TEST_F(SidebarPanelTest, StartsOnTheStoredTabAndAnnouncesOnce) {
    struct Case {
        std::optional<std::uint32_t> stored;
        int active;
    };
    // In these cases only stored values 1 and 2 are restored; no value, 3 and the largest dword
    // all start on tab 0, even though a fourth tab exists.
    for (const Case& c : {Case{std::nullopt, 0}, Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{0xFFFFFFFFu, 0}}) {
        // 777 only labels the case with no stored value in failure output.
        SCOPED_TRACE(c.stored.value_or(777));
        // A fresh environment per case, so the value written back by the previous case's sidebar
        // cannot leak into the next one.
        PanelEnvironment local;
        local.Config(kConfig);
        if (c.stored) {
            ASSERT_TRUE(local.store->WriteDword(local.Key("\\UI"), "ActiveTab", *c.stored));
        }
        EventRecorder recorder;
        SidebarPanel sidebar(nullptr, &recorder, local.context, QFont());
        EXPECT_EQ(sidebar.ActiveTab(), c.active);
        auto* tabs = sidebar.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->currentIndex(), c.active);
        // The sidebar writes back the tab it actually chose, so an unaccepted stored value is
        // replaced by 0.
        EXPECT_EQ(local.Dword("\\UI", "ActiveTab"), static_cast<std::uint32_t>(c.active));
        // Construction posts exactly one connection-settings-changed event, whichever tab it
        // starts on.
        EXPECT_EQ(recorder.Drain(), std::vector<int>{kEventConnectionSettingsChanged});
    }
}

TEST_F(SidebarPanelTest, TabsHoldThePanelsWithTheirTexts) {
    auto sidebar = Make();
    EXPECT_EQ(sidebar->objectName(), "OrmelCutSidebarPanel");
    auto* tabs = sidebar->findChild<QTabWidget*>();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Connection Settings");
    EXPECT_EQ(tabs->tabText(1), "Tool Settings");
    EXPECT_EQ(tabs->tabText(2), "Cut by Color");
    EXPECT_EQ(tabs->tabText(3), "Production");
    EXPECT_EQ(tabs->widget(0), sidebar->Connection());
    EXPECT_EQ(tabs->widget(1), sidebar->ToolSettings());
    EXPECT_EQ(tabs->widget(2), sidebar->ColorPanel());
    EXPECT_EQ(tabs->widget(3), sidebar->Production());
    EXPECT_EQ(sidebar->Connection()->objectName(), "OrmelCutConnectionPanel");
    EXPECT_EQ(sidebar->ToolSettings()->objectName(), "OrmelCutToolSettingsPanel");

    // The language is process-wide, so it is set back to English afterwards; the expected text is
    // looked up through TextIn with index 2.
    cut_core::SetCurrentLanguage(cut_core::Language::Portuguese);
    sidebar->ApplyTexts();
    EXPECT_EQ(tabs->tabText(1).toStdString(), cut_core::TextIn(2, cut_core::TextKey::ToolSettingsTab));
    cut_core::SetCurrentLanguage(cut_core::Language::English);

    sidebar->show();
    sidebar->resize(300, 500);
    // Flushes posted layout work so the geometries read below are final.
    QCoreApplication::sendPostedEvents();
    // The status bar under the tabs, across the whole width.
    const QRect bar = sidebar->StatusBar()->geometry();
    // A 500-pixel-high widget has its last row at 499, so the bar reaches the bottom edge.
    EXPECT_EQ(bar.bottom(), 499);
    EXPECT_EQ(bar.width(), 300);
    // The tabs fill the top and stop 4 pixels above the bar: with the bar starting at 450, the
    // tabs would be 300 by 446.
    EXPECT_EQ(tabs->geometry(), QRect(0, 0, 300, bar.top() - 4));
    // The bar must be tall enough for three lines of status text.
    EXPECT_GE(bar.height(), 3 * sidebar->StatusBar()->fontMetrics().lineSpacing());
}

// Which tab is shown changes nothing that is cut: switching announces
// nothing, except a tool value still being typed, taken as the tab is left.
TEST_F(SidebarPanelTest, LeavingTheToolTabTakesTheValueBeingTypedAndAnnouncesNothingElse) {
    // Compensation must be on for a typed offcenter to reach bladeOffset in the cut options; with
    // it off, that value reads as 0.
    cut_core::SaveApplyCompensationToHpgl(*env.store, true);
    auto sidebar = Make();
    // Discards the construction event so only what the tab switches post is checked.
    events.Drain();

    sidebar->SelectTab(SidebarPanel::kToolSettingsTab);
    EXPECT_TRUE(events.Drain().empty());
    EXPECT_EQ(env.Dword("\\UI", "ActiveTab"), 1u);

    auto* offcenter = qobject_cast<QLineEdit*>(sidebar->ToolSettings()->Control(ToolSettingsPanel::kOffcenterEdit));
    // setText sends no focus-out, so the panel has not yet committed this value.
    offcenter->setText("0.75");  // typed, edit not left
    // Leaving the tool tab commits the pending text, which produces exactly one event, the stored
    // string, and the new value in both the cut options and the snapshot.
    sidebar->SelectTab(SidebarPanel::kCutByColorTab);
    EXPECT_EQ(events.Drain(), std::vector<int>{kEventToolSettingsChanged});
    EXPECT_EQ(env.String("\\Compensation\\toolcarrier1", "offcenter"), "0.75");
    EXPECT_EQ(sidebar->GetCutOptions(0).bladeOffset, 0.75);
    EXPECT_EQ(sidebar->GetToolSettingsSnapshot().compensation.at("toolcarrier1").offcenter, "0.75");
    EXPECT_EQ(env.Dword("\\UI", "ActiveTab"), 2u);

    // Leaving it again with nothing typed, and moving between the other tabs.
    sidebar->SelectTab(SidebarPanel::kToolSettingsTab);
    sidebar->SelectTab(SidebarPanel::kConnectionTab);
    // Selecting the tab that is already shown posts nothing.
    sidebar->SelectTab(SidebarPanel::kConnectionTab);
    // Indices 4 and -1 are out of range and are ignored, so the active tab stays 0.
    sidebar->SelectTab(4);
    sidebar->SelectTab(-1);
    EXPECT_TRUE(events.Drain().empty());
    EXPECT_EQ(sidebar->ActiveTab(), 0);
}

TEST_F(SidebarPanelTest, ForwardsToThePanels) {
    // A stored machine type of true is what makes IsDieCutter report true.
    cut_core::SaveMachineType(*env.store, true);
    cut_core::ConnectionSettings stored;
    stored.portType = 2;
    stored.tcpHost = "127.0.0.1";
    stored.tcpPort = 9400;
    // The stored port 9400 takes precedence over the 9300 in kConfig, as the next checks show.
    cut_core::SaveConnectionSettingsToRegistry(*env.store, stored);
    auto sidebar = Make();
    EXPECT_TRUE(sidebar->IsDieCutter());
    const cut_core::ConnectionSettings s = sidebar->GetConnectionSettings();
    EXPECT_EQ(s.portType, 2);
    EXPECT_EQ(s.tcpPort, 9400u);
    // This is the status text before anything has been set.
    EXPECT_EQ(sidebar->StatusText(), "Device not connected");
    sidebar->SetStatusText("Loaded 3 path(s), device not connected");
    EXPECT_EQ(sidebar->StatusText(), "Loaded 3 path(s), device not connected");
    sidebar->SetUnits("in");
    EXPECT_EQ(sidebar->ToolSettings()->Units(), "in");
    events.Drain();
    // Only the device type changes what is cut: saving the rest announces nothing.
    sidebar->SaveConnectionSettings();
    EXPECT_TRUE(events.Drain().empty());
    EXPECT_EQ(env.Dword("\\Connection", "TcpPort"), 9400u);
}

}  // namespace
}  // namespace cut_ui

namespace cut_ui {
namespace {

// Tearing the sidebar down while an edit has focus (its focus-out reaches
// half-destroyed panels), and running without a store, must not crash.
TEST_F(SidebarPanelTest, SurvivesTeardownWithFocusAndAMissingStore) {
    {
        auto sidebar = Make();
        sidebar->show();
        // Shows the tool tab so its pressure edit is visible and can take focus.
        sidebar->SelectTab(SidebarPanel::kToolSettingsTab);
        // Focus is only granted inside the active window, so without this hasFocus would fail.
        QApplication::setActiveWindow(sidebar.get());
        auto* edit = qobject_cast<QLineEdit*>(sidebar->ToolSettings()->Control(ToolSettingsPanel::kPressureEdit));
        // With the parameters switch off by default this edit is disabled, and a disabled widget
        // cannot hold focus.
        edit->setEnabled(true);
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        // Destroying the sidebar here sends focus-out into panels that are partly destroyed; the
        // test only requires that this does not crash.
        sidebar.reset();
        // Discards whatever the teardown posted.
        events.Drain();
    }
    UiContext bare = env.context;
    // A copy of the context without a store; the plugin configuration path is still set.
    bare.settings = nullptr;
    SidebarPanel sidebar(nullptr, &events, bare, QFont());
    sidebar.SelectTab(SidebarPanel::kToolSettingsTab);
    sidebar.SelectTab(SidebarPanel::kConnectionTab);
    sidebar.SaveConnectionSettings();
    // clientId 3 comes from the client name in the plugin configuration, so it is available
    // without a store.
    EXPECT_EQ(sidebar.GetCutOptions(0).clientId, 3);
    // With no stored connection settings, the host comes from the plugin configuration.
    EXPECT_EQ(sidebar.GetConnectionSettings().tcpHost, "127.0.0.1");
}

}  // namespace
}  // namespace cut_ui
