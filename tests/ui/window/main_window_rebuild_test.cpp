// SPDX-License-Identifier: MIT
// What the window shows is what it cuts: conversions run beside the event
// loop and only the newest is shown, cutting colour by colour is a switch of
// its own, the preview plays the colours in their cutting order and shows the
// job as it lies on the material.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTableWidget>

#include <algorithm>

#include "ui/common/ui_events.h"
#include "ui/panels/cut_by_color_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/preview/preview_widget.h"
#include "window_test_util.h"

namespace {

using cut_ui::CutByColorPanel;
using cut_ui::MainWindow;
using cut_ui::PreviewPoint;
using cut_ui::SidebarPanel;

struct Bounds {
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

Bounds BoundsOf(const std::vector<PreviewPoint>& run) {
    Bounds b;
    for (const PreviewPoint& p : run) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::min(b.top, p.y);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

class WindowRebuildTest : public window_test::WindowTest {
protected:
    CutByColorPanel* Colours() const { return window_->Sidebar()->ColorPanel(); }
    const cut_ui::HpglPreviewModel& Preview() const { return window_->Preview()->Model(); }
    // The engine texts in a device text (each ends in "@;"): one for the
    // whole job, one a path when cutting colour by colour.
    static int EngineTexts(const std::string& text) {
        int n = 0;
        for (std::size_t at = text.find("@;"); at != std::string::npos; at = text.find("@;", at + 2)) ++n;
        return n;
    }
};

TEST_F(WindowRebuildTest, ASettingChangeConvertsBesideTheEventLoopAndTheNewestWins) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Rebuild")));
    const std::string pathOrder = w.PreviewText();
    ASSERT_FALSE(pathOrder.empty());
    auto* modes = Control<QComboBox>(cut_ui::kIdCutMode);

    // Two changes before the window gets to show either: the first result
    // arrives for settings no longer on screen and is dropped.
    modes->setCurrentIndex(1);
    EXPECT_TRUE(w.RebuildPending()) << "the change was converted on the window's thread";
    modes->setCurrentIndex(0);
    EXPECT_TRUE(w.RebuildPending());
    EXPECT_NE(w.Sidebar()->StatusBar()->text().toStdString().find("Updating the preview"), std::string::npos);
    Pump();
    EXPECT_FALSE(w.RebuildPending());
    EXPECT_EQ(w.PreviewText(), pathOrder);
    EXPECT_EQ(w.Sidebar()->StatusBar()->text().toStdString().find("Updating the preview"), std::string::npos);
    EXPECT_TRUE(presenter_.boxes.empty());
}

TEST_F(WindowRebuildTest, SwitchingTabsConvertsNothing) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Tabs")));
    const void* drawing = Preview().Segments().data();
    for (int tab : {SidebarPanel::kToolSettingsTab, SidebarPanel::kCutByColorTab, SidebarPanel::kProductionTab,
                    SidebarPanel::kConnectionTab}) {
        w.Sidebar()->SelectTab(tab);
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(w.RebuildPending()) << "tab " << tab;
    }
    Pump();
    EXPECT_EQ(Preview().Segments().data(), drawing) << "the preview was made again";
}

TEST_F(WindowRebuildTest, CutByColourIsASwitchWhicheverTabIsShown) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Colours")));
    auto* title = w.findChild<QGroupBox*>(QStringLiteral("cutGroup"));
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(Colours()->CutsByColour());
    EXPECT_EQ(title->title(), QStringLiteral("Cut \u2014 whole job"));
    const std::string whole = w.DeviceText();
    EXPECT_EQ(EngineTexts(whole), 1);

    // On the colour tab the rows alone change nothing any more.
    w.Sidebar()->SelectTab(SidebarPanel::kCutByColorTab);
    Pump();
    EXPECT_EQ(w.DeviceText(), whole);

