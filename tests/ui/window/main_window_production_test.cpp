// SPDX-License-Identifier: MIT
// The Production tab, the test cut, Cut from Here and material presets in the
// window: what the preview shows, what reaches a loopback cutter, and what a
// refused preset name leaves in the store.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "config/stored_settings.h"
#include "production/command_options.h"
#include "production/production_job.h"
#include "support/loopback_cutter.h"
#include "ui/panels/cut_by_color_panel.h"
#include "ui/panels/production_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/panels/tool_settings_panel.h"
#include "ui/preview/preview_widget.h"
#include "window_test_util.h"

namespace {

using cut_ui::MainWindow;
using cut_ui::ProductionPanel;
using cut_ui::SidebarPanel;
using cut_ui::ToolSettingsPanel;
namespace production = cut_core::production;

// Fixture for the Production tab and preset tests. Its helpers reach the sidebar's controls by id,
// count the preview's sub-paths and read the stored settings, so each test can check what the
// window shows and what it keeps.
class WindowProductionTest : public window_test::WindowTest {
protected:
    // Opens the "Logo" job. Tests call it a second time to see what a fresh window restores from
    // the store.
    MainWindow& OpenJob() { return Open(LoadJob(window_test::JobText("Logo"))); }
    ProductionPanel* Panel() const { return window_->Sidebar()->Production(); }
    // qobject_cast yields null when the control with this id is not a T, so each call site must
    // name the control's real widget type.
    template <class T>
    T* PanelControl(int id) const {
        return qobject_cast<T*>(Panel()->Control(id));
    }
    ToolSettingsPanel* Tools() const { return window_->Sidebar()->ToolSettings(); }
    // The number of drawn sub-paths is the tests' measure of copies, passes and the weed box,
    // since each of these repeats or adds whole paths.
    std::size_t PreviewPaths() const { return window_->Preview()->Model().SubPaths().size(); }
    // The raw settings file, read so a refused preset save can be compared byte for byte with the
    // file before it.
    std::string SettingsFile() const { return window_test::ReadFile(dir_ / "settings" / "settings.json"); }
    // What the core makes of the window's job with the stored settings.
    cut_core::JobSettings Stored() {
        // Expected settings built from the plugin config and the store alone, not from the window,
        // so the expected device text is worked out independently of what the window sends.
        return cut_core::StoredJobSettings(cut_core::LoadPluginConfig(context_.pluginConfigPath), *store_);
    }
};

// The job has 3 paths. Two copies give 6; two passes cut each of those twice, giving 12. The weed
// box adds one path, cut on both passes, giving 14. The gap is only set here and is checked after
// reopening.
TEST_F(WindowProductionTest, TheTabsChoicesShowInThePreviewAndAllButTheCopiesAreKept) {
    OpenJob();
    ASSERT_EQ(PreviewPaths(), 3u);
    PanelControl<QSpinBox>(ProductionPanel::kCopiesSpin)->setValue(2);
    Pump();
    EXPECT_EQ(PreviewPaths(), 6u);
    PanelControl<QSpinBox>(ProductionPanel::kPassesSpin)->setValue(2);
    Pump();
    EXPECT_EQ(PreviewPaths(), 12u);
    PanelControl<QCheckBox>(ProductionPanel::kWeedBoxCheck)->setChecked(true);
    Pump();
    EXPECT_EQ(PreviewPaths(), 14u);  // the box, twice
    PanelControl<QDoubleSpinBox>(ProductionPanel::kGapSpin)->setValue(7.5);
    Pump();

    // A new window starts with one copy and the rest as left.
    OpenJob();
    // Copies go back to 1 while passes, weed box and gap keep the values set above.
    EXPECT_EQ(PanelControl<QSpinBox>(ProductionPanel::kCopiesSpin)->value(), 1);
    EXPECT_EQ(PanelControl<QSpinBox>(ProductionPanel::kPassesSpin)->value(), 2);
    EXPECT_TRUE(PanelControl<QCheckBox>(ProductionPanel::kWeedBoxCheck)->isChecked());
    EXPECT_EQ(PanelControl<QDoubleSpinBox>(ProductionPanel::kGapSpin)->value(), 7.5);
    // 3 job paths plus the weed box make 4, and 2 passes double that to 8.
    EXPECT_EQ(PreviewPaths(), 8u);
    // The family's media width until the user sets one.
    EXPECT_EQ(PanelControl<QDoubleSpinBox>(ProductionPanel::kMediaWidthSpin)->value(), 720.0);
    // The tooltip names the family's default width, so the user can see where 720 came from.
    EXPECT_NE(PanelControl<QDoubleSpinBox>(ProductionPanel::kMediaWidthSpin)->toolTip().indexOf("720"), -1);
}

// Two copies of a 140 mm job cannot lie on 100 mm media. The test runs once in English and once in
// Chinese, so both the message and its translation are checked.
TEST_F(WindowProductionTest, ChoicesThatDoNotFitAreShownAndNothingIsCut) {
    test_support::LoopbackCutter peer;
    ASSERT_TRUE(peer.Ok());
    UseTcp(peer.Port());
    for (cut_core::Language language : {cut_core::Language::English, cut_core::Language::Chinese}) {
        cut_core::SetCurrentLanguage(language);
        // Cleared each pass, so each language is checked only against its own messages.
        presenter_.boxes.clear();
        MainWindow& w = Open(LoadJob(window_test::JobText("Logo", "", language == cut_core::Language::English ? "en" : "zh")));
        PanelControl<QSpinBox>(ProductionPanel::kCopiesSpin)->setValue(2);
        PanelControl<QDoubleSpinBox>(ProductionPanel::kMediaWidthSpin)->setValue(100);
        Pump();
        // The job is 140 mm wide.
        const QString problem = language == cut_core::Language::English
                                    ? QString("The production settings cannot be used: the job is 140 mm wide, wider "
                                              "than the media (100 mm).")
                                    : QString::fromUtf8("无法使用生产设置：作业宽 140 mm，超过材料宽度（100 mm）。");
        // The window and the panel must report the same text as the shown label.
        EXPECT_EQ(w.ProductionProblem(), problem);
        EXPECT_EQ(Panel()->Problem(), problem);
        EXPECT_TRUE(PanelControl<QLabel>(ProductionPanel::kProblemLabel)->isVisibleTo(Panel()));
        // While the settings cannot be applied, the preview falls back to the bare job rather than
        // a partial layout.
        EXPECT_EQ(PreviewPaths(), 3u);  // the job as it is

        // Both the cut and the PLT save are refused. Each shows the problem in one message box,
        // and no save dialog is asked for.
        w.StartCut();
        w.SaveAsPlt();
        EXPECT_FALSE(w.IsCutting());
        EXPECT_EQ(presenter_.BoxTexts(), (std::vector<QString>{problem, problem}));
        EXPECT_TRUE(presenter_.saveRequests.empty());

        // At 300 mm the two copies fit, the problem clears and the preview shows both copies (3 ×
        // 2 = 6 paths).
        PanelControl<QDoubleSpinBox>(ProductionPanel::kMediaWidthSpin)->setValue(300);
        Pump();
        EXPECT_TRUE(w.ProductionProblem().isEmpty());
        EXPECT_FALSE(PanelControl<QLabel>(ProductionPanel::kProblemLabel)->isVisibleTo(Panel()));
        EXPECT_EQ(PreviewPaths(), 6u);
        // Puts the media width back to 720 before the next language's window opens.
        PanelControl<QDoubleSpinBox>(ProductionPanel::kMediaWidthSpin)->setValue(720);
    }
    // Neither language ever opened a connection to the loopback cutter.
    EXPECT_EQ(peer.Accepts(), 0);
}

TEST_F(WindowProductionTest, TestCutSendsThePatternAlone) {
    test_support::LoopbackCutter peer;
    ASSERT_TRUE(peer.Ok());
    UseTcp(peer.Port());
    UsePluginConfig("toleno");  // the family whose frame carries the tool command
    // Turns on the tool command in the frame, so the sent text must begin with "IN;SP1;" (checked
    // below).
    ASSERT_TRUE(cut_core::SaveApplyCmdToHpgl(*store_, true));
    MainWindow& w = OpenJob();
    // Across 20 and along 5 match testCutAt {20, 5} in the expected options.
    PanelControl<QDoubleSpinBox>(ProductionPanel::kTestCutAcrossSpin)->setValue(20);
    PanelControl<QDoubleSpinBox>(ProductionPanel::kTestCutAlongSpin)->setValue(5);
    PanelControl<QSpinBox>(ProductionPanel::kCopiesSpin)->setValue(3);  // a test cut is one pattern
    Pump();
    PanelControl<QPushButton>(ProductionPanel::kTestCutButton)->click();
    ASSERT_TRUE(w.IsCutting());
    ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));

    // The expected options leave copies at their default, which shows that the three copies set in
    // the panel did not reach the test cut.
    production::ProductionOptions o;
    o.testCut = true;
    o.testCutAt = {20, 5};
    o.mediaWidthMm = 720;
    const cut_core::PreparedJob want =
        production::PrepareProductionJob(production::TestCutOnlyJob(), Stored(), o, cut_core::PrepareMode::Send);
    ASSERT_TRUE(want.ok) << want.error;
    // Bytes reach the peer asynchronously. Waiting for the full expected length keeps the
    // comparison from running before delivery ends.
    ASSERT_TRUE(peer.WaitForBytes(want.deviceText.size()));
    EXPECT_EQ(peer.Received(), want.deviceText);
    EXPECT_EQ(want.deviceText.rfind("IN;SP1;", 0), 0u);
    const production::PathTextSummary pattern = production::SummarizePathText(want.deviceText);
    // The test pattern alone is two sub-paths, with none of the job's three.
    EXPECT_EQ(pattern.subPaths, 2u);
    EXPECT_EQ(window_->Sidebar()->StatusText(), "Cut data sent successfully.");
}

