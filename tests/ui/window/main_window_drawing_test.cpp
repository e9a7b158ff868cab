// SPDX-License-Identifier: MIT
// SVG drawings in the window: handed over, opened with Ctrl+O or dropped,
// they become the window's job like a cut job does; a drawing with nothing to
// cut is refused and says why; nothing is taken while cutting.
#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "config/stored_settings.h"
#include "conversion/color_conversion.h"
#include "conversion/drawing_job.h"
#include "conversion/prepare_job.h"
#include "conversion/vendor/vendor_adapter.h"
#include "support/loopback_cutter.h"
#include "ui/panels/cut_by_color_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/preview/preview_widget.h"
#include "window_test_util.h"
#include "support/test_paths.h"

namespace {

using cut_ui::MainWindow;

// Fixture around a real MainWindow from window_test::WindowTest. presenter_ records message boxes
// and file-dialog requests and store_ holds the settings, so tests can check what the user would
// have seen.
class WindowDrawingTest : public window_test::WindowTest {
protected:
    // Path of the sample drawing in the source tree. The tests expect it to load as the document
    // "sticker-sheet.svg".
    std::string Sticker() const { return std::string(test_support::SourceDir()) + "/examples/svg/sticker-sheet.svg"; }

    // What the window would send for `job` right after loading it.
    std::string DeviceTextOf(const cut_core::CutJob& job) {
        // Runs the same preparation as a send, with tool settings from the plugin config and the
        // stored settings. A test can then compare the window's device text with a job converted
        // on its own.
        return cut_core::PrepareJob(job,
                                    cut_core::StoredJobSettings(cut_core::LoadPluginConfig(context_.pluginConfigPath),
                                                                *store_),
                                    cut_core::PrepareMode::Send)
            .deviceText;
    }

    // A drop of `urls` onto the window, as the system delivers it.
    bool Drop(const QList<QUrl>& urls) {
        // The drop carries only URLs, as a file manager's drag does.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(window_->width() / 2, window_->height() / 2);
        // Qt delivers drag-enter first, and a window that rejects it never gets the drop. So a
        // refused enter returns false without sending a drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &enter);
        if (!enter.isAccepted()) return false;
        // QDropEvent takes a QPointF position, unlike the enter event's QPoint. Whether the drop
        // is accepted reports whether the window took the file.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &drop);
        return drop.isAccepted();
    }
};

// The sample drawing is handed over in place of an open cut job. It must load as a full job: file
// name in the title, millimetres, 13 paths in the status, the same device text as converting the
// file directly, and no message box.
TEST_F(WindowDrawingTest, AHandedOverDrawingBecomesTheJobWithAColourRowPerColour) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    ASSERT_TRUE(w.ReloadJobFromPath(Sticker()));
    Pump();
    EXPECT_EQ(w.windowTitle(), "Cut Tool - sticker-sheet.svg");
    EXPECT_EQ(w.Job().unit, "mm");
    EXPECT_EQ(w.Sidebar()->StatusText(), "Loaded 13 path(s), device not connected");
    EXPECT_EQ(w.DeviceText(), DeviceTextOf(cut_core::LoadJobFromSvg(Sticker())));
    EXPECT_TRUE(w.Preview()->Model().HasMoves());

    // Cut by colour: one row per outline colour, in order of first use.
    w.Sidebar()->ColorPanel()->CutByColourSwitch()->click();
    Pump();
    std::vector<std::string> keys;
    std::vector<std::size_t> counts;
    for (const auto& row : w.Sidebar()->ColorPanel()->GetColorRows()) {
        keys.push_back(row.colorKey);
        counts.push_back(row.pathCount);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"#E63946", "#2A9D8F", "#264653", "#F4A261"}));
    // The counts follow the keys: 3+2+6+2 = 13 paths, the same 13 as in the status line.
    EXPECT_EQ(counts, (std::vector<std::size_t>{3, 2, 6, 2}));
    // Recomputes the by-colour output from the window's own rows and the stored tool settings,
    // then wraps it with the client's adapter. The window's device text must equal the result.
    const cut_core::ConversionResult byColor = cut_core::ConvertByColor(
        w.Job(), w.Sidebar()->ColorPanel()->GetColorRows(),
        cut_core::LoadStoredToolSettings(*store_, cut_core::LoadPluginConfig(context_.pluginConfigPath)).snapshot, 0,
        false);
    ASSERT_TRUE(byColor.ok) << byColor.error;
    EXPECT_EQ(w.DeviceText(), cut_core::AdapterForClient(cut_core::kClientBrevan)
                                  .WrapDeviceText(byColor.deviceText, cut_core::AdapterContext{}));
    EXPECT_TRUE(presenter_.boxes.empty());
}

