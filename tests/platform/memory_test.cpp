// SPDX-License-Identifier: MIT
// The allocator setting the exporting executables make for their short run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    platform::KeepFreedMemoryForTheRun(nullptr, 0);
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

// The child of the test below, in the fork and again in every new start of
// this program (before any test runs, when the variable names its report
// file): notes the start, makes the call, and notes what the C library runs
// with once no further start came.
void ReportStartsAndTunables(const char* report, std::uintmax_t input_bytes) {
    std::ofstream(report, std::ios::app) << "start\n";
    std::ifstream in(report);
    const std::string so_far((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (so_far.size() > 3 * std::string("start\n").size()) std::_Exit(3);  // starting over and over
    char self[] = "self";
    char* argv[] = {self, nullptr};
    platform::KeepFreedMemoryForTheRun(argv, input_bytes);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::ofstream(report, std::ios::app) << "tunables " << (tunables ? tunables : "(none)") << "\n";
    std::_Exit(0);
}

const bool kStartedAsChild = [] {
    if (const char* report = std::getenv("ORMEL_TEST_TUNABLES_REPORT"))
        ReportStartsAndTunables(report, platform::kLargePagesFromBytes);
    return false;
}();

// The large-page setting can only be given to the C library when a program
// starts: the call starts this test program again, once, with it added to
// what the user set, leaves a value the user chose for it alone, and does
// not start again for a small input.
TEST(KeepFreedMemoryForTheRun, StartsAgainOnceWithLargePages) {
#if !defined(__GLIBC__) || defined(PLATFORM_SANITIZED_ALLOCATOR)
    GTEST_SKIP() << "only glibc's own allocator has these settings";
#else
    struct Case {
        const char* given;  // nullptr: not set
        const char* seen;
        const char* starts;
        std::uintmax_t input_bytes = platform::kLargePagesFromBytes;
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1", "start\nstart\n"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", "start\nstart\n"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0", "start\n"},
        // A small input is not worth the new start.
        {nullptr, "(none)", "start\n", platform::kLargePagesFromBytes - 1},
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ormel-tunables-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const Case& c : cases) {
        const std::filesystem::path report = dir / ("report" + std::to_string(n++));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("ORMEL_TEST_TUNABLES_REPORT", report.c_str(), 1);
            if (c.given != nullptr) {
                ::setenv("GLIBC_TUNABLES", c.given, 1);
            } else {
                ::unsetenv("GLIBC_TUNABLES");
            }
            ReportStartsAndTunables(report.c_str(), c.input_bytes);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::ifstream in(report);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, std::string(c.starts) + "tunables " + c.seen + "\n") << (c.given ? c.given : "(not set)");
    }
    std::filesystem::remove_all(dir);
#endif
}

}  // namespace
