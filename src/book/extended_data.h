#pragma once
// The extended data block of a book: the fonts its text switches to and the
// names of the other books (databases) its external links refer to.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

struct Book;
class ByteReader;
class Console;
class ConversionLog;

constexpr size_t fontRecordSize = 39;
constexpr size_t maxDatabaseNames = 64;

struct FontRecord {
    char faceName[34] = {};
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t codePage = 0;
};

struct ExtendedData {
    uint32_t fontTable = 0;  // file position, valid when fontCount > 0
    uint16_t fontCount = 0;
    std::vector<std::string> databaseNames;
    uint16_t databaseCount() const { return static_cast<uint16_t>(databaseNames.size()); }
};

void readExtendedData(const Book& book, ExtendedData& data, int logLevel, Console& console, ConversionLog& log);
void releaseExtendedData(ExtendedData& data);
// Font n of the book's table; n must be below fontCount.
FontRecord fontRecord(const Book& book, const ExtendedData& data, uint16_t n);
const char* fontFamilyFor(const char* faceName);

// The code page a book's text is converted in. The code page belongs to the
// book: an explicit -c wins; else the one all its font records declare, when
// the program knows it; else 850.
struct CodePageChoice {
    enum class Source { fallback, book, commandLine };
    int number = 850;
    Source source = Source::fallback;
    // Why the book's own declaration was not followed, for the log; empty
    // when there was nothing to refuse.
    std::string refusal;
};

// commandLinePage is 0 when no -c was given. Reads only through image, so
// any bytes are safe.
CodePageChoice chooseCodePage(const ByteReader& image, int commandLinePage);

// ", code page 866, from the book" for the console line of a book converted
// in a page other than 850; empty otherwise.
std::string codePageRemark(const CodePageChoice& choice);

}  // namespace tolvane
