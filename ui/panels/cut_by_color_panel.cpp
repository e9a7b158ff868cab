// SPDX-License-Identifier: MIT
#include "ui/panels/cut_by_color_panel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "ui/common/ui_events.h"
#include "ui/panels/tool_settings_model.h"
#include "ui/texts.h"

namespace cut_ui {

namespace {

// Column positions of the table; FillRow, the delegate and the click handlers all index cells by
// them.
constexpr int kColorColumn = 0;
constexpr int kPathsColumn = 1;
constexpr int kCarrierColumn = 2;
constexpr int kColumnCount = 3;
// Item data role carrying the row's ColorValue on the colour cell, read back by ColorCellDelegate
// to paint the swatch.
constexpr int kRgbRole = Qt::UserRole + 1;

// Converts with the string's explicit size rather than stopping at a terminating zero.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString Tr(cut_core::TextKey key) { return Utf8(cut_core::Text(key)); }

// Paints the colour cell as a swatch of the row's colour; the other cells
// draw as usual.
class ColorCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only the colour column is drawn here; the other columns take the standard path.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != kColorColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const auto value = static_cast<cut_core::ColorValue>(index.data(kRgbRole).toUInt());
        const ColorCellColors colors = ColorCellColorsFor(value);
        painter->save();
        // The fill covers the cell's whole rect, so the style's selection background is not drawn
        // for this column.
        painter->fillRect(option.rect, colors.fill);
        if (option.state & QStyle::State_Selected) {
            // The swatch keeps its colour; a frame marks the selected row.
            QPen pen(option.palette.color(QPalette::Highlight));
            pen.setWidth(2);
            painter->setPen(pen);
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        }
        // Text colour from ColorCellColorsFor: white on dark swatches, black on light ones.
        painter->setPen(colors.text);
        painter->setFont(option.font);
        // Text is inset 6 pixels from the left and 4 from the right.
        painter->drawText(option.rect.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// Without Qt::ItemIsEditable no cell opens the table's own editor; carriers change only through
// the overlay combo box.
QTableWidgetItem* ReadOnlyItem(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}

}  // namespace

// Paths is fixed at 80. At 324 or more, colour takes 148 and carrier the rest, so the columns fill
// `available` exactly: 400 gives 148, 80, 172. Below that, colour shrinks first, between 118 and
// 148, keeping carrier at least 96: 300 gives 124, 80, 96; 250 gives 118, 80, 96, wider than 250,
// so the table scrolls.
ColorColumnWidths ComputeColorColumnWidths(int available) {
    ColorColumnWidths widths;
    widths.paths = 80;
    if (available >= 324) {
        widths.color = 148;
        widths.carrier = available - 228;
    } else {
        widths.color = std::clamp(available - 176, 118, 148);
        widths.carrier = std::max(available - widths.color - 80, 96);
    }
    return widths;
}

// Fixed 12-pixel side margins: the switch on top, the list from y 44 down to 54 pixels above the
// bottom (at least 120 tall), and two 86-pixel buttons in the last 40 pixels with an 8-pixel gap
// between them (12 + 86 + 8 = 106).
CutByColorLayout ComputeCutByColorLayout(QSize panel) {
    const int width = panel.width();
    const int height = panel.height();
    CutByColorLayout layout;
    layout.byColour = QRect(12, 8, width - 24, 28);
    layout.list = QRect(12, 44, width - 24, std::max(height - 98, 120));
    layout.moveUp = QRect(12, height - 40, 86, 32);
    layout.moveDown = QRect(106, height - 40, 86, 32);
    return layout;
}

// The low byte is red, then green, then blue; luminance weighs them 299, 587 and 114 per thousand:
// pure red gives 76, so white text, and yellow (255, 255, 0) gives 225, so black text.
ColorCellColors ColorCellColorsFor(cut_core::ColorValue value) {
    const int red = static_cast<int>(value & 0xFFu);
    const int green = static_cast<int>((value >> 8) & 0xFFu);
    const int blue = static_cast<int>((value >> 16) & 0xFFu);
    const int luminance = (299 * red + 587 * green + 114 * blue) / 1000;
    return {QColor(red, green, blue), luminance < 128 ? QColor(Qt::white) : QColor(Qt::black)};
}

std::vector<std::string> OfferedCarriers(const cut_core::PluginConfig& config) {
    // The same carriers, in the same order, as the tool settings tab offers.
    return CarrierOrder(config);
}

QString CarrierDisplayName(const std::string& carrier) { return Utf8(CarrierDisplayText(carrier)); }

CutByColorPanel::CutByColorPanel(QWidget* parent, QObject* eventTarget, const QFont& font)
    : QWidget(parent), eventTarget_(eventTarget) {
    setObjectName(QString::fromLatin1(kObjectName));
    setFont(font);

    // The table starts empty; SetJob sets its rows.
    list_ = new QTableWidget(0, kColumnCount, this);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // NoEditTriggers keeps the table from editing in place; the carrier cell is edited through
    // editor_ only.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setSectionsMovable(false);
    // The delegate is parented to the list, which deletes it.
    list_->setItemDelegate(new ColorCellDelegate(list_));
    // Header items are made here because ApplyTexts sets their text without checking for null.
    for (int column = 0; column < kColumnCount; ++column) {
        auto* header = new QTableWidgetItem();
        header->setTextAlignment(column == kPathsColumn ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
        list_->setHorizontalHeaderItem(column, header);
    }
    // Starting widths until Relayout fits them to the panel's real size.
    const ColorColumnWidths initial{148, 80, 120};
    list_->setColumnWidth(kColorColumn, initial.color);
    list_->setColumnWidth(kPathsColumn, initial.paths);
    list_->setColumnWidth(kCarrierColumn, initial.carrier);

    byColour_ = new QCheckBox(this);
    byColour_->setObjectName(QStringLiteral("cutByColourSwitch"));
    moveUp_ = new QPushButton(this);
    moveDown_ = new QPushButton(this);

    // Changing the selected row settles any open carrier choice for the row it belonged to.
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { CommitCarrierEditor(); });
    // A single click opens the carrier editor; OpenCarrierEditor commits any earlier edit first.
    connect(list_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kCarrierColumn) OpenCarrierEditor(row);
    });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == kCarrierColumn) OpenCarrierEditor(row);
    });
    // The editor sits over one cell; once the cells move it would be over
    // the wrong one.
    connect(list_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { CommitCarrierEditor(); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { CommitCarrierEditor(); });
    connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { CommitCarrierEditor(); });
    // Fires for user toggles only, since SetCutByColour blocks this signal; the window is told
    // through the same event as any other settings change.
    connect(byColour_, &QCheckBox::toggled, this, [this](bool on) {
        emit CutByColourChanged(on);
        if (eventTarget_) QCoreApplication::postEvent(eventTarget_, new ValueEvent(kEventConnectionSettingsChanged));
    });
    connect(moveUp_, &QPushButton::clicked, this, [this] { MoveSelectedUp(); });
    connect(moveDown_, &QPushButton::clicked, this, [this] { MoveSelectedDown(); });

    ApplyTexts();
    Relayout();
}

