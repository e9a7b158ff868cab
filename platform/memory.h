// SPDX-License-Identifier: MIT
// How the C library's allocator treats memory a short run frees.
#pragma once

namespace platform {

// For a process that converts one job and exits (an export, vexplot-convert):
// memory freed between the engine's stages stays with the allocator for the
// next stage instead of going back to the system, and large blocks come from
// that same pool instead of being mapped and unmapped one by one. A large job
// allocates and frees hundreds of megabytes, and every page handed back is
// faulted in again page by page by the next allocation: on a large job that
// took over a third of the run. The price is that the process does not shrink
// before it ends, so a long-lived window never calls this.
// Only glibc has these settings; elsewhere the call does nothing.
void KeepFreedMemoryForTheRun();

}  // namespace platform
