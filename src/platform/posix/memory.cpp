#include "platform/platform.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pagewell::platform {

void keep_freed_memory_for_reuse() {
#ifdef __GLIBC__
    // By default the C library maps each block above 128 KiB afresh and gives back the free top of
    // its heap above 128 KiB, raising both only as large blocks are freed, and never for a block
    // above 32 MiB. Blocks up to that size now come from the heap from the start, and the heap
    // keeps up to 128 MiB free at its top: what converting a page of about 5 MB takes at once.
    constexpr int MAPPED_FROM = 32 * 1024 * 1024;
    constexpr int KEPT_FREE = 128 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, MAPPED_FROM);
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE);
#endif
}

}  // namespace pagewell::platform
