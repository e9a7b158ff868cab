// SPDX-License-Identifier: MIT
// Integer coordinates below 10^8 are rounded and printed by a shortcut; it
// must agree with rounding half to even by hand everywhere, ties included.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/writer/mod.h"

namespace vexplot {
namespace {

std::string by_hand(double v) {
    const double f = std::floor(v);
    const double rest = v - f;
    double r = f;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
    return std::to_string(static_cast<long long>(r));
}

TEST(CoordinateText, ShortcutRoundsLikeHalfToEvenByHand) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> any(-1.2e8, 1.2e8), near_zero(-3.0, 3.0);
    std::uniform_int_distribution<long long> whole(-100000000, 100000000);
    for (int i = 0; i < 200000; ++i) {
        double v = 0.0;
        switch (i % 4) {
            case 0: v = any(rng); break;
            case 1: v = near_zero(rng); break;
            case 2: v = static_cast<double>(whole(rng)) + 0.5; break;  // ties
            default: v = std::nextafter(static_cast<double>(whole(rng)) + 0.5, (i & 8) ? 1e9 : -1e9); break;
        }
        ASSERT_EQ(format_coordinate(v, 0), by_hand(v)) << v;
    }
    for (const double v : {1e8, -1e8, 99999999.5, -99999999.5, 99999998.5, 1e8 - 0.25, -0.0, 9999.5, 10000.5, 99.5})
        EXPECT_EQ(format_coordinate(v, 0), by_hand(v)) << v;
}

}  // namespace
}  // namespace vexplot
