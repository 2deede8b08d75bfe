/*
 * Turns the raw table-of-contents records of a book into TocEntry values, and window blocks into
 * keyword text. decodeTocEntry looks up a record's position, lets readTocRecord split it, then
 * copies the title, escapes it for HTML and derives the page name. A record is a length byte, a
 * flags byte and a slot count, followed by an optional window block, the slot numbers and, in
 * whatever is left, the title. describeWindow stands apart from this path: it works on the bytes
 * of a window block that its caller hands over.
 */
#include "book/toc_entry.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "log/console.h"
#include "log/conversion_log.h"
#include "text/code_page.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

// Table, filled at compile time, of the bytes left out of page names: 0 to 32 and the listed
// punctuation. Other bytes pass, among them '_' and '!'.
struct DroppedCharacters {
    bool dropped[256] = {};
    constexpr DroppedCharacters() {
        for (int c = 0; c <= 32; ++c) dropped[c] = true;
        for (const char* c = ".<>?*|+ = -:;, /[]()\\\"' #%&{}^~`"; *c; ++c)
            dropped[static_cast<unsigned char>(*c)] = true;
    }
};

bool isDroppedFromPageName(char c) {
    static constexpr DroppedCharacters table;
    // Where char is signed, a byte from 0x80 up would index before the table without the cast.
    return table.dropped[static_cast<unsigned char>(c)];
}

}  // namespace

// Flags 0x43 and 0x00 give 2 + 5 + 5 = 12 bytes; with all five parts announced the sum is 16.
size_t windowBlockLength(uint8_t flags1, uint8_t flags2) {
    size_t length = 2;
    if (flags1 & 0x08) length += 2;
    if (flags1 & 0x01) length += 5;
    if (flags1 & 0x02) length += 5;
    if (flags2 & 0x04) length += 2;
    return length;
}

// Reduces the title to ASCII first and filters it afterwards, so entry 5 at level 2, "Getting
// started (part 1)!", becomes "005_L2_Gettingstartedpart1!".
void buildPageName(const CodePage& codePage, size_t i, int level, bool hidden, const char* rawTitle, char* out,
                   size_t outSize) {
    char ascii[260];
    asciiFileName(codePage, rawTitle, ascii, sizeof ascii);
    char kept[41];
    size_t keptLength = 0;
    // The limit of 40 counts the characters kept, not those read, so dropped blanks do not shorten
    // the name.
    for (const char* c = ascii; *c && keptLength < 40; ++c)
        if (!isDroppedFromPageName(*c)) kept[keptLength++] = *c;
    kept[keptLength] = '\0';
    // "%03lu_L%d%s_%s" written out: every page name of every indexed book
    // passes here, and the formatting functions cost more than the rest.
    if (outSize == 0) return;
    // Room for the longest case: 20 digits, "_L", 11 characters of level, "H", "_" and 40 of the
    // title make 75. to_chars writes no terminator, so end alone marks the length.
    char name[80];
    char* end = name;
    char number[24];
    char* numberEnd = std::to_chars(number, number + sizeof number, i).ptr;
    // Pads to three digits: 5 becomes 005, while 1234 stays as it is.
    for (ptrdiff_t digits = numberEnd - number; digits < 3; ++digits) *end++ = '0';
    end = std::copy(number, numberEnd, end);
    *end++ = '_';
    *end++ = 'L';
    end = std::to_chars(end, end + 12, level).ptr;
    if (hidden) *end++ = 'H';
    *end++ = '_';
    end = std::copy(kept, kept + keptLength, end);
    // outSize is at least 1 here, so the subtraction cannot wrap.
    const size_t length = std::min(static_cast<size_t>(end - name), outSize - 1);
    std::memcpy(out, name, length);
    out[length] = '\0';
}

