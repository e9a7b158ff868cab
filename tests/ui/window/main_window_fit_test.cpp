// SPDX-License-Identifier: MIT
// Every text of every language fits its control, no two controls overlap and
// all three sidebar tabs show at once: checked on the layout table with the
// window font's real metrics (at 1x and 2x), and on the real window.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <sstream>

#include "ui/panels/connection_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/panels/sidebar_tab_bar.h"
#include "ui/panels/spin_buttons.h"
#include "ui/panels/tool_settings_panel.h"
#include "ui/preview/preview_widget.h"
#include "window_test_util.h"

namespace {

using cut_core::Language;
using cut_ui::LayoutRect;
using cut_ui::MainWindow;
using cut_ui::MainWindowLayout;
using cut_ui::MainWindowTextWidths;
using window_test::WindowTest;

// The language order every loop in this file uses.
const Language kLanguages[] = {Language::Chinese, Language::English, Language::Portuguese};

// Short code used in trace messages, also passed to JobText as the job's language text.
std::string Name(Language l) {
    return l == Language::Chinese ? "zh" : l == Language::Portuguese ? "pt" : "en";
}

// Formats a rectangle as "x,y WxH", e.g. {10,20,30,40} gives "10,20 30x40". Used in failure
// messages and to compare layouts as text.
std::string Show(const LayoutRect& r) {
    std::ostringstream s;
    s << r.x << "," << r.y << " " << r.width << "x" << r.height;
    return s.str();
}

// What is wrong with a layout of a W x H client for these texts; empty when nothing.
std::vector<std::string> LayoutProblems(const MainWindowLayout& l, int W, int H, const MainWindowTextWidths& t) {
    // Each check appends one readable message, so a caller can report the first problem or test
    // for none.
    std::vector<std::string> problems;
    // `need` is the measured text width plus the padding for the control's kind: list padding for
    // the combo, icon-button padding for cut and save, button padding for the other buttons.
    // Labels need the bare text width; the trackbar and progress bar need a fixed minimum.
    struct Control {
        const char* name;
        LayoutRect rect;
        LayoutRect frame;
        int need;  // least width for its text
    };
    std::vector<Control> controls = {
        {"cut mode label", l.cutModeLabel, l.previewGroup, t.cutModeLabel},
        {"cut mode list", l.cutModeList, l.previewGroup, t.cutModeItem + cut_ui::kListTextPadding},
        {"play", l.play, l.previewGroup, t.play + cut_ui::kButtonTextPadding},
        {"reset", l.reset, l.previewGroup, t.reset + cut_ui::kButtonTextPadding},
        {"fit", l.fit, l.previewGroup, t.fit + cut_ui::kButtonTextPadding},
        {"speed label", l.speedLabel, l.previewGroup, t.speedLabel},
        {"trackbar", l.trackbar, l.previewGroup, cut_ui::kTrackbarMinWidth},
        {"cut", l.cut, l.cutGroup, t.cut + cut_ui::kIconButtonTextPadding},
        {"cancel send", l.cancelSend, l.cutGroup, t.cancelSend + cut_ui::kButtonTextPadding},
        {"save", l.save, l.cutGroup, t.save + cut_ui::kIconButtonTextPadding},
        {"close", l.close, l.cutGroup, t.close + cut_ui::kButtonTextPadding},
    };
    // The progress bar is checked only when the layout shows it.
    if (l.progressVisible) controls.push_back({"progress", l.progress, l.cutGroup, cut_ui::kProgressMinWidth});
    const LayoutRect window{0, 0, W, H};
    // Inside a frame means within its 18-pixel margins at the left and right,
    // where the table puts its first and last controls.
    for (auto& c : controls) c.frame = LayoutRect{c.frame.x + 18, c.frame.y, c.frame.width - 36, c.frame.height};
    for (const auto& c : controls) {
        if (c.rect.width < c.need) problems.push_back(std::string(c.name) + " narrower than its text");
        // Contains is tested against the shrunken frame, so a control that reaches into a margin
        // counts as outside.
        if (!cut_ui::Contains(c.frame, c.rect)) problems.push_back(std::string(c.name) + " outside its frame " + Show(c.rect));
        if (!cut_ui::Contains(window, c.rect)) problems.push_back(std::string(c.name) + " outside the window");
        // The group controls must never lie on the preview or the sidebar.
        for (const LayoutRect& other : {l.preview, l.sidebar}) {
            if (cut_ui::Overlaps(c.rect, other)) problems.push_back(std::string(c.name) + " over the preview or sidebar");
        }
    }
    // Each unordered pair is tested once, because j starts just past i.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (cut_ui::Overlaps(controls[i].rect, controls[j].rect)) {
                problems.push_back(std::string(controls[i].name) + " overlaps " + controls[j].name);
            }
        }
    }
    // The preview must keep its minimum height and be wide enough for its hint text plus padding.
    if (l.preview.height < cut_ui::kPreviewMinHeight) problems.push_back("preview too low");
    if (l.preview.width < t.previewHint + cut_ui::kPreviewTextPadding) problems.push_back("preview hint clipped");
    // All three frames must lie inside the window and clear the sidebar. The preview group may not
    // overlap the preview or the cut group.
    for (const LayoutRect& frame : {l.preview, l.previewGroup, l.cutGroup}) {
        if (!cut_ui::Contains(window, frame) || cut_ui::Overlaps(frame, l.sidebar)) problems.push_back("frame outside");
    }
    if (cut_ui::Overlaps(l.preview, l.previewGroup) || cut_ui::Overlaps(l.previewGroup, l.cutGroup)) {
        problems.push_back("frames overlap");
    }
    return problems;
}

