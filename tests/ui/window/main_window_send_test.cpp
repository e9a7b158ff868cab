// SPDX-License-Identifier: MIT
// Cut through a loopback listener: the window's whole road from the Cut
// button to the finished report.
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <mutex>

#include "support/loopback_cutter.h"
#include "ui/common/ui_events.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/preview/preview_widget.h"
#include "window_test_util.h"
#include "support/test_paths.h"

namespace {

using cut_ui::MainWindow;
using Icon = cut_ui::IPresenter::Icon;

class WindowSendTest : public window_test::WindowTest {
protected:
    // Every packet after the first waits this long, so a send stays running
    // until it is cancelled (the pause wakes up at once on cancel).
    void HoldAfterFirstPacket() { context_.sendOptions.channelTiming.defaultInterPacketMs = 600000; }

    MainWindow& OpenSign() {
        MainWindow& w = Open(cut_core::LoadCutJob(std::string(test_support::SourceDir()) + "/examples/jobs/sign.cutjob.json"));
        EXPECT_GT(w.DeviceText().size(), 1024u);  // more than one packet
        auto* progress = Control<QProgressBar>(cut_ui::kIdProgress);
        QObject::connect(progress, &QProgressBar::valueChanged, [this](int v) { progressValues_.push_back(v); });
        return w;
    }

    // Starts a send that holds after its first packet has reached the peer.
    MainWindow& StartHeldSend(test_support::LoopbackCutter& peer) {
        HoldAfterFirstPacket();
        UseTcp(peer.Port());
        MainWindow& w = OpenSign();
        w.StartCut();
        EXPECT_TRUE(w.IsCutting());
        EXPECT_TRUE(peer.WaitForBytes(1));
        Pump();
        return w;
    }

    QString Status() const { return window_->Sidebar()->StatusText(); }

    std::vector<int> progressValues_;
};

TEST_F(WindowSendTest, CutSendsTheDeviceTextAndReportsSuccess) {
    test_support::LoopbackCutter peer;
    ASSERT_TRUE(peer.Ok());
    UseTcp(peer.Port());
    MainWindow& w = OpenSign();
    Control<QPushButton>(cut_ui::kIdCut)->click();
    ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));

    ASSERT_TRUE(peer.WaitForBytes(w.DeviceText().size()));
    EXPECT_EQ(peer.Received(), w.DeviceText());
    EXPECT_EQ(peer.Accepts(), 1);
    ASSERT_FALSE(progressValues_.empty());
    EXPECT_EQ(*std::max_element(progressValues_.begin(), progressValues_.end()), 100);
    EXPECT_EQ(Status(), "Cut data sent successfully.");
    EXPECT_TRUE(presenter_.boxes.empty());
    // Back to idle.
    EXPECT_TRUE(Control(cut_ui::kIdCut)->isEnabled());
    EXPECT_FALSE(Control(cut_ui::kIdCancelSend)->isEnabled());
    EXPECT_TRUE(Control(cut_ui::kIdCutMode)->isEnabled());
    EXPECT_EQ(Control<QProgressBar>(cut_ui::kIdProgress)->value(), 0);
    const std::string log = ToolLog();
    EXPECT_NE(log.find("Send complete"), std::string::npos) << log;
    EXPECT_NE(log.find("Send HPGL completed via TCP, payload=" + std::to_string(w.DeviceText().size())), std::string::npos);
    EXPECT_EQ(window_test::ReadFile(std::filesystem::path(cut_core::GetToolTempFolder()) / "last-send.hpgl"), w.DeviceText());

    // The next cut reuses the open connection.
    w.StartCut();
    ASSERT_TRUE(PumpUntil([&] { return !w.Busy(); }));
    ASSERT_TRUE(peer.WaitForBytes(2 * w.DeviceText().size()));
    EXPECT_EQ(peer.Accepts(), 1);
}

TEST_F(WindowSendTest, ConnectFailureIsShownAndLeavesTheWindowIdle) {
    UseTcp(test_support::ClosedPort());
    MainWindow& w = OpenSign();
    w.StartCut();
    EXPECT_FALSE(w.IsCutting());
    EXPECT_EQ(Status(), "Failed to connect via TCP.");
    ASSERT_EQ(presenter_.boxes.size(), 1u);
    EXPECT_EQ(presenter_.boxes[0].text, "Failed to connect via TCP.");
    EXPECT_EQ(presenter_.boxes[0].icon, Icon::Error);
    EXPECT_TRUE(Control(cut_ui::kIdCut)->isEnabled());
    EXPECT_NE(ToolLog().find("StartCut: connect failed: Failed to connect via TCP."), std::string::npos);
}

