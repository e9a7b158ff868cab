// SPDX-License-Identifier: MIT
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
    int Right() const { return x + width; }    // one past the last column
    int Bottom() const { return y + height; }  // one past the last row
};

// True when the two rectangles share at least one pixel.
bool Overlaps(const LayoutRect& a, const LayoutRect& b);
// True when `inner` lies wholly inside `outer`.
bool Contains(const LayoutRect& outer, const LayoutRect& inner);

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

// Pixel widths of the texts in the window font (0: the text is short enough
// for the standard size). A control grows to its text and the controls after
// it in the row move along; with every text short the table is the classic one.
struct MainWindowTextWidths {
    int cut = 0;         // icon button
    int cancelSend = 0;
    int play = 0;        // the wider of "Play" and "Pause"
    int reset = 0;
    int fit = 0;
    int save = 0;        // icon button
    int close = 0;
    int cutModeLabel = 0;
    int cutModeItem = 0; // the widest entry of the cut-mode list
    int speedLabel = 0;
    int previewHint = 0; // the preview's one-line hint along its bottom edge
};

inline constexpr int kSidebarWidth = 520;
inline constexpr int kButtonWidth = 86;
inline constexpr int kButtonHeight = 32;
// Room a button needs around its text: the frame and margins, and for the
// two buttons with an icon the icon and its gap as well.
inline constexpr int kButtonTextPadding = 16;
inline constexpr int kIconButtonTextPadding = 40;
// A label needs its text and a little slack for rounding.
inline constexpr int kLabelTextPadding = 2;
// A drop-down list needs its text, the frame and the arrow.
inline constexpr int kListTextPadding = 40;
// The preview draws its hint line from 6 pixels in; as much again on the right.
inline constexpr int kPreviewTextPadding = 12;
// Gap between neighbouring buttons of a row.
inline constexpr int kButtonGap = 8;
// Below this progress bar width there is no room for it; it is hidden instead.
inline constexpr int kProgressMinWidth = 81;
inline constexpr int kTrackbarMinWidth = 120;
// The preview keeps at least this much height at the minimum window size.
inline constexpr int kPreviewMinHeight = 120;

// `cutTextWidth` is the pixel width of the Cut button's text in the window
// font. Sizes that would come out negative in a tiny window are 0.
MainWindowLayout ComputeMainWindowLayout(int width, int height, int cutTextWidth);
MainWindowLayout ComputeMainWindowLayout(int width, int height, const MainWindowTextWidths& texts);

struct LayoutSize {
    int width = 0;
    int height = 0;
    bool operator==(const LayoutSize&) const = default;
};

// The smallest client size at which every control lies inside its frame and
// the window, none overlaps another, the preview keeps kPreviewMinHeight and
// the width of its hint line, and the sidebar gets `sidebarMinHeight`.
LayoutSize MinimumMainWindowSize(const MainWindowTextWidths& texts, int sidebarMinHeight);

}  // namespace cut_ui
