#pragma once
// Lets a picture be encoded while its rows are still being decoded: the
// decoding thread says how far the pixel data is final, the encoding thread
// waits for the rows it reads. Stored rows run bottom-up and the encoder
// starts at the top row, so the data becomes final from its end backwards.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tolvane {

class RowsReady {
public:
    // `end`: the pixel data's length; the bytes from there on, none, are final.
    explicit RowsReady(size_t end) : from_(end) {}
    RowsReady(const RowsReady&) = delete;
    RowsReady& operator=(const RowsReady&) = delete;

    // The decoding thread: the bytes from `from` to the end are final.
    void publish(size_t from);
    // The encoding thread: waits until the byte at `offset` and all after it
    // are final.
    void waitFor(size_t offset);
    // The decoding thread gave up (it is leaving by an exception): every
    // byte counts as final, and the picture must not be written.
    void abandon();
    bool abandoned() const { return abandoned_.load(std::memory_order_acquire); }

private:
    std::atomic<size_t> from_;
    std::atomic<bool> abandoned_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace tolvane
