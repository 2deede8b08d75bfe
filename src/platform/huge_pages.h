#pragma once
// Large buffers filled once from end to end (decoded pictures, their PNG
// files, the book image) cost a page fault for every 4 KB page they touch;
// where the system offers huge pages, asking for them spares most faults,
// and memory kept for reuse instead of given back spares the rest.

#include <cstddef>

namespace tolvane {

// Buffers smaller than this gain nothing: they hold no whole huge page.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks the system to back the whole huge pages inside [data, data + length)
// with huge pages when they are first touched. Only advice: the contents
// stay as they are, and where the system has no such advice nothing happens.
void adviseHugePages(void* data, size_t length);

// Memory for a buffer of at least kHugePageBytes, in whole huge pages
// aligned to one, so that every page of it may be a huge one: the memory
// the C library hands out starts and ends anywhere, and its first and last
// part then costs a fault per 4 KB page.
struct LargeBlock {
    void* data = nullptr;  // nullptr: no memory, or no way to map it
    size_t size = 0;       // at least the bytes asked for
};
LargeBlock mapLargeBlock(size_t bytes);
void unmapLargeBlock(LargeBlock block);

// Asks the C library to keep memory that is freed for the next allocations
// instead of giving it back to the system at once: a run converts book
// after book with buffers of the same sizes, and memory got back from the
// system costs a fault per page again. Where the library has no such
// setting, nothing happens.
void keepFreedMemoryForReuse();

}  // namespace tolvane
