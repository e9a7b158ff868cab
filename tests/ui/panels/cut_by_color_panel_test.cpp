// SPDX-License-Identifier: MIT
#include "ui/panels/cut_by_color_panel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/ui_events.h"
#include "ui/texts.h"

namespace cut_ui {
namespace {

using cut_core::ColorRow;
using cut_core::CutJob;
using cut_core::CutJobColor;
using cut_core::PluginConfig;

// Records the custom event types posted to it, in order.
class EventRecorder : public QObject {
public:
    // types holds the user-range event types in arrival order. Posted events only arrive once
    // sendPostedEvents or the event loop delivers them.
    std::vector<int> types;

protected:
    bool event(QEvent* e) override {
        // Only types at or above QEvent::User are kept, so Qt's own events on this object do not
        // show up.
        if (e->type() >= QEvent::User) types.push_back(static_cast<int>(e->type()));
        return QObject::event(e);
    }
};

// JobWithGroups builds a minimal loaded job (ok set, unit "mm") whose only content is the given
// colour groups.
CutJob JobWithGroups(const std::vector<CutJobColor>& groups) {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    job.colors = groups;
    return job;
}

// Group takes the colour key, the tool name from the job, and the ids of the paths cut in that
// colour.
CutJobColor Group(std::string color, std::string tool, std::vector<std::string> ids) {
    return CutJobColor{std::move(color), std::move(tool), std::move(ids)};
}

// This config sets both carrier flags but leaves the toolCarriers list empty.
PluginConfig TwoCarrierConfig() {
    PluginConfig cfg;
    cfg.hasToolcarrier1 = cfg.hasToolcarrier2 = true;
    return cfg;
}

PluginConfig FiveCarrierConfig() {
    PluginConfig cfg = TwoCarrierConfig();
    // This adds five named carriers, toolcarrier1 to toolcarrier5; when that list is present,
    // OfferedCarriers returns it instead of following the flags.
    for (int n = 1; n <= 5; ++n) cfg.toolCarriers.emplace_back("toolcarrier" + std::to_string(n), cut_core::ToolCarrierConfig{});
    return cfg;
}

// Keys reduces rows to their colour keys in row order, so orderings can be compared directly.
std::vector<std::string> Keys(const std::vector<ColorRow>& rows) {
    std::vector<std::string> keys;
    for (const auto& row : rows) keys.push_back(row.colorKey);
    return keys;
}

class CutByColorPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous language is saved and English is pinned, so the expected English titles and
        // carrier names match; TearDown restores the saved language. The panel is shown at 360×420
        // so cells have real geometry for clicks and screen grabs.
        previousLanguage_ = cut_core::CurrentLanguage();
        cut_core::SetCurrentLanguage(cut_core::Language::English);
        panel_ = std::make_unique<CutByColorPanel>(nullptr, &recorder_, QFont());
        panel_->resize(360, 420);
        panel_->show();
    }
    void TearDown() override {
        // The panel is destroyed explicitly so that it is gone before the global language is
        // restored.
        panel_.reset();
        cut_core::SetCurrentLanguage(previousLanguage_);
    }

    QTableWidget* List() const { return panel_->List(); }
    // Cell dereferences item() without a check, so row and column must lie inside the table.
    QString Cell(int row, int column) const { return List()->item(row, column)->text(); }
    // CellCenter gives the cell's centre in viewport coordinates, which is where the mouse helpers
    // aim.
    QPoint CellCenter(int row, int column) const { return List()->visualItemRect(List()->item(row, column)).center(); }

    void ClickCell(int row, int column) {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CellCenter(row, column));
    }
    // Opens the editor as a click does, then closes its drop-down so later
    // clicks reach the panel rather than the popup.
    QComboBox* OpenEditorByClick(int row) {
        // The row is selected first; the click then lands on column 2, the carrier column. Null is
        // returned if no editor opened.
        List()->selectRow(row);
        ClickCell(row, 2);
        QComboBox* editor = panel_->CarrierEditor();
        if (editor) editor->hidePopup();
        return editor;
    }
    std::vector<int> PostedEvents() {
        // Queued events are flushed to the recorder before reading. The returned list covers
        // everything since the last clear of recorder_.types.
        QCoreApplication::sendPostedEvents(&recorder_);
        return recorder_.types;
    }
    // Three colours, all on toolcarrier1.
    void LoadThreeColours(const PluginConfig& cfg = TwoCarrierConfig()) {
        panel_->SetJob(JobWithGroups({Group("#FF0000", "1", {"a"}), Group("#00FF00", "1", {"b", "c"}),
                                      Group("#0000FF", "1", {"d"})}),
                       cfg);
    }

    // recorder_ is declared before panel_, so it outlives the panel that posts to it.
    EventRecorder recorder_;
    std::unique_ptr<CutByColorPanel> panel_;
    cut_core::Language previousLanguage_ = cut_core::Language::English;
};