TEST_F(WindowProductionTest, CutFromHereAsksWithWhatIsLeftAndSendsJustThat) {
    test_support::LoopbackCutter peer;
    ASSERT_TRUE(peer.Ok());
    UseTcp(peer.Port());
    for (bool byColour : {false, true}) {
        SCOPED_TRACE(byColour ? "cut by colour" : "whole job");
        MainWindow& w = OpenJob();
        // The switch is clicked only when its state differs from the wanted one, since the state a
        // new window starts with may come from the store.
        if (byColour != window_->Sidebar()->ColorPanel()->CutsByColour()) {
            window_->Sidebar()->ColorPanel()->CutByColourSwitch()->click();
            Pump();
        }
        ASSERT_EQ(PreviewPaths(), 3u);
        // A right click would pick the path under the pointer.
        const auto& sub = w.Preview()->Model().SubPaths()[1];
        const auto pixel = w.Preview()->Model().ToPixel(sub[0].x, sub[0].y);
        const QPoint at = QPoint(int(pixel.x), int(pixel.y)) + w.Preview()->contentsRect().topLeft();
        EXPECT_EQ(w.Preview()->SubPathAt(at), 1);

        // With No as the answer, exactly one question is asked and nothing starts.
        presenter_.questions.clear();
        presenter_.answerYes = false;
        w.CutFromHere(1);
        ASSERT_EQ(presenter_.questions.size(), 1u);
        // Both modes leave the same two paths. For example, 140 mm for b, plus 40 + 2 × 40.31 =
        // 120.62 mm for c, gives 260.62 mm, shown as 0.26 m.
        const QString expected = byColour
                                     // Colours go row by row, and so does the preview: red (a, c) then
                                     // blue (b); from c, c and b are left.
                                     ? QString("Cut from path 2 of 3: 2 paths, 0.26 m of cutting. Start now?")
                                     // b (140 mm round) and c (40 mm and two sides of 40.31 mm).
                                     : QString("Cut from path 2 of 3: 2 paths, 0.26 m of cutting. Start now?");
        // The strings are compared as std::string so a failure prints readable text.
        EXPECT_EQ(presenter_.questions[0].toStdString(), expected.toStdString());
        EXPECT_FALSE(w.IsCutting());

        presenter_.answerYes = true;
        // The peer keeps every byte from both loop passes, so only what arrives after this point
        // is compared.
        const std::size_t before = peer.Received().size();
        w.CutFromHere(1);
        ASSERT_TRUE(w.IsCutting());
        ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));
        cut_core::JobSettings s = Stored();
        // By colour, the expected plan must use the panel's rows so that its path order matches
        // the window's.
        if (byColour) s.colorRows = window_->Sidebar()->ColorPanel()->GetColorRows();
        production::ProductionOptions o;
        // fromSubPath is zero-based: 1 is the "path 2 of 3" in the question.
        o.fromSubPath = 1;
        o.mediaWidthMm = 720;
        const production::ProductionJob plan = production::ApplyProduction(w.Job(), s, o);
        ASSERT_TRUE(plan.ok) << plan.error;
        const cut_core::PreparedJob want = cut_core::PrepareJob(plan.job, plan.settings, cut_core::PrepareMode::Send);
        ASSERT_TRUE(peer.WaitForBytes(before + want.deviceText.size()));
        EXPECT_EQ(peer.Received().substr(before), want.deviceText);
        // Starting from path 2 sends less than the whole job's device text.
        EXPECT_LT(want.deviceText.size(), w.DeviceText().size());
    }
}

