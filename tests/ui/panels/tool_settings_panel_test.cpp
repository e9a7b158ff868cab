// SPDX-License-Identifier: MIT
#include "ui/panels/tool_settings_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>

#include "config/stored_settings.h"
#include "sidebar_test_util.h"
#include "ui/common/ui_events.h"
#include "ui/panels/spin_buttons.h"
#include "ui/panels/tool_settings_model.h"

namespace cut_ui {
namespace {

using panel_test::EventRecorder;
using panel_test::PanelEnvironment;
using P = ToolSettingsPanel;

// toolcarrier2 is the marked default. Its speed "30" has no command letters, so the panel falls
// back to VS, while its pressure keeps its own ZP. toolcarrier1 carries compensation and FS/VS
// letters. toolcarrier10 has only a speed and is shown by its raw key.
constexpr const char* kThreeCarriers = R"({"clientname":"toleno","toolSet":{
  "toolcarrier1":{"cmd":"SP1;","speed":"VS20;","pressure":"FS80",
                  "compensation":{"offcenter":"0.5","overcut":"0.3","slop":"2.0"}},
  "toolcarrier2":{"default":true,"cmd":"SP2;","speed":"30","pressure":"ZP40;"},
  "toolcarrier10":{"speed":"VS 5;"}}})";

// Every panel is built from a freshly written plugin configuration, and switches stored beforehand
// are read once, at construction.
class ToolSettingsPanelTest : public ::testing::Test {
protected:
    // Keeps the parsed configuration so tests can compare against headless loading, and drains the
    // construction events so later checks see only what the test caused.
    std::unique_ptr<P> Make(const std::string& configText = kThreeCarriers) {
        config = env.Config(configText);
        auto panel = std::make_unique<P>(nullptr, &events, env.context, config, QFont());
        events.Drain();
        return panel;
    }
    static QLineEdit* Edit(P& p, int id) { return qobject_cast<QLineEdit*>(p.Control(id)); }
    static QCheckBox* Check(P& p, int id) { return qobject_cast<QCheckBox*>(p.Control(id)); }
    static QComboBox* Carriers(P& p) { return qobject_cast<QComboBox*>(p.Control(P::kCarrierList)); }
    // Click(delta) moves the spinner by delta steps, as user clicks would.
    static void Step(P& p, int spinId, int delta) { qobject_cast<SpinButtons*>(p.Control(spinId))->Click(delta); }
    static int Position(P& p, int spinId) { return qobject_cast<SpinButtons*>(p.Control(spinId))->Position(); }
    // A synthetic focus-out commits an edit the same way leaving it does, without needing a shown,
    // focused window.
    static void Leave(QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }
    // These go into the store before Make, because the panel only reads them when it is built.
    void StoreSwitches(bool compensation, bool command, bool parameters) {
        cut_core::SaveApplyCompensationToHpgl(*env.store, compensation);
        cut_core::SaveApplyCmdToHpgl(*env.store, command);
        cut_core::SaveApplyToHpgl(*env.store, parameters);
    }

    PanelEnvironment env;
    EventRecorder events;
    cut_core::PluginConfig config;
};

