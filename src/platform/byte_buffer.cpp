#include "platform/byte_buffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/huge_pages.h"

namespace tolvane {

bool ByteBuffer::reserve(size_t n) {
    if (failed_) return false;
    if (n <= capacity_ - length_) return true;
    if (n > limit_ || length_ > limit_ - n) {
        failed_ = true;
        return false;
    }
    size_t needed = length_ + n;
    size_t newCapacity = capacity_ ? capacity_ : (firstCapacity_ ? firstCapacity_ : 1);
    while (newCapacity < needed) newCapacity *= 2;
    if (newCapacity > limit_) newCapacity = limit_;
    void* grown = std::realloc(data_, newCapacity);
    if (!grown) {
        failed_ = true;
        return false;
    }
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = newCapacity;
    adviseHugePages(data_ + length_, capacity_ - length_);
    return true;
}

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
    if (failed_ || length_ == capacity_) return;
    if (length_ == 0) {
        release();
        return;
    }
    if (void* smaller = std::realloc(data_, length_)) {
        data_ = static_cast<uint8_t*>(smaller);
        capacity_ = length_;
    }
}

void ByteBuffer::release() {
    std::free(data_);
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    failed_ = false;
}

}  // namespace tolvane