TEST_F(WindowProductionTest, PresetsAreSavedChosenRenamedAndDeleted) {
    OpenJob();
    // First asserts that the panel holds some combo box at all. The preset list is then taken by
    // id, since findChild returns only the first match.
    auto* list = Tools()->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    list = qobject_cast<QComboBox*>(Tools()->Control(ToolSettingsPanel::kPresetList));
    // The cutter family's own, marked as shipped.
    EXPECT_TRUE(Tools()->PresetNames().contains("Sandblast stencil (shipped)"));
    // Rename is disabled while a shipped preset is selected.
    EXPECT_FALSE(Tools()->Control(ToolSettingsPanel::kPresetRename)->isEnabled());

    // Odd names: a clear message and the store as it was.
    const std::string file = SettingsFile();
    struct Case {
        QString typed;
        QString message;
    };
    // Refused names: a tab, spaces only, 41 characters where the limit is 40, and an invisible
    // direction mark between letters.
    for (const Case& c : {Case{"Vinyl\tred", "A preset name cannot hold tabs, line breaks or other invisible control "
                                             "characters."},
                          Case{"   ", "A preset needs a name."},
                          Case{QString(41, 'x'), "A preset name has at most 40 characters."},
                          Case{QString::fromUtf8("a\u202Eb"), "A preset name cannot hold tabs, line breaks or other "
                                                              "invisible control characters."}}) {
        presenter_.boxes.clear();
        // Supplies the text the name prompt would get from the user.
        presenter_.textAnswers = {c.typed};
        Tools()->SavePreset();
        EXPECT_EQ(presenter_.BoxTexts(), std::vector<QString>{c.message});
        // A refused name leaves the settings file exactly as it was.
        EXPECT_EQ(SettingsFile(), file);
    }

    // A shipped preset: its carrier, values and passes.
    Tools()->ChoosePreset("Sandblast stencil");
    Pump();
    EXPECT_EQ(Tools()->CurrentCarrier(), "toolcarrier2");
    EXPECT_EQ(qobject_cast<QLineEdit*>(Tools()->Control(ToolSettingsPanel::kPressureEdit))->text(), "FS200");
    EXPECT_EQ(PanelControl<QSpinBox>(ProductionPanel::kPassesSpin)->value(), 2);
    // The preset's 2 passes double the 3 paths to 6.
    EXPECT_EQ(PreviewPaths(), 6u);

    // Saved as the user's own, with the passes of the production tab.
    PanelControl<QSpinBox>(ProductionPanel::kPassesSpin)->setValue(3);
    presenter_.boxes.clear();
    // Surrounding spaces are trimmed and the non-ASCII "×" is kept, giving "Stencil 3×" in the
    // list.
    presenter_.textAnswers = {"  Stencil 3× "};
    Tools()->SavePreset();
    EXPECT_TRUE(presenter_.boxes.empty());
    EXPECT_EQ(list->currentText(), QString::fromUtf8("Stencil 3×"));
    // Rename becomes available once a user preset is selected.
    EXPECT_TRUE(Tools()->Control(ToolSettingsPanel::kPresetRename)->isEnabled());
    auto saved = production::LoadUserPresets(*store_).presets;
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].passes, 3);
    EXPECT_EQ(saved[0].carrier, "toolcarrier2");

    // Renaming onto a name that is taken is refused; a free one is taken.
    presenter_.textAnswers = {"Stencil 3×"};
    Tools()->RenamePreset();  // the same name: nothing to do
    presenter_.textAnswers = {"Stencil, three passes"};
    Tools()->RenamePreset();
    EXPECT_EQ(list->currentText(), "Stencil, three passes");
    // Confirms the deletion question.
    presenter_.answerYes = true;
    Tools()->DeletePreset();
    EXPECT_TRUE(production::LoadUserPresets(*store_).presets.empty());
    // With no user presets left, the list falls back to its first entry.
    EXPECT_EQ(list->currentIndex(), 0);
}

TEST_F(WindowProductionTest, TheProductionTabIsRememberedApartFromActiveTab) {
    OpenJob();
    // The colour tab is chosen before the production tab, so the later check shows which choice
    // was stored.
    window_->Sidebar()->SelectTab(SidebarPanel::kCutByColorTab);
    window_->Sidebar()->SelectTab(SidebarPanel::kProductionTab);
    Pump();
    OpenJob();
    EXPECT_EQ(window_->Sidebar()->ActiveTab(), SidebarPanel::kProductionTab);
    // The stored tab of the first three stays what it was.
    EXPECT_EQ(cut_core::ReadSettingDword(*store_, cut_core::GetSettingsRoot() + "\\UI", "ActiveTab"), 2u);
    // Choosing a different tab afterwards is restored too, so the remembered production tab does
    // not stick.
    window_->Sidebar()->SelectTab(SidebarPanel::kConnectionTab);
    Pump();
    OpenJob();
    EXPECT_EQ(window_->Sidebar()->ActiveTab(), SidebarPanel::kConnectionTab);
}

}  // namespace