TEST_F(ToolSettingsPanelTest, CarrierListNamesAndPreselection) {
    struct Case {
        const char* name;
        const char* config;
        std::vector<std::string> shown;
        std::string current;
    };
    // The list is ordered by carrier number, not by configuration order: 2 comes before 3 and 10
    // comes after 2. Only carriers 1 and 2 get a friendly name here. Preselection goes to the
    // marked default, otherwise to the first listed carrier, to the last marked one when several
    // are marked, and to a built-in toolcarrier1 when none exist.
    const Case cases[] = {
        {"marked default", kThreeCarriers, {"Tool Carrier 1", "Tool Carrier 2", "toolcarrier10"}, "toolcarrier2"},
        {"none marked: first",
         R"({"toolSet":{"toolcarrier3":{},"toolcarrier2":{}}})",
         {"Tool Carrier 2", "toolcarrier3"},
         "toolcarrier2"},
        {"several marked: last",
         R"({"toolSet":{"toolcarrier1":{"default":true},"toolcarrier2":{},"toolcarrier4":{"default":true}}})",
         {"Tool Carrier 1", "Tool Carrier 2", "toolcarrier4"},
         "toolcarrier4"},
        {"no carriers: a single default one", "{}", {"Tool Carrier 1"}, "toolcarrier1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = Make(c.config);
        QComboBox* list = Carriers(*panel);
        std::vector<std::string> shown;
        for (int i = 0; i < list->count(); ++i) shown.push_back(list->itemText(i).toStdString());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(panel->CurrentCarrier(), c.current);
        // The item data holds the carrier key, not the shown name.
        EXPECT_EQ(list->currentData().toString().toStdString(), c.current);
    }
    // The built-in carrier's values.
    auto panel = Make("{}");
    // Built-in defaults: positions are millimetres times 40, so 0.525 mm is step 21 and 1.0 mm is
    // step 40.
    EXPECT_EQ(Edit(*panel, P::kOffcenterEdit)->text(), "0.525");
    EXPECT_EQ(Edit(*panel, P::kOvercutEdit)->text(), "0.525");
    EXPECT_EQ(Edit(*panel, P::kSlopEdit)->text(), "1.0");
    EXPECT_EQ(Edit(*panel, P::kPressureEdit)->text(), "");
    EXPECT_EQ(Position(*panel, P::kOffcenterSpin), 21);
    EXPECT_EQ(Position(*panel, P::kSlopSpin), 40);
}

// The panel and headless sending must see the same stored state.
TEST_F(ToolSettingsPanelTest, RegistryOverlayAgreesWithHeadlessLoading) {
    // Stored compensation for toolcarrier1 replaces the 0.5/0.3/2.0 from the configuration.
    std::vector<cut_core::CompensationEntry> comp = {{"toolcarrier1", "0.75", "0.1", "3"}};
    ASSERT_TRUE(cut_core::SaveCompensationToRegistry(*env.store, comp));
    cut_core::ToolCarrierConfig params;
    params.pressure = "95";
    params.speed = "12";
    params.cmd = "SP9;";
    // Stored parameters are bare numbers; the panel adds the letters from the configuration,
    // turning 95 into FS95 (from "FS80") and 12 into VS12 (from "VS20;").
    ASSERT_TRUE(cut_core::SaveToolParametersToRegistry(*env.store, {{"toolcarrier1", params}}));
    // The stored selection overrides the configuration's default, toolcarrier2.
    ASSERT_TRUE(cut_core::SaveSelectedToolcarrier(*env.store, "toolcarrier1"));
    StoreSwitches(true, true, false);

    auto panel = Make();
    EXPECT_EQ(panel->CurrentCarrier(), "toolcarrier1");
    EXPECT_EQ(Edit(*panel, P::kOffcenterEdit)->text(), "0.75");
    EXPECT_EQ(Edit(*panel, P::kSlopEdit)->text(), "3");
    EXPECT_EQ(Edit(*panel, P::kPressureEdit)->text(), "FS95");
    EXPECT_EQ(Edit(*panel, P::kSpeedEdit)->text(), "VS12");
    EXPECT_EQ(Position(*panel, P::kPressureSpin), 95);
    EXPECT_EQ(Edit(*panel, P::kToolCommandEdit)->text(), "SP9;");
    EXPECT_TRUE(Check(*panel, P::kCompensationCheck)->isChecked());
    EXPECT_TRUE(Check(*panel, P::kToolCommandCheck)->isChecked());
    EXPECT_FALSE(Check(*panel, P::kToolParametersCheck)->isChecked());

    // Headless loading reads the same store and configuration; every field compared below must
    // match the panel's snapshot.
    const cut_core::StoredToolSettings headless = cut_core::LoadStoredToolSettings(*env.store, config);
    const cut_core::ToolSettingsSnapshot mine = panel->GetToolSettingsSnapshot();
    EXPECT_EQ(headless.currentCarrier, panel->CurrentCarrier());
    EXPECT_EQ(mine.applyCompensation, headless.snapshot.applyCompensation);
    EXPECT_EQ(mine.applyToolCommand, headless.snapshot.applyToolCommand);
    EXPECT_EQ(mine.applyToolParameters, headless.snapshot.applyToolParameters);
    ASSERT_EQ(mine.compensation.size(), headless.snapshot.compensation.size());
    for (const auto& [name, c] : headless.snapshot.compensation) {
        SCOPED_TRACE(name);
        const cut_core::CompensationValues& m = mine.compensation.at(name);
        EXPECT_EQ(std::tie(m.offcenter, m.overcut, m.slop), std::tie(c.offcenter, c.overcut, c.slop));
        const cut_core::ToolParameterOverrides& hp = headless.snapshot.toolParameters.at(name);
        const cut_core::ToolParameterOverrides& mp = mine.toolParameters.at(name);
        EXPECT_EQ(std::tie(mp.pressure, mp.speed, mp.cmd, mp.pressureCommand, mp.speedCommand),
                  std::tie(hp.pressure, hp.speed, hp.cmd, hp.pressureCommand, hp.speedCommand));
    }
    ASSERT_TRUE(mine.plugin.has_value());
    EXPECT_EQ(mine.plugin->clientname, "toleno");

    // A stored carrier that is not listed is ignored.
    ASSERT_TRUE(cut_core::SaveSelectedToolcarrier(*env.store, "toolcarrier7"));
    EXPECT_EQ(Make()->CurrentCarrier(), "toolcarrier2");
}

TEST_F(ToolSettingsPanelTest, EnabledStatesFollowTheSwitches) {
    // The three mask bits cover all eight combinations: bit 0 is compensation, bit 1 is the tool
    // command, bit 2 is the parameters.
    for (int mask = 0; mask < 8; ++mask) {
        const bool comp = mask & 1, cmd = mask & 2, params = mask & 4;
        SCOPED_TRACE(mask);
        // Each iteration overwrites all three stored switches, so nothing carries over from the
        // previous mask.
        StoreSwitches(comp, cmd, params);
        auto panel = Make();
        for (int id :
             {P::kOffcenterEdit, P::kOvercutEdit, P::kSlopEdit, P::kOffcenterSpin, P::kOvercutSpin, P::kSlopSpin}) {
            EXPECT_EQ(panel->Control(id)->isEnabled(), comp) << id;
        }
        for (int id : {P::kPressureEdit, P::kSpeedEdit, P::kPressureSpin, P::kSpeedSpin}) {
            EXPECT_EQ(panel->Control(id)->isEnabled(), params) << id;
        }
        // The command edit is disabled and read-only whatever the mask; the command switch only
        // sets its checkbox.
        EXPECT_FALSE(panel->Control(P::kToolCommandEdit)->isEnabled());
        EXPECT_TRUE(Edit(*panel, P::kToolCommandEdit)->isReadOnly());
        EXPECT_EQ(Check(*panel, P::kToolCommandCheck)->isChecked(), cmd);
    }
    // Clicking a switch updates the states at once, stores it and announces it.
    StoreSwitches(false, false, false);
    auto panel = Make();
    // click() goes through the checkbox's real signal, the same path a user's click takes.
    Check(*panel, P::kToolParametersCheck)->click();
    EXPECT_TRUE(panel->Control(P::kPressureEdit)->isEnabled());
    EXPECT_EQ(env.Dword("\\ToolParameters", "ApplyToHpgl"), 1u);
    // Only what changed is written; the carrier was not touched.
    EXPECT_EQ(env.String("\\UI", "SelectedToolcarrier"), std::nullopt);
    EXPECT_EQ(events.Drain(), std::vector<int>{kEventToolSettingsChanged});
}

TEST_F(ToolSettingsPanelTest, CompensationSpinnerStepsInMillimetresAndInches) {
    StoreSwitches(true, false, false);
    ASSERT_TRUE(cut_core::SaveSelectedToolcarrier(*env.store, "toolcarrier1"));
    auto panel = Make();
    QLineEdit* offcenter = Edit(*panel, P::kOffcenterEdit);
    // 0.5 mm times 40 gives step 20.
    EXPECT_EQ(offcenter->text(), "0.5");
    EXPECT_EQ(Position(*panel, P::kOffcenterSpin), 20);

    panel->SetUnits("in");
    // Inches are shown with three decimals: 0.5 / 25.4 = 0.0197 gives 0.020, and 2.0 / 25.4 =
    // 0.0787 gives 0.079.
    EXPECT_EQ(offcenter->text(), "0.020");
    EXPECT_EQ(Edit(*panel, P::kSlopEdit)->text(), "0.079");
    // One step is 0.025 mm, so step 21 is 0.525 mm, shown as 0.525 / 25.4 = 0.0207, which rounds
    // to 0.021. The snapshot keeps the millimetre value.
    Step(*panel, P::kOffcenterSpin, +1);
    EXPECT_EQ(offcenter->text(), "0.021");
    EXPECT_EQ(Position(*panel, P::kOffcenterSpin), 21);
    EXPECT_EQ(panel->GetToolSettingsSnapshot().compensation.at("toolcarrier1").offcenter, "0.525");
    EXPECT_EQ(events.Drain(), std::vector<int>{kEventToolSettingsChanged});

    panel->SetUnits("mm");
    EXPECT_EQ(offcenter->text(), "0.525");
    // Step 20 again, which a spinner step writes with three decimals.
    Step(*panel, P::kOffcenterSpin, -1);
    EXPECT_EQ(offcenter->text(), "0.500");

    // The range ends at 0 and 4000 steps (100 mm).
    Step(*panel, P::kOvercutSpin, -100);
    EXPECT_EQ(Edit(*panel, P::kOvercutEdit)->text(), "0.000");
    // 250 mm is beyond the range; one step up clamps it to step 4000, which is 100 mm.
    Edit(*panel, P::kSlopEdit)->setText("250");
    Step(*panel, P::kSlopSpin, +1);
    EXPECT_EQ(Edit(*panel, P::kSlopEdit)->text(), "100.000");
    EXPECT_EQ(Position(*panel, P::kSlopSpin), 4000);
}

// Switching units without editing must not round the stored millimetres.
TEST_F(ToolSettingsPanelTest, UnitRoundTripKeepsValuesAndEditsConvertBack) {
    StoreSwitches(true, false, false);
    auto panel =
        Make(R"({"toolSet":{"toolcarrier1":{"compensation":{"offcenter":"0.333","overcut":"0.3","slop":"1.0"}}}})");
    panel->SetUnits("in");
    // 0.333 / 25.4 = 0.0131 is shown as 0.013.
    EXPECT_EQ(Edit(*panel, P::kOffcenterEdit)->text(), "0.013");
    panel->SetUnits("mm");
    // Going back to mm shows the stored 0.333, not 0.013 times 25.4 (0.330), because the display
    // is rebuilt from the stored millimetres.
    EXPECT_EQ(Edit(*panel, P::kOffcenterEdit)->text(), "0.333");

    panel->SetUnits("in");
    Edit(*panel, P::kOvercutEdit)->setText("0.1");
    Leave(Edit(*panel, P::kOvercutEdit));
    // The typed 0.1 inch is converted back on commit: 0.1 times 25.4 is stored as 2.54 mm.
    EXPECT_EQ(env.String("\\Compensation\\toolcarrier1", "overcut"), "2.54");
    // The untouched value is not written: another window may have stored its own.
    EXPECT_EQ(env.String("\\Compensation\\toolcarrier1", "offcenter"), std::nullopt);
    EXPECT_EQ(events.Drain(), std::vector<int>{kEventToolSettingsChanged});
}

TEST_F(ToolSettingsPanelTest, ParameterSpinnersUseCommandLettersAndRespectTheSwitch) {
    {
        SCOPED_TRACE("parameters off: a click changes nothing");
        StoreSwitches(false, false, false);
        // toolcarrier2 is preselected, so its ZP40 is shown.
        auto panel = Make();
        QLineEdit* pressure = Edit(*panel, P::kPressureEdit);
        EXPECT_EQ(pressure->text(), "ZP40");
        // With the parameters switch off, the click leaves the text, the position, the store and
        // the events unchanged.
        Step(*panel, P::kPressureSpin, +1);
        EXPECT_EQ(pressure->text(), "ZP40");
        EXPECT_EQ(Position(*panel, P::kPressureSpin), 40);
        EXPECT_TRUE(events.Drain().empty());
        EXPECT_FALSE(env.String("\\ToolParameters\\toolcarrier2", "pressure"));
    }
    {
        SCOPED_TRACE("parameters on");
        StoreSwitches(false, false, true);
        auto panel = Make();
        // The step keeps toolcarrier2's own ZP letters.
        Step(*panel, P::kPressureSpin, +1);
        EXPECT_EQ(Edit(*panel, P::kPressureEdit)->text(), "ZP41");
        // The speed "30" has no letters of its own; one step down gives 29.
        Step(*panel, P::kSpeedSpin, -1);
        EXPECT_EQ(Edit(*panel, P::kSpeedEdit)->text(), "VS29");  // fallback letters
        // Values are stored as bare numbers, without letters.
        EXPECT_EQ(env.String("\\ToolParameters\\toolcarrier2", "pressure"), "41");
        // Each of the two steps posts its own event.
        EXPECT_EQ(events.Drain(), (std::vector<int>{kEventToolSettingsChanged, kEventToolSettingsChanged}));
        // Typed text is read back without letters and trailing separators.
        Edit(*panel, P::kSpeedEdit)->setText("VS45;  ");
        Leave(Edit(*panel, P::kSpeedEdit));
        // The stored value drops the VS and the trailing "; ".
        EXPECT_EQ(env.String("\\ToolParameters\\toolcarrier2", "speed"), "45");
        // The edit keeps exactly what was typed; only the stored copy is cleaned.
        EXPECT_EQ(Edit(*panel, P::kSpeedEdit)->text(), "VS45;  ");
        Step(*panel, P::kSpeedSpin, +1);
        // A step rebuilds the text from the stored number: 45 + 1 gives VS46, with no separator.
        EXPECT_EQ(Edit(*panel, P::kSpeedEdit)->text(), "VS46");
    }
}

TEST_F(ToolSettingsPanelTest, ChoosingACarrierKeepsTheEditsOfTheOldOne) {
    StoreSwitches(true, false, true);
    auto panel = Make();
    // Switching carriers must commit this pending text to the old carrier, toolcarrier2, before
    // loading the new one.
    Edit(*panel, P::kOffcenterEdit)->setText("0.9");  // typed, not yet left
    QComboBox* list = Carriers(*panel);
    // Index 0 is toolcarrier1 in the number-ordered list.
    list->setCurrentIndex(0);
    EXPECT_EQ(panel->CurrentCarrier(), "toolcarrier1");
    EXPECT_EQ(Edit(*panel, P::kOffcenterEdit)->text(), "0.5");
    EXPECT_EQ(Edit(*panel, P::kPressureEdit)->text(), "FS80");
    EXPECT_EQ(Edit(*panel, P::kToolCommandEdit)->text(), "SP1;");
    EXPECT_EQ(env.String("\\Compensation\\toolcarrier2", "offcenter"), "0.9");
    EXPECT_EQ(env.String("\\UI", "SelectedToolcarrier"), "toolcarrier1");
    // The commit and the new selection together post a single event.
    EXPECT_EQ(events.Drain(), std::vector<int>{kEventToolSettingsChanged});
    list->setCurrentIndex(1);
    // Back on toolcarrier2, the committed 0.9 is shown.
    EXPECT_EQ(Edit(*panel, P::kOffcenterEdit)->text(), "0.9");
}

TEST_F(ToolSettingsPanelTest, CutOptionsCarryCompensationOnlyWhenSwitchedOn) {
    // toolcarrier1 is the carrier that has compensation values in the configuration.
    ASSERT_TRUE(cut_core::SaveSelectedToolcarrier(*env.store, "toolcarrier1"));
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        StoreSwitches(on, false, false);
        auto panel = Make();
        // The argument becomes cutMode in the returned options.
        const cut_core::ConversionOptions o = panel->GetCutOptions(1);
        // The id is derived from the configuration's client name.
        EXPECT_EQ(o.clientId, 3);  // toleno
        EXPECT_EQ(o.cutMode, 1);
        // 40 units per millimetre, matching the 0.025 mm spinner step.
        EXPECT_EQ(o.unitsPerMm, 40.0);
        // When switched on, offcenter, overcut and slop become bladeOffset, overcut and
        // preAlignLength; when switched off, all three are 0.
        EXPECT_EQ(o.bladeOffset, on ? 0.5 : 0.0);
        EXPECT_EQ(o.overcut, on ? 0.3 : 0.0);
        EXPECT_EQ(o.preAlignLength, on ? 2.0 : 0.0);
    }
    // Non-numeric text reads as 0.
    StoreSwitches(true, false, false);
    auto panel = Make();
    Edit(*panel, P::kOffcenterEdit)->setText("abc");
    // Commits "abc" so GetCutOptions reads the stored text.
    Leave(Edit(*panel, P::kOffcenterEdit));
    EXPECT_EQ(panel->GetCutOptions(0).bladeOffset, 0.0);
}