class MainWindowFit : public ::testing::Test {
protected:
    // Tests here switch the language for the whole process, so each one ends by putting English
    // back.
    void TearDown() override { cut_core::SetCurrentLanguage(Language::English); }
};

// The table over languages, scales and both Cut texts: at 1280 x 720 and at
// the minimum size every text fits and nothing overlaps; one pixel narrower
// or lower than the minimum something does not.
TEST_F(MainWindowFit, LayoutFitsEveryLanguageAndScaleDownToItsMinimumSize) {
    // The texts are measured in the window's real font, so the layout table is checked against the
    // widths the window will draw.
    const QFont font = cut_ui::MainWindowFont();
    for (Language language : kLanguages) {
        cut_core::SetCurrentLanguage(language);
        for (double scale : {1.0, 2.0}) {
            for (bool scan : {false, true}) {
                SCOPED_TRACE(Name(language) + " scale " + std::to_string(scale) + (scan ? " edge cutting" : ""));
                // scan selects the edge-cutting wording of the Cut texts, and each set is measured
                // at 1x and at 2x.
                const MainWindowTextWidths t = cut_ui::MeasureMainWindowTexts(font, scale, scan);
                const cut_ui::LayoutSize least = cut_ui::MinimumMainWindowSize(t, 0);
                EXPECT_LE(least.width, 1280);
                EXPECT_LE(least.height, 720);
                // Checked at the default 1280x720, at the computed minimum itself and at
                // 1920x1080.
                for (auto [W, H] : {std::pair{1280, 720}, std::pair{least.width, least.height}, std::pair{1920, 1080}}) {
                    const auto problems = LayoutProblems(cut_ui::ComputeMainWindowLayout(W, H, t), W, H, t);
                    // gtest evaluates the streamed message only when the check fails, and then
                    // problems is non-empty, so front() has an element.
                    EXPECT_TRUE(problems.empty()) << W << "x" << H << ": " << problems.front();
                }
                // One pixel below the minimum, in width or in height, must give at least one
                // problem. This proves the minimum is tight, not just sufficient.
                EXPECT_FALSE(LayoutProblems(cut_ui::ComputeMainWindowLayout(least.width - 1, least.height, t),
                                            least.width - 1, least.height, t)
                                 .empty());
                EXPECT_FALSE(LayoutProblems(cut_ui::ComputeMainWindowLayout(least.width, least.height - 1, t),
                                            least.width, least.height - 1, t)
                                 .empty());
            }
        }
    }
}

