// SPDX-License-Identifier: MIT
#include "ui/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSlider>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

#include "config/plugin_config.h"
#include "config/settings.h"
#include "conversion/drawing_job.h"
#include "conversion/prepare_job.h"
#include "production/command_options.h"
#include "log/logger.h"
#include "ui/common/presenter.h"
#include "ui/common/qt_translations.h"
#include "ui/common/ui_events.h"
#include "ui/panels/cut_by_color_panel.h"
#include "ui/panels/production_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/panels/tool_settings_panel.h"
#include "ui/preview/preview_widget.h"
#include "ui/texts.h"
#include "ui/window/button_icons.h"
#include "ui/window/main_window_layout.h"

namespace cut_ui {
namespace {

// The starting size before RestorePlacement; kDefaultAnimSpeed is used when no speed is stored and
// lies within the trackbar's 1..100.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr int kDefaultAnimSpeed = 50;

using cut_core::TextKey;

// T reads the numbered table and X the extra table; both convert the current language's UTF-8 text
// to QString.
QString T(TextKey key) { return QString::fromStdString(cut_core::Text(key)); }
QString X(cut_core::ExtraText key) { return QString::fromStdString(cut_core::Text(key)); }

// Millimetres for messages: "120", "30.5".
QString Mm(double v) {
    // Two decimals, then trailing zeros and a bare dot dropped: 120.00 gives "120", 30.50 gives
    // "30.5", 0.00 gives "0".
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

// "934 KB", "1.2 MB", "512 B": how much of a job reached the cutter.
QString ByteSize(std::size_t bytes) {
    // Under 1024 bytes the count is exact. In the KB range, adding 512 rounds to the nearest KB:
    // 955000 gives 955512 / 1024 = 933 KB. Larger sizes get one decimal of MB.
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024) return QString::number((bytes + 512) / 1024) + QStringLiteral(" KB");
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// A null widget is skipped, so every control can be placed from the layout without checks.
void Place(QWidget* w, const LayoutRect& r) {
    if (w) w->setGeometry(r.x, r.y, r.width, r.height);
}

}  // namespace

// Posts the send thread's reports to the window; Qt queues them for the UI
// thread, as PostMessage did.
class MainWindow::Notifier final : public cut_core::ISendNotifier {
public:
    // The send thread calls these; postEvent queues a ValueEvent that customEvent handles on the
    // window's thread. Success travels as 1 or 0 and is read back there as v != 0.
    explicit Notifier(QObject* target) : target_(target) {}
    void PostProgressReset() override { Post(kEventProgressReset, 0); }
    void PostProgress(int percent) override { Post(kEventProgress, percent); }
    void PostSendFinished(bool success) override { Post(kEventSendFinished, success ? 1 : 0); }

private:
    // postEvent takes ownership of the new event, so nothing here deletes it.
    void Post(int type, int value) { QCoreApplication::postEvent(target_, new ValueEvent(type, value)); }
    QObject* target_;
};

// A finished conversion on its way to the window's thread.
class RebuildFinishedEvent final : public QEvent {
public:
    // The result is moved in here and moved out again in customEvent, which casts back to this
    // type by kEventRebuildFinished.
    explicit RebuildFinishedEvent(RebuildResult result)
        : QEvent(static_cast<QEvent::Type>(kEventRebuildFinished)), result(std::move(result)) {}
    RebuildResult result;
};

// With a name "logo" the title is the prefix plus "logo". An empty name or "untitled" in any
// letter case gives the prefix alone, with its trailing " - " removed.
QString WindowTitleFor(const cut_core::CutJob& job) {
    const QString prefix = T(job.isScanAndCut ? TextKey::ScanCutWindowTitle : TextKey::WindowTitle);
    const QString name = QString::fromStdString(job.documentName);
    if (!name.isEmpty() && name.toLower() != QLatin1String("untitled")) return prefix + name;
    QString bare = prefix;
    if (bare.endsWith(QLatin1String(" - "))) bare.chop(3);
    return bare;
}

// The "%u" in the loaded text becomes the path count. The skipped-elements notice, when there is
// one, follows on its own line.
QString StatusTextFor(const cut_core::CutJob& job) {
    QString text = T(TextKey::StatusLoaded);
    text.replace(QLatin1String("%u"), QString::number(job.pathCount));
    if (const std::string skipped = cut_core::SkippedNotice(job.skipped); !skipped.empty())
        text += QLatin1Char('\n') + QString::fromStdString(skipped);
    return text;
}

// Only a drop of exactly one local file with an svg or json suffix, in any case, is accepted. The
// suffix is what follows the last dot, so "a.cutjob.json" counts as json.
std::optional<QString> OpenableDroppedFile(const QMimeData& data) {
    if (!data.hasUrls() || data.urls().size() != 1) return std::nullopt;
    const QUrl url = data.urls().front();
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("json")) return std::nullopt;
    return path;
}

// A pixel size, not a point size, so the widths MeasureMainWindowTexts takes match what the
// controls draw.
QFont MainWindowFont() {
    QFont font;
    // The design's face where it exists; otherwise WenQuanYi Micro Hei, whose
    // Latin is narrow enough for "Cancel Send" in its 86-pixel button and
    // which draws the Chinese texts in the same face.
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    return font;
}

// Text is measured at the logical size and, on scaled screens, also at the scaled device size
// divided back by the scale. The larger value wins. For example, with scale 1.5 a 16-pixel font is
// measured at 24 pixels; 90 device pixels / 1.5 = 60 beats a logical 58. ceil rounds up so the
// text is not clipped.
int TextPixelWidth(const QFont& font, const QString& text, double scale) {
    qreal width = QFontMetricsF(font).horizontalAdvance(text);
    if (scale > 1.0) {
        QFont device = font;
        if (font.pixelSize() > 0) device.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * scale)));
        else device.setPointSizeF(font.pointSizeF() * scale);
        width = std::max(width, QFontMetricsF(device).horizontalAdvance(text) / scale);
    }
    return static_cast<int>(std::ceil(width));
}

// Each width is the widest text the control can show. Play takes the wider of Play and Pause
// because the button switches between them, and the cut mode list takes the wider of its two
// items. The layout functions size the controls from these.
MainWindowTextWidths MeasureMainWindowTexts(const QFont& font, double scale, bool scanAndCut) {
    const auto w = [&](const QString& text) { return TextPixelWidth(font, text, scale); };
    MainWindowTextWidths t;
    t.cut = w(T(scanAndCut ? TextKey::ScanCutButton : TextKey::CutButton));
    t.cancelSend = w(T(TextKey::CancelSendButton));
    t.play = std::max(w(T(TextKey::PlayButton)), w(T(TextKey::PauseButton)));
    t.reset = w(T(TextKey::ResetButton));
    t.fit = w(T(TextKey::FitButton));
    t.save = w(T(TextKey::SaveButton));
    t.close = w(T(TextKey::CloseButton));
    t.cutModeLabel = w(QString::fromStdString(cut_core::LabelWithColon(cut_core::Text(TextKey::CutMode))));
    t.cutModeItem = std::max(w(T(TextKey::CutModeDefault)), w(T(TextKey::CutModeAuto)));
    t.speedLabel = w(T(TextKey::PlaySpeed));
    t.previewHint = w(T(TextKey::PreviewHint));
    return t;
}

