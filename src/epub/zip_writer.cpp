/*
 * Writes a ZIP archive front to back into one memory buffer. Each add appends a local header, the
 * name and the data, and remembers an entry with the sizes, checksum and offset. finish then
 * repeats those entries as the central directory and closes with the end record. Call it once,
 * after the last add, since it appends at the current end and does not guard against a second
 * call. Failures do not throw here: they set a flag that stays set, so ok() is to be asked after
 * finish.
 */
#include "epub/zip_writer.h"

#include <algorithm>
#include <limits>

#include "png/checksums.h"

namespace tolvane {

namespace {

// Signatures as numbers for put32, which writes the low byte first: 0x04034b50 goes out as 50 4B
// 03 04, "PK" and two marker bytes.
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint16_t kVersionStored = 10;  // 1.0: stored entries only
constexpr uint16_t kVersionDeflated = 20;
// The high byte names the system whose file attributes the entry carries, 3 for Unix. It makes
// readers take the upper half of the external attributes as a Unix file mode.
constexpr uint16_t kMadeOnUnix = 3 << 8;
constexpr uint32_t kPlainFileMode = 0100644u << 16;  // -rw-r--r--
constexpr size_t kMostBytes = std::numeric_limits<uint32_t>::max();
constexpr size_t kMostEntries = std::numeric_limits<uint16_t>::max();

}  // namespace

ZipTime ZipTime::of(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return ZipTime{};
    if (year > 2107) {
        // The last second is 58 because seconds are stored halved, in steps of two.
        year = 2107, month = 12, day = 31;
        hour = 23, minute = 59, second = 58;
    }
    ZipTime t;
    // Seven bits of years since 1980, four of month, five of day: 2024-05-17 is 44 << 9 | 5 << 5 |
    // 17 = 0x58B1. The clamps keep a value out of its neighbour's bits.
    t.date = static_cast<uint16_t>(((year - 1980) << 9) | (std::clamp(month, 1, 12) << 5) | std::clamp(day, 1, 31));
    // 13:45:31 is 13 << 11 | 45 << 5 | 15 = 0x6DAF, which reads back as 13:45:30.
    t.time = static_cast<uint16_t>((std::clamp(hour, 0, 23) << 11) | (std::clamp(minute, 0, 59) << 5) |
                                   (std::clamp(second, 0, 59) / 2));
    return t;
}

void ZipWriter::put16(uint16_t value) {
    archive_.appendByte(static_cast<uint8_t>(value));
    archive_.appendByte(static_cast<uint8_t>(value >> 8));
}

void ZipWriter::put32(uint32_t value) {
    put16(static_cast<uint16_t>(value));
    put16(static_cast<uint16_t>(value >> 16));
}

void ZipWriter::add(std::string_view name, const void* bytes, size_t length, Method method) {
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Checked before anything is written, because the header fields have 16 or 32 bits and the
    // casts below would cut larger values silently. After one failure, later calls add nothing.
    if (failed_ || entries_.size() >= kMostEntries || length > kMostBytes || name.size() > 0xFFFF ||
        archive_.length() > kMostBytes) {
        failed_ = true;
        return;
    }
    const uint8_t* stored = data;
    size_t storedLength = length;
    if (method == Method::deflated) {
        // One scratch buffer serves all entries. The stored pointer may point into it, so the data
        // must be appended before the next add clears it.
        compressed_.clear();
        deflateFixed(compressed_, data, length, tables_, DeflateEffort::quick);
        // A failed compression does not fail the archive; the entry is stored as it came. Equal
        // length also counts as no gain.
        if (!compressed_.failed() && compressed_.length() < length) {
            stored = compressed_.data();
            storedLength = compressed_.length();
        } else {
            method = Method::stored;
        }
    }
    // The checksum and the full size describe the data before compression. The offset is the
    // archive's length now, so the entry must be made before its local header is written.
    Entry entry{std::string(name),
                method,
                crc32(data, length),
                static_cast<uint32_t>(storedLength),
                static_cast<uint32_t>(length),
                static_cast<uint32_t>(archive_.length())};
    put32(kLocalHeader);
    put16(method == Method::deflated ? kVersionDeflated : kVersionStored);
    put16(0);  // flags: sizes and CRC stand here, names are ASCII
    put16(static_cast<uint16_t>(method));
    put16(time_.time);
    put16(time_.date);
    put32(entry.crc);
    put32(entry.compressedSize);
    put32(entry.size);
    put16(static_cast<uint16_t>(name.size()));
    put16(0);  // no extra field
    archive_.append(name.data(), name.size());
    archive_.append(stored, storedLength);
    // The earlier check saw only the length before this entry, which may itself have crossed the
    // limit.
    if (archive_.length() > kMostBytes) failed_ = true;
    entries_.push_back(std::move(entry));
}

void ZipWriter::finish() {
    const size_t directoryStart = archive_.length();
    // The method, checksum and sizes come from the same entry as the local header, so both copies
    // agree. Offsets count from the start of the archive.
    for (const Entry& entry : entries_) {
        put32(kCentralHeader);
        put16(kMadeOnUnix | kVersionDeflated);
        put16(entry.method == Method::deflated ? kVersionDeflated : kVersionStored);
        put16(0);
        put16(static_cast<uint16_t>(entry.method));
        put16(time_.time);
        put16(time_.date);
        put32(entry.crc);
        put32(entry.compressedSize);
        put32(entry.size);
        put16(static_cast<uint16_t>(entry.name.size()));
        put16(0);  // extra field
        put16(0);  // comment
        put16(0);  // disk
        put16(0);  // internal attributes
        put32(kPlainFileMode);
        put32(entry.offset);
        archive_.append(entry.name.data(), entry.name.size());
    }
    // Taken before the end record is written, which is not part of the directory's size.
    const size_t directorySize = archive_.length() - directoryStart;
    if (archive_.length() > kMostBytes) failed_ = true;
    put32(kEndOfDirectory);
    put16(0);  // this disk
    put16(0);  // the disk the directory starts on
    // The entry count for this disk and then for the whole archive, equal with a single disk. It
    // fits 16 bits because add refuses entries past 65,535.
    put16(static_cast<uint16_t>(entries_.size()));
    put16(static_cast<uint16_t>(entries_.size()));
    put32(static_cast<uint32_t>(directorySize));
    put32(static_cast<uint32_t>(directoryStart));
    put16(0);  // comment
}

}  // namespace tolvane