CutByColorPanel::~CutByColorPanel() {
    // The children die after this body; their last signals must not reach
    // the rows that are already gone.
    editingRow_ = -1;
    // editor_ exists only once an editor was opened; a null one is skipped.
    for (QObject* sender : std::initializer_list<QObject*>{list_, list_->horizontalHeader(), list_->verticalScrollBar(),
                                                           list_->horizontalScrollBar(), byColour_, moveUp_, moveDown_,
                                                           editor_}) {
        if (sender) QObject::disconnect(sender, nullptr, this, nullptr);
    }
}

void CutByColorPanel::SetJob(const cut_core::CutJob& job, const cut_core::PluginConfig& config) {
    // The edit belongs to the old rows; settle it before they go.
    CommitCarrierEditor();
    // config_ is kept because OpenCarrierEditor takes the offered carriers from it.
    config_ = config;
    // rows_ is the model: table items are rebuilt from it and carrier edits and moves write back
    // to it.
    rows_ = cut_core::BuildColorRows(job, config_);
    RefillList();
}

// Returns a copy in the current row order; a choice still open in the editor is included only if
// it was activated.
std::vector<cut_core::ColorRow> CutByColorPanel::GetColorRows() const { return rows_; }

bool CutByColorPanel::CutsByColour() const { return byColour_->isChecked(); }

void CutByColorPanel::SetCutByColour(bool on) {
    // QSignalBlocker restores the old block state on scope exit, so setting the switch from code
    // emits neither CutByColourChanged nor the window event.
    const QSignalBlocker quiet(byColour_);
    byColour_->setChecked(on);
}

