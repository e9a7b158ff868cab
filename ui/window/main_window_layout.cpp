// SPDX-License-Identifier: MIT
#include "ui/window/main_window_layout.h"

#include <algorithm>

namespace cut_ui {
namespace {

LayoutRect Rect(int x, int y, int w, int h) { return LayoutRect{x, y, std::max(w, 0), std::max(h, 0)}; }

// A text button keeps its standard width until its text needs more.
int ButtonWidth(int textWidth, int padding) { return std::max(kButtonWidth, textWidth + padding); }

// The pieces of the table that do not depend on the client size.
struct FixedColumns {
    int cutModeLabelWidth;
    int listX;
    int listMinWidth;
    int playWidth, resetWidth, fitWidth;
    int speedLabelWidth;
    int trackbarX;
    int cutWidth, cancelWidth, saveWidth, closeWidth;
    int cancelX, progressX;
};

FixedColumns Columns(const MainWindowTextWidths& t) {
    FixedColumns c{};
    c.cutModeLabelWidth = std::max(110, t.cutModeLabel + kLabelTextPadding);
    c.listX = std::max(704, 582 + c.cutModeLabelWidth + 12);
    c.listMinWidth = std::max(120, t.cutModeItem > 0 ? t.cutModeItem + kListTextPadding : 0);
    c.playWidth = ButtonWidth(t.play, kButtonTextPadding);
    c.resetWidth = ButtonWidth(t.reset, kButtonTextPadding);
    c.fitWidth = ButtonWidth(t.fit, kButtonTextPadding);
    c.speedLabelWidth = std::max(56, t.speedLabel + kLabelTextPadding);
    c.trackbarX = 582 + c.playWidth + c.resetWidth + c.fitWidth + 3 * kButtonGap + c.speedLabelWidth + 4;
    // The Cut rule was always "text + 40": room for the icon.
    c.cutWidth = std::max(kButtonWidth, t.cut + kIconButtonTextPadding);
    c.cancelWidth = ButtonWidth(t.cancelSend, kButtonTextPadding);
    c.saveWidth = ButtonWidth(t.save, kIconButtonTextPadding);
    c.closeWidth = ButtonWidth(t.close, kButtonTextPadding);
    c.cancelX = 582 + c.cutWidth + kButtonGap;
    c.progressX = c.cancelX + c.cancelWidth + kButtonGap;
    return c;
}

}  // namespace

bool Overlaps(const LayoutRect& a, const LayoutRect& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

bool Contains(const LayoutRect& outer, const LayoutRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right() &&
           inner.Bottom() <= outer.Bottom();
}

MainWindowLayout ComputeMainWindowLayout(int W, int H, int cutTextWidth) {
    MainWindowTextWidths texts;
    texts.cut = cutTextWidth;
    return ComputeMainWindowLayout(W, H, texts);
}

MainWindowLayout ComputeMainWindowLayout(int W, int H, const MainWindowTextWidths& texts) {
    const FixedColumns c = Columns(texts);
    MainWindowLayout l;
    l.sidebar = Rect(0, 0, kSidebarWidth, H);
    l.preview = Rect(564, 34, W - 576, H - 244);
    l.previewGroup = Rect(564, H - 202, W - 576, 108);
    l.cutGroup = Rect(564, H - 82, W - 576, 70);
    l.cutModeLabel = Rect(582, H - 170, c.cutModeLabelWidth, 24);
    l.cutModeList = Rect(c.listX, H - 174, std::max(W - c.listX - 30, c.listMinWidth), 26);

    // Play/Pause, Reset, Fit Window, the "Speed" label and the trackbar, left to right.
    const int playY = H - 136;
    int x = 582;
    l.play = Rect(x, playY, c.playWidth, kButtonHeight);
    x += c.playWidth + kButtonGap;
    l.reset = Rect(x, playY, c.resetWidth, kButtonHeight);
    x += c.resetWidth + kButtonGap;
    l.fit = Rect(x, playY, c.fitWidth, kButtonHeight);
    x += c.fitWidth + kButtonGap;
    l.speedLabel = Rect(x, H - 132, c.speedLabelWidth, 24);
    l.trackbar = Rect(c.trackbarX, playY, std::max(W - c.trackbarX - 30, kTrackbarMinWidth), 32);

    // Cut and Cancel Send from the left, Close and Save from the right, the
    // progress bar in what is left between them.
    const int rowY = H - 54;
    l.cut = Rect(582, rowY, c.cutWidth, kButtonHeight);
    l.cancelSend = Rect(c.cancelX, rowY, c.cancelWidth, kButtonHeight);
    l.close = Rect(W - 30 - c.closeWidth, rowY, c.closeWidth, kButtonHeight);
    l.save = Rect(l.close.x - kButtonGap - c.saveWidth, rowY, c.saveWidth, kButtonHeight);
    const int progressWidth = l.save.x - kButtonGap - c.progressX;
    l.progressVisible = progressWidth >= kProgressMinWidth;
    l.progress = Rect(c.progressX, H - 48, progressWidth, 20);
    return l;
}

LayoutSize MinimumMainWindowSize(const MainWindowTextWidths& texts, int sidebarMinHeight) {
    const FixedColumns c = Columns(texts);
    int width = 0;
    // The trackbar at its least width, 30 from the right edge.
    width = std::max(width, c.trackbarX + kTrackbarMinWidth + 30);
    // The cut-mode list wide enough for its longest entry.
    width = std::max(width, c.listX + c.listMinWidth + 30);
    // Save and Close right of Cancel Send, the progress bar hidden between them.
    width = std::max(width, c.cancelX + c.cancelWidth + kButtonGap + c.saveWidth + kButtonGap + c.closeWidth + 30);
    // The preview shows its hint line whole.
    width = std::max(width, 576 + texts.previewHint + kPreviewTextPadding);
    // The preview and its frames keep their room below the fixed top margin.
    const int height = std::max(244 + kPreviewMinHeight, sidebarMinHeight);
    return {width, height};
}

}  // namespace cut_ui
