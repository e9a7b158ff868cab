// SPDX-License-Identifier: MIT
#include "platform/memory.h"

#include <climits>  // also brings in the C library's own macros, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void KeepFreedMemoryForTheRun() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // blocks below 32 MB from the heap, not mapped each on its own
    mallopt(M_TRIM_THRESHOLD, INT_MAX);  // the heap's top is never handed back
#endif
}

}  // namespace platform
