/*
 * Grows the buffer's memory, either on the C library's heap or in a mapped block of huge pages.
 * Requests for room go through grow, which checks the limit and picks a size, and then moveTo,
 * which gets the memory and carries the contents over. mapped_ records which kind data_ is, and so
 * how it must be freed.
 */
#include "platform/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/huge_pages.h"

namespace tolvane {

bool ByteBuffer::reserve(size_t n) { return grow(n, false); }

bool ByteBuffer::reserveInHugePages(size_t n) { return grow(n, true); }

bool ByteBuffer::grow(size_t n, bool inHugePages) {
    if (failed_) return false;
    if (n <= capacity_ - length_) return true;
    // Testing n first keeps limit_ - n from wrapping below zero.
    if (n > limit_ || length_ > limit_ - n) {
        failed_ = true;
        return false;
    }
    size_t newCapacity = length_ + n;
    if (!inHugePages) {
        // Doubling, so that appending byte by byte moves the contents seldom.
        const size_t needed = newCapacity;
        // With 65536 bytes and 200000 needed this goes to 131072 and then 262144. Cutting back to
        // the limit still leaves enough, since the need was checked against it above.
        newCapacity = capacity_ ? capacity_ : (firstCapacity_ ? firstCapacity_ : 1);
        while (newCapacity < needed) newCapacity *= 2;
        if (newCapacity > limit_) newCapacity = limit_;
    }
    if (!moveTo(newCapacity, inHugePages || newCapacity >= kHugePageBytes)) {
        failed_ = true;
        return false;
    }
    return true;
}

// Large contents go into a block of whole huge pages, which the buffer then
// fills up to the block's end before it moves again.
bool ByteBuffer::moveTo(size_t newCapacity, bool large) {
    if (large) {
        LargeBlock block = mapLargeBlock(newCapacity);
        if (block.data) {
            if (length_) std::memcpy(block.data, data_, length_);
            // Must come before the new values are set, because it reads the old data_ and mapped_
            // and then clears them.
            freeMemory();
            data_ = static_cast<uint8_t*>(block.data);
            mapped_ = block.size;
            // The block is rounded up and may reach past the limit; that part is not offered.
            capacity_ = std::min(block.size, limit_);
            return true;
        }
    }
    // Reached with a mapped block when no larger one could be had. realloc takes only heap memory,
    // so the contents are copied out by hand.
    if (mapped_) {
        void* moved = std::malloc(newCapacity);
        if (!moved) return false;
        if (length_) std::memcpy(moved, data_, length_);
        freeMemory();
        data_ = static_cast<uint8_t*>(moved);
    } else {
        // Kept apart from data_, since a failed realloc leaves the old memory in place and still
        // to be freed.
        void* grown = std::realloc(data_, newCapacity);
        if (!grown) return false;
        data_ = static_cast<uint8_t*>(grown);
    }
    capacity_ = newCapacity;
    return true;
}

void ByteBuffer::freeMemory() {
    if (mapped_) {
        unmapLargeBlock({data_, mapped_});
        mapped_ = 0;
    } else {
        std::free(data_);
    }
    data_ = nullptr;
}

// Takes all n bytes or none. The source must not lie in this buffer, as reserve may free the
// memory it points to.
size_t ByteBuffer::append(const void* bytes, size_t n) {
    if (n == 0) return 0;
    if (!reserve(n)) return 0;
    std::memcpy(data_ + length_, bytes, n);
    length_ += n;
    return n;
}

bool ByteBuffer::appendRepeated(uint8_t b, size_t n) {
    if (n == 0) return !failed_;
    if (!reserve(n)) return false;
    std::memset(data_ + length_, b, n);
    length_ += n;
    return true;
}

void ByteBuffer::shrinkToFit() {
    // A large block holds whole huge pages and stays as it is.
    if (failed_ || length_ == capacity_ || mapped_) return;
    // realloc to a size of 0 is not dependable across C libraries, so an empty buffer is released
    // instead.
    if (length_ == 0) {
        release();
        return;
    }
    if (void* smaller = std::realloc(data_, length_)) {
        data_ = static_cast<uint8_t*>(smaller);
        capacity_ = length_;
    }
}

// Also clears the failure flag, so the buffer can be used again with the same limit.
void ByteBuffer::release() {
    freeMemory();
    length_ = 0;
    capacity_ = 0;
    failed_ = false;
}

}  // namespace tolvane
