#include "platform/memory.h"

#if defined(__GLIBC__)
#include <climits>
#include <malloc.h>
#endif

namespace platform {

void KeepFreedMemoryForTheRun() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);               // large blocks from the heap, not mapped each on its own
    mallopt(M_TRIM_THRESHOLD, INT_MAX);   // the heap's top is never handed back
#endif
}

}  // namespace platform
