#pragma once
// The extended data block of a book: the fonts its text switches to and the
// names of the other books (databases) its external links refer to.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

struct Book;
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

}  // namespace tolvane
