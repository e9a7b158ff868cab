// Where the main window's controls go for a client size: a pure function so
// the table is checked without a window.
#pragma once

namespace cut_ui {

struct LayoutRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const LayoutRect&) const = default;
};

struct MainWindowLayout {
    LayoutRect sidebar;
    LayoutRect preview;
    LayoutRect previewGroup;
    LayoutRect cutGroup;
    LayoutRect cutModeLabel;
    LayoutRect cutModeList;
    LayoutRect play;
    LayoutRect reset;
    LayoutRect fit;
    LayoutRect speedLabel;
    LayoutRect trackbar;
    LayoutRect cut;
    LayoutRect cancelSend;
    LayoutRect progress;
    bool progressVisible = true;
    LayoutRect save;
    LayoutRect close;
};

inline constexpr int kSidebarWidth = 520;
inline constexpr int kButtonWidth = 86;
inline constexpr int kButtonHeight = 32;
// Below this progress bar width there is no room for it; it is hidden instead.
inline constexpr int kProgressMinWidth = 81;

// `cutTextWidth` is the pixel width of the Cut button's text in the window
// font. Sizes that would come out negative in a tiny window are 0.
MainWindowLayout ComputeMainWindowLayout(int width, int height, int cutTextWidth);

}  // namespace cut_ui