// The texts that were clipped by the fixed 86- and 56-pixel widths.
TEST_F(MainWindowFit, LongPortugueseTextsWidenTheirControls) {
    // Portuguese at 1x and 1280x720: the fit and cancel-send buttons must grow past the fixed
    // kButtonWidth to hold their text.
    cut_core::SetCurrentLanguage(Language::Portuguese);
    const QFont font = cut_ui::MainWindowFont();
    const MainWindowTextWidths t = cut_ui::MeasureMainWindowTexts(font, 1.0, false);
    const MainWindowLayout l = cut_ui::ComputeMainWindowLayout(1280, 720, t);
    // Measures a literal string in the window font at scale 1.
    const auto width = [&](const char* utf8) { return cut_ui::TextPixelWidth(font, QString::fromUtf8(utf8), 1.0); };
    EXPECT_GE(l.fit.width, width("Ajustar Janela") + cut_ui::kButtonTextPadding);
    EXPECT_GT(l.fit.width, cut_ui::kButtonWidth);
    EXPECT_GE(l.cancelSend.width, width("Cancelar Envio") + cut_ui::kButtonTextPadding);
    EXPECT_GT(l.cancelSend.width, cut_ui::kButtonWidth);
    EXPECT_GE(l.speedLabel.width, width("Velocidade"));
    // What follows in the row moves along instead of being covered.
    EXPECT_EQ(l.speedLabel.x, l.fit.Right() + cut_ui::kButtonGap);
    EXPECT_EQ(l.progress.x, l.cancelSend.Right() + cut_ui::kButtonGap);
}

// Where every text already fits (Chinese), the classic positions stay.
TEST_F(MainWindowFit, ShortTextsKeepTheClassicTable) {
    cut_core::SetCurrentLanguage(Language::Chinese);
    const QFont font = cut_ui::MainWindowFont();
    const MainWindowTextWidths t = cut_ui::MeasureMainWindowTexts(font, 1.0, false);
    for (auto [W, H] : {std::pair{1280, 720}, std::pair{1600, 900}}) {
        const MainWindowLayout got = cut_ui::ComputeMainWindowLayout(W, H, t);
        // The overload that takes only the Cut text width gives the classic fixed table. With
        // texts short enough to fit, the measured layout must match it rectangle for rectangle at
        // both window sizes.
        const MainWindowLayout classic = cut_ui::ComputeMainWindowLayout(W, H, t.cut);
        for (auto [a, b] : {std::pair{got.play, classic.play}, {got.reset, classic.reset}, {got.fit, classic.fit},
                            {got.speedLabel, classic.speedLabel}, {got.trackbar, classic.trackbar},
                            {got.cut, classic.cut}, {got.cancelSend, classic.cancelSend},
                            {got.progress, classic.progress}, {got.save, classic.save}, {got.close, classic.close},
                            {got.cutModeLabel, classic.cutModeLabel}, {got.cutModeList, classic.cutModeList}}) {
            // Compared as text through Show, so a failure prints both rectangles.
            EXPECT_EQ(Show(a), Show(b));
        }
    }
}

// --- the real window ----------------------------------------------------------

