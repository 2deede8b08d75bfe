/*
 * Reads the fonts and database names that a book's extended data block points to, and chooses the
 * code page for the text. chooseCodePage works on the bare image and needs no loaded Book;
 * readExtendedData takes one and logs a block or font table that does not fit. Fonts stay in the
 * file: ExtendedData keeps the table's position and count, and fontRecord decodes a record on
 * demand, so it needs the same book that filled the data. Database names are copied out.
 */
#include "book/extended_data.h"

#include <cstring>

#include "book/book.h"
#include "log/console.h"
#include "log/conversion_log.h"
#include "text/code_page.h"

namespace tolvane {

namespace {

// Each name is stored behind a length byte that counts itself: OTHER.INF has length 10 and 9
// characters. Reading stops at a length of 0, at a name that would cross the table's end and after
// maxDatabaseNames names; the names read so far are kept.
void readDatabaseNames(const ByteReader& image, uint32_t tableOffset, uint32_t tableSize, uint16_t count,
                       ExtendedData& data) {
    uint64_t tableEnd = static_cast<uint64_t>(tableOffset) + tableSize;
    uint64_t position = tableOffset;
    for (uint16_t n = 0; n < count && n < maxDatabaseNames; ++n) {
        uint8_t length = image.u8(position);
        // u8 also gives 0 outside the image. Going on with 0 would make length - 1u wrap and leave
        // position where it is.
        if (length == 0 || !image.contains(position, 1)) break;
        if (position + length > tableEnd) break;
        const uint8_t* text = image.span(position + 1, length - 1u);
        if (!text) break;
        data.databaseNames.emplace_back(reinterpret_cast<const char*>(text), length - 1u);
        position += length;
    }
}

// The code page of every font record that declares one (0 declares none), or
// nothing when the book has no usable font table.
std::vector<uint16_t> declaredCodePages(const ByteReader& image) {
    std::vector<uint16_t> pages;
    uint32_t block = InfHeader::read(image).extendedOffset;
    if (block == 0 || !image.contains(block, 64)) return pages;
    uint16_t fontCount = image.u16(block);
    uint32_t fontOffset = image.u32(block + 2);
    if (fontCount == 0 || fontOffset == 0 || !image.contains(fontOffset, uint64_t{fontRecordSize} * fontCount))
        return pages;
    for (uint16_t n = 0; n < fontCount; ++n) {
        uint16_t page = image.u16(fontOffset + uint64_t{fontRecordSize} * n + 37);
        if (page != 0) pages.push_back(page);
    }
    return pages;
}

}  // namespace

CodePageChoice chooseCodePage(const ByteReader& image, int commandLinePage) {
    CodePageChoice choice;
    // The given number is not checked against the supported pages here, and the fonts are not
    // looked at, so no refusal can arise.
    if (commandLinePage != 0) {
        choice.number = commandLinePage;
        choice.source = CodePageChoice::Source::commandLine;
        return choice;
    }
    std::vector<uint16_t> pages = declaredCodePages(image);
    if (pages.empty()) return choice;
    // A single differing record rejects the declaration: 866 and 850 leave the choice at 850 as
    // fallback, with a refusal. Records with page 0 were dropped before, so 0 and 862 give 862.
    for (uint16_t page : pages) {
        if (page != pages.front()) {
            choice.refusal = "Font records declare different code pages (" + std::to_string(pages.front()) + " and " +
                std::to_string(page) + "); the text is converted in code page 850";
            return choice;
        }
    }
    // The temporary CodePage only answers whether the page is known; its selection is thrown away.
    if (!CodePage().select(pages.front())) {
        choice.refusal = "Font records declare code page " + std::to_string(pages.front()) +
            ", which is not supported; the text is converted in code page 850";
        return choice;
    }
    choice.number = pages.front();
    choice.source = CodePageChoice::Source::book;
    return choice;
}

std::string codePageRemark(const CodePageChoice& choice) {
    if (choice.number == 850) return "";
    return ", code page " + std::to_string(choice.number) +
        (choice.source == CodePageChoice::Source::commandLine ? ", from the command line" : ", from the book");
}

void readExtendedData(const Book& book, ExtendedData& data, LogLevel logLevel, Console& console, ConversionLog& log) {
    releaseExtendedData(data);
    ByteReader image = book.reader();
    uint32_t block = book.header.extendedOffset;
    if (block == 0) return;
    // Widened to 64 bits, since a position near 0xFFFFFFFF plus 64 would wrap and seem to fit.
    if (static_cast<uint64_t>(block) + 64 > image.size()) {
        log.logWarning("Extended data block at %lu is outside the file", static_cast<unsigned long>(block));
        return;
    }
    uint16_t fontCount = image.u16(block);
    uint32_t fontOffset = image.u32(block + 2);
    uint16_t databaseCount = image.u16(block + 6);
    uint32_t databaseOffset = image.u32(block + 8);
    uint32_t databaseSize = image.u32(block + 12);

    // fontTable and fontCount are set together or not at all, which lets fontRecord rely on the
    // count. A count with position 0 also ends in the warning.
    if (fontCount != 0 && fontOffset != 0 &&
        static_cast<uint64_t>(fontOffset) + fontRecordSize * fontCount <= image.size()) {
        data.fontTable = fontOffset;
        data.fontCount = fontCount;
    } else if (fontCount != 0) {
        log.logWarning("Font table at %lu with %d entries is outside the file", static_cast<unsigned long>(fontOffset),
                       fontCount);
    }
    if (databaseCount != 0 && databaseOffset != 0 &&
        static_cast<uint64_t>(databaseOffset) + databaseSize <= image.size())
        readDatabaseNames(image, databaseOffset, databaseSize, databaseCount, data);

    if (logLevel == LogLevel::veryVerbose) {
        console.print("Extended data block:\n");
        for (uint16_t n = 0; n < data.fontCount; ++n) {
            FontRecord font = fontRecord(book, data, n);
            console.print("  font %d: \"%s\" %dx%d cp%d\n", n, font.faceName, font.width, font.height, font.codePage);
        }
        for (size_t n = 0; n < data.databaseNames.size(); ++n)
            console.print("  database %d: \"%s\"\n", static_cast<int>(n), data.databaseNames[n].c_str());
    }
}

void releaseExtendedData(ExtendedData& data) { data = ExtendedData{}; }

FontRecord fontRecord(const Book& book, const ExtendedData& data, uint16_t n) {
    FontRecord font;
    ByteReader image = book.reader();
    uint64_t at = static_cast<uint64_t>(data.fontTable) + fontRecordSize * n;
    if (n >= data.fontCount || !image.contains(at, fontRecordSize)) return font;
    // A name may fill all 33 bytes without a terminator, so the 34th is set by hand.
    std::memcpy(font.faceName, image.span(at, 33), 33);
    font.faceName[33] = '\0';
    font.height = image.u16(at + 33);
    font.width = image.u16(at + 35);
    font.codePage = image.u16(at + 37);
    return font;
}

// Looks for parts of the name, case-sensitively, and the first match wins: "Helv Bold" contains
// "Helv", while "courier" in lower case falls through to sans-serif.
const char* fontFamilyFor(const char* faceName) {
    if (!faceName) return "sans-serif";
    auto has = [faceName](const char* part) { return std::strstr(faceName, part) != nullptr; };
    if (has("Courier") || has("Monospaced") || has("VIO")) return "var(--inf-mono)";
    if (has("Tms Rmn") || has("Roman") || has("Times")) return "\"Times New Roman\",Times,serif";
    if (has("Helv")) return "Helvetica,Arial,sans-serif";
    return "sans-serif";
}

}  // namespace tolvane
