// SPDX-License-Identifier: MIT
// How the C library's allocator treats the memory of a short run.
#pragma once

#include <cstdint>
#include <string_view>

// Set when a sanitizer replaces the C library's allocator: its settings then
// mean nothing. gcc names the sanitizers with macros, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLATFORM_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLATFORM_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace platform {

// Inputs from this size on are worth a new start for large pages.
inline constexpr std::uintmax_t kLargePagesFromBytes = std::uintmax_t{256} << 10;

// For a process that converts one job and exits (an export, vexplot-convert).
// Call it from main, with main's argv, before anything is read or written:
// it may start the program again in the same process.
//
// - Memory freed between the engine's stages stays with the allocator for the
//   next stage instead of going back to the system, and blocks below 32 MB
//   come from that same pool instead of being mapped and unmapped one by one:
//   every page handed back is faulted in again page by page by the next
//   allocation, which on a large job took over a third of the run. Blocks of
//   32 MB and more (the points of a path of millions of vertices, the text)
//   are still mapped on their own and handed back when freed: kept, they left
//   holes that the next stage's large blocks could not use.
// - The allocator asks the kernel for large pages (the C library's
//   glibc.malloc.hugetlb=1 setting). On a virtual machine a first touch of a
//   4 KB page can cost 10 µs: a job of a few hundred megabytes spent over half
//   its time on them. The C library reads this setting from GLIBC_TUNABLES
//   only when a program starts, so when it is not there the program is
//   started again in the same process with it added (once; never in a
//   privileged process; where that fails the run goes on without). The new
//   start costs a few milliseconds, more than large pages save on an input
//   below kLargePagesFromBytes (`input_bytes`: the size of the file to be
//   converted, 0 when not known), which therefore runs without.
//
// The price is that the process does not shrink before it ends, so a
// long-lived window never calls this. Only glibc has these settings;
// elsewhere the call does nothing.
void KeepFreedMemoryForTheRun(char** argv, std::uintmax_t input_bytes);

// The size of the file at `path` for the call above: 0 for none (empty),
// standard input ("-") or a file that cannot be looked at.
std::uintmax_t InputFileBytes(std::string_view path);

}  // namespace platform