TEST(CutByColorPanelRules, ColumnWidthsFollowTheAvailableWidth) {
    struct Case {
        int available;
        int color, paths, carrier;
    };
    // The widths sum to the available width while it allows. At 1000: 148 + 80 + 772. At 324: 148
    // + 80 + 96 exactly. Below that the colour column shrinks (300 − 80 − 96 = 124) until it
    // reaches its 118 minimum at 294. Below 294 every column keeps its minimum even though the sum
    // then exceeds the space.
    const Case cases[] = {
        {1000, 148, 80, 772}, {324, 148, 80, 96},  // wide: colour and count fixed, carrier takes the rest
        {323, 147, 80, 96},   {300, 124, 80, 96},  // narrower: the colour column gives way first
        {294, 118, 80, 96},   {200, 118, 80, 96},  // then both keep their minimums
        {0, 118, 80, 96},     {-50, 118, 80, 96},
    };
    for (const auto& c : cases) {
        const ColorColumnWidths w = ComputeColorColumnWidths(c.available);
        EXPECT_EQ(w.color, c.color) << c.available;
        EXPECT_EQ(w.paths, c.paths) << c.available;
        EXPECT_EQ(w.carrier, c.carrier) << c.available;
    }
}

TEST(CutByColorPanelRules, LayoutPlacesListAndButtons) {
    // At 300×400 the margins are 12 on each side, giving a width of 276. The list runs from y 44
    // to 346. The buttons are 86 wide with an 8-pixel gap (12 + 86 + 8 = 106), and they end at
    // 392, 8 pixels above the bottom.
    const CutByColorLayout tall = ComputeCutByColorLayout(QSize(300, 400));
    EXPECT_EQ(tall.byColour, QRect(12, 8, 276, 28));
    EXPECT_EQ(tall.list, QRect(12, 44, 276, 302));
    EXPECT_EQ(tall.moveUp, QRect(12, 360, 86, 32));
    EXPECT_EQ(tall.moveDown, QRect(106, 360, 86, 32));
    // A short panel keeps the list at 120 pixels.
    const CutByColorLayout flat = ComputeCutByColorLayout(QSize(250, 150));
    // A 150-high panel still gets a 120-pixel list reaching y 164, while the buttons stay anchored
    // to the bottom at 110 (150 − 8 − 32) and so overlap the list.
    EXPECT_EQ(flat.list, QRect(12, 44, 226, 120));
    EXPECT_EQ(flat.moveUp, QRect(12, 110, 86, 32));
}

TEST(CutByColorPanelRules, CellColoursUseTheRowColourAndLuminance) {
    struct Case {
        cut_core::ColorValue value;
        QColor fill;
        bool whiteText;
    };
    // The value keeps red in the low byte and blue in the third byte, and bits above 24 are
    // ignored. An unparsed value fills red. Text is white when luminance is below 128: pure red
    // gives 76 and pure green gives 149. For 0x7F7F7F the luminance is 127, so the text is white;
    // for 0x808080 it is 128, so the text is black.
    const Case cases[] = {
        {cut_core::kUnparsedColorValue, QColor(255, 0, 0), true},  // luminance 76
        {0x0000FFu, QColor(255, 0, 0), true},                      // red in the low byte
        {0xFF0000u, QColor(0, 0, 255), true},                      // blue in the high byte
        {0x00FF00u, QColor(0, 255, 0), false},                     // luminance 149
        {0x808080u, QColor(128, 128, 128), false},                 // exactly 128: black
        {0x7F7F7Fu, QColor(127, 127, 127), true},
        {0xFFFFFFu, QColor(255, 255, 255), false},
        {0x000000u, QColor(0, 0, 0), true},
        {0xFF000000u | 0x00FFFFu, QColor(255, 255, 0), false},  // stray high bits are ignored
    };
    for (const auto& c : cases) {
        const ColorCellColors colors = ColorCellColorsFor(c.value);
        EXPECT_EQ(colors.fill, c.fill) << std::hex << c.value;
        EXPECT_EQ(colors.text, c.whiteText ? QColor(Qt::white) : QColor(Qt::black)) << std::hex << c.value;
    }
}

