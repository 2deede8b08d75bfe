#pragma once
// The book subsystem reads an INF/HLP file: header, tables, TOC entries, contents hierarchy, fonts and databases.
//
// A loaded INF/HLP book: the whole file image, its header fields and the three
// tables decoded before anything is written (dictionary, slots, TOC).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "book/byte_reader.h"
#include "book/work_budget.h"
#include "log/log_level.h"

namespace tolvane {

class ConversionLog;
class Console;

// Bytes the header spans; a shorter file is not a book.
constexpr size_t infHeaderSize = 0x9b;
constexpr uint16_t bookSignature = 0x5348;  // "HS"
// Where the header holds the book's title: 48 bytes, zero-padded.
constexpr size_t bookTitleOffset = 0x6b;
// Position of an entry whose record lies outside the file.
constexpr uint32_t missingPosition = 0xFFFFFFFFu;

struct InfHeader {
    uint16_t signature = 0;
    uint8_t styleFlags = 0;
    uint16_t tocCount = 0;
    uint32_t tocOffset = 0;
    uint16_t resourceCount = 0;
    uint32_t resourceOffset = 0;
    uint16_t namedCount = 0;
    uint16_t indexCount = 0;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
    uint16_t slotCount = 0;
    uint32_t slotOffset = 0;
    uint16_t dictCount = 0;
    uint32_t dictOffset = 0;
    uint32_t bitmapOffset = 0;
    uint32_t extendedOffset = 0;

    static InfHeader read(const ByteReader& image);
};

struct Book {
    std::vector<uint8_t> image;
    InfHeader header;
    char title[49] = {};  // the 48 title bytes, terminated
    // Dictionary words as terminated texts in one arena; a word outside the
    // file is empty.
    std::vector<std::string_view> words;
    std::string wordArena;
    // File positions of slot and TOC records (missingPosition when the table
    // entry lies outside the file). A TOC table cut short by the end of the
    // file keeps only its entries inside the file: they alone get pages, so
    // they, not the header's count, bound every reference to an entry.
    std::vector<uint32_t> slots;
    std::vector<uint32_t> tocEntries;
    std::string name;
    std::string nameHref;  // name percent-encoded for HREF values
    // What the book's panels may still make the converter do; spent by the
    // renderer and the bitmap decoder, which otherwise only read the book.
    mutable WorkBudget budget;

    ByteReader reader() const { return ByteReader(image.data(), image.size()); }
    const char* word(size_t n) const { return n < words.size() ? words[n].data() : ""; }
};

bool hasBookSignature(const std::vector<uint8_t>& image);
// Copies the header fields and the title; call after the signature test.
void loadHeader(Book& book);
void printHeaderInfo(const Book& book, LogLevel logLevel, Console& console);
// Fills words, slots and tocEntries. Parts of a table that lie outside the
// file are left empty and reported once per table.
void decodeBookTables(Book& book, LogLevel logLevel, Console& console, ConversionLog& log);

}  // namespace tolvane