// The skipped-element notice follows the status line on a line of its own, and the tool log gets
// it exactly once.
TEST_F(WindowDrawingTest, SkippedElementsAreInTheStatusLineAndTheLogOnce) {
    const std::string drawing = std::string(test_support::FixturesDir()) + "/svg_drawings/editor_layers.svg";
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    ASSERT_TRUE(w.ReloadJobFromPath(drawing));
    EXPECT_EQ(w.Sidebar()->StatusText(),
              "Loaded 2 path(s), device not connected\n1 text element(s) skipped: convert text to paths first");
    // Named by the file, not by the name the drawing program wrote into it (label.svg).
    const std::string log = ToolLog();
    const std::string said = "editor_layers.svg: 1 text element skipped: convert text to paths first";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    // find and rfind return the same position only if the line occurs once, so a repeated log
    // entry fails here.
    EXPECT_EQ(log.find(said), log.rfind(said)) << log;

    // The first window of a run says it too.
    cut_core::SetCurrentLanguage(cut_core::Language::Chinese);
    MainWindow& again = Open(cut_core::LoadJobFromSvg(drawing));
    EXPECT_EQ(again.Sidebar()->StatusText().toStdString(),
              "已加载 2 条路径，设备未连接\n已跳过 1 个文字元素：请先将文字转换为路径");
}

// Ctrl+O goes through the presenter's open dialog. openPath is the answer the fake dialog gives,
// and an empty value stands for Cancel.
TEST_F(WindowDrawingTest, CtrlOOpensADrawingOrACutJob) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    EXPECT_EQ(w.OpenShortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    w.show();
    w.activateWindow();
    // The key clicks reach the window's shortcut only once it is active, so the test waits for
    // that before pressing Ctrl+O.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    presenter_.openPath = QString::fromStdString(Sticker());
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(presenter_.openRequests.size(), 1u);
    // The request is recorded as title and filter joined by "|", and one filter offers drawings
    // and cut jobs together.
    EXPECT_EQ(presenter_.openRequests[0],
              "Open a drawing or cut job|SVG drawings and cut jobs (*.svg *.cutjob.json *.json)");
    EXPECT_EQ(w.Job().documentName, "sticker-sheet.svg");

    presenter_.openPath = QString::fromStdString(Write("next.cutjob.json", window_test::JobText("Next")));
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    // A cut-job file opens through the same shortcut. Its document name comes from the job text
    // ("Next"), not from the file name.
    EXPECT_EQ(w.Job().documentName, "Next");

    // Cancelled: nothing changes.
    presenter_.openPath.reset();
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    // The cancelled dialog still counts as a request, making three, but the job stays as it was.
    EXPECT_EQ(presenter_.openRequests.size(), 3u);
    EXPECT_EQ(w.Job().documentName, "Next");
    EXPECT_TRUE(presenter_.boxes.empty());
}

// A drawing whose every element is skipped has no paths to cut. The window keeps its old job and
// device text and shows one warning that lists each skipped kind.
TEST_F(WindowDrawingTest, ADrawingWithNothingToCutIsRefusedWithItsReasons) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    const std::string before = w.DeviceText();
    const std::string words = Write("words.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9">
<text>A</text><text>B</text><image href="x.png" width="1" height="1"/></svg>)");
    EXPECT_FALSE(w.OpenFromUser(words));
    ASSERT_EQ(presenter_.boxes.size(), 1u);
    // The box text is the file-name line, then the nothing-to-cut line, then the SkippedNotice
    // lines for the drawing's elements.
    EXPECT_EQ(presenter_.boxes[0].text,
              "words.svg could not be loaded.\nThe drawing has nothing to cut.\n"
              "2 text element(s) skipped: convert text to paths first\n"
              "1 image element(s) skipped: bitmaps cannot be cut, trace them to paths first");
    EXPECT_EQ(presenter_.boxes[0].icon, cut_ui::IPresenter::Icon::Warning);
    EXPECT_EQ(w.Job().documentName, "Logo");
    EXPECT_EQ(w.DeviceText(), before);

    // Not a drawing at all: the file's name, and the reason in the tool log.
    const std::string broken = Write("broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path");
    EXPECT_FALSE(w.OpenFromUser(broken));
    ASSERT_EQ(presenter_.boxes.size(), 2u);
    EXPECT_EQ(presenter_.boxes[1].text, "broken.svg could not be loaded.");
    EXPECT_NE(ToolLog().find("ReloadJobFromPath failed: not an SVG drawing: not well-formed XML"), std::string::npos);
    // A handed-over job that fails shows no box: the second start is told.
    EXPECT_FALSE(w.ReloadJobFromPath(words));
    EXPECT_EQ(presenter_.boxes.size(), 2u);
}