TEST(CutByColorPanelRules, OfferedCarriersAndDisplayNames) {
    // A named carrier list wins. Otherwise the two flags choose the carriers, and with neither
    // flag set only toolcarrier1 is offered. Only carriers 1 and 2 have translated display names;
    // any other carrier shows its key.
    EXPECT_EQ(OfferedCarriers(FiveCarrierConfig()),
              (std::vector<std::string>{"toolcarrier1", "toolcarrier2", "toolcarrier3", "toolcarrier4", "toolcarrier5"}));
    EXPECT_EQ(OfferedCarriers(TwoCarrierConfig()), (std::vector<std::string>{"toolcarrier1", "toolcarrier2"}));
    PluginConfig onlySecond;
    onlySecond.hasToolcarrier2 = true;
    EXPECT_EQ(OfferedCarriers(onlySecond), (std::vector<std::string>{"toolcarrier2"}));
    EXPECT_EQ(OfferedCarriers(PluginConfig{}), (std::vector<std::string>{"toolcarrier1"}));

    // This plain TEST has no fixture to restore the language, so it saves and restores it itself.
    const cut_core::Language previous = cut_core::CurrentLanguage();
    cut_core::SetCurrentLanguage(cut_core::Language::English);
    EXPECT_EQ(CarrierDisplayName("toolcarrier1"), "Tool Carrier 1");
    EXPECT_EQ(CarrierDisplayName("toolcarrier2"), "Tool Carrier 2");
    EXPECT_EQ(CarrierDisplayName("toolcarrier3"), "toolcarrier3");
    cut_core::SetCurrentLanguage(previous);
}

TEST_F(CutByColorPanelTest, ListsOneRowPerGroupWithColourCountAndCarrier) {
    EXPECT_EQ(panel_->objectName(), "OrmelCutCutByColorPanel");
    PluginConfig cfg = TwoCarrierConfig();
    cfg.toolcarrier2.isDefault = true;  // "default" picks toolcarrier2
    // Tool "1" maps to toolcarrier1, "toolcarrier2" is used as given, and "default" resolves to
    // the carrier whose isDefault is set.
    panel_->SetJob(JobWithGroups({Group("#FF8000", "1", {"a", "b"}), Group("#zz", "toolcarrier2", {"c"}),
                                  Group("#00ff00", "default", {})}),
                   cfg);

    ASSERT_EQ(List()->rowCount(), 3);
    const struct {
        const char* color;
        const char* count;
        const char* carrier;
    } expected[] = {
        {"RGB(255, 128, 0)", "2", "Tool Carrier 1"},
        {"RGB(255, 0, 0)", "1", "Tool Carrier 2"},  // unparsable key shows as red
        {"RGB(0, 255, 0)", "0", "Tool Carrier 2"},
    };
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, 0), expected[row].color) << row;
        EXPECT_EQ(Cell(row, 1), expected[row].count) << row;
        EXPECT_EQ(Cell(row, 2), expected[row].carrier) << row;
    }
    // The path-count column is centred.
    EXPECT_EQ(List()->item(0, 1)->textAlignment(), static_cast<int>(Qt::AlignCenter));

    const auto rows = panel_->GetColorRows();
    ASSERT_EQ(rows.size(), 3u);
    // A row keeps its raw key even when the key does not parse; rgb marks it as unparsed, which
    // fills red and so takes white text.
    EXPECT_EQ(rows[1].colorKey, "#zz");
    EXPECT_EQ(rows[1].rgb, cut_core::kUnparsedColorValue);
    EXPECT_EQ(ColorCellColorsFor(rows[1].rgb).text, QColor(Qt::white));
    EXPECT_EQ(rows[0].paths, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows[0].pathCount, 2u);

    // A second job replaces the rows entirely.
    panel_->SetJob(JobWithGroups({Group("#123456", "1", {"x"})}), cfg);
    EXPECT_EQ(List()->rowCount(), 1);
    EXPECT_EQ(Keys(panel_->GetColorRows()), (std::vector<std::string>{"#123456"}));
}

