// SPDX-License-Identifier: MIT
// How the C library's allocator treats memory a short run frees.
#pragma once

namespace platform {

// For a process that converts one job and exits (an export, vexplot-convert):
// memory freed between the engine's stages stays with the allocator for the
// next stage instead of going back to the system, and blocks below 32 MB come
// from that same pool instead of being mapped and unmapped one by one. A large
// job allocates and frees hundreds of megabytes, and every page handed back is
// faulted in again page by page by the next allocation: on a large job that
// took over a third of the run. Blocks of 32 MB and more (the points of a
// path of millions of vertices, the text) are still mapped on their own and
// handed back when freed: kept, they left holes that the next stage's large
// blocks could not use, and a single huge path needed half as much memory
// again. The price is that the process does not shrink before it ends, so a
// long-lived window never calls this.
// Only glibc has these settings; elsewhere the call does nothing.
void KeepFreedMemoryForTheRun();

}  // namespace platform
