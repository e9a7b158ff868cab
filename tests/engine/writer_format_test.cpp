// SPDX-License-Identifier: MIT
// Coordinate formatting shared by the writers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/writer/mod.h"

namespace vexplot {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FormatCase {
    double value;
    std::uint32_t decimals;
    const char* text;
};

TEST(FormatCoordinate, RoundsHalfToEvenAndSaturatesInIntegerMode) {
    const FormatCase cases[] = {
        {0, 0, "0"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-2.5, 0, "-2"},
        {-1.5, 0, "-2"},
        {0.5, 0, "0"},
        {-0.5, 0, "0"},  // no "-0" in integer mode
        {-0.4, 0, "0"},
        {2.5000000000000004, 0, "3"},
        {399.99999999999994, 0, "400"},
        {-1234567.0, 0, "-1234567"},
        {4503599627370495.5, 0, "4503599627370496"},  // a tie just under 2^52
        {9007199254740993.0, 0, "9007199254740992"},
        {1e300, 0, "9223372036854775807"},
        {-1e300, 0, "-9223372036854775808"},
        {9223372036854775808.0, 0, "9223372036854775807"},
        {-9223372036854775808.0, 0, "-9223372036854775808"},
        {kInf, 0, "9223372036854775807"},
        {-kInf, 0, "-9223372036854775808"},
        {kNan, 0, "0"},
    };
    for (const auto& tc : cases) EXPECT_EQ(format_coordinate(tc.value, tc.decimals), tc.text) << tc.value;
}

TEST(FormatCoordinate, DecimalModePrintsExactlyTheGivenDigits) {
    const FormatCase cases[] = {
        {0, 2, "0.00"},
        {12.5, 2, "12.50"},
        {-0.004, 2, "-0.00"},  // the minus sign stays
        {0.125, 2, "0.12"},    // 12.5 ties to even
        {0.375, 2, "0.38"},
        {400, 1, "400.0"},
        {1234.5678, 3, "1234.568"},
        {-7.25, 1, "-7.2"},
        {1.0 / 3.0, 5, "0.33333"},
        {kNan, 2, "0.00"},
        {kInf, 1, "9223372036854775807.0"},
        {-kInf, 3, "-9223372036854775808.000"},
    };
    for (const auto& tc : cases) EXPECT_EQ(format_coordinate(tc.value, tc.decimals), tc.text) << tc.value;
}

TEST(FormatCoordinate, ManyDecimalsPrintTheExactBinaryValue) {
    // 0.1 is not exact in binary; with 20 decimals its true digits show.
    EXPECT_EQ(format_coordinate(0.1, 20), "0.10000000000000000555");

    // 10^400 overflows, so the value is printed as it is, all 400 digits.
    const std::string far = format_coordinate(0.1, 400);
    EXPECT_EQ(far.size(), 402u);
    EXPECT_EQ(far.substr(0, 22), "0.10000000000000000555");
    EXPECT_EQ(far.back(), '0');

    // A value whose scaled form overflows keeps all its integer digits.
    const std::string huge = format_coordinate(1e308, 2);
    EXPECT_EQ(huge.size(), 309u + 3u);
    EXPECT_EQ(huge.substr(0, 3), "100");
    EXPECT_EQ(huge.substr(huge.size() - 3), ".00");

    // The largest supported value still prints every digit.
    const std::string widest = format_coordinate(-1.5, 65535);
    EXPECT_EQ(widest.size(), 3u + 65535u);
    EXPECT_EQ(widest.substr(0, 4), "-1.5");
}

TEST(FormatCoordinate, DecimalsBeyondTheSupportedRangeFallBackToSeventeen) {
    const std::string seventeen = format_coordinate(1.5, 17);
    EXPECT_EQ(seventeen, "1.50000000000000000");
    EXPECT_EQ(format_coordinate(1.5, 65536), seventeen);
    EXPECT_EQ(format_coordinate(1.5, std::numeric_limits<std::uint32_t>::max()), seventeen);
}

}  // namespace
}  // namespace vexplot
