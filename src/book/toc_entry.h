#pragma once
// One decoded table-of-contents entry: level, flags, window block, slot list,
// title (raw and HTML-escaped) and the page name, the one rule for the file
// names of panel pages.

#include <cstdint>
#include <string>

#include "book/book.h"
#include "log/log_level.h"

namespace tolvane {

class CodePage;
class Console;
class ConversionLog;

struct TocEntry {
    uint8_t level = 0;
    bool extended = false;
    bool hidden = false;
    bool hasChildren = false;
    bool hasPosition = false;
    bool hasSize = false;
    uint8_t slotCount = 0;  // slot numbers actually present in the record
    char rawTitle[260] = {};
    char pageName[260] = {};
    char title[1561] = {};
    uint8_t windowFlags1 = 0;
    uint8_t windowFlags2 = 0;
    uint8_t windowLength = 0;
    uint32_t slotList = 0;    // file position of the first slot number
    uint32_t windowData = 0;  // file position of the window block
};

struct TocDecodeOptions {
    LogLevel logLevel = LogLevel::quiet;
    Console* console = nullptr;    // for the very verbose window dump
    ConversionLog* log = nullptr;  // for reports about damaged entries
};

// One TOC record as the file holds it, read through the bounds-checked image:
// the one parser for a book's own entries and for the entries of other books
// that links lead to.
struct TocRecord {
    uint8_t length = 0;  // the record's length byte
    uint8_t flags = 0;   // level (low 4 bits), 0x20 window block, 0x40 hidden, 0x80 children
    uint8_t windowFlags1 = 0;
    uint8_t windowFlags2 = 0;
    uint8_t windowLength = 0;  // bytes of the window block, 0 when it does not fit the record
    uint8_t slotCount = 0;     // slot numbers actually present in the record
    uint32_t windowData = 0;   // file position of the window block
    uint32_t slotList = 0;     // file position of the first slot number
    const uint8_t* title = nullptr;
    size_t titleLength = 0;
    bool damaged = false;  // shorter than its window block and slot list

    int level() const { return flags & 0x0F; }
    bool extended() const { return flags & 0x20; }
    bool hidden() const { return flags & 0x40; }
};

// False when the record's first three bytes lie outside the file.
bool readTocRecord(const ByteReader& image, uint64_t position, TocRecord& record);

// Fills entry i and returns the position of its raw record (missingPosition
// when the TOC table has no record for it).
uint32_t decodeTocEntry(const Book& book, const CodePage& codePage, size_t i, TocEntry& entry,
                        const TocDecodeOptions& options = {});

// Bytes of a window block with these two flag bytes: 2 to 16.
size_t windowBlockLength(uint8_t flags1, uint8_t flags2);

// "%03d_L%d%s_%s" from the entry number, level, hidden mark and up to 40 kept
// characters of the title reduced to ASCII.
void buildPageName(const CodePage& codePage, size_t i, int level, bool hidden, const char* rawTitle, char* out,
                   size_t outSize);

// Appends the window keywords (each with a leading blank) and fills comment
// with the hexadecimal dump; true when the window opens automatically.
bool describeWindow(std::string& windowText, const uint8_t* bytes, size_t count, std::string& comment);

void appendHexBytes(std::string& out, const uint8_t* bytes, size_t count);

}  // namespace tolvane
