#pragma once
// The shapes of the generated code page tables (single_byte_tables.h,
// double_byte_tables.cpp), which tools/make_code_page_tables.cpp writes from
// the C library's converters.

#include <cstddef>
#include <cstdint>

namespace tolvane::code_page_data {

// The bytes 0x80..0xFF of one code page. In a DBCS page the lead bytes are
// U+FFFD here: they mean something only together with the byte after them.
struct SingleByteHalf {
    int number;
    const char* converter;  // the converter the table was made from
    bool doubleByte;
    uint16_t high[128];
};

// Trail bytes run from 0x40 to 0xFE; a row holds one code point for each.
constexpr int firstTrailByte = 0x40;
constexpr int trailBytesPerRow = 0xFF - firstTrailByte;

// The two-byte characters of one converter: the bytes that lead a pair, the
// bytes that may follow a lead byte, and one row per lead byte in ascending
// order.
struct DoubleByteSet {
    const char* converter;
    uint64_t leadBytes[4];
    uint64_t trailBytes[4];
    const char16_t (*rows)[trailBytesPerRow + 1];
    size_t rowCount;
};

extern const DoubleByteSet doubleByteSets[];
extern const size_t doubleByteSetCount;

}  // namespace tolvane::code_page_data