TEST_F(WindowSendTest, CancelEndsTheSendAndSaysItWasTheUsers) {
    test_support::LoopbackCutter peer;
    MainWindow& w = StartHeldSend(peer);
    EXPECT_EQ(Status(), "Connected, sending...");
    EXPECT_FALSE(Control(cut_ui::kIdCut)->isEnabled());
    EXPECT_TRUE(Control(cut_ui::kIdCancelSend)->isEnabled());

    Control<QPushButton>(cut_ui::kIdCancelSend)->click();
    // The window does not wait for the send thread: the end is reported by it.
    EXPECT_TRUE(w.IsCutting());
    EXPECT_TRUE(presenter_.boxes.empty());
    EXPECT_FALSE(Control(cut_ui::kIdCancelSend)->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));
    // Whatever the send thread still posted is not a second report.
    Pump();
    // The user's own cancel is no failure to warn about.
    EXPECT_EQ(Status(), "Sending cancelled, as you asked.");
    EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.boxes.front().text.toStdString();
    EXPECT_TRUE(Control(cut_ui::kIdCut)->isEnabled());
    EXPECT_FALSE(Control(cut_ui::kIdCancelSend)->isEnabled());
    EXPECT_LT(peer.ReceivedSize(), w.DeviceText().size());
    EXPECT_NE(ToolLog().find("Send HPGL failed or cancelled via TCP"), std::string::npos);

    // Progress that was on its way when the send ended moves the bar no more.
    QCoreApplication::postEvent(&w, new cut_ui::ValueEvent(cut_ui::kEventProgress, 30));
    Pump();
    EXPECT_EQ(Control<QProgressBar>(cut_ui::kIdProgress)->value(), 0);
}

// While a send runs, a second Cut, a cut-mode change, a settings change and a
// forwarded job all leave it alone.
TEST_F(WindowSendTest, SendingIgnoresSecondCutModeChangeAndReload) {
    test_support::LoopbackCutter peer;
    MainWindow& w = StartHeldSend(peer);
    const std::string sent = w.DeviceText();

    w.StartCut();
    Control<QPushButton>(cut_ui::kIdCut)->click();
    Pump();
    EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.boxes.front().text.toStdString();
    EXPECT_EQ(Status(), "Connected, sending...");
    EXPECT_EQ(peer.Accepts(), 1);

    auto* modes = Control<QComboBox>(cut_ui::kIdCutMode);
    EXPECT_FALSE(modes->isEnabled());
    modes->setCurrentIndex(1);
    EXPECT_EQ(w.CutMode(), 0);
    EXPECT_EQ(modes->currentIndex(), 0);
    int stored = -1;
    EXPECT_FALSE(cut_core::LoadPathOptimizationMode(*store_, stored) && stored == 1);

    w.Preview()->Play();
    QCoreApplication::postEvent(&w, new cut_ui::ValueEvent(cut_ui::kEventConnectionSettingsChanged));
    Pump();
    EXPECT_TRUE(w.Preview()->IsPlaying());  // no rebuild
    EXPECT_EQ(w.DeviceText(), sent);

    EXPECT_FALSE(w.ReloadJobFromPath(Write("other.cutjob.json", window_test::JobText("Other"))));
    EXPECT_EQ(w.Job().documentName, "Open sign");
    EXPECT_TRUE(w.IsCutting());

    w.CancelSend();
    EXPECT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));
}

TEST_F(WindowSendTest, ClosingWhileCuttingAsksFirst) {
    test_support::LoopbackCutter peer;
    MainWindow& w = StartHeldSend(peer);
    w.show();

    presenter_.answerYes = false;
    EXPECT_FALSE(w.close());
    ASSERT_EQ(presenter_.questions.size(), 1u);
    EXPECT_EQ(presenter_.questions[0], "Cutting is in progress. Close anyway?");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.IsCutting());

    presenter_.answerYes = true;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(presenter_.questions.size(), 2u);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.IsCutting());
    EXPECT_EQ(Status(), "Sending cancelled, as you asked.");
    // Yes was the answer: no warning comes before the window goes.
    Pump();
    EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.boxes.front().text.toStdString();
}

// The keys do what their buttons do, against the loopback peer: Ctrl+Return
// cuts, a second one (the keypad's Enter) while sending starts nothing, Esc
// cancels.
TEST_F(WindowSendTest, KeyboardCutsAndCancels) {
    test_support::LoopbackCutter peer;
    ASSERT_TRUE(peer.Ok());
    HoldAfterFirstPacket();
    UseTcp(peer.Port());
    MainWindow& w = OpenSign();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(w.IsCutting());
    ASSERT_TRUE(peer.WaitForBytes(1));
    QTest::keyClick(&w, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(w.IsCutting());
    EXPECT_EQ(peer.Accepts(), 1);

    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));
    Pump();
    EXPECT_EQ(Status(), "Sending cancelled, as you asked.");
    EXPECT_LT(peer.ReceivedSize(), w.DeviceText().size());
    EXPECT_EQ(peer.Accepts(), 1);
}

