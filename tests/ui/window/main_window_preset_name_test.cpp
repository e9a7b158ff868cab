// SPDX-License-Identifier: MIT
// Material presets in the window: the user's own never take a shipped
// preset's name, and the list says when the values no longer are the chosen
// preset's.
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "production/presets.h"
#include "ui/panels/production_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/panels/spin_buttons.h"
#include "ui/panels/tool_settings_panel.h"
#include "window_test_util.h"

namespace {

using cut_ui::ProductionPanel;
using cut_ui::ToolSettingsPanel;
namespace production = cut_core::production;

class PresetNameTest : public window_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Open(LoadJob(window_test::JobText("Logo")));
        list_ = qobject_cast<QComboBox*>(Tools()->Control(ToolSettingsPanel::kPresetList));
    }
    ToolSettingsPanel* Tools() const { return window_->Sidebar()->ToolSettings(); }
    QSpinBox* Passes() const {
        return qobject_cast<QSpinBox*>(window_->Sidebar()->Production()->Control(ProductionPanel::kPassesSpin));
    }
    std::string SettingsFile() const { return window_test::ReadFile(dir_ / "settings" / "settings.json"); }

    QComboBox* list_ = nullptr;
};

TEST_F(PresetNameTest, AShippedPresetsNameIsRefusedForSavingAndRenaming) {
    const QString refused = "\"Sandblast stencil\" is the name of a shipped preset. Choose another name.";
    ASSERT_TRUE(Tools()->PresetNames().contains("Sandblast stencil (shipped)"));

    Tools()->ChoosePreset("Sandblast stencil");
    const std::string file = SettingsFile();
    presenter_.textAnswers = {" Sandblast stencil "};  // spaces around are not part of a name
    Tools()->SavePreset();
    EXPECT_EQ(presenter_.BoxTexts(), std::vector<QString>{refused});
    EXPECT_EQ(SettingsFile(), file);
    EXPECT_TRUE(production::LoadUserPresets(*store_).presets.empty());

    presenter_.boxes.clear();
    presenter_.textAnswers = {"Stencil"};
    Tools()->SavePreset();
    ASSERT_TRUE(presenter_.boxes.empty()) << presenter_.boxes.front().text.toStdString();
    presenter_.textAnswers = {"Sandblast stencil"};
    Tools()->RenamePreset();
    EXPECT_EQ(presenter_.BoxTexts(), std::vector<QString>{refused});
    ASSERT_EQ(production::LoadUserPresets(*store_).presets.size(), 1u);
    EXPECT_EQ(production::LoadUserPresets(*store_).presets[0].name, "Stencil");
    // Both stay in the list, told apart.
    EXPECT_TRUE(Tools()->PresetNames().contains("Stencil"));
    EXPECT_TRUE(Tools()->PresetNames().contains("Sandblast stencil (shipped)"));
}

TEST_F(PresetNameTest, AChangedValueMarksTheChosenPresetModified) {
    Tools()->ChoosePreset("Sandblast stencil");
    Pump();
    EXPECT_EQ(list_->currentText(), "Sandblast stencil (shipped)");

    // A tool value (as a spinner click changes it), then back.
    auto* spin = qobject_cast<cut_ui::SpinButtons*>(Tools()->Control(ToolSettingsPanel::kPressureSpin));
    ASSERT_NE(spin, nullptr);
    spin->Click(1);
    EXPECT_EQ(list_->currentText(), "Sandblast stencil (shipped) (modified)");
    spin->Click(-1);
    EXPECT_EQ(list_->currentText(), "Sandblast stencil (shipped)");

    // The passes, which the production tab holds.
    Passes()->setValue(Passes()->value() + 1);
    EXPECT_EQ(list_->currentText(), "Sandblast stencil (shipped) (modified)");

    // Saved as the user's own: that one is unchanged, the shipped one as shipped.
    presenter_.textAnswers = {"Stencil, more passes"};
    Tools()->SavePreset();
    EXPECT_EQ(list_->currentText(), "Stencil, more passes");
    EXPECT_TRUE(Tools()->PresetNames().contains("Sandblast stencil (shipped)"));

    // A typed value counts once it is taken (the field left).
    auto* pressure = qobject_cast<QLineEdit*>(Tools()->Control(ToolSettingsPanel::kPressureEdit));
    pressure->setText("FS77");
    Tools()->CommitPendingEdits();
    EXPECT_EQ(list_->currentText(), "Stencil, more passes (modified)");
}

}  // namespace
