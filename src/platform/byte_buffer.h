#pragma once
// Growable byte buffer with a sticky failure flag: once an enlargement fails
// every later append fails too, so a long pipeline needs one check at its end.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tolvane {

class ByteBuffer {
public:
    explicit ByteBuffer(size_t firstCapacity = 65536, size_t limit = static_cast<size_t>(1) << 31)
        : firstCapacity_(firstCapacity), limit_(limit) {}
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept : firstCapacity_(other.firstCapacity_), limit_(other.limit_) {
        swap(other);
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }
    ~ByteBuffer() { release(); }

    bool reserve(size_t n);
    // As reserve, in whole huge pages however few bytes that takes: for a
    // buffer filled once from end to end, on a system where a fault per 4 KB
    // page costs more than the rounding. Room the buffer has is used as it is.
    bool reserveInHugePages(size_t n);
    void appendByte(uint8_t b) {
        if (length_ < capacity_ && !failed_) {
            data_[length_++] = b;
            return;
        }
        if (reserve(1)) data_[length_++] = b;
    }
    size_t append(const void* bytes, size_t n);
    // Where n more bytes can be written without growing the buffer, or
    // nullptr when there is not that much room (or the buffer failed);
    // commit(n) then makes the written bytes part of the contents.
    uint8_t* writableTail(size_t n) { return !failed_ && capacity_ - length_ >= n ? data_ + length_ : nullptr; }
    void commit(size_t n) { length_ += n; }
    // Appends n copies of b; false when the buffer failed.
    bool appendRepeated(uint8_t b, size_t n);
    void release();
    // Gives back the memory past the contents, where the system allows.
    void shrinkToFit();
    void clear() { length_ = 0; }
    // Drops the contents from n on.
    void truncate(size_t n) {
        if (n < length_) length_ = n;
    }
    // Trades contents, memory and limits with another buffer.
    void swap(ByteBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(length_, other.length_);
        std::swap(capacity_, other.capacity_);
        std::swap(failed_, other.failed_);
        std::swap(firstCapacity_, other.firstCapacity_);
        std::swap(limit_, other.limit_);
        std::swap(mapped_, other.mapped_);
    }

    const uint8_t* data() const { return data_; }
    uint8_t* data() { return data_; }
    size_t length() const { return length_; }
    size_t capacity() const { return capacity_; }
    bool failed() const { return failed_; }

private:
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
    bool failed_ = false;
    size_t firstCapacity_;
    size_t limit_;  // enlargements beyond this fail, as if memory ran out
    // Bytes of the large block the contents lie in, 0 when they come from
    // the C library's heap.
    size_t mapped_ = 0;

    bool grow(size_t n, bool inHugePages);
    bool moveTo(size_t newCapacity, bool large);
    void freeMemory();
};

}  // namespace tolvane
