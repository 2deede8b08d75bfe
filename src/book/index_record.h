#pragma once
// One record of a book's index table, read in one place, so that every page
// that lists index terms shows the same term and steps to the same next
// record.
//
// A record is a text length byte, a flags byte (low four bits the nesting
// level, 0x40 a global entry, 0x80 a sort key), a count of 4-byte values
// stored behind the text, the 16-bit number of the TOC entry the term points
// at, then the text. A text with a sort key begins with the key's length
// byte and the key (katakana or romaji in Japanese books, so that the
// compiler can order the terms); the term follows it. wipfc writes keys
// without setting flag bit 0x80; they are told by their control-byte length.

#include <cstdint>
#include <string_view>

#include "book/byte_reader.h"

namespace tolvane {

inline constexpr uint8_t indexLevelMask = 0x0F;
inline constexpr uint8_t indexGlobalFlag = 0x40;
inline constexpr uint8_t indexSortKeyFlag = 0x80;

struct IndexRecord {
    uint8_t flags = 0;
    uint16_t toc = 0;              // the TOC entry the term points at
    std::string_view text;         // the stored text: sort key and term
    std::string_view term;         // the term alone, in the book's code page
    std::string_view sortKey;      // empty when the record has none
    bool sortKeyOverruns = false;  // the key's length runs past the text: term is all that follows that byte
    uint64_t size = 0;             // bytes from this record to the next

    int level() const { return flags & indexLevelMask; }
    bool global() const { return (flags & indexGlobalFlag) != 0; }
};

enum class IndexRecordRead {
    whole,
    tableEnds,     // fewer than the 5 bytes of a record header are left
    emptyText,     // the text length is 0
    runsPastTable  // the text or the values behind it run past the table
};

// Reads the record at offset of a table that ends at tableEnd; record is set
// only when the whole record lies inside the table and the image.
IndexRecordRead readIndexRecord(const ByteReader& image, uint64_t offset, uint64_t tableEnd, IndexRecord& record);

}  // namespace tolvane
