// Heap set-up for the converter's short runs (and the benchmark that
// mirrors them).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vexplot_tools {

// The heap's reserve for growth with large pages asked for, if any.
struct HeapReserve {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
};

// A conversion allocates and frees a few hundred megabytes in a run of a
// second or two, and the first touch of each 4 KiB page is a page fault: on
// a virtual machine a fifth of a large job. So the heap keeps what is freed
// (also large blocks, which would otherwise be mapped and unmapped one by
// one), reserves address space for its growth at once, and asks for 2 MiB
// pages over it. Only address space is reserved; untouched pages cost no
// memory.
inline HeapReserve prepare_heap() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kReserve = std::size_t{256} << 20;
    constexpr std::size_t kProbe = std::size_t{1} << 20;
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    if (mallopt(M_MMAP_MAX, 0) == 0 || mallopt(M_TRIM_THRESHOLD, INT_MAX) == 0 ||
        mallopt(M_TOP_PAD, static_cast<int>(kReserve)) == 0)
        return {};
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    void* volatile probe = std::malloc(kProbe);  // volatile: the heap has to grow now
    std::free(probe);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (after <= before + kReserve) return {};  // grew elsewhere or not at all: nothing to advise
    const std::uintptr_t from = (after - kReserve + kLargePage - 1) & ~(kLargePage - 1);
    if (::madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE) != 0) return {};
    return {from, after};
#else
    return {};
#endif
}

// Clearing a fresh page is the larger part of the first stages' time on a
// virtual machine, and those stages run on one thread. So a second thread
// faults in the first `bytes` of the reserve, ahead of the allocations that
// take it front to back. Contents are not touched (MADV_POPULATE_WRITE), so
// this is safe while the heap is in use; a kernel without it does nothing.
inline void prefault_heap(const HeapReserve& reserve, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (reserve.to <= reserve.from || bytes == 0) return;
    const std::uintptr_t end = reserve.from + (bytes < reserve.to - reserve.from ? bytes : reserve.to - reserve.from);
    try {
        std::thread([from = reserve.from, end] {
            constexpr std::uintptr_t kStep = std::uintptr_t{2} << 20;
            for (std::uintptr_t at = from; at < end; at += kStep) {
                const std::uintptr_t len = end - at < kStep ? end - at : kStep;
                if (::madvise(reinterpret_cast<void*>(at), len, MADV_POPULATE_WRITE) != 0) return;
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the pages are faulted in as they are used.
    }
#else
    (void)reserve;
    (void)bytes;
#endif
}

// The conversion of an SVG document of `document_bytes`: its heap grows to
// several times the document's size (five to twenty on the benchmark
// workloads), of which up to twelve times (at most 96 MB) is made ready.
inline void prefault_for_document(const HeapReserve& reserve, std::size_t document_bytes) {
    constexpr std::size_t kMost = std::size_t{96} << 20;
    prefault_heap(reserve, document_bytes < kMost / 12 ? 12 * document_bytes : kMost);
}

}  // namespace vexplot_tools
