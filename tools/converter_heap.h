// Heap set-up for the converter's short runs (and the benchmark that
// mirrors them).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vexplot_tools {

// A conversion allocates and frees a few hundred megabytes in a run of a
// second or two, and the first touch of each 4 KiB page is a page fault: on
// a virtual machine a fifth of a large job. So the heap keeps what is freed
// (also large blocks, which would otherwise be mapped and unmapped one by
// one), reserves address space for its growth at once, and asks for 2 MiB
// pages over it. Only address space is reserved; untouched pages cost no
// memory.
inline void prepare_heap() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kReserve = std::size_t{256} << 20;
    constexpr std::size_t kProbe = std::size_t{1} << 20;
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    if (mallopt(M_MMAP_MAX, 0) == 0 || mallopt(M_TRIM_THRESHOLD, INT_MAX) == 0 ||
        mallopt(M_TOP_PAD, static_cast<int>(kReserve)) == 0)
        return;
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    void* volatile probe = std::malloc(kProbe);  // volatile: the heap has to grow now
    std::free(probe);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (after <= before + kReserve) return;  // grew elsewhere or not at all: nothing to advise
    const std::uintptr_t from = (after - kReserve + kLargePage - 1) & ~(kLargePage - 1);
    ::madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE);
#endif
}

}  // namespace vexplot_tools
