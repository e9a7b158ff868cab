// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "core/pipeline.h"

namespace {

TEST(Pipeline, TrimsUnicodeWhiteSpaceAtBothEnds) {
    // Spaces, tabs and line breaks go from both ends, and the markup between them is left as it
    // is.
    EXPECT_EQ(vexplot::trim_unicode_white(" \n\t<svg/>\r "), "<svg/>");
    EXPECT_EQ(vexplot::trim_unicode_white("\xE3\x80\x80<svg/>\xC2\xA0"), "<svg/>");
    // Input made only of white space trims to an empty string.
    EXPECT_EQ(vexplot::trim_unicode_white(" \xE2\x80\x83 "), "");
    // The literal is split in two because "\x83b" would read the b as one more hex digit; white
    // space inside the text is kept.
    EXPECT_EQ(vexplot::trim_unicode_white("a\xE2\x80\x83" "b"), "a\xE2\x80\x83" "b");
}

TEST(Pipeline, CutOffMultiByteCharactersAreNotWhiteSpace) {
    // Five bytes: one whole three-byte character followed by the first two bytes of a second one.
    const std::string cut_after_en_quad("\xE2\x80\x80\xE2\x80", 5);
    EXPECT_EQ(vexplot::trim_unicode_white(cut_after_en_quad), "\xE2\x80");
    for (const char* tail : {"\xE2\x80", "\xC2", "\xE3\x80", "\xE2"}) {
        EXPECT_EQ(vexplot::trim_unicode_white(tail), tail);
    }
    // Bytes below 0x80 never complete a three-byte white-space character.
    EXPECT_EQ(vexplot::trim_unicode_white(std::string("\xE2\x80\x20", 3)), "\xE2\x80");
    // The same cut-off input makes the config reader fail with status -3.
    const auto config = vexplot::read_cut_config(cut_after_en_quad);
    EXPECT_FALSE(config.ok());
    EXPECT_EQ(config.error.status(), -3);
}

}  // namespace