class WindowFitTest : public WindowTest {
protected:
    // Every visible text control inside `root` is at least as wide as the
    // style says its text needs.
    static std::vector<std::string> ClippedTexts(QWidget* root) {
        // Each entry records a control's shown text and the width it needs. The need comes from
        // the widget's sizeHint, except for group boxes.
        std::vector<std::string> clipped;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Widgets hidden relative to root, or with no width yet, show nothing that could be
            // clipped and are skipped.
            if (!w->isVisibleTo(root) || w->width() <= 0) continue;
            QString text;
            int need = 0;
            // Word-wrapping labels are skipped because they grow downward instead of needing the
            // full line's width.
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
                text = label->text();
                need = label->sizeHint().width();
            } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
                text = button->text();
                need = button->sizeHint().width();
            } else if (auto* group = qobject_cast<QGroupBox*>(w); group && !group->title().isEmpty()) {
                text = group->title();
                // For a group box, the need is the title's advance in the group's own font plus 16
                // pixels.
                need = group->fontMetrics().horizontalAdvance(group->title()) + 16;
            } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->count() > 0) {
                text = combo->currentText();
                need = combo->sizeHint().width();
            } else {
                continue;
            }
            if (w->width() < need) {
                clipped.push_back(text.toStdString() + " (" + std::to_string(w->width()) + " < " +
                                  std::to_string(need) + ")");
            }
        }
        return clipped;
    }

    // The right-hand controls of the window that may not overlap.
    std::vector<std::pair<int, QRect>> RightHandControls() const {
        // Pairs each control id with its geometry and leaves hidden controls out. The two labels
        // and the sidebar have no id, so they get -1 to -3, which failure messages can still name.
        std::vector<std::pair<int, QRect>> out;
        for (int id : {cut_ui::kIdPreview, cut_ui::kIdPlayPause, cut_ui::kIdReset, cut_ui::kIdFitWindow,
                       cut_ui::kIdSpeedTrackbar, cut_ui::kIdCutMode, cut_ui::kIdCut, cut_ui::kIdCancelSend,
                       cut_ui::kIdProgress, cut_ui::kIdSave, cut_ui::kIdClose}) {
            QWidget* w = window_->Control(id);
            if (w && !w->isHidden()) out.push_back({id, w->geometry()});
        }
        out.push_back({-1, window_->findChild<QLabel*>("cutModeLabel")->geometry()});
        out.push_back({-2, window_->findChild<QLabel*>("speedLabel")->geometry()});
        out.push_back({-3, window_->Sidebar()->geometry()});
        return out;
    }

    // Every tab must sit inside the bar. Each drawn line of its text must fit the tab width minus
    // the style's horizontal tab spacing.
    void ExpectAllTabsVisible() {
        auto* tabs = window_->Sidebar()->Tabs();
        cut_ui::SidebarTabBar* bar = tabs->Bar();
        const QRect barRect(QPoint(0, 0), bar->size());
        for (int i = 0; i < bar->count(); ++i) {
            EXPECT_TRUE(barRect.contains(bar->tabRect(i))) << "tab " << i << " hidden";
            const int room = bar->tabRect(i).width() - bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
            // DrawnText may already be wrapped with "\n", so each line is measured on its own.
            for (const QString& line : bar->DrawnText(i).split(QLatin1Char('\n'))) {
                EXPECT_LE(bar->fontMetrics().horizontalAdvance(line), room) << line.toStdString();
            }
        }
        EXPECT_TRUE(QRect(QPoint(0, 0), tabs->size()).contains(bar->geometry()));
        EXPECT_LE(bar->geometry().right(), window_->Sidebar()->width());
        // No scroll arrows: they would mean a tab is out of reach.
        for (QToolButton* arrow : bar->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
    }
};

// For each language and both Cut wordings, the real window is resized to three sizes, the smaller
// ones below its minimum. At each resulting size nothing may overlap, no text may be clipped on
// any tab, and every tab must show.
TEST_F(WindowFitTest, NothingOverlapsOrIsClippedAtDefaultAndMinimumSizeInEveryLanguage) {
    for (Language language : kLanguages) {
        for (bool scan : {false, true}) {
            SCOPED_TRACE(Name(language) + (scan ? " edge cutting" : ""));
            cut_core::SetCurrentLanguage(language);
            MainWindow& w = Open(LoadJob(window_test::JobText("Logo", scan ? window_test::kScanAndCutFields : "",
                                                              Name(language))));
            w.show();
            // A small window stops at the minimum size, which holds the sidebar too.
            for (QSize asked : {QSize(1280, 720), QSize(800, 500), QSize(400, 300)}) {
                w.resize(asked);
                Pump();
                SCOPED_TRACE(std::to_string(w.width()) + "x" + std::to_string(w.height()));
                EXPECT_GE(w.width(), w.minimumWidth());
                // The window must be tall enough for the sidebar's minimum, and the sidebar's
                // minimum width must fit its fixed width.
                EXPECT_GE(w.height(), w.Sidebar()->minimumSizeHint().height());
                EXPECT_LE(w.Sidebar()->minimumSizeHint().width(), cut_ui::kSidebarWidth);
                const auto controls = RightHandControls();
                for (std::size_t i = 0; i < controls.size(); ++i) {
                    EXPECT_TRUE(w.rect().contains(controls[i].second)) << controls[i].first;
                    for (std::size_t j = i + 1; j < controls.size(); ++j) {
                        EXPECT_FALSE(controls[i].second.intersects(controls[j].second))
                            << controls[i].first << " and " << controls[j].first;
                    }
                }
                // Clipping is checked once per tab, since only the selected tab's page is visible
                // and ClippedTexts skips hidden widgets.
                for (int tab = 0; tab < 3; ++tab) {
                    w.Sidebar()->SelectTab(tab);
                    Pump();
                    const auto clipped = ClippedTexts(&w);
                    EXPECT_TRUE(clipped.empty()) << "tab " << tab << ": " << clipped.front();
                }
                ExpectAllTabsVisible();
            }
            // The minimum the window stopped at must stay below the 1280x720 default.
            EXPECT_LT(w.minimumWidth(), 1280);
            EXPECT_LT(w.minimumHeight(), 720);
        }
    }
}