TEST_F(CutByColorPanelTest, ColourCellIsPaintedWithTheRowColour) {
    panel_->SetJob(JobWithGroups({Group("#not-a-colour", "1", {"a"}), Group("#2040C0", "1", {"b"})}), TwoCarrierConfig());
    // The selection is cleared so the highlight does not cover the fill. The pixel 3 pixels inside
    // the cell's top-left corner avoids grid lines. The unparsable key paints red and #2040C0
    // paints as parsed.
    List()->clearSelection();
    const QImage image = List()->viewport()->grab().toImage();
    const auto pixelNearCorner = [&](int row) {
        const QRect cell = List()->visualItemRect(List()->item(row, 0));
        return image.pixelColor(cell.left() + 3, cell.top() + 3).rgb();
    };
    EXPECT_EQ(pixelNearCorner(0), QColor(255, 0, 0).rgb());
    EXPECT_EQ(pixelNearCorner(1), QColor(0x20, 0x40, 0xC0).rgb());
}

TEST_F(CutByColorPanelTest, TitlesFollowTheLanguage) {
    // titles collects the three column headers and the two button labels. After a language change,
    // ApplyTexts must run before they change.
    const auto titles = [&] {
        QStringList t;
        for (int c = 0; c < 3; ++c) t << List()->horizontalHeaderItem(c)->text();
        t << panel_->MoveUpButton()->text() << panel_->MoveDownButton()->text();
        return t;
    };
    EXPECT_EQ(titles(), (QStringList{"Color", "Paths", "Tool Selection", "Move Up", "Move Down"}));
    cut_core::SetCurrentLanguage(cut_core::Language::Chinese);
    panel_->ApplyTexts();
    EXPECT_EQ(titles(), (QStringList{QString::fromUtf8("颜色"), QString::fromUtf8("路径数"), QString::fromUtf8("工具选择"),
                                     QString::fromUtf8(cut_core::Text(cut_core::TextKey::MoveUp)), QString::fromUtf8(cut_core::Text(cut_core::TextKey::MoveDown))}));
    // Carrier names follow the language like the tool settings tab's.
    EXPECT_EQ(CarrierDisplayName("toolcarrier1"), QString::fromUtf8(cut_core::Text(cut_core::TextKey::ToolCarrier1)));
    // This checks that the Chinese name really differs, so the equality above is not just the
    // English text matching itself.
    EXPECT_NE(CarrierDisplayName("toolcarrier1"), QStringLiteral("Tool Carrier 1"));
}

TEST_F(CutByColorPanelTest, ResizingLaysOutListButtonsAndColumns) {
    // The scroll-bar width plus 2 pixels is taken off the list width before the column widths are
    // computed. The three sizes cover a wide panel, a short one (list at its 120 minimum) and a
    // narrow one (columns at their minimums).
    const int scrollBar = List()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, List());
    for (const QSize size : {QSize(500, 420), QSize(300, 160), QSize(200, 300)}) {
        panel_->resize(size);
        const CutByColorLayout layout = ComputeCutByColorLayout(size);
        EXPECT_EQ(List()->geometry(), layout.list);
        EXPECT_EQ(panel_->MoveUpButton()->geometry(), layout.moveUp);
        EXPECT_EQ(panel_->MoveDownButton()->geometry(), layout.moveDown);
        const ColorColumnWidths w = ComputeColorColumnWidths(layout.list.width() - scrollBar - 2);
        EXPECT_EQ(List()->columnWidth(0), w.color) << size.width();
        EXPECT_EQ(List()->columnWidth(1), w.paths) << size.width();
        EXPECT_EQ(List()->columnWidth(2), w.carrier) << size.width();
    }
}

