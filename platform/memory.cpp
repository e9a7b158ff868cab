// SPDX-License-Identifier: MIT
#include "platform/memory.h"

#include <climits>  // also brings in the C library's own macros, __GLIBC__ among them
#include <filesystem>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace platform {
namespace {

#if defined(__GLIBC__) && !defined(PLATFORM_SANITIZED_ALLOCATOR)
// Starts this program again with glibc.malloc.hugetlb=1 added to the C
// library's settings, unless the user gave that setting a value.
void StartAgainWithLargePages(char** argv) {
    constexpr const char* kName = "GLIBC_TUNABLES";
    constexpr const char* kLargePages = "glibc.malloc.hugetlb=1";
    const char* tunables = std::getenv(kName);
    if (getauxval(AT_SECURE) != 0) return;  // a privileged start drops the setting: it would start over for ever
    if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.hugetlb") != nullptr) return;
    const std::string before = tunables != nullptr ? tunables : "";
    const std::string value = before.empty() ? kLargePages : before + ":" + kLargePages;
    if (::setenv(kName, value.c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // Still here: no such file system, or no start allowed. Carry on as we are.
    if (tunables != nullptr) {
        ::setenv(kName, before.c_str(), 1);
    } else {
        ::unsetenv(kName);
    }
}
#endif

}  // namespace

void KeepFreedMemoryForTheRun(char** argv, std::uintmax_t input_bytes) {
#if defined(__GLIBC__)
#if !defined(PLATFORM_SANITIZED_ALLOCATOR)  // the sanitizers bring their own allocator
    if (argv != nullptr && input_bytes >= kLargePagesFromBytes) StartAgainWithLargePages(argv);
#endif
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // blocks below 32 MB from the heap, not mapped each on its own
    mallopt(M_TRIM_THRESHOLD, INT_MAX);   // the heap's top is never handed back
    mallopt(M_TOP_PAD, 32 << 20);         // and grows 32 MB at a time (in large pages, once started with them)
#endif
    (void)argv;
    (void)input_bytes;
}

std::uintmax_t InputFileBytes(std::string_view path) {
    if (path.empty() || path == "-") return 0;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

}  // namespace platform