// WrapAtSpaces breaks only at spaces and fills each line up to `room` pixels. Here room is
// measured on exactly "Configurações da", so the break falls after "da".
TEST(SidebarTabText, WrapsAtSpacesWithinTheRoom) {
    const QFontMetrics m(cut_ui::MainWindowFont());
    const int room = m.horizontalAdvance(QStringLiteral("Configurações da"));
    EXPECT_EQ(cut_ui::WrapAtSpaces(QString::fromUtf8("Configurações da Ferramenta"), m, room),
              QString::fromUtf8("Configurações da\nFerramenta"));
    EXPECT_EQ(cut_ui::WrapAtSpaces(QStringLiteral("Cut by Color"), m, 1000), QStringLiteral("Cut by Color"));
    // A word wider than the room stays whole; one word is never broken.
    EXPECT_EQ(cut_ui::WrapAtSpaces(QStringLiteral("Compensation Settings"), m, 10),
              QStringLiteral("Compensation\nSettings"));
    // Text without spaces, like this Chinese label, is never broken, however much wider it is than
    // the room.
    EXPECT_EQ(cut_ui::WrapAtSpaces(QString::fromUtf8("连接设置"), m, 5), QString::fromUtf8("连接设置"));
}

// --- accessibility ----------------------------------------------------------------

TEST_F(WindowFitTest, EveryFieldHasANameAndEveryLabelItsField) {
    UsePluginConfig("toleno");  // with the device type group
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language));
        cut_core::SetCurrentLanguage(language);
        MainWindow& w = Open(LoadJob(window_test::JobText("Logo", "", Name(language))));
        // Fields that show no text of their own are announced by name.
        for (QWidget* field : w.findChildren<QWidget*>()) {
            // Controls that show no text of their own must have an accessible name: combos, line
            // edits, sliders, progress bars, tables, the preview, and the arrow buttons inside a
            // SpinButtons.
            const bool needsName = qobject_cast<QComboBox*>(field) || qobject_cast<QLineEdit*>(field) ||
                                   qobject_cast<QSlider*>(field) || qobject_cast<QProgressBar*>(field) ||
                                   qobject_cast<QTableWidget*>(field) || field == w.Preview() ||
                                   (qobject_cast<QToolButton*>(field) && field->parent() &&
                                    qobject_cast<cut_ui::SpinButtons*>(field->parent()));
            if (!needsName || qobject_cast<QLineEdit*>(field->parent())) continue;  // a combo's own editor
            EXPECT_FALSE(field->accessibleName().isEmpty())
                << field->metaObject()->className() << " " << field->objectName().toStdString();
        }
        // Each label of a field points at it, and the field is announced by
        // the label's text without its colon.
        for (QLabel* label : w.findChildren<QLabel*>()) {
            const QString text = label->text();
            // A label counts as a field label when it ends in an ASCII colon or the full-width
            // colon U+FF1A.
            if (!text.endsWith(QLatin1Char(':')) && !text.endsWith(QChar(0xFF1A))) continue;
            ASSERT_NE(label->buddy(), nullptr) << text.toStdString();
            // chopped(1) removes one character, so the field's name must be the label text without
            // its single trailing colon.
            EXPECT_EQ(label->buddy()->accessibleName(), text.chopped(1)) << text.toStdString();
        }
        // The speed label is checked by name, whatever its text ends with.
        EXPECT_EQ(w.findChild<QLabel*>("speedLabel")->buddy(), Control(cut_ui::kIdSpeedTrackbar));
    }
}

