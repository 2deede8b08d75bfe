#pragma once
// Every read of book data goes through ByteReader: little-endian, unaligned,
// and bounds-checked against the file image, so a damaged book can never make
// the program read outside the bytes it loaded.

#include <cstddef>
#include <cstdint>

namespace tolvane {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }

    // True when the len bytes starting at offset lie inside the image.
    bool contains(uint64_t offset, uint64_t len) const { return offset <= size_ && len <= size_ - offset; }

    // Reads outside the image yield 0; callers that must tell a real 0 from a
    // missing value test contains() first.
    uint8_t u8(uint64_t offset) const { return contains(offset, 1) ? data_[offset] : 0; }
    uint16_t u16(uint64_t offset) const {
        if (!contains(offset, 2)) return 0;
        return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    uint32_t u32(uint64_t offset) const {
        if (!contains(offset, 4)) return 0;
        return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
            (static_cast<uint32_t>(data_[offset + 2]) << 16) | (static_cast<uint32_t>(data_[offset + 3]) << 24);
    }

    // Pointer to len bytes at offset, or nullptr when they do not all fit.
    const uint8_t* span(uint64_t offset, uint64_t len) const {
        return contains(offset, len) ? data_ + offset : nullptr;
    }

    // Number of bytes available from offset to the end of the image (0 outside).
    size_t available(uint64_t offset) const { return offset < size_ ? size_ - static_cast<size_t>(offset) : 0; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace tolvane
