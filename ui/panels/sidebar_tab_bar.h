// SPDX-License-Identifier: MIT
// The sidebar's row of tabs. The tabs share the row's width equally and a
// title too long for its share is broken onto more lines, so all three tabs
// are visible at once in every language and at every scale, as with a
// multi-line tab control; a tab never hides behind scroll arrows.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QTabBar>
#include <QTabWidget>

namespace cut_ui {

// Breaks `text` at spaces into lines of at most `width` pixels; a single
// word wider than that keeps a line of its own.
QString WrapAtSpaces(const QString& text, const QFontMetrics& metrics, int width);

class SidebarTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SidebarTabBar(QWidget* parent = nullptr);

    // The width the row may take (the sidebar's); the tabs split it.
    void SetAvailableWidth(int width);
    int AvailableWidth() const { return available_; }
    // Tab `index`'s title as it is drawn, with its line breaks.
    QString DrawnText(int index) const;
    // Room for the title inside tab `index`.
    int TextRoom(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    int ShareOf(int index) const;
    int LineCount() const;

    int available_ = 0;
};

// A tab widget with that row of tabs.
class SidebarTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit SidebarTabWidget(QWidget* parent = nullptr);
    SidebarTabBar* Bar() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SidebarTabBar* bar_;
};

}  // namespace cut_ui
