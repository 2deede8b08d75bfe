/*
 * Passes a falling offset from the decoding to the encoding thread, which sleeps only when its
 * rows are not final.
 */
#include "bitmap/rows_ready.h"

namespace tolvane {

void RowsReady::publish(size_t from) {
    {
        // Without the lock, a store between a waiter's test and its sleep would lose the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        from_.store(from, std::memory_order_release);
    }
    changed_.notify_all();
}

void RowsReady::waitFor(size_t offset) {
    if (from_.load(std::memory_order_acquire) <= offset) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return from_.load(std::memory_order_acquire) <= offset; });
}

void RowsReady::abandon() {
    // Set before publish(0), so a waiter woken by that already sees abandoned().
    abandoned_.store(true, std::memory_order_release);
    publish(0);
}

}  // namespace tolvane
