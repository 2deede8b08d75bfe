#pragma once
// The ZIP container of an e-book, built in memory: entries stored or
// deflated with our own deflate, fixed time stamps, no extra fields, so the
// same entries always give the same bytes. EPUB readers need nothing more.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_buffer.h"
#include "png/deflate.h"

namespace tolvane {

// A moment as ZIP stores it (MS-DOS date and time, two seconds apart).
struct ZipTime {
    uint16_t date = (1 << 5) | 1;  // 1980-01-01
    uint16_t time = 0;

    // Years before 1980 and after 2107, which ZIP cannot hold, become those
    // years' ends.
    static ZipTime of(int year, int month, int day, int hour, int minute, int second);
};

class ZipWriter {
public:
    explicit ZipWriter(ZipTime time = {}) : time_(time) {}

    enum class Method : uint16_t { stored = 0, deflated = 8 };

    // Adds a file. Deflated entries that would not get smaller are stored.
    // Names are taken as they are: ASCII, with "/" between folders.
    void add(std::string_view name, const void* bytes, size_t length, Method method);
    void add(std::string_view name, std::string_view text, Method method) {
        add(name, text.data(), text.size(), method);
    }
    // Writes the central directory; the archive is then whole.
    void finish();

    // False when memory ran out or the archive outgrew what ZIP without its
    // 64-bit extension holds (65,535 entries, 4 GB).
    bool ok() const { return !failed_ && !archive_.failed(); }
    const ByteBuffer& archive() const { return archive_; }
    size_t entryCount() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;
        Method method;
        uint32_t crc;
        uint32_t compressedSize;
        uint32_t size;
        uint32_t offset;  // of its local header
    };
    void put16(uint16_t value);
    void put32(uint32_t value);

    ZipTime time_;
    ByteBuffer archive_{size_t{1} << 20};
    ByteBuffer compressed_{size_t{1} << 16};
    DeflateTables tables_;
    std::vector<Entry> entries_;
    bool failed_ = false;
};

}  // namespace tolvane
