// SPDX-License-Identifier: MIT
// The tool's one top-level window: the sidebar on the left, the preview with
// its playback and cut controls on the right. It owns the job and both
// converted texts and rebuilds them when a setting that affects them changes.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QKeySequence>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/send_controller.h"
#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"
#include "production/production_job.h"
#include "ui/common/ui_context.h"
#include "ui/window/main_window_layout.h"
#include "ui/window/rebuild_runner.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSlider;

namespace cut_ui {

class HpglPreview;
class SidebarPanel;

// Command identifiers of the child controls, kept in each control's
// "controlId" property.
enum MainWindowControlId : int {
    kIdPreview = 1001,
    kIdPlayPause = 1003,
    kIdReset = 1004,
    kIdFitWindow = 1005,
    kIdSave = 1006,
    kIdClose = 1007,
    kIdSpeedTrackbar = 1008,
    kIdCut = 1009,
    kIdCancelSend = 1010,
    kIdProgress = 1011,
    kIdCutMode = 1012,
};

// "Cut Tool - Logo"; "Cut Tool" for an untitled document; the edge-cutting
// prefix for scan-and-cut jobs. Current language.
QString WindowTitleFor(const cut_core::CutJob& job);
// "Loaded 3 path(s), device not connected" in the current language; for a
// drawing that left elements out, a line per kind of them follows.
QString StatusTextFor(const cut_core::CutJob& job);
// The file a drop brings that the window can open: exactly one local file
// named *.svg or *.json (a cut job); nothing otherwise.
std::optional<QString> OpenableDroppedFile(const QMimeData& data);
// The window font: a sans family at a character height of 16 pixels.
QFont MainWindowFont();
// The width `text` needs in `font` on a screen of `scale` device pixels per
// pixel: glyphs are laid out at the device size there, which may round wider.
int TextPixelWidth(const QFont& font, const QString& text, double scale);
// The widths of the window's own texts in the current language, as the
// layout takes them (`scanAndCut`: the Cut button says "Edge Cutting").
MainWindowTextWidths MeasureMainWindowTexts(const QFont& font, double scale, bool scanAndCut);
// A production failure worded in the current language, numbers in mm.
QString ProductionProblemText(const cut_core::production::ProductionJob& produced);

// The file name the save dialog proposes: the job's document name made safe
// for every file system, with ".plt"; "cut-output.plt" for an untitled job.
QString ProposedPltFileName(const cut_core::CutJob& job);

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "OrmelCutToolMainWindow";

    MainWindow(const UiContext& context, const cut_core::CutJob& job, std::string deviceText,
               std::string previewText);
    ~MainWindow() override;

    // False when a part of the window could not be created (the error box was shown).
    bool Created() const { return created_; }

    // Shows the window, paints it and posts the bring-to-front event.
    void ShowMainWindow();
    // A job handed over by a second start, a cut job file or an SVG drawing;
    // false while cutting or when the job cannot be loaded (the answer to the
    // sender).
    bool ReloadJobFromPath(const std::string& path);
    // A file the user opened (Ctrl+O) or dropped: loaded as a handed-over
    // job, and when it cannot be, a box says so. Nothing while cutting.
    bool OpenFromUser(const std::string& path);
    // Ctrl+O: the open dialog for a drawing or a cut job.
    void OpenFile();
    QKeySequence OpenShortcut() const;
    // Restore when minimised, raise and activate.
    void BringToFront();

    // Converts the job again with the current settings, beside the event
    // loop: the texts, the preview and the production problem follow when
    // the conversion ends, unless a newer request came meanwhile. A failed
    // conversion shows the warning box and keeps every text.
    void RebuildTexts();
    // A conversion was asked for and its result is not shown yet.
    bool RebuildPending() const { return rebuildShown_ != rebuildAsked_; }
    // The Cut command is waiting for the conversion it needs.
    bool CutPending() const { return cutPending_; }
    // Writes the device text to a file the user chooses.
    void SaveAsPlt();
    // Every control text, the cut-mode list, the title and the font again.
    void ApplyTexts();
    QString WindowTitle() const { return WindowTitleFor(*job_); }
    QString StatusText() const { return StatusTextFor(*job_); }

    // The Cut and Cancel Send commands and the send-finished handler.
    void StartCut();
    // The production tab's test cut: the pattern alone with the current tool settings.
    void StartTestCut();
    // "Cut from Here" on a preview sub-path: the job from that path on, after
    // the user confirms how much that is.
    void CutFromHere(int subPath);
    // Why the production choices cannot be used now (empty when they can).
    const QString& ProductionProblem() const { return productionProblem_; }
    void CancelSend();
    void OnSendFinished(bool success);
    // Whether a cut is under way or waiting to start: a handed-over job is refused then.
    bool Busy() const { return cutting_ || cutPending_; }