// Moves position through the parts in stored order and holds each against end. A damaged record
// still returns true, with the parts that fit. The title is not null-terminated; titleLength gives
// its end.
bool readTocRecord(const ByteReader& image, uint64_t start, TocRecord& record) {
    record = TocRecord{};
    if (!image.contains(start, 3)) return false;
    record.length = image.u8(start);
    record.flags = image.u8(start + 1);
    uint8_t storedSlotCount = image.u8(start + 2);
    // The record ends where its length byte says, but never past the file.
    uint64_t end = std::min<uint64_t>(start + record.length, image.size());
    uint64_t position = start + 3;
    // With a length below 3, end lies before position, and the checks below then leave no slots
    // and no title.
    record.damaged = record.length < 3;

    if (record.extended()) {
        record.windowData = static_cast<uint32_t>(position);
        record.windowFlags1 = image.u8(position);
        record.windowFlags2 = image.u8(position + 1);
        size_t windowLength = windowBlockLength(record.windowFlags1, record.windowFlags2);
        if (position + windowLength <= end) {
            record.windowLength = static_cast<uint8_t>(windowLength);
        } else {
            record.damaged = true;
            // Cleared so that no caller looks for position or size fields in a block that is not
            // whole; windowLength stays 0.
            record.windowFlags1 = record.windowFlags2 = 0;
        }
        // Done even when the block did not fit: position then lies past end, and window bytes are
        // not taken for slot numbers or title.
        position += windowLength;
    }

    record.slotList = static_cast<uint32_t>(std::min<uint64_t>(position, image.size()));
    // Guards the unsigned subtraction, which would wrap to a huge count if position were past end.
    uint64_t slotBytesAvailable = position <= end ? end - position : 0;
    record.slotCount = static_cast<uint8_t>(std::min<uint64_t>(storedSlotCount, slotBytesAvailable / 2));
    if (record.slotCount < storedSlotCount) record.damaged = true;
    // Steps over the stored count, not the reduced one. With length 7 and three slots, two fit and
    // position ends at start + 9, past end, so no leftover byte of the list becomes title text.
    position += 2u * storedSlotCount;

    record.titleLength = position < end ? static_cast<size_t>(end - position) : 0;
    record.title = record.titleLength ? image.span(position, record.titleLength) : nullptr;
    return true;
}

// Resets the entry first, so nothing survives from an earlier use. A record that cannot be read
// still gets a page name, such as "005_L0_" for entry 5, and its position is returned unchanged.
uint32_t decodeTocEntry(const Book& book, const CodePage& codePage, size_t i, TocEntry& entry,
                        const TocDecodeOptions& options) {
    entry = TocEntry{};
    ByteReader image = book.reader();
    uint32_t position = i < book.tocEntries.size() ? book.tocEntries[i] : missingPosition;
    TocRecord record;
    if (position == missingPosition || !readTocRecord(image, position, record)) {
        if (options.log) options.log->logWarning("TOC entry %lu lies outside the file", static_cast<unsigned long>(i));
        buildPageName(codePage, i, 0, false, "", entry.pageName, sizeof entry.pageName);
        return position;
    }
    entry.level = static_cast<uint8_t>(record.level());
    entry.extended = record.extended();
    entry.hidden = record.hidden();
    entry.hasChildren = record.flags & 0x80;
    entry.windowData = record.windowData;
    entry.windowFlags1 = record.windowFlags1;
    entry.windowFlags2 = record.windowFlags2;
    entry.windowLength = record.windowLength;
    if (record.windowLength) {
        entry.hasPosition = entry.windowFlags1 & 0x01;
        entry.hasSize = entry.windowFlags1 & 0x02;
        if (options.logLevel == LogLevel::veryVerbose && options.console) {
            options.console->print("  Skipping %d bytes: ", static_cast<int>(record.windowLength));
            for (size_t k = 0; k < record.windowLength; ++k)
                options.console->print("%lX ", static_cast<unsigned long>(image.u8(uint64_t{record.windowData} + k)));
            options.console->print("\n");
        }
    }
    entry.slotList = record.slotList;
    entry.slotCount = record.slotCount;

    // The length byte allows 255 bytes, three of them header, so a title has at most 252 and fits.
    // It needs the terminator because the calls below take it without a length.
    size_t titleLength = std::min(record.titleLength, sizeof entry.rawTitle - 1);
    // The title pointer is null when its length is 0, and memcpy must not get a null pointer even
    // for zero bytes.
    if (titleLength) std::memcpy(entry.rawTitle, record.title, titleLength);
    entry.rawTitle[titleLength] = '\0';
    if (record.damaged && options.log)
        options.log->logWarning("TOC entry %lu is shorter than its window block and slot list (length %d)",
                                static_cast<unsigned long>(i), record.length);

    escapeHtmlString(codePage, entry.rawTitle, entry.title, sizeof entry.title, true);
    // Built from the raw title: in the escaped one, "&amp;" would leave "amp" in the name.
    buildPageName(codePage, i, entry.level, entry.hidden, entry.rawTitle, entry.pageName, sizeof entry.pageName);
    return position;
}

