/*
 * Reading starts at the end record, which gives the place of the central directory; each directory
 * entry leads to its local header, and that to the data. Numbers are fetched by offset with
 * zipRead, and deflated data goes through zipInflate. The first mismatch stops the reading and
 * returns the archive with its reason, so ok is set only after the last entry has passed.
 */
#pragma once
// A small ZIP reader for the tests, independent of the writer it checks:
// it walks the central directory, checks every local header against it and
// inflates with zlib. Header only, so that only the tests need zlib.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::testing {

// Holds the values of the central directory, apart from localExtraLength, which comes from the
// local header, and data.
struct ZipEntry {
    std::string name;
    uint16_t method = 0;
    uint16_t localExtraLength = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;
    std::string data;  // inflated
};

// After a failure, entries still holds those that passed before it, so check ok first.
struct ZipArchive {
    bool ok = false;
    std::string error;
    std::vector<ZipEntry> entries;  // in the order of the central directory

    // Gives the first entry of that name, or null. The pointer is into entries and lasts only
    // while that vector is unchanged.
    const ZipEntry* find(const std::string& name) const {
        for (const ZipEntry& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }
};

// Little-endian: starts at the highest byte, so 34 12 with width 2 gives 0x1234. The caller must
// make sure that the bytes exist. The cast to uint8_t keeps bytes from 0x80 up from being
// sign-extended.
inline uint32_t zipRead(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

inline bool zipInflate(const std::string& in, uint32_t size, std::string& out) {
    out.assign(size, '\0');
    z_stream stream{};
    // Negative window bits select raw deflate, since ZIP data has no zlib header.
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = size;
    int result = inflate(&stream, Z_FINISH);
    // The stream must end, fill exactly the stated size and use up its input; data left over on
    // either side counts as failure.
    bool whole = result == Z_STREAM_END && stream.total_out == size && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

// Reads the archive; entries whose data, CRC or sizes do not match their
// headers make it not ok, with the reason in error.
inline ZipArchive readZip(const std::string& bytes) {
    ZipArchive archive;
    auto fail = [&](const std::string& why) {
        archive.error = why;
        return archive;
    };
    if (bytes.size() < 22) return fail("shorter than an end record");
    // An end record without a comment is 22 bytes long, so it can only start here.
    size_t end = bytes.size() - 22;
    if (zipRead(bytes, end, 4) != 0x06054b50) return fail("no end record at the end (a comment?)");
    size_t count = zipRead(bytes, end + 10, 2);
    size_t directorySize = zipRead(bytes, end + 12, 4);
    size_t at = zipRead(bytes, end + 16, 4);
    if (at + directorySize != end) return fail("the directory does not end at the end record");
    for (size_t n = 0; n < count; ++n) {
        if (at + 46 > end || zipRead(bytes, at, 4) != 0x02014b50) return fail("bad central header");
        ZipEntry e;
        e.method = static_cast<uint16_t>(zipRead(bytes, at + 10, 2));
        e.time = static_cast<uint16_t>(zipRead(bytes, at + 12, 2));
        e.date = static_cast<uint16_t>(zipRead(bytes, at + 14, 2));
        e.crc = zipRead(bytes, at + 16, 4);
        e.compressedSize = zipRead(bytes, at + 20, 4);
        e.size = zipRead(bytes, at + 24, 4);
        size_t nameLength = zipRead(bytes, at + 28, 2);
        // Extra field and file comment, both skipped to reach the next entry.
        size_t extra = zipRead(bytes, at + 30, 2) + zipRead(bytes, at + 32, 2);
        e.localOffset = zipRead(bytes, at + 42, 4);
        e.name = bytes.substr(at + 46, nameLength);
        at += 46 + nameLength + extra;

        size_t local = e.localOffset;
        if (local + 30 > bytes.size() || zipRead(bytes, local, 4) != 0x04034b50) return fail("bad local header");
        // Bit 3 says that CRC and sizes follow the data, which would leave nothing in the local
        // header to compare.
        if (zipRead(bytes, local + 6, 2) & 8) return fail("sizes behind the data");
        if (zipRead(bytes, local + 8, 2) != e.method || zipRead(bytes, local + 14, 4) != e.crc ||
            zipRead(bytes, local + 18, 4) != e.compressedSize || zipRead(bytes, local + 22, 4) != e.size)
            return fail("local header of " + e.name + " differs from the directory");
        size_t localName = zipRead(bytes, local + 26, 2);
        e.localExtraLength = static_cast<uint16_t>(zipRead(bytes, local + 28, 2));
        if (bytes.compare(local + 30, localName, e.name) != 0) return fail("local name of " + e.name);
        // Uses the local header's own extra length, which may differ from the directory's.
        size_t data = local + 30 + localName + e.localExtraLength;
        if (data + e.compressedSize > bytes.size()) return fail("data of " + e.name + " past the end");
        std::string raw = bytes.substr(data, e.compressedSize);
        if (e.method == 0) {
            if (e.compressedSize != e.size) return fail("stored sizes of " + e.name);
            e.data = raw;
        } else if (e.method == 8) {
            if (!zipInflate(raw, e.size, e.data)) return fail("cannot inflate " + e.name);
        } else {
            return fail("method " + std::to_string(e.method) + " of " + e.name);
        }
        // Taken over the inflated bytes, so one check serves both methods.
        uLong crc = ::crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        if (crc != e.crc) return fail("CRC of " + e.name);
        archive.entries.push_back(std::move(e));
    }
    archive.ok = true;
    return archive;
}

}  // namespace tolvane::testing
