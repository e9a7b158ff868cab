// SPDX-License-Identifier: MIT
#include "ui/panels/connection_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "sidebar_test_util.h"
#include "ui/common/ui_events.h"

namespace cut_ui {
namespace {

using panel_test::EventRecorder;
using panel_test::PanelEnvironment;

class ConnectionPanelTest : public ::testing::Test {
protected:
    // Make builds a panel that posts to the fixture's recorder, then drains the recorder so
    // anything posted during construction is not counted; configText is the JSON configuration and
    // defaults to an empty object.
    std::unique_ptr<ConnectionPanel> Make(const std::string& configText = "{}") {
        auto panel = std::make_unique<ConnectionPanel>(nullptr, &events, env.context, env.Config(configText), QFont());
        events.Drain();
        return panel;
    }
    // StoreConnection writes settings through the production writer before a panel is made, so the
    // panel reads them as stored values. A failing ASSERT here returns only from this helper, and
    // the calling test carries on.
    void StoreConnection(const cut_core::ConnectionSettings& s) {
        ASSERT_TRUE(cut_core::SaveConnectionSettingsToRegistry(*env.store, s));
    }
    // Control(id) hands back a QWidget; the cast gives null if the id names a different kind of
    // widget, so callers ASSERT_NE where a null would crash.
    static QComboBox* Combo(ConnectionPanel& p, int id) { return qobject_cast<QComboBox*>(p.Control(id)); }
    static QLineEdit* Edit(ConnectionPanel& p, int id) { return qobject_cast<QLineEdit*>(p.Control(id)); }
    // Leave sends a synthetic focus-out straight to the widget. The panel stores the host and port
    // on leaving an edit, and this triggers that without real focus changes.
    static void Leave(QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }

