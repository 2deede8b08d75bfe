#include "platform/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace tolvane {

void adviseHugePages(void* data, size_t length) {
#if defined(MADV_HUGEPAGE)
    if (!data || length < kHugePageBytes) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + kHugePageBytes - 1) & ~(uintptr_t{kHugePageBytes} - 1);
    const uintptr_t end = (start + length) & ~(uintptr_t{kHugePageBytes} - 1);
    if (first >= end) return;
    // A refusal (no huge pages configured, say) leaves ordinary pages.
    (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)length;
#endif
}

}  // namespace tolvane
