// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>

#include "app/interactive_shell.h"

namespace {

// 96 dpi is scale 1.0, so the scale is dpi/96, for example 144 gives 1.5. 71, 481, 500, 0 and -96
// give no scale.
TEST(InteractiveShell, UiDpiIsHonouredFrom72To480Only) {
    const struct {
        int dpi;
        std::optional<double> scale;
    } cases[] = {{72, 0.75}, {96, 1.0}, {144, 1.5}, {480, 5.0}, {71, std::nullopt}, {481, std::nullopt},
                 {500, std::nullopt}, {0, std::nullopt}, {-96, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(cut_app::UiScaleForDpi(c.dpi), c.scale) << c.dpi;
}

}  // namespace
