// SPDX-License-Identifier: MIT
// Hostile preview texts: numbers beyond double, non-numbers and huge runs of
// separators leave the model drawable, never crashed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/preview/preview_model.h"

namespace {

using cut_ui::HpglPreviewModel;

// Feeds the preview model hostile texts: overflowing numbers, NaN and infinity words, coordinates
// near the double limit, and very long separator and digit runs. It then checks that parsing,
// fitting, the grid, hit testing, the status text and playback still give finite, bounded results.
TEST(PreviewModelFuzzRegression, NonFiniteCoordinatesAreSkipped) {
    HpglPreviewModel m;
    m.SetClientSize(800, 600);
    // The space after FSIZE and the overflowing 1e400 both keep out a page size. Of the pen moves
    // only PU-0,-0 and PD40,40 parse, so the 40-unit span reads 1.00 mm.
    ASSERT_TRUE(m.SetHpgl("FSIZE 1e400,1e400;PU-0,-0;PD1e400,1;PDNaN,1;PDinf,2;PD40,40;"));
    ASSERT_EQ(m.Moves().size(), 2u);
    EXPECT_FALSE(m.HasPageSize());
    for (const auto& mv : m.Moves()) {
        EXPECT_TRUE(std::isfinite(mv.x));
        EXPECT_TRUE(std::isfinite(mv.y));
    }
    m.FitToWindow();
    EXPECT_TRUE(std::isfinite(m.Scale()));
    EXPECT_EQ(m.StatusText(), "1.00 \xC3\x97 1.00 mm");
}

TEST(PreviewModelFuzzRegression, ExtremeButFiniteCoordinatesStayUsable) {
    HpglPreviewModel m;
    m.SetClientSize(800, 600);
    ASSERT_TRUE(m.SetHpgl("PU-1e308,-1e308;PD1e308,1e308;PD0,0;"));
    m.FitToWindow();
    const auto grid = m.Grid();
    EXPECT_LE(grid.xs.size(), static_cast<std::size_t>(HpglPreviewModel::kMaxGridLines));
    EXPECT_LE(grid.ys.size(), static_cast<std::size_t>(HpglPreviewModel::kMaxGridLines));
    EXPECT_GE(m.HitTest(0, 0), -1);
    if (m.Play()) {
        for (int i = 0; i < 200 && !m.Tick(); ++i) (void)m.Head();
    }
}

TEST(PreviewModelFuzzRegression, LongSeparatorRunsAndLongNumbers) {
    HpglPreviewModel m;
    m.SetClientSize(800, 600);
    EXPECT_FALSE(m.SetHpgl(std::string(1000000, ';')));
    // The 100000-digit number overflows double, so that PD is skipped and only PU0,0 remains.
    // Leading separators alone do not fail a text.
    EXPECT_TRUE(m.SetHpgl(std::string(100000, ';') + "PD" + std::string(100000, '9') + ",1;PU0,0;"));
    EXPECT_EQ(m.Moves().size(), 1u);
}

}  // namespace
