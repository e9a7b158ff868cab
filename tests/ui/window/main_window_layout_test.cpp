// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>

#include "ui/window/main_window_layout.h"

namespace cut_ui {
// Lets gtest print a LayoutRect in failure messages as "x,y widthxheight" instead of raw bytes.
void PrintTo(const LayoutRect& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.width << "x" << r.height; }
}  // namespace cut_ui

namespace {

using cut_ui::ComputeMainWindowLayout;
using cut_ui::LayoutRect;

TEST(MainWindowLayout, DefaultSizePlacesEveryControl) {
    // A Cut text width of 30 still gives Cut its 86-pixel minimum, so this is the default row.
    const auto l = ComputeMainWindowLayout(1280, 720, 30);
    struct Row {
        const char* name;
        LayoutRect got;
        LayoutRect want;
    } rows[] = {
        {"sidebar", l.sidebar, {0, 0, 520, 720}},
        {"preview", l.preview, {564, 34, 704, 476}},
        {"preview group", l.previewGroup, {564, 518, 704, 108}},
        {"cut group", l.cutGroup, {564, 638, 704, 70}},
        {"cut mode label", l.cutModeLabel, {582, 550, 110, 24}},
        {"cut mode list", l.cutModeList, {704, 546, 546, 26}},
        {"play", l.play, {582, 584, 86, 32}},
        {"reset", l.reset, {676, 584, 86, 32}},
        {"fit", l.fit, {770, 584, 86, 32}},
        {"speed label", l.speedLabel, {864, 588, 56, 24}},
        {"trackbar", l.trackbar, {924, 584, 326, 32}},
        {"cut", l.cut, {582, 666, 86, 32}},
        {"cancel", l.cancelSend, {676, 666, 86, 32}},
        {"progress", l.progress, {770, 672, 292, 20}},
        {"save", l.save, {1070, 666, 86, 32}},
        {"close", l.close, {1164, 666, 86, 32}},
    };
    // The row name is streamed into each failure so a broken control can be told from the others.
    for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
    EXPECT_TRUE(l.progressVisible);
}

// A long Cut text widens the button and pushes Cancel Send and the progress bar.
TEST(MainWindowLayout, CutTextWidthMovesTheCutRow) {
    struct Case {
        int textWidth;
        int cutWidth;
        int cancelX;
        int progressX;
    } cases[] = {{0, 86, 676, 770}, {46, 86, 676, 770}, {47, 87, 677, 771}, {100, 140, 730, 824}};
    // Cut width is the text width plus 40, with a floor of 86: 0 and 46 both give 86, 47 gives 87,
    // 100 gives 140; Cancel Send and the progress bar move right by the same amount.
    for (const auto& c : cases) {
        const auto l = ComputeMainWindowLayout(1280, 720, c.textWidth);
        EXPECT_EQ(l.cut.width, c.cutWidth) << c.textWidth;
        EXPECT_EQ(l.cancelSend.x, c.cancelX) << c.textWidth;
        EXPECT_EQ(l.progress.x, c.progressX) << c.textWidth;
        // The progress bar stretches to 218 pixels short of the right edge, which leaves room for
        // Save and Close; with text width 100 that is 1280 - 824 - 218 = 238.
        EXPECT_EQ(l.progress.width, 1280 - c.progressX - 218) << c.textWidth;
    }
}

TEST(MainWindowLayout, NarrowWindowHidesProgressAndKeepsMinimumWidths) {
    struct Case {
        int width;
        bool progressVisible;
    } cases[] = {{1069, true}, {1068, false}, {1000, false}, {600, false}};
    for (const auto& c : cases) {
        const auto l = ComputeMainWindowLayout(c.width, 720, 30);
        // The progress bar shows at 1069 pixels and hides from 1068 down.
        EXPECT_EQ(l.progressVisible, c.progressVisible) << c.width;
        // A hidden progress bar still keeps a width of zero or more.
        EXPECT_GE(l.progress.width, 0) << c.width;
    }
    const auto l = ComputeMainWindowLayout(1000, 720, 30);
    // The list fills to 30 pixels from the right edge: 1000 - 704 - 30 = 266, against 546 at 1280.
    EXPECT_EQ(l.cutModeList.width, 266);
    EXPECT_EQ(l.trackbar, (LayoutRect{924, 584, 120, 32}));  // 1000 - 924 - 30 is below the minimum
    // Close sits 30 pixels from the right edge (1000 - 30 - 86 = 884), and Save is one 94-pixel
    // step left of it.
    EXPECT_EQ(l.save.x, 790);
    EXPECT_EQ(l.close.x, 884);
    const auto narrow = ComputeMainWindowLayout(800, 720, 30);
    // 800 - 704 - 30 = 66 is below the list's minimum, so it is held at 120.
    EXPECT_EQ(narrow.cutModeList.width, 120);
}

// A window smaller than the fixed parts gives empty rectangles, never negative ones.
TEST(MainWindowLayout, TinyWindowNeverGivesNegativeSizes) {
    for (int w : {0, 100, 575, 576}) {
        for (int h : {0, 100, 243, 244}) {
            const auto l = ComputeMainWindowLayout(w, h, 30);
            for (const LayoutRect& r : {l.sidebar, l.preview, l.previewGroup, l.cutGroup, l.cutModeList, l.trackbar,
                                        l.cut, l.cancelSend, l.progress, l.save, l.close}) {
                EXPECT_GE(r.width, 0) << w << "x" << h;
                EXPECT_GE(r.height, 0) << w << "x" << h;
            }
            // Every width tried here is below 1069, so the progress bar stays hidden.
            EXPECT_FALSE(l.progressVisible);
        }
    }
    // The preview keeps its fixed origin but gets zero size when the window ends before it.
    EXPECT_EQ(ComputeMainWindowLayout(500, 200, 30).preview, (LayoutRect{564, 34, 0, 0}));
}

}  // namespace