TEST(ToolSettingsModelRules, TextsAndPositions) {
    EXPECT_EQ(CompensationDisplayText("0.5", "in"), "0.020");
    EXPECT_EQ(CompensationDisplayText("0.5", "mm"), "0.5");
    // Text that is not a number is shown as zero in inches.
    EXPECT_EQ(CompensationDisplayText("nan", "in"), "0.000");
    struct Pos {
        const char* text;
        int position;
    };
    // The position is millimetres times 40 rounded to nearest (0.0124 gives 0.496, so 0; 0.0125
    // gives 0.5, so 1). Negatives give 0, huge values clamp at 4000, and inf, empty or non-numeric
    // text all give 0.
    for (const Pos& p : {Pos{"0.5", 20}, Pos{"0.0124", 0}, Pos{"0.0125", 1}, Pos{"-3", 0}, Pos{"1e300", 4000},
                         Pos{"inf", 0}, Pos{"", 0}, Pos{"x", 0}}) {
        EXPECT_EQ(CompensationSpinPosition(p.text), p.position) << p.text;
    }
    // Parameter positions drop the fraction (12.7 gives 12), clamp to 0..4000, and read empty text
    // as 0.
    for (const Pos& p : {Pos{"80", 80}, Pos{"12.7", 12}, Pos{"-5", 0}, Pos{"99999", 4000}, Pos{"", 0}}) {
        EXPECT_EQ(ParameterSpinPosition(p.text), p.position) << p.text;
    }
    struct Strip {
        const char* in;
        const char* out;
    };
    // Only leading letters and trailing semicolons or spaces are removed: a leading space stays ("
    // 5"), and inner text such as "1;B" is kept.
    for (const Strip& s : {Strip{"FS50;", "50"}, Strip{"VS 5; ", " 5"}, Strip{"50", "50"}, Strip{"FS", ""},
                           Strip{";;", ""}, Strip{"A1;B", "1;B"}}) {
        EXPECT_EQ(StripCommandLetters(s.in), s.out) << s.in;
    }
    // An empty value gives an empty field rather than the letters alone.
    EXPECT_EQ(CommandFieldText("FS", ""), "");
    EXPECT_EQ(CommandFieldText("FS", "7"), "FS7");
}

}  // namespace
}  // namespace cut_ui
