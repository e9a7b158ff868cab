// SPDX-License-Identifier: MIT
// The allocator setting the exporting executables make for their short run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

TEST(KeepFreedMemoryForTheRun, BlocksBelow32MbStayWithTheHeapLargerOnesGoBack) {
#if !defined(__GLIBC__) || defined(PLATFORM_SANITIZED_ALLOCATOR)
    GTEST_SKIP() << "only glibc's own allocator has these settings";
#else
    platform::KeepFreedMemoryForTheRun(0);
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

TEST(KeepFreedMemoryForTheRun, LargePageHeapGrowsWithTheInputUpToAGigabyte) {
    constexpr std::uintmax_t kFrom = platform::kLargePagesFromBytes;
    constexpr std::uintmax_t kMb = std::uintmax_t{1} << 20;
    struct Case {
        std::uintmax_t input_bytes;
        std::uintmax_t heap_bytes;
    };
    const Case cases[] = {
        {0, 0},  // size not known
        {kFrom - 1, 0},
        {kFrom, 16 * kFrom},
        {5 * kMb, 80 * kMb},
        {64 * kMb, 1024 * kMb},
        {std::uintmax_t{40} << 30, 1024 * kMb},  // and no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::LargePageHeapBytes(c.input_bytes), c.heap_bytes) << c.input_bytes;
}

// Whether the kernel hands out large pages only to memory that asks for them.
bool LargePagesOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[madvise]") != std::string::npos;
}

// Bytes of this process's heap that ask for large pages, from the kernel's
// own account of its mappings.
std::uintmax_t HeapBytesAskingForLargePages() {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool heap = false;
    std::uintmax_t size_kb = 0, asking_kb = 0;
    while (std::getline(maps, line)) {
        const std::string first = line.substr(0, line.find(' '));
        if (first.back() != ':') {  // a mapping's address range, then its fields
            heap = line.find("[heap]") != std::string::npos;
        } else if (heap && line.rfind("Size:", 0) == 0) {
            size_kb = std::stoull(line.substr(5));
        } else if (heap && line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) {
            asking_kb += size_kb;
        }
    }
    return asking_kb << 10;
}

// The call is made once per process, so each case gets a process of its
// own: the heap then asks for large pages over at least the size set for
// the input, and not at all for a small input, when the kernel gives large
// pages to all memory or to none, or when the user gave the C library's own
// setting a value.
TEST(KeepFreedMemoryForTheRun, LargeInputsGetTheirHeapInLargePages) {
#if !defined(__GLIBC__) || defined(PLATFORM_SANITIZED_ALLOCATOR)
    GTEST_SKIP() << "only glibc's own allocator has these settings";
#else
    struct Case {
        std::uintmax_t input_bytes;
        const char* tunables;  // nullptr: not set
        bool asks;
    };
    const Case cases[] = {
        {0, nullptr, false},
        {platform::kLargePagesFromBytes - 1, nullptr, false},
        {platform::kLargePagesFromBytes, nullptr, true},
        {std::uintmax_t{5} << 20, "glibc.malloc.arena_max=2", true},
        {std::uintmax_t{5} << 20, "glibc.malloc.hugetlb=1", false},
        {std::uintmax_t{5} << 20, "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", false},
    };
    const bool on_request = LargePagesOnRequest();
    for (const Case& c : cases) {
        const std::uintmax_t want = c.asks && on_request ? platform::LargePageHeapBytes(c.input_bytes) : 0;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.tunables != nullptr) {
                ::setenv("GLIBC_TUNABLES", c.tunables, 1);
            } else {
                ::unsetenv("GLIBC_TUNABLES");
            }
            const std::uintmax_t before = HeapBytesAskingForLargePages();
            platform::KeepFreedMemoryForTheRun(c.input_bytes);
            const std::uintmax_t asking = HeapBytesAskingForLargePages() - before;
            // The heap grows by its top pad on top of what was asked for.
            const bool ok = want == 0 ? asking == 0 : asking >= want && asking <= want + (std::uintmax_t{64} << 20);
            if (!ok) std::fprintf(stderr, "asked for %ju bytes, heap asking for large pages: %ju\n", want, asking);
            std::_Exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "input " << c.input_bytes << " bytes, GLIBC_TUNABLES "
                                          << (c.tunables ? c.tunables : "(not set)")
                                          << ", large pages on request: " << on_request;
    }
#endif
}

}  // namespace
