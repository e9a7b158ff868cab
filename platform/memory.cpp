// SPDX-License-Identifier: MIT
#include "platform/memory.h"

#include <algorithm>
#include <climits>  // also brings in the C library's own macros, __GLIBC__ among them
#include <filesystem>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#endif

namespace platform {
namespace {

constexpr std::uintmax_t kHeapPerInputByte = 16;
// Well below M_TRIM_THRESHOLD: a free top beyond it would be handed back at once.
constexpr std::uintmax_t kMostLargePageHeap = std::uintmax_t{1} << 30;

#if defined(__GLIBC__) && !defined(PLATFORM_SANITIZED_ALLOCATOR)
// Large pages come on request only, as in most distributions' kernels: with
// "always" every block gets them anyway, with "never" none does.
bool LargePagesOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[madvise]") != std::string::npos;
}

// A value the user gave the C library's own large-page setting is theirs:
// with 1 it asks for large pages on every block and growth itself.
bool UserSetLargePages() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.malloc.hugetlb") != nullptr;
}

// Grows the heap by `bytes` at once and asks for large pages from there to
// its end (the block may start in free space the heap already had). Freed
// at once, the block goes back to the heap's top, which is never handed
// back (M_TRIM_THRESHOLD), and the next blocks come from there.
void GrowHeapInLargePages(std::size_t bytes) {
    constexpr int kDefaultMappedBlocks = 65536;  // the C library's own limit
    mallopt(M_MMAP_MAX, 0);  // this block from the heap, whatever its size
    void* volatile block = std::malloc(bytes);  // volatile: kept although never used
    mallopt(M_MMAP_MAX, kDefaultMappedBlocks);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // Where the heap could not grow, the block was mapped on its own: nothing to ask for.
    if (block != nullptr && end > from) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    std::free(block);
}
#endif

}  // namespace

std::uintmax_t LargePageHeapBytes(std::uintmax_t input_bytes) {
    if (input_bytes < kLargePagesFromBytes) return 0;
    return std::min(input_bytes, kMostLargePageHeap / kHeapPerInputByte) * kHeapPerInputByte;
}

void KeepFreedMemoryForTheRun(std::uintmax_t input_bytes) {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // blocks below 32 MB from the heap, not mapped each on its own
    mallopt(M_TRIM_THRESHOLD, INT_MAX);   // the heap's top is never handed back
    mallopt(M_TOP_PAD, 32 << 20);         // and grows 32 MB at a time
#if !defined(PLATFORM_SANITIZED_ALLOCATOR)  // the sanitizers bring their own allocator
    const std::uintmax_t heap = LargePageHeapBytes(input_bytes);
    if (heap > 0 && !UserSetLargePages() && LargePagesOnRequest()) GrowHeapInLargePages(static_cast<std::size_t>(heap));
#endif
#endif
    (void)input_bytes;
}

std::uintmax_t InputFileBytes(std::string_view path) {
    if (path.empty() || path == "-") return 0;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

}  // namespace platform