void CutByColorPanel::ApplyTexts() {
    // Header items exist from the constructor.
    list_->horizontalHeaderItem(kColorColumn)->setText(Tr(cut_core::TextKey::ColourColumn));
    list_->horizontalHeaderItem(kPathsColumn)->setText(Tr(cut_core::TextKey::PathsColumn));
    list_->horizontalHeaderItem(kCarrierColumn)->setText(Tr(cut_core::TextKey::ToolSelection));
    byColour_->setText(Utf8(cut_core::Text(cut_core::ExtraText::CutByColourSwitch)));
    moveUp_->setText(Tr(cut_core::TextKey::MoveUp));
    moveDown_->setText(Tr(cut_core::TextKey::MoveDown));
    list_->setAccessibleName(Tr(cut_core::TextKey::CutByColourTab));
    if (editor_) editor_->setAccessibleName(Tr(cut_core::TextKey::ToolForColour));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        // Carrier cells are rewritten from rows_ so their display names follow the current texts.
        if (auto* item = list_->item(row, kCarrierColumn)) item->setText(CarrierDisplayName(rows_[static_cast<std::size_t>(row)].carrier));
    }
    Relayout();  // button widths follow their texts
}

void CutByColorPanel::MoveSelectedUp() { MoveSelected(-1); }
void CutByColorPanel::MoveSelectedDown() { MoveSelected(1); }

void CutByColorPanel::MoveSelected(int delta) {
    // A pending carrier choice must travel with its row.
    CommitCarrierEditor();
    // Needs a current row and a selection; moving the first row up or the last row down does
    // nothing.
    const int row = list_->currentRow();
    const QList<QTableWidgetSelectionRange> ranges = list_->selectedRanges();
    if (ranges.isEmpty() || row < 0 || row >= static_cast<int>(rows_.size())) return;
    const int target = row + delta;
    if (target < 0 || target >= static_cast<int>(rows_.size())) return;
    // Swaps the model rows, rewrites both table rows from them and moves the selection along.
    std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(target)]);
    FillRow(row);
    FillRow(target);
    list_->selectRow(target);
    // The row order is the cutting order: the window's texts follow it.
    if (eventTarget_) QCoreApplication::postEvent(eventTarget_, new ValueEvent(kEventConnectionSettingsChanged));
}

void CutByColorPanel::OpenCarrierEditor(int row) {
    // Ignores rows out of range, commits any edit in progress, then places one shared combo box
    // over this row's carrier cell.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    CommitCarrierEditor();
    if (!editor_) {
        // Child of the viewport so visualItemRect, which is in viewport coordinates, places it
        // exactly over the cell.
        editor_ = new QComboBox(list_->viewport());
        editor_->setObjectName(QStringLiteral("carrierEditor"));
        editor_->setFocusPolicy(Qt::StrongFocus);
        editor_->setAccessibleName(Tr(cut_core::TextKey::ToolForColour));
        // activated fires only on a user's choice, not when the list is filled or its index set
        // from code.
        connect(editor_, &QComboBox::activated, this, [this](int index) { OnEditorActivated(index); });
    }
    // Reread each time so the choices follow the current config_.
    offered_ = OfferedCarriers(config_);
    {
        const QSignalBlocker block(editor_);
        editor_->clear();
        for (const auto& name : offered_) editor_->addItem(CarrierDisplayName(name));
        const auto& current = rows_[static_cast<std::size_t>(row)].carrier;
        const auto found = std::find(offered_.begin(), offered_.end(), current);
        // A carrier not among the offered ones shows no selection; committing index -1 leaves the
        // row's carrier unchanged.
        editor_->setCurrentIndex(found == offered_.end() ? -1 : static_cast<int>(found - offered_.begin()));
    }
    // Scrolling may fire the scroll-bar commit, a no-op here because editingRow_ is set only
    // afterwards; the cell rect is taken after scrolling so it is on screen.
    list_->scrollToItem(list_->item(row, kCarrierColumn));
    QRect cell = list_->visualItemRect(list_->item(row, kCarrierColumn));
    // At least kEditorMinHeight, so a short row does not squash the combo box.
    cell.setHeight(std::max(cell.height(), kEditorMinHeight));
    editor_->setGeometry(cell);
    editingRow_ = row;
    editor_->show();
    editor_->raise();
    editor_->setFocus();
    // The popup opens at once, so one click on the cell and one on a choice assign a carrier.
    editor_->showPopup();
}

void CutByColorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CutByColorPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A panel first laid out while hidden is refitted once it is shown.
    Relayout();
    update();
}

