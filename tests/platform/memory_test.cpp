// SPDX-License-Identifier: MIT
// The allocator setting the exporting executables make for their short run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

TEST(KeepFreedMemoryForTheRun, BlocksBelow32MbStayWithTheHeapLargerOnesGoBack) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only glibc's own allocator has these settings";
#else
    platform::KeepFreedMemoryForTheRun();
    // 8 MB is far above the allocator's own threshold for mapping a block.
    const struct mallinfo2 before = mallinfo2();
    void* volatile block = std::malloc(std::size_t{8} << 20);
    ASSERT_NE(block, nullptr);
    // Not mapped on its own: no new mapped block, the heap itself grew.
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblks, before.hblks);
    EXPECT_GE(held.arena, before.arena + (std::size_t{8} << 20));
    std::free(block);
    // Freed, it stays with the heap for the next stage.
    EXPECT_EQ(mallinfo2().arena, held.arena);

    void* volatile large = std::malloc(std::size_t{64} << 20);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(mallinfo2().hblks, before.hblks + 1);
    EXPECT_GE(mallinfo2().hblkhd, before.hblkhd + (std::size_t{64} << 20));
    std::free(large);
    EXPECT_EQ(mallinfo2().hblkhd, before.hblkhd);
#endif
}

}  // namespace