// The first `count` failure values fill "%1", "%2", ... as millimetres; with fewer values the
// remaining placeholders stay. For example, JobWiderThanMedia with values {650, 610.5} gets "650"
// and "610.5".
QString ProductionProblemText(const cut_core::production::ProductionJob& produced) {
    using cut_core::ExtraText;
    using Problem = cut_core::production::ProductionProblem;
    const std::vector<double>& v = produced.failure.values;
    auto with = [&](ExtraText key, int count) {
        QString text = X(key);
        for (int i = 0; i < count && i < static_cast<int>(v.size()); ++i) {
            text.replace(QStringLiteral("%") + QString::number(i + 1), Mm(v[static_cast<std::size_t>(i)]));
        }
        return text;
    };
    QString detail;
    switch (produced.failure.problem) {
        case Problem::JobWiderThanMedia: detail = with(ExtraText::JobWiderThanMedia, 2); break;
        case Problem::GridWiderThanMedia: detail = with(ExtraText::GridWiderThanMedia, 3); break;
        case Problem::WeedBoxWiderThanMedia: detail = with(ExtraText::WeedBoxWiderThanMedia, 2); break;
        case Problem::ScanAndCut: detail = X(ExtraText::NotForScanAndCut); break;
        case Problem::NoColourForPath: detail = X(ExtraText::NoColourForPath); break;
        case Problem::StalePath: detail = X(ExtraText::StalePath); break;
        default: detail = QString::fromStdString(produced.error); break;  // values the tab never offers
    }
    // The chosen detail then fills the "%1" of the outer ProductionUnusable text.
    return X(ExtraText::ProductionUnusable).replace(QLatin1String("%1"), detail);
}

// Builds a safe file name from the document name. For example, "  My: logo.plt " is trimmed, ":"
// becomes "_", and ".plt" is stripped and put back, giving "My_ logo.plt". An empty or "untitled"
// name, or one that ends up empty, gives cut-output.plt.
QString ProposedPltFileName(const cut_core::CutJob& job) {
    const QString fallback = QStringLiteral("cut-output.plt");
    QString name = QString::fromStdString(job.documentName).trimmed();
    if (name.isEmpty() || name.toLower() == QLatin1String("untitled")) return fallback;
    // Characters no file system here or on Windows takes in a name, and
    // control characters, become "_".
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c)) c = QLatin1Char('_');
    }
    // A leading dot hides the file; Windows drops trailing dots and spaces.
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace())) name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace())) name.chop(1);
    // The suffix is stripped here so the one appended at the end is not doubled.
    if (name.endsWith(QLatin1String(".plt"), Qt::CaseInsensitive)) name.chop(4);
    // Room for the suffix within every file system's 255-byte limit, without
    // cutting a character in two.
    constexpr int kMaxNameBytes = 200;
    // The limit counts UTF-8 bytes. When the last unit is a low surrogate, both halves of the pair
    // are chopped together.
    while (name.toUtf8().size() > kMaxNameBytes) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    }
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace())) name.chop(1);
    if (name.isEmpty()) return fallback;
    // Device names that Windows will not create as files, with or without an extension.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList reserved = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL")};
    // Matches COM1..COM9 and LPT1..LPT9; a 0 or a longer stem such as COM10 is not matched.
    const bool numbered = stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
                          stem.back() >= QLatin1Char('1') && stem.back() <= QLatin1Char('9');
    if (reserved.contains(stem) || numbered) name.prepend(QLatin1Char('_'));
    return name + QStringLiteral(".plt");
}

// The job is copied once into a shared pointer to const, and rebuild requests share it. An empty
// preview text falls back to the device text.
MainWindow::MainWindow(const UiContext& context, const cut_core::CutJob& job, std::string deviceText,
                       std::string previewText)
    : context_(context), job_(std::make_shared<const cut_core::CutJob>(job)), deviceText_(std::move(deviceText)), previewText_(std::move(previewText)) {
    if (previewText_.empty()) previewText_ = deviceText_;
    setObjectName(kObjectName);
    // The window is owned through the unique_ptr CreateMainWindow returns, so closing it must not
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The channel reads the serial and TCP sections from the same file as the panels.
    cut_core::SendControllerOptions options = context_.sendOptions;
    options.pluginConfigPath = context_.pluginConfigPath;
    // The controller gets its own copy of the options, with the config path filled in.
    controller_ = std::make_unique<cut_core::SendController>(std::move(options));
    notifier_ = std::make_unique<Notifier>(this);
    // Finished conversions come back as events: their texts are shown on the
    // window's own thread.
    rebuilds_ = std::make_unique<RebuildRunner>([this](RebuildResult result) {
        QCoreApplication::postEvent(this, new RebuildFinishedEvent(std::move(result)));
    });

    setWindowTitle(WindowTitle());
    setAcceptDrops(true);
    const QIcon appIcon = QApplication::windowIcon();
    // The application's icon when one is set, otherwise the Cut button's icon.
    setWindowIcon(appIcon.isNull() ? CutButtonIcon(context_.iconSearchDir) : appIcon);
    resize(kWindowWidth, kWindowHeight);
    // CreateControls sets the minimum size (through ApplyTexts), which RestorePlacement then uses
    // in expandedTo.
    CreateControls();
    RestorePlacement();
}

MainWindow::~MainWindow() {
    // A conversion under way posts to this object: it ends first.
    rebuilds_.reset();
    // Only edits not yet stored (a host typed but never left): every value is
    // written when it changes, and writing them all again here would undo
    // what another window stored in the meantime.
    if (sidebar_) {
        // The sidebar is a child widget and is still alive here, because QWidget deletes its
        // children only after this destructor body has run.
        sidebar_->SaveConnectionSettings();
        sidebar_->ApplyToolSettings();
    }
    // The window's own place is its to keep: stored as it closes.
    StorePlacement();
    // The send thread posts to this object: it must be gone before the object is.
    controller_->DisconnectAll();
    // The controller is dropped only after DisconnectAll has ended its channels.
    controller_.reset();
}

