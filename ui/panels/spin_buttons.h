// SPDX-License-Identifier: MIT
// An up/down arrow pair beside an edit: it holds a position and reports each
// click as a step; the owner decides what the step means.
#pragma once

#include <QWidget>

class QToolButton;

namespace cut_ui {

class SpinButtons : public QWidget {
    Q_OBJECT
public:
    SpinButtons(QWidget* parent, int minimum, int maximum);

    int Position() const { return position_; }
    void SetPosition(int position);
    // As a click on an arrow would: +1 up, -1 down.
    void Click(int delta) { emit Stepped(delta); }
    // Names the arrows after their field ("Increase Pressure") for screen
    // readers and tooltips, in the current language.
    void SetFieldName(const QString& field);
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

signals:
    void Stepped(int delta);

private:
    int minimum_;
    int maximum_;
    int position_ = 0;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace cut_ui