    Colours()->CutByColourSwitch()->click();
    Pump();
    EXPECT_EQ(title->title(), QStringLiteral("Cut \u2014 colour by colour (2)"));
    const std::string byColour = w.DeviceText();
    EXPECT_EQ(EngineTexts(byColour), 3);
    // Another tab shown: still cut by colour.
    w.Sidebar()->SelectTab(SidebarPanel::kProductionTab);
    Pump();
    EXPECT_EQ(w.DeviceText(), byColour);

    // Remembered for the next start.
    Open(LoadJob(window_test::JobText("Colours")));
    EXPECT_TRUE(Colours()->CutsByColour());
    EXPECT_EQ(window_->DeviceText(), byColour);
}

TEST_F(WindowRebuildTest, TheColourTabLastShownBeforeTheSwitchExistedMeansByColour) {
    // A store from before the switch: cutting by colour was showing its tab.
    ASSERT_TRUE(cut_core::SaveActiveTab(*store_, SidebarPanel::kCutByColorTab));
    Open(LoadJob(window_test::JobText("Older")));
    EXPECT_TRUE(Colours()->CutsByColour());
    EXPECT_EQ(EngineTexts(window_->DeviceText()), 3);
}

TEST_F(WindowRebuildTest, ThePreviewPlaysTheColoursInTheirCuttingOrder) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Order")));
    Colours()->CutByColourSwitch()->click();
    Pump();
    // Red (paths a and c) is cut before blue (b): the first run is at a.
    ASSERT_EQ(Preview().SubPaths().size(), 3u);
    const double blueLeft = BoundsOf(Preview().SubPaths()[2]).left;
    EXPECT_LT(BoundsOf(Preview().SubPaths()[0]).left, blueLeft);
    const std::string redFirst = w.DeviceText();

    Colours()->List()->selectRow(1);
    Colours()->MoveSelectedUp();
    Pump();
    ASSERT_EQ(Preview().SubPaths().size(), 3u);
    EXPECT_DOUBLE_EQ(BoundsOf(Preview().SubPaths()[0]).left, blueLeft) << "blue moved up is played first";
    // And the cutter gets the new order too.
    EXPECT_NE(w.DeviceText(), redFirst);
}

TEST_F(WindowRebuildTest, ALetterFPreviewsAsAnF) {
    // The stem on the left, the long arm at the top, the short one below it.
    const std::string job = R"({
  "schema": "ormelcut.cutjob.v1", "documentName": "F", "unit": "mm", "language": "en",
  "paths": [
    { "id": "stem", "d": "M0 0 L0 50", "strokeColor": "#000000" },
    { "id": "top", "d": "M0 0 L30 0", "strokeColor": "#000000" },
    { "id": "middle", "d": "M0 25 L20 25", "strokeColor": "#000000" }
  ]
})";
    Open(LoadJob(job));
    ASSERT_EQ(Preview().SubPaths().size(), 3u);
    std::vector<Bounds> runs;
    for (const auto& run : Preview().SubPaths()) runs.push_back(BoundsOf(run));
    const auto tallest = std::max_element(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.Height() < b.Height(); });
    const auto widest = std::max_element(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.Width() < b.Width(); });
    ASSERT_NE(tallest, widest);
    const Bounds& stem = *tallest;
    const Bounds& top = *widest;
    const Bounds& middle = runs[3 - (tallest - runs.begin()) - (widest - runs.begin())];
    const double mm = cut_core::kHostDeviceGeometry.unitsPerMm;
    EXPECT_NEAR(stem.Height(), 50 * mm, 2 * mm);
    EXPECT_NEAR(top.Width(), 30 * mm, 2 * mm);
    // Screen y grows downwards: the top arm is above the middle one, both
    // reach out to the right of the stem.
    EXPECT_LT(top.top, middle.top);
    EXPECT_LT(stem.left, top.right - 10 * mm);
    EXPECT_LT(stem.left, middle.right - 10 * mm);
    EXPECT_NEAR(top.top, stem.top, 2 * mm);
    // The cutter's feed runs down the screen from its origin.
    EXPECT_EQ(Preview().FeedDirection().x, 0.0);
    EXPECT_EQ(Preview().FeedDirection().y, 1.0);
}

}  // namespace