// Dropping one local drawing or cut job replaces the job just as a handover does. Anything else is
// refused at drag-enter or drop and leaves the job untouched.
TEST_F(WindowDrawingTest, DroppedFilesOpenLikeHandedOverJobs) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    EXPECT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(Sticker()))}));
    EXPECT_EQ(w.Job().documentName, "sticker-sheet.svg");
    const std::string job = Write("dropped.cutjob.json", window_test::JobText("Dropped"));
    EXPECT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(job))}));
    EXPECT_EQ(w.Job().documentName, "Dropped");

    // Only one local drawing or job file at a time is taken.
    const struct {
        const char* what;
        QList<QUrl> urls;
    } refused[] = {
        {"two files", {QUrl::fromLocalFile(QString::fromStdString(Sticker())), QUrl::fromLocalFile(QString::fromStdString(job))}},
        {"a picture", {QUrl::fromLocalFile(QString::fromStdString(Write("photo.png", "png")))}},
        {"a web address", {QUrl(QStringLiteral("https://example.com/a.svg"))}},
        {"no file", {}},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(Drop(r.urls)) << r.what;
        EXPECT_EQ(w.Job().documentName, "Dropped") << r.what;
    }
    // OpenableDroppedFile matches the .svg extension in any case, so an upper-case name still
    // counts. The path does not need to exist for this check.
    QMimeData upper;
    upper.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/SIGN.SVG"))});
    EXPECT_EQ(cut_ui::OpenableDroppedFile(upper), QStringLiteral("/x/SIGN.SVG"));
}

// A live send to a loopback TCP peer keeps the window cutting. Meanwhile drop, open-from-user,
// Ctrl+O and handover are all refused without a dialog or a box.
TEST_F(WindowDrawingTest, NothingIsTakenWhileCutting) {
    test_support::LoopbackCutter peer;
    ASSERT_TRUE(peer.Ok());
    // Every packet after the first waits, so the send runs until cancelled.
    context_.sendOptions.channelTiming.defaultInterPacketMs = 600000;
    // The saved connection settings point the window at the loopback peer's host and port.
    cut_core::ConnectionSettings s;
    s.portType = 2;
    s.tcpHost = "127.0.0.1";
    s.tcpPort = peer.Port();
    ASSERT_TRUE(cut_core::SaveConnectionSettingsToRegistry(*store_, s));
    MainWindow& w = Open(cut_core::LoadCutJob(std::string(test_support::SourceDir()) + "/examples/jobs/sign.cutjob.json"));
    w.StartCut();
    ASSERT_TRUE(w.IsCutting());
    // Waiting for the first byte makes sure the send has really started before the refusals are
    // tried.
    ASSERT_TRUE(peer.WaitForBytes(1));

    EXPECT_FALSE(Drop({QUrl::fromLocalFile(QString::fromStdString(Sticker()))}));
    EXPECT_FALSE(w.OpenFromUser(Sticker()));
    presenter_.openPath = QString::fromStdString(Sticker());
    w.OpenFile();
    // While cutting, OpenFile does not even ask the presenter for a path.
    EXPECT_TRUE(presenter_.openRequests.empty());
    EXPECT_FALSE(w.ReloadJobFromPath(Sticker()));
    EXPECT_NE(w.Job().documentName, "sticker-sheet.svg");
    EXPECT_TRUE(presenter_.boxes.empty());

    w.CancelSend();
    // Cancelling ends the send through the event loop, so the loop is pumped until IsCutting turns
    // false before a drop is accepted again.
    ASSERT_TRUE(PumpUntil([&] { return !w.IsCutting(); }));
    EXPECT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(Sticker()))}));
    EXPECT_EQ(w.Job().documentName, "sticker-sheet.svg");
}

}  // namespace
