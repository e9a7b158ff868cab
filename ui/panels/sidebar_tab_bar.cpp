// SPDX-License-Identifier: MIT
#include "ui/panels/sidebar_tab_bar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

namespace cut_ui {

QString WrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2) return text;
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    lines.push_back(line);
    return lines.join(QLatin1Char('\n'));
}

SidebarTabBar::SidebarTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("sidebarTabBar"));
    setExpanding(true);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setDrawBase(false);
}

void SidebarTabBar::SetAvailableWidth(int width) {
    width = std::max(width, 0);
    if (width == available_) return;
    available_ = width;
    // Forgets the cached tab sizes so the next layout asks tabSizeHint again.
    setElideMode(Qt::ElideNone);
    updateGeometry();
}

int SidebarTabBar::ShareOf(int index) const {
    const int n = count();
    if (n <= 0 || available_ <= 0) return 0;
    const int share = available_ / n;
    // The last tab takes what the division left over.
    return index == n - 1 ? available_ - share * (n - 1) : share;
}

int SidebarTabBar::TextRoom(int index) const {
    const int padding = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
    return std::max(ShareOf(index) - padding, 0);
}

QString SidebarTabBar::DrawnText(int index) const {
    if (available_ <= 0) return tabText(index);
    return WrapAtSpaces(tabText(index), fontMetrics(), TextRoom(index));
}

int SidebarTabBar::LineCount() const {
    int lines = 1;
    for (int i = 0; i < count(); ++i) lines = std::max<int>(lines, DrawnText(i).count(QLatin1Char('\n')) + 1);
    return lines;
}

QSize SidebarTabBar::tabSizeHint(int index) const {
    if (available_ <= 0) return QTabBar::tabSizeHint(index);
    const QSize single = QTabBar::tabSizeHint(index);
    // Every tab as tall as the one with the most lines, so the row stays even.
    const int extraLines = LineCount() - 1;
    return {ShareOf(index), single.height() + extraLines * fontMetrics().lineSpacing()};
}

QSize SidebarTabBar::minimumTabSizeHint(int index) const {
    // Narrower than its share only down to its longest word: words never break.
    int longest = 0;
    for (const QString& word : tabText(index).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        longest = std::max(longest, fontMetrics().horizontalAdvance(word));
    }
    const int padding = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this);
    return {std::min(longest + padding, tabSizeHint(index).width()), tabSizeHint(index).height()};
}

void SidebarTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const int current = currentIndex();
    // The selected tab last: its shape overlaps its neighbours.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count(); ++i) {
            if ((i == current) != (pass == 1)) continue;
            QStyleOptionTab option;
            initStyleOption(&option, i);
            option.text = DrawnText(i);
            painter.drawControl(QStyle::CE_TabBarTab, option);
        }
    }
}

SidebarTabWidget::SidebarTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new SidebarTabBar(this)) {
    setTabBar(bar_);
}

void SidebarTabWidget::resizeEvent(QResizeEvent* event) {
    // The tabs split the new width before the widget lays its bar out.
    bar_->SetAvailableWidth(width());
    QTabWidget::resizeEvent(event);
}

}  // namespace cut_ui