    PanelEnvironment env;
    EventRecorder events;
};

// kTcpConfig is a configuration with a tcpIp section; only then does the port-type list gain its
// third entry, TCP/IP.
constexpr const char* kTcpConfig = R"({"communication":{"tcpIp":{"ipHost":"127.0.0.1","port":9200}}})";

// Which port types are offered, which one is shown and which rows follow it.
TEST_F(ConnectionPanelTest, PortTypeListAndRowsFollowConfigurationAndStoredType) {
    // storedType is the raw PortType DWORD as held in the registry, entries is the expected item
    // count of the list, and shown is the expected current index.
    struct Case {
        const char* name;
        const char* config;
        int storedType;
        int entries;
        int shown;
    };
    const Case cases[] = {
        {"no tcp section: stored TCP shows USB", "{}", 2, 2, 0},
        {"tcp section offers TCP", kTcpConfig, 2, 3, 2},
        {"serial", "{}", 1, 2, 1},
        {"none stored as -1 shows USB", kTcpConfig, -1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh environment, so one case's stored PortType cannot leak into the
        // next; the fixture's env is not used here.
        PanelEnvironment local;
        // The writer clamps out-of-range types; write the raw value as a registry could hold it.
        ASSERT_TRUE(
            local.store->WriteDword(local.Key("\\Connection"), "PortType", static_cast<std::uint32_t>(c.storedType)));
        // A null event sink is passed because only the list and the layout are checked here. For
        // the last case, -1 is cast to 4294967295, which is outside the list, so index 0 (USB) is
        // shown.
        ConnectionPanel panel(nullptr, nullptr, local.context, local.Config(c.config), QFont());
        QComboBox* types = Combo(panel, ConnectionPanel::kPortTypeList);
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->count(), c.entries);
        EXPECT_EQ(types->currentIndex(), c.shown);
        EXPECT_EQ(types->itemText(0), "USB Print Port");
        EXPECT_EQ(types->itemText(1), "COM Port");
        if (c.entries == 3) {
            EXPECT_EQ(types->itemText(2), "TCP/IP");
        }
        EXPECT_EQ(panel.GetConnectionSettings().portType, c.shown);
        // hidden looks at the control's parent widget, so the whole row holding the control is
        // checked rather than the control alone.
        const auto hidden = [&](int id) { return panel.Control(id)->parentWidget()->isHidden(); };
        // Exactly one group of rows is visible for each index: 0 shows the hardware id, 1 shows
        // COM port, baud and flow control, and 2 shows host and port.
        EXPECT_EQ(hidden(ConnectionPanel::kHardwareIdList), c.shown != 0);
        for (int id :
             {ConnectionPanel::kComPortList, ConnectionPanel::kBaudRateList, ConnectionPanel::kFlowControlList}) {
            EXPECT_EQ(hidden(id), c.shown != 1) << id;
        }
        for (int id : {ConnectionPanel::kHostEdit, ConnectionPanel::kPortEdit})
            EXPECT_EQ(hidden(id), c.shown != 2) << id;
        // The refresh button stays visible whatever the port type.
        EXPECT_FALSE(panel.Control(ConnectionPanel::kRefreshButton)->isHidden());
    }
}

TEST_F(ConnectionPanelTest, ChangingThePortTypeLaysOutAgainAndStores) {
    auto panel = Make(kTcpConfig);
    QComboBox* types = Combo(*panel, ConnectionPanel::kPortTypeList);
    // setCurrentIndex emits the change at once, so the new layout and the registry write can be
    // checked on the next lines without running the event loop.
    types->setCurrentIndex(2);
    EXPECT_FALSE(panel->Control(ConnectionPanel::kHostEdit)->parentWidget()->isHidden());
    EXPECT_TRUE(panel->Control(ConnectionPanel::kHardwareIdList)->parentWidget()->isHidden());
    EXPECT_EQ(env.Dword("\\Connection", "PortType"), 2u);
    // Stored; nothing that is cut changed, so the window is not told.
    EXPECT_TRUE(events.Drain().empty());
}

TEST_F(ConnectionPanelTest, FillsFromConfigurationThenStoredValues) {
    // The two serial ports are registered before any panel is made, so both the configured name
    // and the stored name have a list entry to match.
    env.AddSerialPort("ttyUSB0");
    env.AddSerialPort("ttyS3");
    const char* config =
        R"({"communication":{"comPort":{"portName":"ttyS3","baudRate":38400},"tcpIp":{"ipHost":"127.0.0.1","port":9200}}})";
    {
        SCOPED_TRACE("nothing stored: configuration values");
        auto panel = Make(config);
        const cut_core::ConnectionSettings s = panel->GetConnectionSettings();
        EXPECT_EQ(s.comPortName, "ttyS3");
        EXPECT_EQ(s.baudRate, 38400u);
        EXPECT_EQ(s.tcpHost, "127.0.0.1");
        EXPECT_EQ(s.tcpPort, 9200u);
        EXPECT_EQ(Edit(*panel, ConnectionPanel::kPortEdit)->text(), "9200");
        // Filling alone stores nothing and announces nothing.
        EXPECT_FALSE(env.Dword("\\Connection", "PortType"));
        EXPECT_TRUE(events.Drain().empty());
    }
    {
        SCOPED_TRACE("stored values replace all fields");
        cut_core::ConnectionSettings stored;
        stored.portType = 1;
        // The stored name differs from the listed one only in case. The panel selects the listed
        // spelling, so GetConnectionSettings returns "ttyUSB0", not the stored text.
        stored.comPortName = "TTYUSB0";  // matched ignoring case
        stored.baudRate = 115200;
        stored.flowControl = 2;
        stored.tcpHost = "::1";
        stored.tcpPort = 4000;
        StoreConnection(stored);
        auto panel = Make(config);
        const cut_core::ConnectionSettings s = panel->GetConnectionSettings();
        EXPECT_EQ(s.portType, 1);
        EXPECT_EQ(s.comPortName, "ttyUSB0");
        EXPECT_EQ(s.baudRate, 115200u);
        EXPECT_EQ(s.flowControl, 2);
        EXPECT_EQ(Combo(*panel, ConnectionPanel::kFlowControlList)->currentText(), "Software");
        EXPECT_EQ(s.tcpHost, "::1");
        EXPECT_EQ(s.tcpPort, 4000u);
    }
}

// 14400 is not among the five listed rates, so the baud list selects nothing while the registry
// still holds 14400. The next user change stores the whole set, and the empty baud selection is
// then saved as 9600.
TEST_F(ConnectionPanelTest, UnlistedBaudRateSelectsNothingAndSavesAs9600) {
    cut_core::ConnectionSettings stored;
    stored.portType = 1;
    stored.baudRate = 14400;
    StoreConnection(stored);
    auto panel = Make();
    QComboBox* baud = Combo(*panel, ConnectionPanel::kBaudRateList);
    ASSERT_EQ(baud->count(), 5);
    EXPECT_EQ(baud->itemText(4), "115200");
    EXPECT_EQ(baud->currentIndex(), -1);
    EXPECT_EQ(env.Dword("\\Connection", "BaudRate"), 14400u);
    // Changing flow control triggers the store of every field, BaudRate included.
    Combo(*panel, ConnectionPanel::kFlowControlList)->setCurrentIndex(1);
    EXPECT_EQ(env.Dword("\\Connection", "BaudRate"), 9600u);
    EXPECT_EQ(env.Dword("\\Connection", "FlowControl"), 1u);
}

TEST_F(ConnectionPanelTest, DeviceListsSelectStoredValueIgnoringCaseElseFirstOrNone) {
    env.AddPrinter(0, "04b8", "0e28", "0200");
    env.AddPrinter(1, "1a86", "7584", "0100");
    env.AddSerialPort("ttyUSB1");
    env.AddSerialPort("ttyS0");
    {
        // With nothing stored, each list selects its first entry. The COM list's first entry is
        // ttyS0 even though ttyUSB1 was added first.
        SCOPED_TRACE("nothing stored: first entries");
        auto panel = Make();
        QComboBox* ids = Combo(*panel, ConnectionPanel::kHardwareIdList);
        ASSERT_EQ(ids->count(), 2);
        EXPECT_EQ(ids->currentIndex(), 0);
        EXPECT_EQ(Combo(*panel, ConnectionPanel::kComPortList)->currentText(), "ttyS0");
    }
    {
        SCOPED_TRACE("stored in other case");
        auto panel = Make();
        // The displayed hardware-id text is read back rather than built here, because its format
        // comes from the panel.
        const QString second = Combo(*panel, ConnectionPanel::kHardwareIdList)->itemText(1);
        cut_core::ConnectionSettings stored;
        stored.hardwareId = second.toLower().toStdString();
        stored.comPortName = "TTYusb1";
        StoreConnection(stored);
        auto again = Make();
        EXPECT_EQ(again->GetConnectionSettings().hardwareId, second.toStdString());
        EXPECT_EQ(again->GetConnectionSettings().comPortName, "ttyUSB1");
    }
    {
        SCOPED_TRACE("stored device absent: nothing selected");
        cut_core::ConnectionSettings stored;
        // This id matches no listed printer, so nothing is selected and hardwareId comes back
        // empty instead of falling back to the first entry.
        stored.hardwareId = "USB\\VID_9999&PID_9999";
        StoreConnection(stored);
        auto panel = Make();
        EXPECT_EQ(Combo(*panel, ConnectionPanel::kHardwareIdList)->currentIndex(), -1);
        EXPECT_EQ(panel->GetConnectionSettings().hardwareId, "");
    }
}

// The panel starts with empty device lists. Refresh enumerates the devices again, selects the
// first entries and stores them.
TEST_F(ConnectionPanelTest, RefreshPicksUpNewDevicesAndStores) {
    auto panel = Make();
    QComboBox* ids = Combo(*panel, ConnectionPanel::kHardwareIdList);
    EXPECT_EQ(ids->count(), 0);
    env.AddPrinter(0, "04b8", "0e28", "0200");
    env.AddSerialPort("ttyACM0");
    qobject_cast<QPushButton*>(panel->Control(ConnectionPanel::kRefreshButton))->click();
    EXPECT_EQ(ids->count(), 1);
    EXPECT_EQ(ids->currentIndex(), 0);
    EXPECT_EQ(Combo(*panel, ConnectionPanel::kComPortList)->currentText(), "ttyACM0");
    EXPECT_EQ(env.String("\\Connection", "HardwareId"), ids->itemText(0).toStdString());
    EXPECT_EQ(env.String("\\Connection", "ComPortName"), "ttyACM0");
    // Stored; nothing that is cut changed, so the window is not told.
    EXPECT_TRUE(events.Drain().empty());
}

// Host and port are stored when the edit is left, not while typing.
TEST_F(ConnectionPanelTest, HostAndPortAreStoredWhenLeft) {
    auto panel = Make(kTcpConfig);
    QLineEdit* host = Edit(*panel, ConnectionPanel::kHostEdit);
    QLineEdit* port = Edit(*panel, ConnectionPanel::kPortEdit);
    host->setText("::1");
    port->clear();
    // keyClicks types one character at a time through the edit's input filtering. The later
    // setText bypasses that filtering, which is how an over-long number gets in.
    QTest::keyClicks(port, "12a3x4");
    EXPECT_EQ(port->text(), "1234");  // digits only
    EXPECT_FALSE(env.String("\\Connection", "TcpHost"));
    EXPECT_TRUE(events.Drain().empty());
    // Leaving only the host edit stores both the host and the port, as the next two lines show.
    Leave(host);
    EXPECT_EQ(env.String("\\Connection", "TcpHost"), "::1");
    EXPECT_EQ(env.Dword("\\Connection", "TcpPort"), 1234u);
    // Stored; nothing that is cut changed, so the window is not told.
    EXPECT_TRUE(events.Drain().empty());
    // An out-of-range number is kept as typed (sending rejects it), never wrapped.
    port->setText("9999999999");
    Leave(port);
    // 9999999999 does not fit in 32 bits, so it is stored as 4294967295, the largest uint32.
    // Wrapping would have given 1410065407 (9999999999 − 2·4294967296).
    EXPECT_EQ(env.Dword("\\Connection", "TcpPort"), 4294967295u);
}

TEST_F(ConnectionPanelTest, DeviceTypeGroupOnlyForTheDieCutterFamily) {
    // MachineType is stored as die cutter (1) before either panel below is created.
    ASSERT_TRUE(cut_core::SaveMachineType(*env.store, true));
    {
        SCOPED_TRACE("other family: hidden, never a die cutter, MachineType untouched");
        // With this clientname the device-type group is hidden and IsDieCutter is false despite
        // the stored 1. A store triggered by the flow-control change still leaves MachineType at
        // 1.
        auto panel = Make(R"({"clientname":"brevan"})");
        EXPECT_FALSE(panel->DeviceTypeShown());
        EXPECT_TRUE(panel->findChild<QGroupBox*>()->isHidden());
        EXPECT_FALSE(panel->IsDieCutter());
        Combo(*panel, ConnectionPanel::kFlowControlList)->setCurrentIndex(2);
        EXPECT_EQ(env.Dword("\\Connection", "MachineType"), 1u);
    }
    {
        SCOPED_TRACE("die-cutter family: radio follows MachineType and stores it");
        // With this clientname the group is shown and its radio buttons reflect the stored
        // MachineType.
        auto panel = Make(R"({"clientname":"toleno"})");
        EXPECT_FALSE(panel->findChild<QGroupBox*>()->isHidden());
        auto* die = qobject_cast<QRadioButton*>(panel->Control(ConnectionPanel::kDieCutterRadio));
        auto* vinyl = qobject_cast<QRadioButton*>(panel->Control(ConnectionPanel::kVinylCutterRadio));
        EXPECT_TRUE(die->isChecked());
        EXPECT_TRUE(panel->IsDieCutter());
        EXPECT_EQ(vinyl->text(), "Vinyl Cutter");
        vinyl->click();
        EXPECT_FALSE(panel->IsDieCutter());
        EXPECT_EQ(env.Dword("\\Connection", "MachineType"), 0u);
        // Switching the machine type is the one change in these tests that posts
        // kEventConnectionSettingsChanged.
        EXPECT_EQ(events.Drain(), std::vector<int>{kEventConnectionSettingsChanged});
    }
}

TEST_F(ConnectionPanelTest, StatusStartsAsNotConnectedAndKeepsTheWindowsText) {
    auto panel = Make();
    // The default status text is re-translated by ApplyTexts. Once SetStatusText has set a text,
    // that text survives a language change. The language is global, so it is set back to English
    // before the end.
    EXPECT_EQ(panel->StatusText(), "Device not connected");
    cut_core::SetCurrentLanguage(cut_core::Language::Chinese);
    panel->ApplyTexts();
    EXPECT_EQ(panel->StatusText().toStdString(), "设备未连接");
    panel->SetStatusText("Connected, sending...");
    cut_core::SetCurrentLanguage(cut_core::Language::English);
    panel->ApplyTexts();
    EXPECT_EQ(panel->StatusText(), "Connected, sending...");
    // Relabelling the lists is not a user change.
    EXPECT_TRUE(events.Drain().empty());
}

}  // namespace
}  // namespace cut_ui