// The pressure stepper's arrows are named Increase or Decrease plus the field name in the current
// language, and the up arrow's tooltip is the same text.
TEST_F(WindowFitTest, StepperArrowsAreNamedAfterTheirFieldInTheCurrentLanguage) {
    struct Case {
        Language language;
        const char* up;
        const char* down;
    } cases[] = {{Language::English, "Increase Pressure", "Decrease Pressure"},
                 {Language::Chinese, "增大压力", "减小压力"},
                 {Language::Portuguese, "Aumentar Pressão", "Diminuir Pressão"}};
    for (const auto& c : cases) {
        cut_core::SetCurrentLanguage(c.language);
        MainWindow& w = Open(LoadJob(window_test::JobText("Logo", "", Name(c.language))));
        // Control returns a plain widget, and qobject_cast gives null if it is not a SpinButtons,
        // which the next ASSERT catches.
        auto* spin = qobject_cast<cut_ui::SpinButtons*>(w.Sidebar()->ToolSettings()->Control(cut_ui::ToolSettingsPanel::kPressureSpin));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->UpButton()->accessibleName().toStdString(), c.up);
        EXPECT_EQ(spin->DownButton()->accessibleName().toStdString(), c.down);
        EXPECT_EQ(spin->UpButton()->toolTip().toStdString(), c.up);
    }
}

// --- shortcuts ------------------------------------------------------------------

TEST_F(WindowFitTest, ShortcutsAreShownInTooltipsInTheCurrentLanguage) {
    // A tooltip is the button's text, a newline, then the shortcut text with its %1 filled by the
    // key sequence.
    struct Case {
        Language language;
        const char* saveTip;
        const char* cancelTip;
    } cases[] = {{Language::English, "Save\nShortcut: Ctrl+S", "Cancel Send\nShortcut: Esc"},
                 {Language::Chinese, "保存\n快捷键：Ctrl+S", "取消发送\n快捷键：Esc"},
                 {Language::Portuguese, "Salvar\nAtalho: Ctrl+S", "Cancelar Envio\nAtalho: Esc"}};
    for (const auto& c : cases) {
        cut_core::SetCurrentLanguage(c.language);
        MainWindow& w = Open(LoadJob(window_test::JobText("Logo", "", Name(c.language))));
        EXPECT_EQ(Control(cut_ui::kIdSave)->toolTip().toStdString(), c.saveTip);
        EXPECT_EQ(Control(cut_ui::kIdCancelSend)->toolTip().toStdString(), c.cancelTip);
        // Qt's own translation names the keys.
        EXPECT_TRUE(Control(cut_ui::kIdCut)->toolTip().endsWith(
            w.ShortcutOf(cut_ui::kIdCut).toString(QKeySequence::NativeText)));
        EXPECT_TRUE(Control(cut_ui::kIdClose)->toolTip().endsWith(QLatin1String("Ctrl+W")));
        // Cut is bound to Ctrl+Return.
        EXPECT_EQ(w.ShortcutOf(cut_ui::kIdCut), QKeySequence(Qt::CTRL | Qt::Key_Return));
    }
}

// Ctrl+S offers a file name built from the document name and writes the device text to the chosen
// path. Esc with no send running leaves the window open, and Ctrl+W closes it.
TEST_F(WindowFitTest, CtrlSSavesUnderTheDocumentNameAndCtrlWCloses) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Shop Sign: front/back")));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    presenter_.savePath = QString::fromStdString((dir_ / "out.plt").string());
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(presenter_.saveRequests.size(), 1u);
    // The request records the proposed name, filter and extension joined by "|". The ':' and '/'
    // of the document name became '_'.
    EXPECT_EQ(presenter_.saveRequests[0].toStdString(), "Shop Sign_ front_back.plt|HPGL Files (*.plt)|plt");
    EXPECT_EQ(window_test::ReadFile(dir_ / "out.plt"), w.DeviceText());

    // Esc while nothing is being sent does nothing.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
}

