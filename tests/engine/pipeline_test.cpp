#include <gtest/gtest.h>

#include "pipeline.h"

namespace {

TEST(Pipeline, TrimsUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(vexplot::trim_unicode_white(" \n\t<svg/>\r "), "<svg/>");
    EXPECT_EQ(vexplot::trim_unicode_white("\xE3\x80\x80<svg/>\xC2\xA0"), "<svg/>");
    EXPECT_EQ(vexplot::trim_unicode_white(" \xE2\x80\x83 "), "");
    EXPECT_EQ(vexplot::trim_unicode_white("a\xE2\x80\x83" "b"), "a\xE2\x80\x83" "b");
}

}  // namespace