// A cutter that drops the connection part-way: the window says how much of
// the job reached it, in the status bar on whichever tab is shown, and warns.
TEST_F(WindowSendTest, AFailureSaysHowMuchReachedTheCutter) {
    // A job far larger than both sockets' buffers, and a cutter that takes
    // nothing until the job has filled them, then resets at its first read:
    // the send cannot have finished before the reset.
    std::string paths;
    for (int i = 0; i < 4000; ++i) {
        const int x = (i % 80) * 12, y = (i / 80) * 12;
        paths += std::string(i ? "," : "") + R"({ "id": "p)" + std::to_string(i) + R"(", "d": "M)" + std::to_string(x) +
                 " " + std::to_string(y) + R"( l10 0 l0 10 l-10 0 Z" })";
    }
    test_support::LoopbackCutter::Behaviour resets;
    resets.resetAfter = 1;
    resets.startPaused = true;
    resets.receiveBuffer = 4096;
    test_support::LoopbackCutter peer(resets);
    ASSERT_TRUE(peer.Ok());
    UseTcp(peer.Port());
    MainWindow& w = Open(LoadJob(R"({ "schema": "ormelcut.cutjob.v1", "documentName": "Big", "unit": "mm",
                                      "language": "en", "paths": [)" + paths + "] }"));
    ASSERT_GT(w.DeviceText().size(), 100000u);
    w.Sidebar()->SelectTab(cut_ui::SidebarPanel::kProductionTab);
    Pump();
    w.StartCut();
    ASSERT_TRUE(w.IsCutting());
    ASSERT_TRUE(peer.WaitForAccepts(1));
    peer.Resume();
    ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));
    Pump();
    const std::string status = Status().toStdString();
    EXPECT_EQ(status.rfind("Sending failed: ", 0), 0u) << status;
    // What the cutter took, of the whole job, as the send counted it.
    const std::string of = " of " + std::to_string((w.DeviceText().size() + 512) / 1024) + " KB ";
    EXPECT_NE(status.find(of), std::string::npos) << status << " (wanted" << of << ")";
    EXPECT_NE(status.find("reached the cutter."), std::string::npos) << status;
    QLabel* bar = w.Sidebar()->StatusBar();
    EXPECT_TRUE(bar->isVisibleTo(&w));
    EXPECT_NE(bar->text().toStdString().find(status), std::string::npos);
    ASSERT_EQ(presenter_.boxes.size(), 1u);
    EXPECT_EQ(presenter_.boxes[0].text.toStdString(),
              "Send failed or cancelled. Check the device connection.\n" + status);
}

// A cutter restarted while the window was idle: the next Cut notices the
// dead connection before sending and delivers the whole job on a new one.
TEST_F(WindowSendTest, ACutterRestartedWhileIdleGetsTheNextCutWhole) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        test_support::LoopbackCutter peer;
        ASSERT_TRUE(peer.Ok());
        UseTcp(peer.Port());
        presenter_.boxes.clear();
        MainWindow& w = OpenSign();
        w.StartCut();
        ASSERT_TRUE(PumpUntil([&] { return !w.Busy(); }));
        ASSERT_TRUE(peer.WaitForBytes(w.DeviceText().size()));
        ASSERT_TRUE(peer.DropConnection(reset));

        w.StartCut();
        ASSERT_TRUE(PumpUntil([&] { return !w.Busy(); }));
        ASSERT_TRUE(peer.WaitForBytes(2 * w.DeviceText().size()));
        EXPECT_EQ(peer.Received(), w.DeviceText() + w.DeviceText());
        EXPECT_EQ(peer.Accepts(), 2);
        EXPECT_EQ(Status(), "Cut data sent successfully.");
        EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.boxes.front().text.toStdString();
    }
}

// While a send runs the status bar says how far it is (and, once the rate
// is known, how long is left) on whichever tab is shown.
TEST_F(WindowSendTest, TheStatusBarShowsHowFarTheSendIs) {
    test_support::LoopbackCutter peer;
    MainWindow& w = StartHeldSend(peer);
    w.Sidebar()->SelectTab(cut_ui::SidebarPanel::kToolSettingsTab);
    QLabel* bar = w.Sidebar()->StatusBar();
    const QRegularExpression sending(QStringLiteral("Sending [0-9]+%"));
    ASSERT_TRUE(PumpUntil([&] { return bar->text().contains(sending); })) << bar->text().toStdString();
    w.CancelSend();
    ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));
    Pump();
    EXPECT_FALSE(bar->text().contains(sending)) << bar->text().toStdString();
}

}  // namespace