// When the sidebar cannot be built, created_ is cleared and the box is shown. Every later step
// needs the sidebar, so construction stops early, and CreateMainWindow then returns null.
void MainWindow::CreateControls() {
    font_ = MainWindowFont();
    setFont(font_);

    try {
        sidebar_ = new SidebarPanel(this, this, context_, font_);
        sidebar_->setGeometry(0, 0, kSidebarWidth, 100);
        if (CutByColorPanel* colors = sidebar_->ColorPanel()) {
            colors->SetJob(*job_, cut_core::LoadPluginConfig(context_.pluginConfigPath));
            // Cutting by colour starts off when there is no settings store. The change handler
            // stores each change and refreshes the Cut group's title.
            colors->SetCutByColour(context_.settings && cut_core::LoadCutByColour(*context_.settings));
            connect(colors, &CutByColorPanel::CutByColourChanged, this, [this](bool on) {
                if (context_.settings) cut_core::SaveCutByColour(*context_.settings, on);
                UpdateCutTitle();
            });
        }
    } catch (const std::exception&) {
        delete sidebar_;
        sidebar_ = nullptr;
        created_ = false;
        ShowBox(T(TextKey::ConnectionPanelFailed), static_cast<int>(IPresenter::Icon::Error));
        return;
    }

    // The position and size given here are replaced by LayoutControls at the end of
    // CreateControls.
    preview_ = CreateHpglPreview(this, 564, 34, 100, 100, kIdPreview);
    // Shown as the job lies on the material, not as the cutter's axes run.
    preview_->SetAxesSwapped(cut_core::kHostDeviceGeometry.swapsAxes);
    preview_->SetNotifyTarget(this);
    preview_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(preview_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowPreviewMenu(pos); });
    if (ProductionPanel* production = sidebar_->Production()) {
        connect(production, &ProductionPanel::TestCutRequested, this, [this] { StartTestCut(); });
    }

    previewGroup_ = new QGroupBox(this);
    previewGroup_->setObjectName(QStringLiteral("previewGroup"));
    cutGroup_ = new QGroupBox(this);
    cutGroup_->setObjectName(QStringLiteral("cutGroup"));

    // Every button is made the same way. The controlId property carries its id, and autoDefault is
    // off so no button acts as a default button.
    auto button = [this](int id, const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("controlId", id);
        b->setAutoDefault(false);
        return b;
    };
    cut_ = button(kIdCut, "cutButton");
    cut_->setIcon(CutButtonIcon(context_.iconSearchDir));
    cancelSend_ = button(kIdCancelSend, "cancelSendButton");

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setProperty("controlId", kIdProgress);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);

    playPause_ = button(kIdPlayPause, "playPauseButton");
    reset_ = button(kIdReset, "resetButton");
    fit_ = button(kIdFitWindow, "fitWindowButton");
    save_ = button(kIdSave, "saveButton");
    save_->setIcon(SaveButtonIcon(context_.iconSearchDir));
    close_ = button(kIdClose, "closeButton");

    cutModeLabel_ = new QLabel(this);
    cutModeLabel_->setObjectName(QStringLiteral("cutModeLabel"));
    cutModeList_ = new QComboBox(this);
    cutModeList_->setObjectName(QStringLiteral("cutModeList"));
    cutModeList_->setProperty("controlId", kIdCutMode);
    speedLabel_ = new QLabel(this);
    speedLabel_->setObjectName(QStringLiteral("speedLabel"));
    trackbar_ = new QSlider(Qt::Horizontal, this);
    trackbar_->setObjectName(QStringLiteral("speedTrackbar"));
    trackbar_->setProperty("controlId", kIdSpeedTrackbar);
    // The speed runs from 1 to 100, so zero can never be set.
    trackbar_->setRange(1, 100);
    trackbar_->setTickPosition(QSlider::TicksBelow);
    trackbar_->setTickInterval(10);

    // Stored choices; the readers leave the defaults when nothing valid is stored.
    int mode = 0;
    int speed = kDefaultAnimSpeed;
    if (context_.settings) {
        cut_core::LoadPathOptimizationMode(*context_.settings, mode);
        cut_core::LoadPreviewAnimSpeed(*context_.settings, speed);
    }
    // Any stored mode other than 1 becomes the default mode 0.
    cutMode_ = mode == 1 ? 1 : 0;
    // QSlider clamps a stored speed outside 1..100. No handlers are connected yet, so loading
    // stores nothing back.
    trackbar_->setValue(speed);

    preview_->SetFont(font_);
    preview_->SetAnimationSpeed(trackbar_->value());
    preview_->SetUnits(DisplayUnit());
    sidebar_->SetUnits(DisplayUnit());

    // ApplyTexts fills the cut mode list with its signals blocked, selecting cutMode_ because the
    // list starts with no selection.
    ApplyTexts();
    sidebar_->SetStatusText(StatusText());
    SetIdleControls();

    connect(playPause_, &QPushButton::clicked, this, [this] {
        if (preview_->IsPlaying()) preview_->Pause();
        else preview_->Play();
        UpdatePlayButtonText();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        preview_->ResetAnimation();
        UpdatePlayButtonText();
    });
    connect(fit_, &QPushButton::clicked, this, [this] { preview_->FitToWindow(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveAsPlt(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    connect(cut_, &QPushButton::clicked, this, [this] { StartCut(); });
    connect(cancelSend_, &QPushButton::clicked, this, [this] { CancelSend(); });
    connect(cutModeList_, &QComboBox::currentIndexChanged, this, [this](int index) { OnCutModeChanged(index); });
    // While the slider is dragged, changes only reach the preview. Keyboard and click changes are
    // stored at once, and the release stores the final value.
    connect(trackbar_, &QSlider::valueChanged, this, [this](int v) { OnSpeedChanged(v, !trackbar_->isSliderDown()); });
    connect(trackbar_, &QSlider::sliderReleased, this, [this] { OnSpeedChanged(trackbar_->value(), true); });

    CreateShortcuts();
    ApplyAccessibleTexts();
    LayoutControls();
    // The preview's HPGL is parsed when the event loop reaches this event, not in the constructor.
    QCoreApplication::postEvent(this, new ValueEvent(kEventLoadPreview));
}

// shortcuts_ pairs each shortcut with its button's id so ShortcutOf can name the keys in the
// tooltips. Cut has two rows, for Return and the keypad's Enter.
void MainWindow::CreateShortcuts() {
    // Each key clicks its button, so it does exactly what the button does and
    // nothing while the button is disabled (Cut while sending, Cancel Send
    // while idle).
    const struct {
        int id;
        QPushButton* button;
        QKeySequence keys;
    } table[] = {{kIdSave, save_, QKeySequence(Qt::CTRL | Qt::Key_S)},
                 {kIdCut, cut_, QKeySequence(Qt::CTRL | Qt::Key_Return)},
                 {kIdCut, cut_, QKeySequence(Qt::CTRL | Qt::Key_Enter)},  // the keypad's Enter
                 {kIdCancelSend, cancelSend_, QKeySequence(Qt::Key_Escape)},
                 {kIdClose, close_, QKeySequence(Qt::CTRL | Qt::Key_W)}};
    for (const auto& row : table) {
        auto* shortcut = new QShortcut(row.keys, this);
        // WindowShortcut keeps the keys working wherever focus is within this window, and only
        // there.
        shortcut->setContext(Qt::WindowShortcut);
        QPushButton* button = row.button;
        // The button is the connection's context, so the connection ends if the button is
        // destroyed.
        connect(shortcut, &QShortcut::activated, button, [button] { button->click(); });
        shortcuts_.push_back({row.id, shortcut});
    }
    // Open has no button of its own: the key and a drop onto the window.
    openShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    openShortcut_->setContext(Qt::WindowShortcut);
    connect(openShortcut_, &QShortcut::activated, this, [this] { OpenFile(); });
}

// An empty sequence before CreateShortcuts has run.
QKeySequence MainWindow::OpenShortcut() const { return openShortcut_ ? openShortcut_->key() : QKeySequence(); }

// The first matching row wins, so Cut reports Ctrl+Return, not the keypad's Enter. An id with no
// shortcut gives an empty sequence.
QKeySequence MainWindow::ShortcutOf(int controlId) const {
    for (const auto& s : shortcuts_) {
        if (s.controlId == controlId) return s.shortcut->key();
    }
    return {};
}

// Also run again from ApplyTexts, so after a language change the tooltips read the new button
// texts. A tooltip is the button's text, a line break, then the shortcut text with "%1" replaced
// by the native key names.
void MainWindow::ApplyAccessibleTexts() {
    // Buttons announce their text; the other controls their label, or what
    // they show when they have none.
    cutModeLabel_->setBuddy(cutModeList_);
    speedLabel_->setBuddy(trackbar_);
    cutModeList_->setAccessibleName(T(TextKey::CutMode));
    trackbar_->setAccessibleName(QString::fromStdString(cut_core::Text(cut_core::ExtraText::PreviewSpeed)));
    progress_->setAccessibleName(QString::fromStdString(cut_core::Text(cut_core::ExtraText::SendProgress)));
    preview_->setAccessibleName(T(TextKey::PreviewGroup));
    const QString tip = QString::fromStdString(cut_core::Text(cut_core::ExtraText::ShortcutTip));
    for (int id : {kIdSave, kIdCut, kIdCancelSend, kIdClose}) {
        auto* button = qobject_cast<QPushButton*>(Control(id));
        const QString keys = ShortcutOf(id).toString(QKeySequence::NativeText);
        if (button) button->setToolTip(button->text() + QLatin1Char('\n') + QString(tip).replace(QLatin1String("%1"), keys));
    }
}

// Nothing happens without a store or a valid stored placement. The stored size is raised to the
// minimum size. For example, a window stored at x = 3000 on a screen that is gone intersects no
// available area, so only its size is restored.
void MainWindow::RestorePlacement() {
    cut_core::WindowPlacement stored;
    if (!context_.settings || !cut_core::LoadWindowPlacement(*context_.settings, stored)) return;
    const QSize size = QSize(stored.width, stored.height).expandedTo(minimumSize());
    // The old place only when a screen still shows the top of the window
    // (a screen may have been unplugged since); otherwise the system's place.
    const QRect titleStrip(stored.x, stored.y, std::min(size.width(), 200), 40);
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(titleStrip)) onScreen = true;
    }
    if (onScreen) setGeometry(QRect(QPoint(stored.x, stored.y), size));
    else resize(size);
    // Maximising comes after the geometry, so the stored geometry is the size it goes back to.
    if (stored.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::StorePlacement() {
    // placed_ is set on the first show, so a window that was never shown leaves the stored
    // placement alone.
    if (!placed_ || !context_.settings) return;
    cut_core::WindowPlacement p;
    // Full screen also takes the normal geometry, but only a maximised window is stored as
    // maximised.
    const bool maximized = isMaximized() || isFullScreen();
    // A maximised window keeps the size it goes back to.
    const QRect normal = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
    p.x = normal.x();
    p.y = normal.y();
    p.width = normal.width();
    p.height = normal.height();
    p.maximized = isMaximized();
    cut_core::SaveWindowPlacement(*context_.settings, p);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placed_ = true;
}

// The minimum follows the texts' widths and the sidebar's hinted height. Without a sidebar nothing
// is set.
void MainWindow::UpdateMinimumSize() {
    if (!sidebar_) return;
    const MainWindowTextWidths texts = MeasureMainWindowTexts(font_, devicePixelRatioF(), job_->isScanAndCut);
    const LayoutSize least = MinimumMainWindowSize(texts, sidebar_->minimumSizeHint().height());
    setMinimumSize(least.width, least.height);
}

// Maps the control ids to this window's own widgets. Any other id gives null, which callers such
// as ApplyAccessibleTexts check.
QWidget* MainWindow::Control(int controlId) const {
    switch (controlId) {
        case kIdPreview: return preview_;
        case kIdPlayPause: return playPause_;
        case kIdReset: return reset_;
        case kIdFitWindow: return fit_;
        case kIdSave: return save_;
        case kIdClose: return close_;
        case kIdSpeedTrackbar: return trackbar_;
        case kIdCut: return cut_;
        case kIdCancelSend: return cancelSend_;
        case kIdProgress: return progress_;
        case kIdCutMode: return cutModeList_;
        default: return nullptr;
    }
}

// The job's display unit when it has one, otherwise its unit.
std::string MainWindow::DisplayUnit() const { return job_->displayUnit.empty() ? job_->unit : job_->displayUnit; }

void MainWindow::ShowBox(const QString& text, int icon) {
    PresenterOf(context_).ShowMessage(this, text, static_cast<IPresenter::Icon>(icon));
}

// Every rectangle comes from ComputeMainWindowLayout for the current size, and the layout also
// decides whether the progress bar is shown.
void MainWindow::LayoutControls() {
    if (!sidebar_) return;
    const MainWindowLayout l =
        ComputeMainWindowLayout(width(), height(), MeasureMainWindowTexts(font_, devicePixelRatioF(), job_->isScanAndCut));
    Place(sidebar_, l.sidebar);
    Place(preview_, l.preview);
    Place(previewGroup_, l.previewGroup);
    Place(cutGroup_, l.cutGroup);
    Place(cutModeLabel_, l.cutModeLabel);
    Place(cutModeList_, l.cutModeList);
    Place(playPause_, l.play);
    Place(reset_, l.reset);
    Place(fit_, l.fit);
    Place(speedLabel_, l.speedLabel);
    Place(trackbar_, l.trackbar);
    Place(cut_, l.cut);
    Place(cancelSend_, l.cancelSend);
    Place(progress_, l.progress);
    progress_->setVisible(l.progressVisible);
    Place(save_, l.save);
    Place(close_, l.close);
    // The frames are drawn first so they never cover a control.
    previewGroup_->lower();
    cutGroup_->lower();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

// The text follows the preview's state, so Pause shows while it plays.
void MainWindow::UpdatePlayButtonText() {
    if (playPause_)
        playPause_->setText(T(preview_ && preview_->IsPlaying() ? TextKey::PauseButton : TextKey::PlayButton));
}

// Cut is enabled and Cancel Send disabled, the bar is emptied and the cut mode can change again.
// The send's flags are left to the callers.
void MainWindow::SetIdleControls() {
    cut_->setEnabled(true);
    cancelSend_->setEnabled(false);
    progress_->setValue(0);
    cutModeList_->setEnabled(true);
}

// Rewrites every text in the current language. It runs at creation and after a job is loaded, when
// the language may have been settled anew.
void MainWindow::ApplyTexts() {
    if (!sidebar_) return;
    UseQtTranslations(cut_core::CurrentLanguage());
    cut_->setText(T(job_->isScanAndCut ? TextKey::ScanCutButton : TextKey::CutButton));
    cancelSend_->setText(T(TextKey::CancelSendButton));
    reset_->setText(T(TextKey::ResetButton));
    fit_->setText(T(TextKey::FitButton));
    save_->setText(T(TextKey::SaveButton));
    close_->setText(T(TextKey::CloseButton));
    cutModeLabel_->setText(QString::fromStdString(cut_core::LabelWithColon(cut_core::Text(TextKey::CutMode))));
    speedLabel_->setText(T(TextKey::PlaySpeed));
    previewGroup_->setTitle(T(TextKey::PreviewGroup));
    UpdateCutTitle();

    {
        // The selection is read before clear, and clear sends no signal because of the blocker. A
        // valid previous index is kept; otherwise cutMode_ is selected, as on the first fill,
        // where the index is -1.
        const int selected = cutModeList_->currentIndex();
        QSignalBlocker block(cutModeList_);
        cutModeList_->clear();
        cutModeList_->addItem(T(TextKey::CutModeDefault));
        cutModeList_->addItem(T(TextKey::CutModeAuto));
        cutModeList_->setCurrentIndex(selected == 0 || selected == 1 ? selected : cutMode_);
    }
    UpdatePlayButtonText();
    setWindowTitle(WindowTitle());
    save_->setIcon(SaveButtonIcon(context_.iconSearchDir));
    // Direct children get the window's font; the preview gets it through SetFont, the setter
    // CreateControls also uses for it.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == preview_) preview_->SetFont(font_);
        else child->setFont(font_);
    }
    ApplyAccessibleTexts();
    // The texts may have changed width.
    UpdateMinimumSize();
    LayoutControls();
}

// Never true for a scan-and-cut job or without a colour panel, even when the panel's switch is on.
bool MainWindow::CutsByColour() const {
    const CutByColorPanel* colors = sidebar_ ? sidebar_->ColorPanel() : nullptr;
    return colors && !job_->isScanAndCut && colors->CutsByColour();
}

// The Cut group's title says whether the job is cut whole or colour by colour, with "%1" filled by
// the number of colour rows.
void MainWindow::UpdateCutTitle() {
    QString mode = X(cut_core::ExtraText::CutsWholeJob);
    if (CutsByColour()) {
        mode = X(cut_core::ExtraText::CutsByColour)
                   .replace(QLatin1String("%1"), QString::number(sidebar_->ColorPanel()->GetColorRows().size()));
    }
    cutGroup_->setTitle(T(TextKey::CutGroup) + QStringLiteral(" \u2014 ") + mode);
}

void MainWindow::OnCutModeChanged(int index) {
    // A -1 index, such as from clearing the list, is ignored.
    if (index < 0) return;
    if (cutting_) {
        // The list is disabled while sending; a change that still arrives is undone.
        QSignalBlocker block(cutModeList_);
        cutModeList_->setCurrentIndex(cutMode_);
        return;
    }
    // Any index other than 1 is stored as mode 0. The change is stored, then converted again.
    cutMode_ = index == 1 ? 1 : 0;
    if (context_.settings) cut_core::SavePathOptimizationMode(*context_.settings, cutMode_);
    RebuildTexts();
}

void MainWindow::OnSpeedChanged(int value, bool store) {
    preview_->SetAnimationSpeed(value);
    // Dragging stores once, on release: every store is a synced file write.
    if (store && context_.settings) cut_core::SavePreviewAnimSpeed(*context_.settings, value);
}

// Gathers what a conversion needs from the panels. The plugin config is read from its file when
// the tool snapshot has none. Colour rows are filled only when cutting by colour, so an empty list
// means the whole job is cut.
cut_core::JobSettings MainWindow::CurrentJobSettings() const {
    cut_core::JobSettings settings;
    settings.tools = sidebar_->GetToolSettingsSnapshot();
    settings.currentCarrier = sidebar_->ToolSettings()->CurrentCarrier();
    settings.cutMode = cutMode_;
    settings.dieCutter = sidebar_->IsDieCutter();
    if (!settings.tools.plugin) settings.tools.plugin = cut_core::LoadPluginConfig(context_.pluginConfigPath);
    CutByColorPanel* colors = sidebar_->ColorPanel();
    if (CutsByColour()) settings.colorRows = colors->GetColorRows();
    return settings;
}

cut_core::production::ProductionOptions MainWindow::CurrentProductionOptions() const {
    ProductionPanel* panel = sidebar_ ? sidebar_->Production() : nullptr;
    return panel ? panel->Options() : cut_core::production::ProductionOptions{};
}

// Each request gets the next number, and only the result carrying the latest number is applied.
// For example, with requests 4 and 5 under way, result 4 is dropped on arrival.
void MainWindow::RebuildTexts() {
    if (!sidebar_) return;
    RebuildRequest request;
    request.number = ++rebuildAsked_;
    // The request shares the current job pointer, so a later job load that replaces job_ does not
    // change a request already sent.
    request.job = job_;
    request.settings = CurrentJobSettings();
    request.production = CurrentProductionOptions();
    request.swapPreviewAxes = preview_->AxesSwapped();
    rebuilds_->Request(std::move(request));
    UpdateBusy();
}

void MainWindow::OnRebuildFinished(RebuildResult result) {
    // A newer request is on its way: this one's settings are no longer on screen.
    if (result.number != rebuildAsked_) return;
    rebuildShown_ = result.number;
    // A result without a production failure clears the problem shown before.
    productionProblem_ = result.productionFailed ? ProductionProblemText(result.production) : QString();
    if (ProductionPanel* panel = sidebar_->Production(); panel && panel->Problem() != productionProblem_) {
        panel->SetProblem(productionProblem_);
        // The message takes lines of its own: the window keeps room for them.
        UpdateMinimumSize();
    }
    cut_core::PreparedJob& prepared = result.prepared;
    // On failure the old device and preview texts stay, and textsOk_ false makes CutNow and
    // SaveNow refuse them.
    textsOk_ = prepared.ok;
    if (!prepared.ok) {
        cut_core::AppendToolLog("RebuildTexts: " + prepared.error);
        ShowBox(T(TextKey::ConvertFailed), static_cast<int>(IPresenter::Icon::Warning));
    } else {
        if (!prepared.colorError.empty()) {
            cut_core::AppendToolLog("RebuildTexts: cut by color: " + prepared.colorError);
            ShowBox(T(TextKey::ColourConvertFailed), static_cast<int>(IPresenter::Icon::Warning));
        }
        deviceText_ = std::move(prepared.deviceText);
        previewText_ = std::move(prepared.previewText);
        scanSegments_.clear();
        // Each prepared part becomes one scan segment, a premove command plus its framed text, in
        // the parts' order.
        for (auto& part : prepared.parts) {
            scanSegments_.push_back({std::move(part.premoveCommand), std::move(part.framedText)});
        }
        preview_->SetUnits(DisplayUnit());
        if (!preview_->SetDrawing(std::move(result.drawing)))
            ShowBox(T(TextKey::PreviewParseFailed), static_cast<int>(IPresenter::Icon::Warning));
        UpdatePlayButtonText();
        CheckMediaWidth();
    }
    UpdateBusy();
    // The action is taken out before it runs, so it can set a new one itself without that one
    // being cleared afterwards.
    if (afterRebuild_) std::exchange(afterRebuild_, nullptr)();
}

// Warns when the drawing is wider than the media. The width is the x extent of the preview's
// points, counted only when the axes are swapped, converted to mm by the geometry's units per mm.
// 0.01 mm of slack lets a job of exactly the media width pass.
void MainWindow::CheckMediaWidth() {
    mediaWarning_.clear();
    // Copies and weeding say so themselves when they do not fit.
    const cut_core::production::ProductionOptions options = CurrentProductionOptions();
    if (cut_core::production::ProductionActive(options) || job_->isScanAndCut) return;
    const auto& runs = preview_->Model().SubPaths();
    if (runs.empty() || !preview_->AxesSwapped()) return;
    double left = runs.front().front().x, right = left;
    for (const auto& run : runs) {
        for (const PreviewPoint& p : run) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
    }
    const double width = (right - left) / cut_core::kHostDeviceGeometry.unitsPerMm;
    const double media = cut_core::production::MediaWidthOf(options);
    if (width <= media + 0.01) return;
    mediaWarning_ = X(cut_core::ExtraText::CopyWiderThanMedia)
                        .replace(QLatin1String("%1"), Mm(width))
                        .replace(QLatin1String("%2"), Mm(media));
}

// Runs the action now when no conversion is pending; otherwise it waits in afterRebuild_ and
// OnRebuildFinished runs it. Only one action waits, so a second call before the result replaces
// the first. Texts that failed are converted once more before anything is decided.
void MainWindow::WhenTextsCurrent(std::function<void()> action) {
    // Changes the panels posted that the window has not seen yet are part of
    // what is on screen.
    QCoreApplication::sendPostedEvents(this, kEventToolSettingsChanged);
    QCoreApplication::sendPostedEvents(this, kEventConnectionSettingsChanged);
    if (!textsOk_ && !RebuildPending()) RebuildTexts();
    if (!RebuildPending()) {
        action();
        return;
    }
    afterRebuild_ = std::move(action);
    UpdateBusy();
}

void MainWindow::UpdateBusy() {
    // While sending, the send owns the Cut button's state. Otherwise Cut is off only while a cut
    // waits for its conversion.
    if (!cutting_) cut_->setEnabled(!cutPending_);
    UpdateNotice();
}

void MainWindow::UpdateNotice() {
    if (!sidebar_) return;
    QStringList lines;
    // Lines are listed in this order: conversion under way, time left while cutting, production
    // problem, media warning, skipped elements.
    if (RebuildPending()) lines << X(cut_core::ExtraText::Converting);
    if (cutting_ && !timeLeft_.isEmpty()) lines << timeLeft_;
    if (!productionProblem_.isEmpty()) lines << productionProblem_;
    if (!mediaWarning_.isEmpty()) lines << mediaWarning_;
    // What the drawing left out stays in view after the status line moved on.
    const QString skipped = QString::fromStdString(cut_core::SkippedNotice(job_->skipped));
    // The skipped notice is left out while the status line already quotes it, as StatusTextFor's
    // text does.
    if (!skipped.isEmpty() && !sidebar_->StatusText().contains(skipped)) lines << skipped;
    sidebar_->SetNotice(lines.join(QLatin1Char('\n')));
}

// Loads without reporting a failure to the user; LoadJobFile still refuses while busy.
bool MainWindow::ReloadJobFromPath(const std::string& path) { return LoadJobFile(path, nullptr); }

bool MainWindow::OpenFromUser(const std::string& path) {
    // Refused while cutting. A failed load fills `failed` so the box can say why.
    if (cutting_) return false;
    cut_core::CutJob failed;
    if (LoadJobFile(path, &failed)) return true;
    QString text = QString::fromStdString(cut_core::Text(cut_core::ExtraText::OpenFailed))
                       .replace(QLatin1String("%1"), QFileInfo(QString::fromStdString(path)).fileName());
    // A drawing with nothing to cut says what it held instead.
    if (failed.source == "svg") {
        text += QLatin1Char('\n') + QString::fromStdString(cut_core::Text(cut_core::ExtraText::NothingToCut));
        if (const std::string skipped = cut_core::SkippedNotice(failed.skipped); !skipped.empty())
            text += QLatin1Char('\n') + QString::fromStdString(skipped);
    }
    ShowBox(text, static_cast<int>(IPresenter::Icon::Warning));
    return false;
}

void MainWindow::OpenFile() {
    if (cutting_) return;
    // The filter's name comes from the texts and its patterns are fixed; a chosen file goes
    // through the same path as a drop.
    const QString filter = QString::fromStdString(cut_core::Text(cut_core::ExtraText::OpenFilter)) +
                           QStringLiteral(" (*.svg *.cutjob.json *.json)");
    const std::optional<QString> chosen = PresenterOf(context_).ChooseOpenFile(
        this, QString::fromStdString(cut_core::Text(cut_core::ExtraText::OpenTitle)), filter);
    if (chosen) OpenFromUser(chosen->toStdString());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Refused while cutting, as a handed-over job is.
    if (!cutting_ && event->mimeData() && OpenableDroppedFile(*event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    // Kept the same as dragEnterEvent so the cursor shows the drop is refused over the whole
    // window while cutting.
    if (!cutting_ && event->mimeData() && OpenableDroppedFile(*event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<QString> file = event->mimeData() ? OpenableDroppedFile(*event->mimeData()) : std::nullopt;
    // Checked again at the drop, since a send may have started while dragging.
    if (cutting_ || !file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    OpenFromUser(file->toStdString());
}

// Replaces the window's job. The language is settled from the new job before any text is applied.
// The panels then get the job, the window's texts and status are rewritten, the preview is reset
// and fitted, and a conversion is requested.
bool MainWindow::LoadJobFile(const std::string& path, cut_core::CutJob* failed) {
    if (Busy()) return false;
    cut_core::CutJob job = cut_core::LoadJobFromFile(path);
    if (!job.ok) {
        cut_core::AppendToolLog("ReloadJobFromPath failed: " + job.error);
        if (failed) *failed = std::move(job);
        return false;
    }
    if (const std::string skipped = cut_core::SkippedSummary(job.skipped); !skipped.empty())
        cut_core::AppendToolLog(job.documentName + ": " + skipped);
    cut_core::LanguageSources sources;
    sources.store = context_.settings;
    cut_core::SettleLanguage(&job, sources);

    // A new shared pointer, so requests still holding the old job keep it.
    job_ = std::make_shared<const cut_core::CutJob>(std::move(job));
    setWindowTitle(WindowTitle());
    if (sidebar_) {
        if (CutByColorPanel* colors = sidebar_->ColorPanel()) {
            colors->SetJob(*job_, cut_core::LoadPluginConfig(context_.pluginConfigPath));
        }
        sidebar_->SetUnits(DisplayUnit());
        sidebar_->ApplyTexts();
    }
    ApplyTexts();
    if (sidebar_) sidebar_->SetStatusText(StatusText());
    if (preview_) {
        preview_->ResetAnimation();
        preview_->FitToWindow();
    }
    RebuildTexts();
    cut_core::AppendToolLog("ReloadJobFromPath loaded: " + path);
    return true;
}

void MainWindow::SaveAsPlt() {
    if (!sidebar_) return;
    // A key (Ctrl+S) leaves the field being edited where it is: its value
    // is taken first, and the text saved is converted with it.
    if (sidebar_->CommitPendingEdits()) RebuildTexts();
    // Saving waits for a pending conversion, so the file holds the current settings' text.
    WhenTextsCurrent([this] { SaveNow(); });
}

// Writes the device text's raw bytes, truncating an existing file. The check covers a short write,
// the flush and any error left after close.
void MainWindow::SaveNow() {
    if (!textsOk_) return;  // the conversion's box said why
    if (!productionProblem_.isEmpty()) {
        ShowBox(productionProblem_, static_cast<int>(IPresenter::Icon::Warning));
        return;
    }
    // The proposed name comes from ProposedPltFileName; the extension defaults to plt.
    const std::optional<QString> chosen = PresenterOf(context_).ChooseSaveFile(
        this, ProposedPltFileName(*job_), QStringLiteral("HPGL Files (*.plt)"), QStringLiteral("plt"));
    if (!chosen) return;
    QFile file(*chosen);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowBox(T(TextKey::FileOpenFailed), static_cast<int>(IPresenter::Icon::Error));
        return;
    }
    const qint64 size = static_cast<qint64>(deviceText_.size());
    const bool written = file.write(deviceText_.data(), size) == size && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        ShowBox(T(TextKey::FileWriteFailed), static_cast<int>(IPresenter::Icon::Error));
    }
}

void MainWindow::StartCut() {
    if (Busy() || !sidebar_) return;
    if (sidebar_->CommitPendingEdits()) RebuildTexts();
    // cutPending_ keeps Cut disabled until the waiting action runs and clears it.
    cutPending_ = true;
    WhenTextsCurrent([this] {
        cutPending_ = false;
        CutNow();
        UpdateBusy();
    });
}

// Sends the converted texts of the current settings. A scan-and-cut job sends its segments; any
// other job sends the device text, with an empty parts list.
void MainWindow::CutNow() {
    if (cutting_) return;
    // A conversion that failed would leave the texts of other settings in
    // place; cutting those is not what the user asked for.
    if (!textsOk_) {
        cut_core::AppendToolLog("StartCut: conversion failed, abort");
        return;
    }
    if (!productionProblem_.isEmpty()) {
        cut_core::AppendToolLog("StartCut: production settings unusable, abort");
        ShowBox(productionProblem_, static_cast<int>(IPresenter::Icon::Warning));
        return;
    }
    if (deviceText_.empty() && scanSegments_.empty()) {
        cut_core::AppendToolLog("StartCut: HPGL empty, abort");
        return;
    }
    SendText(deviceText_, job_->isScanAndCut ? scanSegments_ : std::vector<cut_core::ScanCutPart>{});
}

// The test pattern is built and converted here on the window's thread, apart from the rebuild
// runner. The preview and deviceText_ are left unchanged, and the current settings are read
// directly, so the result of committing edits is not needed.
void MainWindow::StartTestCut() {
    if (cutting_ || !sidebar_) return;
    sidebar_->CommitPendingEdits();
    // The pattern alone: no copies, no weeding, no colours; the carrier,
    // its values and the passes the job would be cut with.
    cut_core::JobSettings settings = CurrentJobSettings();
    settings.colorRows.clear();
    cut_core::production::ProductionOptions options = CurrentProductionOptions();
    // One copy with no weeding, whatever the production tab says.
    options.copies = 1;
    options.weedBox = options.weedLines = false;
    options.testCut = true;
    const cut_core::production::ProductionJob produced =
        cut_core::production::ApplyProduction(cut_core::production::TestCutOnlyJob(), settings, options);
    if (!produced.ok) {
        cut_core::AppendToolLog("StartTestCut: " + produced.error);
        ShowBox(ProductionProblemText(produced), static_cast<int>(IPresenter::Icon::Warning));
        return;
    }
    const cut_core::PreparedJob prepared = cut_core::PrepareJob(produced.job, produced.settings, cut_core::PrepareMode::Send);
    if (!prepared.ok || prepared.deviceText.empty()) {
        cut_core::AppendToolLog("StartTestCut: " + prepared.error);
        ShowBox(T(TextKey::ConvertFailed), static_cast<int>(IPresenter::Icon::Warning));
        return;
    }
    cut_core::AppendToolLog("StartTestCut: sending the test pattern");
    SendText(prepared.deviceText, {});
}

// Cuts from one preview path onward after the user confirms. For example, sub-path 4 of 12 reads
// as path 5 of 12, and a remaining cut length of 3456 mm shows as 3.46 m.
void MainWindow::CutFromHere(int subPath) {
    if (cutting_ || !sidebar_ || subPath < 0 || job_->isScanAndCut) return;
    sidebar_->CommitPendingEdits();
    if (!productionProblem_.isEmpty()) {
        ShowBox(productionProblem_, static_cast<int>(IPresenter::Icon::Warning));
        return;
    }
    const cut_core::JobSettings settings = CurrentJobSettings();
    cut_core::production::ProductionOptions options = CurrentProductionOptions();
    options.fromSubPath = subPath;
    const cut_core::production::ProductionJob plan = cut_core::production::ApplyProduction(*job_, settings, options);
    if (!plan.ok) {
        cut_core::AppendToolLog("CutFromHere: " + plan.error);
        ShowBox(ProductionProblemText(plan), static_cast<int>(IPresenter::Icon::Warning));
        return;
    }
    const cut_core::PreparedJob prepared = cut_core::PrepareJob(plan.job, plan.settings, cut_core::PrepareMode::Window);
    // A colour error refuses this cut too, unlike the rebuild, which only warns.
    if (!prepared.ok || prepared.deviceText.empty() || !prepared.colorError.empty()) {
        cut_core::AppendToolLog("CutFromHere: " + (prepared.ok ? prepared.colorError : prepared.error));
        ShowBox(T(prepared.colorError.empty() ? TextKey::ConvertFailed : TextKey::ColourConvertFailed),
                static_cast<int>(IPresenter::Icon::Warning));
        return;
    }
    // How much is left to cut, counted as the preview counts its paths.
    const cut_core::production::PathTextSummary rest = cut_core::production::SummarizePathText(prepared.previewText);
    const std::size_t total = preview_->Model().SubPaths().size();
    QString question = X(cut_core::ExtraText::CutFromHereConfirm);
    question.replace(QLatin1String("%1"), QString::number(subPath + 1))
        .replace(QLatin1String("%2"), QString::number(total))
        .replace(QLatin1String("%3"), QString::number(rest.subPaths))
        .replace(QLatin1String("%4"), QString::number(rest.cutLengthMm / 1000.0, 'f', 2));
    if (!PresenterOf(context_).AskYesNo(this, question)) return;
    cut_core::AppendToolLog("CutFromHere: from path " + std::to_string(subPath + 1) + " of " + std::to_string(total));
    SendText(prepared.deviceText, {});
}

void MainWindow::ShowPreviewMenu(const QPoint& pos) {
    // A right click on a path picks it, as a left click would.
    const int hit = preview_->SubPathAt(pos);
    // A right click beside any path keeps the earlier selection.
    if (hit >= 0) preview_->SelectSubPath(hit);
    QMenu menu(this);
    QAction* fromHere = menu.addAction(X(cut_core::ExtraText::CutFromHere));
    // Offered only when idle, for a job that is not scan-and-cut and with a path selected.
    fromHere->setEnabled(!cutting_ && !job_->isScanAndCut && preview_->SelectedSubPath() >= 0);
    if (menu.exec(preview_->mapToGlobal(pos)) == fromHere) CutFromHere(preview_->SelectedSubPath());
}

// Connection settings are stored first, so what is used is also what is kept. textKey stays
// UnknownConnection unless the controller names another failure.
void MainWindow::SendText(const std::string& payload, const std::vector<cut_core::ScanCutPart>& parts) {
    sidebar_->SaveConnectionSettings();
    const cut_core::ConnectionSettings settings = sidebar_->GetConnectionSettings();
    cut_core::LogSendPayload(settings.portType, payload);

    std::string message;
    TextKey textKey = TextKey::UnknownConnection;
    if (!controller_->EnsureConnected(settings, message, &textKey)) {
        cut_core::AppendToolLog("StartCut: connect failed: " + message);
        const QString shown = T(textKey);
        sidebar_->SetStatusText(shown);
        ShowBox(shown, static_cast<int>(IPresenter::Icon::Error));
        return;
    }
    sidebar_->SetStatusText(T(TextKey::StatusSending));

    cut_core::SendRequest request;
    request.settings = settings;
    request.notifier = notifier_.get();
    // Parts, when given, take the place of the payload.
    if (!parts.empty()) request.parts = parts;
    else request.payload = payload;

    if (!controller_->BeginSend(request)) {
        cut_core::AppendToolLog("StartCut: BeginSend failed");
        sidebar_->SetStatusText(T(TextKey::StatusSendStartFailed));
        ShowBox(T(TextKey::SendStartFailed), static_cast<int>(IPresenter::Icon::Error));
        return;
    }
    // The window enters the sending state only once the send has started; sendClock_ times the
    // time-left estimate.
    cutting_ = true;
    cancelledByUser_ = false;
    sendClock_.start();
    timeLeft_.clear();
    cut_->setEnabled(false);
    cancelSend_->setEnabled(true);
    cutModeList_->setEnabled(false);
}

// Reached from the finished event or directly from closeEvent. Settings changed during the cut are
// converted now, unless the window is closing.
void MainWindow::OnSendFinished(bool success) {
    cutting_ = false;
    if (std::exchange(staleAfterCut_, false) && !closing_) RebuildTexts();
    // Progress the send thread posted before it ended is stale now: the bar
    // reads 0 whatever is still queued.
    QCoreApplication::removePostedEvents(this, kEventProgress);
    SetIdleControls();
    timeLeft_.clear();
    // The cancel flag is taken and cleared here, so the next send starts without it.
    const bool cancelled = std::exchange(cancelledByUser_, false);
    QString outcome;
    if (success) {
        outcome = T(TextKey::SendComplete);
        cut_core::AppendToolLog("Send complete");
    } else if (cancelled) {
        outcome = X(cut_core::ExtraText::SendCancelled);
    } else {
        outcome = X(cut_core::ExtraText::SendFailedAfter)
                      .replace(QLatin1String("%1"), ByteSize(controller_->LastDelivered()))
                      .replace(QLatin1String("%2"), ByteSize(controller_->LastTotal()));
    }
    if (sidebar_) sidebar_->SetStatusText(outcome);
    UpdateNotice();
    // The box appears only for a failure that was not cancelled, outside closing, while the
    // channel still reports connected. The status line shows the outcome in every case.
    if (!success && !cancelled && !closing_ && controller_->ChannelConnected()) {
        ShowBox(T(TextKey::SendFailedCheckConnection) + QLatin1Char('\n') + outcome,
                static_cast<int>(IPresenter::Icon::Warning));
    }
}

// For example, 30000 ms at 25 percent gives 30000 * 75 / 25 / 1000 = 90 s, shown as "1:30". That
// branch only runs with percent between 1 and 99, so there is no division by zero.
void MainWindow::UpdateTimeLeft(int percent) {
    // The rate so far stands for the rest, once the connection's buffers
    // have been filled and the rate is the cutter's own.
    constexpr qint64 kRateKnownAfterMs = 2000;
    const qint64 elapsed = sendClock_.elapsed();
    if (percent >= 100) {
        timeLeft_.clear();  // the cutter is taking the last bytes
    } else if (percent <= 0 || elapsed < kRateKnownAfterMs) {
        timeLeft_ = X(cut_core::ExtraText::SendingPercent).replace(QLatin1String("%1"), QString::number(percent));
    } else {
        const qint64 seconds = elapsed * (100 - percent) / percent / 1000;
        const QString left = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        timeLeft_ = X(cut_core::ExtraText::SendingTimeLeft)
                        .replace(QLatin1String("%1"), QString::number(percent))
                        .replace(QLatin1String("%2"), left);
    }
    UpdateNotice();
}

void MainWindow::CancelSend() {
    // The cancel flag makes OnSendFinished report a cancellation rather than a failure.
    if (!cutting_) return;
    cancelledByUser_ = true;
    // The send thread ends within an I/O slice and reports as usual; the
    // window goes on painting meanwhile instead of waiting for it.
    cancelSend_->setEnabled(false);
    controller_->RequestCancel();
}

// Asks before closing during a send. A No keeps the window open; a Yes ends the send at once.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (cutting_) {
        if (!PresenterOf(context_).AskYesNo(this, T(TextKey::CloseWhileCutting))) {
            event->ignore();
            return;
        }
        // Yes means cancel and close: the send is ended here (bounded), and no
        // box about it comes between the answer and the closing.
        closing_ = true;
        cancelledByUser_ = true;
        // When CancelSend reports true, a queued finished report is removed so the direct call
        // below is the only one.
        if (controller_->CancelSend()) QCoreApplication::removePostedEvents(this, kEventSendFinished);
        OnSendFinished(false);
    }
    event->accept();
}

// An empty preview text leaves the preview untouched; a text that does not parse brings a warning.
void MainWindow::LoadPreview() {
    preview_->SetUnits(DisplayUnit());
    if (!previewText_.empty() && !preview_->SetHpgl(previewText_)) {
        ShowBox(T(TextKey::PreviewParseFailed), static_cast<int>(IPresenter::Icon::Warning));
    }
    UpdatePlayButtonText();
}

void MainWindow::customEvent(QEvent* event) {
    const int type = static_cast<int>(event->type());
    // Events that are not ValueEvents read as 0.
    const auto* value = dynamic_cast<const ValueEvent*>(event);
    const int v = value ? value->Value() : 0;
    switch (type) {
        case kEventRefreshPlayButton: UpdatePlayButtonText(); break;
        case kEventProgressReset:
            if (progress_) progress_->setValue(0);
            break;
        case kEventProgress:
            if (progress_ && cutting_) {
                // Progress is clamped to 0..100 and ignored outside a send.
                progress_->setValue(std::clamp(v, 0, 100));
                UpdateTimeLeft(std::clamp(v, 0, 100));
            }
            break;
        case kEventSendFinished:
            // A report of a send that was already ended by Cancel Send.
            if (cutting_) OnSendFinished(v != 0);
            break;
        case kEventToolSettingsChanged:
        case kEventConnectionSettingsChanged:
            // The preview keeps showing what is being cut; the change is
            // converted when the cut ends.
            if (cutting_) staleAfterCut_ = true;
            else RebuildTexts();
            break;
        case kEventRebuildFinished:
            OnRebuildFinished(std::move(static_cast<RebuildFinishedEvent*>(event)->result));
            break;
        case kEventBringToFront: BringToFront(); break;
        case kEventLoadPreview:
            if (preview_) LoadPreview();
            break;
        // Unknown types go to the base class and are not accepted here.
        default: QWidget::customEvent(event); return;
    }
    event->accept();
}

void MainWindow::ShowMainWindow() {
    show();
    // repaint paints at once; bringing to front is posted so it runs after the show has been
    // handled.
    repaint();
    QCoreApplication::postEvent(this, new ValueEvent(kEventBringToFront));
}

void MainWindow::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

// A constructor that throws gives null, and so does a window whose sidebar could not be built,
// after its box was shown.
std::unique_ptr<MainWindow> CreateMainWindow(const UiContext& context, const cut_core::CutJob& job,
                                             const std::string& deviceText, const std::string& previewText) {
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(context, job, deviceText, previewText);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!window->Created()) return nullptr;
    return window;
}

}  // namespace cut_ui
