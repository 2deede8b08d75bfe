/*
 * Turns the loaded image of a book into its header fields, title, work budget and the dictionary,
 * slot and TOC tables. loadHeader must run before decodeBookTables, which takes its counts and
 * offsets from book.header. Those values come straight from the file, so the table readers test
 * positions against the image as they go, keep what they could read and leave one warning per
 * damaged table. Progress is printed at the veryVerbose level.
 */
#include "book/book.h"

#include <algorithm>
#include <cstring>

#include "log/console.h"
#include "log/conversion_log.h"

namespace tolvane {

// Reads fields at fixed byte offsets, some of them odd (0x5b), so the struct cannot simply be
// copied over the image. Counts and offsets are not checked here; the code that follows them has
// to do so.
InfHeader InfHeader::read(const ByteReader& image) {
    InfHeader h;
    h.signature = image.u16(0x00);
    h.styleFlags = image.u8(0x03);
    h.tocCount = image.u16(0x08);
    h.tocOffset = image.u32(0x12);
    h.resourceCount = image.u16(0x16);
    h.resourceOffset = image.u32(0x18);
    h.namedCount = image.u16(0x1c);
    h.indexCount = image.u16(0x22);
    h.indexOffset = image.u32(0x24);
    h.indexSize = image.u32(0x28);
    h.slotCount = image.u16(0x3e);
    h.slotOffset = image.u32(0x40);
    h.dictCount = image.u16(0x48);
    h.dictOffset = image.u32(0x4a);
    h.bitmapOffset = image.u32(0x4e);
    h.extendedOffset = image.u32(0x5b);
    return h;
}

bool hasBookSignature(const std::vector<uint8_t>& image) {
    // The size is tested first, so the signature is read only from an image that holds a whole
    // header of 0x9b = 155 bytes.
    return image.size() >= infHeaderSize && ByteReader(image.data(), image.size()).u16(0) == bookSignature;
}

void loadHeader(Book& book) {
    ByteReader image = book.reader();
    book.header = InfHeader::read(image);
    // The budget is set from the image size, so the image must be in place before this call.
    book.budget = WorkBudget(book.image.size());
    // Clears 49 bytes and copies at most 48, which leaves a terminator even when the title fills
    // its field. The field ends at 107 + 48 = 155, the end of the header.
    std::memset(book.title, 0, sizeof book.title);
    if (const uint8_t* title = image.span(bookTitleOffset, 48)) std::memcpy(book.title, title, 48);
}

void printHeaderInfo(const Book& book, LogLevel logLevel, Console& console) {
    if (logLevel != LogLevel::veryVerbose) return;
    const InfHeader& h = book.header;
    console.print("Header information:\n");
    console.print("  Title: \"%s\"\n", book.title);
    console.print("  %s style\n", (h.styleFlags & 1) ? "INF" : "HLP");
    console.print("  No. of TOC entries:   %5d\n", h.tocCount);
    console.print("  No. of res panels:    %5d\n", h.resourceCount);
    console.print("  No. of named panels:  %5d\n", h.namedCount);
    console.print("  No. of index entries: %5d\n", h.indexCount);
    console.print("  No. of slots:         %5d\n", h.slotCount);
    console.print("  No. of dict entries:  %5d\n", h.dictCount);
    console.print("  Dict offset:          %5d\n", static_cast<int>(h.dictOffset));
}

namespace {

// On a terminal the line is redrawn in place; elsewhere only the last line,
// the one that stays on the terminal, is written.
void progressLine(LogLevel logLevel, Console& console, const char* label, size_t n, size_t count) {
    // With 120 entries a terminal shows 1, 51, 101 and 120; other output gets just 120.
    bool last = n + 1 == count;
    if (logLevel != LogLevel::veryVerbose || (n % 50 != 0 && !last) || (!console.isTerminal() && !last)) return;
    console.print("  %s %5d out of %5d\n", label, static_cast<int>(n + 1), static_cast<int>(count));
    console.cursorUp(1);
}

// The length byte of a word counts itself: "abc" is stored as 4, a, b, c, and the next word starts
// 4 bytes on. Reading stops at the first word that does not fit, and the rest stay empty.
void decodeDictionary(Book& book, LogLevel logLevel, Console& console, ConversionLog& log) {
    ByteReader image = book.reader();
    size_t count = book.header.dictCount;
    book.words.assign(count, std::string_view());
    book.wordArena.clear();
    // Offsets into the arena first; views are made once it stops growing.
    std::vector<std::pair<size_t, size_t>> places(count, {0, 0});
    // Entries not reached keep the place {0, 0} and so point at this terminator. Book::word()
    // hands out data() as a C string, which needs one.
    book.wordArena.push_back('\0');  // shared empty word at offset 0
    uint64_t position = book.header.dictOffset;
    bool outside = false;
    for (size_t n = 0; n < count; ++n) {
        if (!image.contains(position, 1)) {
            outside = true;
            break;
        }
        uint8_t length = image.u8(position);
        // Taking 0 as 1 gives an empty word and moves on by a byte; otherwise the remaining
        // entries would all read this same byte.
        if (length == 0) length = 1;
        const uint8_t* text = image.span(position + 1, length - 1u);
        if (!text) {
            outside = true;
            break;
        }
        // The length leaves out the terminator appended below. If "abc" is the first word it lies
        // at offset 1 with length 3, and the next begins at 5.
        places[n] = {book.wordArena.size(), length - 1u};
        book.wordArena.append(reinterpret_cast<const char*>(text), length - 1u);
        book.wordArena.push_back('\0');
        position += length;
        progressLine(logLevel, console, "Item", n, count);
    }
    for (size_t n = 0; n < count; ++n)
        book.words[n] = std::string_view(book.wordArena.data() + places[n].first, places[n].second);
    if (outside)
        log.logWarning("Dictionary at %lu runs past the end of the file",
                       static_cast<unsigned long>(book.header.dictOffset));
}

// Reads a table of u32 file offsets; entries outside the file stay missing.
bool decodeOffsetTable(const ByteReader& image, uint32_t tableOffset, size_t count, std::vector<uint32_t>& table,
                       LogLevel logLevel, Console& console, const char* label) {
    // Filled beforehand, so that entries after an early stop and those pointing outside the file
    // both read as missing.
    table.assign(count, missingPosition);
    bool outside = false;
    for (size_t n = 0; n < count; ++n) {
        // Computed in 64 bits: in 32 bits an offset of 0xFFFFFFFE plus 4 would wrap to 2 and read
        // the wrong bytes.
        uint64_t at = static_cast<uint64_t>(tableOffset) + 4 * n;
        if (!image.contains(at, 4)) {
            outside = true;
            break;
        }
        uint32_t position = image.u32(at);
        // A bad entry does not end the loop, since later ones may be good; a position equal to the
        // file size is already outside.
        if (position < image.size()) table[n] = position;
        else outside = true;
        progressLine(logLevel, console, label, n, count);
    }
    return !outside;
}

}  // namespace

void decodeBookTables(Book& book, LogLevel logLevel, Console& console, ConversionLog& log) {
    ByteReader image = book.reader();
    if (logLevel == LogLevel::veryVerbose) console.print("Getting dictionary entries... \n");
    decodeDictionary(book, logLevel, console, log);

    if (logLevel == LogLevel::veryVerbose) console.print("Getting slots... \n");
    // The slot table keeps the header's count, with missing positions for what could not be read,
    // so slot numbers up to that count remain valid indices.
    if (!decodeOffsetTable(image, book.header.slotOffset, book.header.slotCount, book.slots, logLevel, console, "Slot"))
        log.logWarning("Slot table at %lu lies partly outside the file",
                       static_cast<unsigned long>(book.header.slotOffset));

    if (logLevel == LogLevel::veryVerbose) console.print("\nGetting table of contents... \n");
    // Every TOC entry becomes a page, so the table keeps only the entries
    // whose offsets the file holds: a few header bytes must not ask for
    // 65535 pages.
    size_t tocCount = std::min<size_t>(book.header.tocCount, image.available(book.header.tocOffset) / 4);
    // The shortened count needs its own test, because the entries that are left may all decode
    // well. With 42 bytes after the offset and a header count of 65535, 10 entries are read and
    // the warning still comes.
    if (!decodeOffsetTable(image, book.header.tocOffset, tocCount, book.tocEntries, logLevel, console, "TOC entry") ||
        tocCount < book.header.tocCount)
        log.logWarning("TOC table at %lu lies partly outside the file",
                       static_cast<unsigned long>(book.header.tocOffset));
    if (logLevel == LogLevel::veryVerbose) console.print("\n");
}

}  // namespace tolvane
