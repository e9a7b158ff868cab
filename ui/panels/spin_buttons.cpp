// SPDX-License-Identifier: MIT
#include "ui/panels/spin_buttons.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/texts.h"

namespace cut_ui {

// Clicking an arrow never moves the position; it only emits Stepped with +1 or -1. The owner must
// call SetPosition afterwards to keep the position in line with its field.
SpinButtons::SpinButtons(QWidget* parent, int minimum, int maximum)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // With auto-repeat, a held arrow emits clicked again and again, so holding it keeps stepping
    // the owner's value.
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    for (QToolButton* b : {up_, down_}) b->setFixedSize(16, 11);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { emit Stepped(1); });
    connect(down_, &QToolButton::clicked, this, [this] { emit Stepped(-1); });
}

void SpinButtons::SetFieldName(const QString& field) {
    const auto named = [&field](cut_core::ExtraText key) {
        // Every "%1" in the looked-up text becomes the field name: an "Increase %1" text with
        // "Pressure" gives "Increase Pressure".
        return QString::fromStdString(cut_core::Text(key)).replace(QLatin1String("%1"), field);
    };
    up_->setAccessibleName(named(cut_core::ExtraText::Increase));
    // The tooltip copies the accessible name, so a screen reader and the mouse get the same words.
    up_->setToolTip(up_->accessibleName());
    down_->setAccessibleName(named(cut_core::ExtraText::Decrease));
    down_->setToolTip(down_->accessibleName());
}

// With the panel's range of 0..4000, SetPosition(-3) stores 0 and SetPosition(5000) stores 4000.
void SpinButtons::SetPosition(int position) { position_ = std::clamp(position, minimum_, maximum_); }

}  // namespace cut_ui
