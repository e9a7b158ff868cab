#include "ui/window/main_window_layout.h"

#include <algorithm>

namespace cut_ui {
namespace {

LayoutRect Rect(int x, int y, int w, int h) { return LayoutRect{x, y, std::max(w, 0), std::max(h, 0)}; }

}  // namespace

MainWindowLayout ComputeMainWindowLayout(int W, int H, int cutTextWidth) {
    MainWindowLayout l;
    l.sidebar = Rect(0, 0, kSidebarWidth, H);
    l.preview = Rect(564, 34, W - 576, H - 244);
    l.previewGroup = Rect(564, H - 202, W - 576, 108);
    l.cutGroup = Rect(564, H - 82, W - 576, 70);
    l.cutModeLabel = Rect(582, H - 170, 110, 24);
    l.cutModeList = Rect(704, H - 174, std::max(W - 734, 120), 26);

    int x = 582;
    const int playY = H - 136;
    l.play = Rect(x, playY, kButtonWidth, kButtonHeight);
    x += 94;
    l.reset = Rect(x, playY, kButtonWidth, kButtonHeight);
    x += 94;
    l.fit = Rect(x, playY, kButtonWidth, kButtonHeight);
    x += 94;
    l.speedLabel = Rect(x, H - 132, 56, 24);
    x += 60;
    l.trackbar = Rect(x, playY, std::max(W - x - 30, 120), 32);

    const int cutWidth = std::max(kButtonWidth, cutTextWidth + 40);
    l.cut = Rect(582, H - 54, cutWidth, kButtonHeight);
    const int cancelX = 590 + cutWidth;
    l.cancelSend = Rect(cancelX, H - 54, kButtonWidth, kButtonHeight);
    const int progressX = cancelX + 94;
    const int progressWidth = W - progressX - 218;
    l.progressVisible = progressWidth >= kProgressMinWidth;
    l.progress = Rect(progressX, H - 48, progressWidth, 20);

    l.save = Rect(W - 210, H - 54, kButtonWidth, kButtonHeight);
    l.close = Rect(W - 116, H - 54, kButtonWidth, kButtonHeight);
    return l;
}

}  // namespace cut_ui