    const cut_core::CutJob& Job() const { return *job_; }
    const std::string& DeviceText() const { return deviceText_; }
    const std::string& PreviewText() const { return previewText_; }
    const std::vector<cut_core::ScanCutPart>& ScanSegments() const { return scanSegments_; }
    int CutMode() const { return cutMode_; }
    bool IsCutting() const { return cutting_; }
    SidebarPanel* Sidebar() const { return sidebar_; }
    HpglPreview* Preview() const { return preview_; }
    // The child control with a command identifier above (null if unknown).
    QWidget* Control(int controlId) const;
    // The keyboard shortcut of a button (Save, Cut, Cancel Send, Close); empty for others.
    QKeySequence ShortcutOf(int controlId) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Notifier;

    void CreateControls();
    void LayoutControls();
    // The least size at which every text fits and nothing overlaps, for the
    // current language, scale and sidebar.
    void UpdateMinimumSize();
    void CreateShortcuts();
    void ApplyAccessibleTexts();
    void RestorePlacement();
    void StorePlacement();
    void UpdatePlayButtonText();
    void SetIdleControls();
    void OnCutModeChanged(int index);
    void OnSpeedChanged(int value, bool store);
    void LoadPreview();
    void OnRebuildFinished(RebuildResult result);
    // Runs `action` once the texts belong to the settings on screen: now, or
    // when the conversion under way ends (replacing an action already waiting).
    void WhenTextsCurrent(std::function<void()> action);
    void CutNow();
    void SaveNow();
    // Shows whether a conversion is under way.
    void UpdateBusy();
    // The status bar's notices: a conversion under way, the time a send has
    // left, a production problem, what the drawing left out.
    void UpdateNotice();
    void UpdateTimeLeft(int percent);
    // A job wider than the media it is cut on (the production tab's width).
    void CheckMediaWidth();
    // The colour rows decide the cut (the switch on the colour tab).
    bool CutsByColour() const;
    // The Cut row's title says how the job will be cut.
    void UpdateCutTitle();
    // The settings the conversions use now: the sidebar's tools, the cut
    // mode, the device type and, on the colour tab, the colour rows.
    cut_core::JobSettings CurrentJobSettings() const;
    cut_core::production::ProductionOptions CurrentProductionOptions() const;
    // Connects and hands the text (or the scan-and-cut parts) to the send thread.
    void SendText(const std::string& payload, const std::vector<cut_core::ScanCutPart>& parts);
    void ShowPreviewMenu(const QPoint& pos);
    void ShowBox(const QString& text, int icon);
    // Loads `path` as the window's job; the failed job (for its error and
    // what it skipped) when it cannot.
    bool LoadJobFile(const std::string& path, cut_core::CutJob* failed);
    std::string DisplayUnit() const;

    UiContext context_;
    // Shared with a conversion running beside the event loop; replaced, never
    // changed, when another job is loaded.
    std::shared_ptr<const cut_core::CutJob> job_;
    std::string deviceText_;
    std::string previewText_;
    std::vector<cut_core::ScanCutPart> scanSegments_;
    QString productionProblem_;
    int cutMode_ = 0;
    bool cutting_ = false;
    bool closing_ = false;  // Yes to closing while cutting: the send's end is not announced
    bool created_ = true;
    // Set once the window has been on screen: only then is its place worth keeping.
    bool placed_ = false;
    QFont font_;

    SidebarPanel* sidebar_ = nullptr;
    HpglPreview* preview_ = nullptr;
    QGroupBox* previewGroup_ = nullptr;
    QGroupBox* cutGroup_ = nullptr;
    QPushButton* cut_ = nullptr;
    QPushButton* cancelSend_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* playPause_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* fit_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* cutModeLabel_ = nullptr;
    QComboBox* cutModeList_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    QSlider* trackbar_ = nullptr;

    struct ButtonShortcut {
        int controlId;
        QShortcut* shortcut;
    };
    std::vector<ButtonShortcut> shortcuts_;
    QShortcut* openShortcut_ = nullptr;

    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<cut_core::SendController> controller_;
    std::unique_ptr<RebuildRunner> rebuilds_;
    std::uint64_t rebuildAsked_ = 0;  // the newest conversion asked for
    std::uint64_t rebuildShown_ = 0;  // the one whose texts are shown
    bool textsOk_ = true;             // the last conversion succeeded
    bool staleAfterCut_ = false;      // settings changed while cutting
    bool cutPending_ = false;
    std::function<void()> afterRebuild_;
    // The send under way: since when, what the status bar says of it.
    QElapsedTimer sendClock_;
    QString timeLeft_;
    QString mediaWarning_;
    bool cancelledByUser_ = false;
};

// The window, or null when it could not be created.
std::unique_ptr<MainWindow> CreateMainWindow(const UiContext& context, const cut_core::CutJob& job,
                                             const std::string& deviceText, const std::string& previewText);

}  // namespace cut_ui