TEST_F(CutByColorPanelTest, MovingRowsChangesTheCuttingOrder) {
    LoadThreeColours();
    // Nothing selected: nothing moves.
    List()->clearSelection();
    // With no row selected, Move Down changes nothing.
    QTest::mouseClick(panel_->MoveDownButton(), Qt::LeftButton);
    EXPECT_EQ(Keys(panel_->GetColorRows()), (std::vector<std::string>{"#FF0000", "#00FF00", "#0000FF"}));

    List()->selectRow(0);
    struct Step {
        QPushButton* button;
        std::vector<std::string> order;
        int selected;
    };
    // Each step's expected selection follows the moved row, so repeated clicks keep moving the
    // same colour.
    const Step steps[] = {
        {panel_->MoveUpButton(), {"#FF0000", "#00FF00", "#0000FF"}, 0},  // first row: no move
        {panel_->MoveDownButton(), {"#00FF00", "#FF0000", "#0000FF"}, 1},
        {panel_->MoveDownButton(), {"#00FF00", "#0000FF", "#FF0000"}, 2},
        {panel_->MoveDownButton(), {"#00FF00", "#0000FF", "#FF0000"}, 2},  // last row: no move
        {panel_->MoveUpButton(), {"#00FF00", "#FF0000", "#0000FF"}, 1},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        QTest::mouseClick(steps[i].button, Qt::LeftButton);
        const auto rows = panel_->GetColorRows();
        EXPECT_EQ(Keys(rows), steps[i].order) << "step " << i;
        EXPECT_EQ(List()->currentRow(), steps[i].selected) << "step " << i;
        // The list shows the rows in the same order, counts included.
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Cell(r, 0).toStdString(), cut_core::FormatColorText(rows[r].rgb)) << "step " << i;
            EXPECT_EQ(Cell(r, 1).toStdString(), std::to_string(rows[r].pathCount)) << "step " << i;
        }
    }
    // The row order is the cutting order: each real move asks the window to
    // rebuild its texts; a move that cannot happen asks nothing.
    EXPECT_EQ(PostedEvents(), (std::vector<int>(3, kEventConnectionSettingsChanged)));
}

TEST_F(CutByColorPanelTest, SingleColourCannotMove) {
    // With one row, both moves are no-ops and the row stays selected.
    panel_->SetJob(JobWithGroups({Group("#010203", "1", {"a"})}), TwoCarrierConfig());
    ASSERT_EQ(List()->rowCount(), 1);
    List()->selectRow(0);
    QTest::mouseClick(panel_->MoveUpButton(), Qt::LeftButton);
    QTest::mouseClick(panel_->MoveDownButton(), Qt::LeftButton);
    const auto rows = panel_->GetColorRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].colorKey, "#010203");
    EXPECT_EQ(List()->currentRow(), 0);
}

TEST_F(CutByColorPanelTest, EditorOffersTheConfiguredCarriers) {
    const auto offeredNames = [](QComboBox* editor) {
        QStringList names;
        for (int i = 0; i < editor->count(); ++i) names << editor->itemText(i);
        return names;
    };
    panel_->SetJob(JobWithGroups({Group("#FF0000", "1", {"a"}), Group("#00FF00", "toolcarrier2", {"b"})}),
                   FiveCarrierConfig());
    // Clicking the colour cell opens nothing.
    ClickCell(1, 0);
    // EditingRow is -1 while no editor is open.
    EXPECT_EQ(panel_->EditingRow(), -1);

    QComboBox* editor = OpenEditorByClick(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(panel_->EditingRow(), 1);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(offeredNames(editor),
              (QStringList{"Tool Carrier 1", "Tool Carrier 2", "toolcarrier3", "toolcarrier4", "toolcarrier5"}));
    // The editor opens on the row's own carrier; toolcarrier2 is index 1.
    EXPECT_EQ(editor->currentIndex(), 1);  // the row's carrier
    const QRect cell = List()->visualItemRect(List()->item(1, 2));
    // The editor covers the carrier cell's top-left corner and width; its height may exceed the
    // cell's to reach kEditorMinHeight.
    EXPECT_EQ(editor->geometry().topLeft(), cell.topLeft());
    EXPECT_EQ(editor->width(), cell.width());
    EXPECT_GE(editor->height(), CutByColorPanel::kEditorMinHeight);

    // Without carriers in the configuration only the first carrier is offered.
    panel_->SetJob(JobWithGroups({Group("#FF0000", "1", {"a"})}), PluginConfig{});
    // SetJob closes the open editor, and the same combo box object is reused when the editor opens
    // again.
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(panel_->EditingRow(), -1);
    List()->selectRow(0);
    // A double click as the system delivers it: a click, then the double click.
    ClickCell(0, 2);
    // The double-click path also opens the editor, showing only Tool Carrier 1 because the empty
    // config offers only that carrier.
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, CellCenter(0, 2));
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, CellCenter(0, 2));
    editor->hidePopup();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(panel_->EditingRow(), 0);
    EXPECT_EQ(offeredNames(editor), (QStringList{"Tool Carrier 1"}));
    EXPECT_EQ(editor->currentIndex(), 0);
}

