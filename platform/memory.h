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

// Inputs from this size on have their heap set up in large pages.
inline constexpr std::uintmax_t kLargePagesFromBytes = std::uintmax_t{256} << 10;

// For a process that converts one job and exits (an export, vexplot-convert).
// Call it from main before anything is read.
//
// - Memory freed between the engine's stages stays with the allocator for the
//   next stage instead of going back to the system, and blocks below 32 MB
//   come from that same pool instead of being mapped and unmapped one by one:
//   every page handed back is faulted in again page by page by the next
//   allocation, which on a large job took over a third of the run. Blocks of
//   32 MB and more (the points of a path of millions of vertices, the text)
//   are still mapped on their own and handed back when freed: kept, they left
//   holes that the next stage's large blocks could not use.
// - From an input of kLargePagesFromBytes (`input_bytes`: the size of the
//   file to be converted, 0 when not known), the heap grows once by
//   LargePageHeapBytes() and asks the kernel for large pages over what it
//   grew by, where the kernel hands them out on request only (its usual
//   setting). On a virtual machine a first touch of a 4 KB page can cost
//   10 µs: a job of a few hundred megabytes spent over half its time on
//   them. The heap is sized for the run at once because what it grows by
//   later is not covered; while it lasts, it also holds the blocks of 32 MB
//   and more, and the holes they leave raise the peak of a job of one huge
//   path by a few percent to a third, depending on where the blocks fall. A
//   value the user gives glibc.malloc.hugetlb in GLIBC_TUNABLES replaces
//   this (with 1 the C library asks for large pages on every block and
//   growth itself, at no such cost, but only when given at the program's
//   start).
//
// The price is that the process does not shrink before it ends, so a
// long-lived window never calls this. Only glibc has these settings;
// elsewhere, and where a sanitizer brings its own allocator, the call does
// nothing.
void KeepFreedMemoryForTheRun(std::uintmax_t input_bytes);

// The heap the call above sets up in large pages for an input of
// `input_bytes`: none below kLargePagesFromBytes, then 16 times the input
// (about what the largest runs take), at most 1 GB. Only what is touched
// takes memory.
std::uintmax_t LargePageHeapBytes(std::uintmax_t input_bytes);

// The size of the file at `path` for the call above: 0 for none (empty),
// standard input ("-") or a file that cannot be looked at.
std::uintmax_t InputFileBytes(std::string_view path);

}  // namespace platform
