#pragma once
// One decoded table-of-contents entry: level, flags, window block, slot list,
// title (raw and HTML-escaped) and the page name, the one rule for the file
// names of panel pages.

#include <cstdint>
#include <string>

#include "book/book.h"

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
    int logLevel = 0;
    Console* console = nullptr;   // for the very verbose window dump
    ConversionLog* log = nullptr; // for reports about damaged entries
};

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