TEST_F(CutByColorPanelTest, ChoosingACarrierAssignsItAndNotifies) {
    LoadThreeColours();
    QComboBox* editor = OpenEditorByClick(1);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->currentIndex(), 0);

    // On a closed combo box, Key_Down moves to the next item, and the choice is committed at once.
    QTest::keyClick(editor, Qt::Key_Down);  // picks "Tool Carrier 2"
    EXPECT_EQ(panel_->GetColorRows()[1].carrier, "toolcarrier2");
    EXPECT_EQ(Cell(1, 2), "Tool Carrier 2");
    EXPECT_EQ(PostedEvents(), (std::vector<int>{kEventConnectionSettingsChanged}));

    // Closing the editor on the same choice is not another change.
    List()->selectRow(0);
    // Selecting another row closes the editor; no second event is posted because the carrier did
    // not change again.
    EXPECT_EQ(panel_->EditingRow(), -1);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(PostedEvents().size(), 1u);
    // The other rows keep their carriers.
    const auto rows = panel_->GetColorRows();
    EXPECT_EQ(rows[0].carrier, "toolcarrier1");
    EXPECT_EQ(rows[2].carrier, "toolcarrier1");
}

TEST_F(CutByColorPanelTest, OpenEditorIsCommittedBeforeTheListChanges) {
    // Each action must take the pending choice of row 1 (toolcarrier2) and
    // close the editor.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> carriers;  // afterwards, in display order
        // A move posts its own event on top of the carrier change, which makes 2. After move up,
        // row 1's toolcarrier2 sits in row 0; after move down, it sits in row 2.
        std::size_t events = 1;             // the carrier change, and a move's own
    };
    const Case cases[] = {
        {"move up", [&] { QTest::mouseClick(panel_->MoveUpButton(), Qt::LeftButton); },
         {"toolcarrier2", "toolcarrier1", "toolcarrier1"}, 2},
        {"move down", [&] { QTest::mouseClick(panel_->MoveDownButton(), Qt::LeftButton); },
         {"toolcarrier1", "toolcarrier1", "toolcarrier2"}, 2},
        {"selection change", [&] { ClickCell(0, 0); }, {"toolcarrier1", "toolcarrier2", "toolcarrier1"}},
        {"resize", [&] { panel_->resize(panel_->width() + 40, panel_->height()); },
         {"toolcarrier1", "toolcarrier2", "toolcarrier1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.types.clear();
        LoadThreeColours();
        QComboBox* editor = OpenEditorByClick(1);
        ASSERT_NE(editor, nullptr);
        // A programmatic index change is not taken yet, as the next line shows; only the action
        // below commits it.
        editor->setCurrentIndex(1);  // chosen but not yet taken
        EXPECT_EQ(panel_->GetColorRows()[1].carrier, "toolcarrier1");

        // The action must commit the pending choice before it acts; otherwise a move would carry
        // the old carrier and the resulting order would show toolcarrier1 everywhere.
        c.act();
        EXPECT_EQ(panel_->EditingRow(), -1);
        EXPECT_FALSE(editor->isVisible());
        const auto rows = panel_->GetColorRows();
        std::vector<std::string> carriers;
        for (const auto& row : rows) carriers.push_back(row.carrier);
        EXPECT_EQ(carriers, c.carriers);
        // The cells show the display names of the committed carriers in the new order.
        for (int r = 0; r < 3; ++r) EXPECT_EQ(Cell(r, 2), CarrierDisplayName(carriers[r])) << r;
        EXPECT_EQ(PostedEvents(), (std::vector<int>(c.events, kEventConnectionSettingsChanged)));
    }
}

}  // namespace
}  // namespace cut_ui
