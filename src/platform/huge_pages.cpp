#include "platform/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

LargeBlock mapLargeBlock(size_t bytes) {
#if defined(MAP_ANONYMOUS)
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePageBytes) return {};
    const size_t size = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    // One huge page more, so that an aligned block lies inside; the rest is
    // given back.
    void* mapped = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {};
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(uintptr_t{kHugePageBytes} - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const size_t tail = start + size + kHugePageBytes - (aligned + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* data = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    (void)::madvise(data, size, MADV_HUGEPAGE);
#endif
    return {data, size};
#else
    (void)bytes;
    return {};
#endif
}

void unmapLargeBlock(LargeBlock block) {
#if defined(MAP_ANONYMOUS)
    if (block.data) ::munmap(block.data, block.size);
#else
    (void)block;
#endif
}

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Blocks up to this size come from the heap, where freed ones are used
    // again; larger ones are mapped and unmapped each time. A book image,
    // a picture's rows and its PNG file all fit.
    (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The heap gives memory back once this much lies free at its top.
    (void)::mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace tolvane
