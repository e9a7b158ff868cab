// SPDX-License-Identifier: MIT
// A value typed into a field that still has the focus is what the keys cut
// and save: Ctrl+Return and Ctrl+S do not move the focus, so the field has
// not been left when they act.
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <functional>

#include "support/loopback_cutter.h"
#include "ui/panels/production_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/panels/tool_settings_panel.h"
#include "window_test_util.h"

namespace {

using cut_ui::MainWindow;
using cut_ui::ProductionPanel;
using cut_ui::SidebarPanel;
using cut_ui::ToolSettingsPanel;

class PendingEditTest : public window_test::WindowTest {
protected:
    MainWindow& OpenActive() {
        UsePluginConfig("toleno");  // a family whose text starts with the tool prefix
        MainWindow& w = Open(LoadJob(window_test::JobText("Pending")));
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    // Types `text` into `field` (replacing what it shows) and leaves the focus there.
    static void TypeInto(QWidget* field, QLineEdit* editor, const QString& text) {
        field->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

public:
    // Pressure 200 typed, parameters applied: the family's carrier says FS120.
    void TypePressure(MainWindow& w) {
        w.Sidebar()->SelectTab(SidebarPanel::kToolSettingsTab);
        Pump();
        ToolSettingsPanel* tools = w.Sidebar()->ToolSettings();
        auto* apply = qobject_cast<QCheckBox*>(tools->Control(ToolSettingsPanel::kToolParametersCheck));
        if (!apply->isChecked()) apply->click();
        Pump();
        auto* pressure = qobject_cast<QLineEdit*>(tools->Control(ToolSettingsPanel::kPressureEdit));
        TypeInto(pressure, pressure, "FS200");
    }

    // Three copies typed into the spin box, Return not pressed.
    void TypeCopies(MainWindow& w) {
        w.Sidebar()->SelectTab(SidebarPanel::kProductionTab);
        Pump();
        auto* copies = qobject_cast<QSpinBox*>(w.Sidebar()->Production()->Control(ProductionPanel::kCopiesSpin));
        TypeInto(copies, copies->findChild<QLineEdit*>(), "3");
        EXPECT_EQ(copies->value(), 1);  // not taken yet: the field has not been left
    }
};

struct PendingCase {
    const char* name;
    void (PendingEditTest::*type)(MainWindow&);
    // What the bytes cut or saved must show of the typed value.
    std::function<void(const std::string& bytes, const std::string& oneCopy)> check;
};

const PendingCase kCases[] = {
    {"pressure",
     &PendingEditTest::TypePressure,
     [](const std::string& bytes, const std::string&) {
         EXPECT_NE(bytes.find("FS200"), std::string::npos) << bytes;
         EXPECT_EQ(bytes.find("FS120"), std::string::npos) << bytes;
     }},
    {"copies",
     &PendingEditTest::TypeCopies,
     [](const std::string& bytes, const std::string& oneCopy) {
         // Three copies of every path: far more than one copy's text.
         EXPECT_GT(bytes.size(), 2 * oneCopy.size()) << bytes;
     }},
};

TEST_F(PendingEditTest, CtrlReturnCutsTheValueBeingTyped) {
    for (const PendingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::LoopbackCutter peer;
        ASSERT_TRUE(peer.Ok());
        UseTcp(peer.Port());
        MainWindow& w = OpenActive();
        const std::string oneCopy = w.DeviceText();
        (this->*c.type)(w);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        // The cut waits for the conversion of the value taken, then runs.
        ASSERT_TRUE(PumpUntil([&] { return !w.Busy(); }));
        ASSERT_TRUE(peer.WaitForBytes(w.DeviceText().size()));
        EXPECT_EQ(peer.Received(), w.DeviceText());
        c.check(peer.Received(), oneCopy);
        EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.boxes.front().text.toStdString();
    }
}

TEST_F(PendingEditTest, CtrlSSavesTheValueBeingTyped) {
    for (const PendingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        presenter_.savePath = QString::fromStdString((dir_ / (std::string(c.name) + ".plt")).string());
        MainWindow& w = OpenActive();
        const std::string oneCopy = w.DeviceText();
        (this->*c.type)(w);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        Pump();
        ASSERT_EQ(presenter_.saveRequests.size(), 1u);
        presenter_.saveRequests.clear();
        c.check(window_test::ReadFile(presenter_.savePath->toStdString()), oneCopy);
    }
}

}  // namespace
