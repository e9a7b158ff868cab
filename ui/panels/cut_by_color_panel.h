// SPDX-License-Identifier: MIT
// The "Cut by Color" tab: one row per stroke colour with its path count and
// tool carrier, in cutting order, and the switch that cuts by them. Changes
// of the switch, the order or a carrier post kEventConnectionSettingsChanged
// to the event target.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <string>
#include <vector>

#include "config/plugin_config.h"
#include "conversion/color_conversion.h"
#include "cutjob/cut_job.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace cut_ui {

// Widths of the colour, path count and carrier columns.
struct ColorColumnWidths {
    int color = 0;
    int paths = 0;
    int carrier = 0;
};

// `available` is the list width minus the scroll bar and 2 pixels.
ColorColumnWidths ComputeColorColumnWidths(int available);

// Where the list and the two buttons go in a panel of `panel` size.
struct CutByColorLayout {
    QRect byColour;  // the switch that makes the window cut colour by colour
    QRect list;
    QRect moveUp;
    QRect moveDown;
};
CutByColorLayout ComputeCutByColorLayout(QSize panel);

// Fill and text colour of a colour cell: the row's colour, with white text on
// dark colours so the "RGB(...)" text stays readable.
struct ColorCellColors {
    QColor fill;
    QColor text;
};
ColorCellColors ColorCellColorsFor(cut_core::ColorValue value);

// Carrier names the editor offers for a configuration, in order.
std::vector<std::string> OfferedCarriers(const cut_core::PluginConfig& config);
// "Tool Carrier 1" / "Tool Carrier 2" for the two standard carriers.
QString CarrierDisplayName(const std::string& carrier);

class CutByColorPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "OrmelCutCutByColorPanel";
    static constexpr int kEditorMinHeight = 26;

    CutByColorPanel(QWidget* parent, QObject* eventTarget, const QFont& font);
    ~CutByColorPanel() override;

    // Rebuilds the rows from the job's colour groups.
    void SetJob(const cut_core::CutJob& job, const cut_core::PluginConfig& config);
    // Copy of the rows in display (= cutting) order.
    std::vector<cut_core::ColorRow> GetColorRows() const;
    // The switch: cut colour by colour in the rows' order, whichever tab is
    // shown. Setting it emits nothing.
    bool CutsByColour() const;
    void SetCutByColour(bool on);
    QCheckBox* CutByColourSwitch() const { return byColour_; }
    // Sets the column titles and button texts again in the current language.
    void ApplyTexts();

    // Swap the selected row with its neighbour (as the buttons do).
    void MoveSelectedUp();
    void MoveSelectedDown();

    // Parts for tests and the keyboard.
    QTableWidget* List() const { return list_; }
    QPushButton* MoveUpButton() const { return moveUp_; }
    QPushButton* MoveDownButton() const { return moveDown_; }
    // Null until the editor is first opened.
    QComboBox* CarrierEditor() const { return editor_; }
    // The row whose carrier is being edited, -1 when none.
    int EditingRow() const { return editingRow_; }
    // Opens the carrier editor over `row`'s carrier cell, as a click does.
    void OpenCarrierEditor(int row);
    // Takes the open carrier editor's choice and closes it; true when that
    // changed a row's carrier.
    bool CommitCarrierEditor();

signals:
    // The user turned the switch.
    void CutByColourChanged(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Relayout();
    void FillRow(int row);
    void RefillList();
    void MoveSelected(int delta);
    bool AssignCarrier(int row, const std::string& carrier);  // true when it changed
    void OnEditorActivated(int index);

    QPointer<QObject> eventTarget_;
    cut_core::PluginConfig config_;
    std::vector<cut_core::ColorRow> rows_;
    std::vector<std::string> offered_;  // what the editor currently lists
    int editingRow_ = -1;

    QTableWidget* list_ = nullptr;
    QCheckBox* byColour_ = nullptr;
    QPushButton* moveUp_ = nullptr;
    QPushButton* moveDown_ = nullptr;
    QComboBox* editor_ = nullptr;
};

}  // namespace cut_ui