// Writes three characters per byte, 0x43 as "43 ". The blank after the last byte is what sets off
// the "-->" in describeWindow.
void appendHexBytes(std::string& out, const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    out.reserve(out.size() + 3 * count);
    for (size_t k = 0; k < count; ++k) {
        out += digits[bytes[k] >> 4];
        out += digits[bytes[k] & 15];
        out += ' ';
    }
}

namespace {

// Low byte first: 0x34, 0x12 give 0x1234, or 4660. A value cut off by the end of the block reads
// as 0.
uint16_t fieldU16(const uint8_t* bytes, size_t count, size_t at) {
    if (at + 2 > count) return 0;
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void appendKeyword(std::string& text, const char* name, const char* value) {
    text += ' ';
    text += name;
    text += '=';
    text += value;
}

void appendPercentage(std::string& text, const char* name, uint16_t value) {
    text += ' ';
    text += name;
    text += '=';
    text += std::to_string(value);
    text += '%';
}

// One position or size field: unit flags, horizontal value, vertical value.
void describeField(std::string& text, const uint8_t* bytes, size_t count, size_t at, const char* horizontal,
                   const char* vertical, const char* const horizontalPlaces[3], const char* const verticalPlaces[3]) {
    // A field cut short adds nothing, rather than a percentage of 0.
    if (at + 5 > count) return;
    uint8_t units = bytes[at];
    // 0x40 selects a named place, 0x10 a percentage; the place wins if both are set, and with
    // neither the axis is left out. The bytes 0x11, 50, 0, 25, 0 give 50% across and 25% up.
    if (units & 0x40) {
        uint8_t places = bytes[at + 1];
        const uint8_t bits[3] = {0x01, 0x02, 0x10};
        for (int k = 0; k < 3; ++k)
            if (places & bits[k]) appendKeyword(text, horizontal, horizontalPlaces[k]);
    } else if (units & 0x10) {
        appendPercentage(text, horizontal, fieldU16(bytes, count, at + 1));
    }
    // The same choice for the vertical axis, with other bits: 0x08 is the first name in the table
    // and 0x04 the second.
    if (units & 0x04) {
        uint8_t places = bytes[at + 3];
        const uint8_t bits[3] = {0x08, 0x04, 0x10};
        for (int k = 0; k < 3; ++k)
            if (places & bits[k]) appendKeyword(text, vertical, verticalPlaces[k]);
    } else if (units & 0x01) {
        appendPercentage(text, vertical, fieldU16(bytes, count, at + 3));
    }
}

}  // namespace

// Appends to windowText but replaces comment. Without bytes it returns before touching either.
bool describeWindow(std::string& windowText, const uint8_t* bytes, size_t count, std::string& comment) {
    if (count == 0 || !bytes) return false;
    comment = "<!-- extra bytes: ";
    appendHexBytes(comment, bytes, count);
    comment += "-->";
    uint8_t f1 = bytes[0];
    uint8_t f2 = count > 1 ? bytes[1] : 0;
    if (f1 & 0x40) windowText += " AUTO";
    if (f1 & 0x80) windowText += " SPLIT";
    if (f1 & 0x04) windowText += " VIEWPORT";
    if (f2 & 0x02) windowText += " DEPENDENT";
    static const char* const horizontalPlaces[3] = {"LEFT", "RIGHT", "CENTER"};
    static const char* const verticalPlaces[3] = {"BOTTOM", "TOP", "CENTER"};
    size_t at = 2;
    if (f1 & 0x01) {
        describeField(windowText, bytes, count, at, "XPOS", "YPOS", horizontalPlaces, verticalPlaces);
        // Moves on even if the field was cut short, so that what follows is checked against count
        // from its own place.
        at += 5;
    }
    if (f1 & 0x02) {
        describeField(windowText, bytes, count, at, "WIDTH", "HEIGHT", horizontalPlaces, verticalPlaces);
        at += 5;
    }
    // Without the length check a cut block would show GROUP=0, since fieldU16 returns 0 there.
    if ((f2 & 0x04) && at + 2 <= count) windowText += " GROUP=" + std::to_string(fieldU16(bytes, count, at));
    return f1 & 0x40;
}

}  // namespace tolvane