void CutByColorPanel::Relayout() {
    // Any geometry change would leave the editor over the wrong cell, so it is settled first.
    CommitCarrierEditor();
    const CutByColorLayout layout = ComputeCutByColorLayout(size());
    byColour_->setGeometry(layout.byColour);
    list_->setGeometry(layout.list);
    // Our fonts run wider than the one the 86-pixel buttons were sized for:
    // widen a button whose text would be clipped and keep the 8-pixel gap.
    const auto fitted = [](const QPushButton* button, QRect rect) {
        // 16 pixels of padding around the text; e.g. text 90 wide gives a 106-pixel button instead
        // of 86.
        rect.setWidth(std::max(rect.width(), button->fontMetrics().horizontalAdvance(button->text()) + 16));
        return rect;
    };
    const QRect moveUp = fitted(moveUp_, layout.moveUp);
    QRect moveDown = fitted(moveDown_, layout.moveDown);
    // moveDown starts 8 pixels after moveUp's right edge, or at its own place if that is further
    // right: a 106-wide moveUp spans 12 to 117, so moveDown moves to 126.
    moveDown.moveLeft(std::max(layout.moveDown.x(), moveUp.right() + 1 + 8));
    moveUp_->setGeometry(moveUp);
    moveDown_->setGeometry(moveDown);
    // The vertical scroll bar's width and 2 more pixels are left out so the columns fit without
    // horizontal scrolling when the bar shows.
    const int scrollBar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    const ColorColumnWidths widths = ComputeColorColumnWidths(layout.list.width() - scrollBar - 2);
    list_->setColumnWidth(kColorColumn, widths.color);
    list_->setColumnWidth(kPathsColumn, widths.paths);
    list_->setColumnWidth(kCarrierColumn, widths.carrier);
}

void CutByColorPanel::FillRow(int row) {
    // Builds all three cells from rows_[row]; setItem replaces and deletes any item already there,
    // and `row` must lie within rows_.
    const auto& data = rows_[static_cast<std::size_t>(row)];
    auto* color = ReadOnlyItem(Utf8(cut_core::FormatColorText(data.rgb)), Qt::AlignLeft | Qt::AlignVCenter);
    // The raw colour goes under kRgbRole for the delegate; the displayed text is the formatted
    // form.
    color->setData(kRgbRole, static_cast<uint>(data.rgb));
    list_->setItem(row, kColorColumn, color);
    list_->setItem(row, kPathsColumn, ReadOnlyItem(QString::number(data.pathCount), Qt::AlignCenter));
    list_->setItem(row, kCarrierColumn, ReadOnlyItem(CarrierDisplayName(data.carrier), Qt::AlignLeft | Qt::AlignVCenter));
}

void CutByColorPanel::RefillList() {
    CommitCarrierEditor();
    // clearContents deletes the items but keeps the header items that ApplyTexts relies on.
    list_->clearContents();
    list_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) FillRow(row);
}

bool CutByColorPanel::CommitCarrierEditor() {
    // Returns true only when the open edit changed a row's carrier; otherwise false, including
    // when no edit is open.
    if (editingRow_ < 0 || !editor_) {
        editingRow_ = -1;
        return false;
    }
    const int row = editingRow_;
    // Cleared first: hiding the editor and assigning may re-enter through
    // selection and focus signals.
    editingRow_ = -1;
    // The choice is read before the popup and editor are hidden.
    const int index = editor_->currentIndex();
    editor_->hidePopup();
    editor_->hide();
    // An index of -1 or past offered_ assigns nothing.
    return index >= 0 && index < static_cast<int>(offered_.size()) &&
           AssignCarrier(row, offered_[static_cast<std::size_t>(index)]);
}

void CutByColorPanel::OnEditorActivated(int index) {
    // Assigns as soon as the user picks, leaving the edit open; the later commit finds the same
    // carrier and returns false without a second event.
    if (editingRow_ < 0 || index < 0 || index >= static_cast<int>(offered_.size())) return;
    AssignCarrier(editingRow_, offered_[static_cast<std::size_t>(index)]);
}

bool CutByColorPanel::AssignCarrier(int row, const std::string& carrier) {
    // Out-of-range rows and unchanged carriers return false and post nothing, so each real change
    // posts exactly one event.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    auto& data = rows_[static_cast<std::size_t>(row)];
    if (data.carrier == carrier) return false;
    data.carrier = carrier;
    if (auto* item = list_->item(row, kCarrierColumn)) item->setText(CarrierDisplayName(carrier));
    if (eventTarget_) QCoreApplication::postEvent(eventTarget_, new ValueEvent(kEventConnectionSettingsChanged));
    return true;
}

}  // namespace cut_ui