// Characters not allowed in file names become '_' and leading and trailing dots are dropped. A
// trailing .plt in any case is not doubled, and reserved device names such as "con" or "COM3",
// even with an extension, get a leading '_'. An empty, all-dot or "Untitled" name, trimmed and in
// any case, falls back to cut-output.plt.
TEST(SaveFileName, DocumentNameMadeSafe) {
    struct Case {
        const char* document;
        const char* file;
    } cases[] = {
        {"Logo", "Logo.plt"},
        {"", "cut-output.plt"},
        {"Untitled", "cut-output.plt"},
        {"  UNTITLED ", "cut-output.plt"},
        {"Shop Sign: front/back", "Shop Sign_ front_back.plt"},
        {"a\\b|c?d*e<f>g\"h", "a_b_c_d_e_f_g_h.plt"},
        {"tab\there", "tab_here.plt"},
        {"..hidden", "hidden.plt"},
        {"ends with dots...", "ends with dots.plt"},
        {"Logo.PLT", "Logo.plt"},
        {"con", "_con.plt"},
        {"COM3.v2", "_COM3.v2.plt"},
        {"COM0", "COM0.plt"},
        {"Ferramenta de Corte – Placa", "Ferramenta de Corte – Placa.plt"},
        {"招牌", "招牌.plt"},
        {"...", "cut-output.plt"},
        {"///", "___.plt"},
    };
    for (const auto& c : cases) {
        cut_core::CutJob job;
        job.documentName = c.document;
        EXPECT_EQ(cut_ui::ProposedPltFileName(job).toStdString(), c.file) << c.document;
    }
    // A very long name is cut below the file systems' 255-byte limit, on a
    // character boundary.
    cut_core::CutJob job;
    // 200 copies of a three-byte UTF-8 character make 600 bytes, so the name has to be shortened.
    for (int i = 0; i < 200; ++i) job.documentName += "招";
    const QString name = cut_ui::ProposedPltFileName(job);
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(QLatin1String(".plt")));
    // The kept stem holds only whole copies of U+62DB, so no multi-byte character was cut in half.
    EXPECT_EQ(name.chopped(4), QString(name.chopped(4).size(), QChar(0x62DB)));
}

// --- geometry -------------------------------------------------------------------

TEST_F(WindowFitTest, SizeAndPositionAreRememberedAcrossStarts) {
    const auto job = LoadJob(window_test::JobText("Logo"));
    {
        MainWindow& w = Open(job);
        // Never shown: nothing is worth remembering.
        (void)w;
    }
    // The placement is read back only after the window has been destroyed. A window that was never
    // shown leaves nothing stored.
    window_.reset();
    cut_core::WindowPlacement p;
    EXPECT_FALSE(cut_core::LoadWindowPlacement(*store_, p));

    MainWindow& first = Open(job);
    first.show();
    Pump();
    // An odd geometry, unlikely to be any default, so reading it back proves it came from the
    // store.
    const QRect chosen(60, 50, 1180, 700);
    first.setGeometry(chosen);
    Pump();
    window_.reset();
    ASSERT_TRUE(cut_core::LoadWindowPlacement(*store_, p));
    EXPECT_EQ(QRect(p.x, p.y, p.width, p.height), chosen);
    EXPECT_FALSE(p.maximized);

    MainWindow& second = Open(job);
    // The next window opens at the saved geometry before it is shown.
    EXPECT_EQ(second.geometry(), chosen);

    // A place no screen shows any more keeps the size only; a size below the
    // minimum grows to it.
    ASSERT_TRUE(cut_core::SaveWindowPlacement(*store_, {30000, 30000, 1100, 700, false}));
    MainWindow& third = Open(job);
    EXPECT_EQ(third.size(), QSize(1100, 700));
    // The off-screen position is replaced while the saved 1100x700 size is kept.
    EXPECT_NE(third.pos(), QPoint(30000, 30000));
    ASSERT_TRUE(cut_core::SaveWindowPlacement(*store_, {10, 10, 300, 200, true}));
    MainWindow& fourth = Open(job);
    // 300x200 is below the minimum, so the restored size is the minimum, and the maximized flag is
    // still applied.
    EXPECT_EQ(fourth.size(), fourth.minimumSize());
    EXPECT_TRUE(fourth.windowState() & Qt::WindowMaximized);
}

}  // namespace
