#include "book/toc_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "log/console.h"
#include "log/conversion_log.h"
#include "text/code_page.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

struct DroppedCharacters {
    bool dropped[256] = {};
    constexpr DroppedCharacters() {
        for (int c = 0; c <= 32; ++c) dropped[c] = true;
        for (const char* c = ".<>?*|+ = -:;, /[]()\\\"' #%&{}^~`"; *c; ++c) dropped[static_cast<unsigned char>(*c)] = true;
    }
};

bool isDroppedFromPageName(char c) {
    static constexpr DroppedCharacters table;
    return table.dropped[static_cast<unsigned char>(c)];
}

}  // namespace

size_t windowBlockLength(uint8_t flags1, uint8_t flags2) {
    size_t length = 2;
    if (flags1 & 0x08) length += 2;
    if (flags1 & 0x01) length += 5;
    if (flags1 & 0x02) length += 5;
    if (flags2 & 0x04) length += 2;
    return length;
}

void buildPageName(const CodePage& codePage, size_t i, int level, bool hidden, const char* rawTitle, char* out,
                   size_t outSize) {
    char ascii[260];
    asciiFileName(codePage, rawTitle, ascii, sizeof ascii);
    char kept[41];
    size_t keptLength = 0;
    for (const char* c = ascii; *c && keptLength < 40; ++c)
        if (!isDroppedFromPageName(*c)) kept[keptLength++] = *c;
    kept[keptLength] = '\0';
    std::snprintf(out, outSize, "%03lu_L%d%s_%s", static_cast<unsigned long>(i), level, hidden ? "H" : "", kept);
}

uint32_t decodeTocEntry(const Book& book, const CodePage& codePage, size_t i, TocEntry& entry,
                        const TocDecodeOptions& options) {
    entry = TocEntry{};
    ByteReader image = book.reader();
    uint32_t record = i < book.tocEntries.size() ? book.tocEntries[i] : missingPosition;
    if (record == missingPosition || !image.contains(record, 3)) {
        if (options.log) options.log->logWarning("TOC entry %lu lies outside the file", static_cast<unsigned long>(i));
        buildPageName(codePage, i, 0, false, "", entry.pageName, sizeof entry.pageName);
        return record;
    }
    uint8_t length = image.u8(record);
    uint8_t flags = image.u8(record + 1);
    uint8_t slotCount = image.u8(record + 2);
    entry.level = flags & 0x0F;
    entry.extended = flags & 0x20;
    entry.hidden = flags & 0x40;
    entry.hasChildren = flags & 0x80;
    // The record ends where its length byte says, but never past the file.
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(record) + length, image.size());
    uint64_t position = static_cast<uint64_t>(record) + 3;
    bool damaged = length < 3;

    if (entry.extended) {
        entry.windowData = static_cast<uint32_t>(position);
        entry.windowFlags1 = image.u8(position);
        entry.windowFlags2 = image.u8(position + 1);
        size_t windowLength = windowBlockLength(entry.windowFlags1, entry.windowFlags2);
        if (position + windowLength <= end) {
            entry.windowLength = static_cast<uint8_t>(windowLength);
            entry.hasPosition = entry.windowFlags1 & 0x01;
            entry.hasSize = entry.windowFlags1 & 0x02;
            if (options.logLevel == 2 && options.console) {
                options.console->print("  Skipping %d bytes: ", static_cast<int>(windowLength));
                for (size_t k = 0; k < windowLength; ++k) options.console->print("%lX ", static_cast<unsigned long>(image.u8(position + k)));
                options.console->print("\n");
            }
        } else {
            damaged = true;
            entry.windowFlags1 = entry.windowFlags2 = 0;
        }
        position += windowLength;
    }

    entry.slotList = static_cast<uint32_t>(std::min<uint64_t>(position, image.size()));
    uint64_t slotBytesAvailable = position <= end ? end - position : 0;
    entry.slotCount = static_cast<uint8_t>(std::min<uint64_t>(slotCount, slotBytesAvailable / 2));
    if (entry.slotCount < slotCount) damaged = true;
    position += 2u * slotCount;

    size_t titleLength = position < end ? static_cast<size_t>(end - position) : 0;
    titleLength = std::min(titleLength, sizeof entry.rawTitle - 1);
    if (titleLength) std::memcpy(entry.rawTitle, image.span(position, titleLength), titleLength);
    entry.rawTitle[titleLength] = '\0';
    if (damaged && options.log)
        options.log->logWarning("TOC entry %lu is shorter than its window block and slot list (length %d)",
                                static_cast<unsigned long>(i), length);

    escapeHtmlString(codePage, entry.rawTitle, entry.title, sizeof entry.title, true);
    buildPageName(codePage, i, entry.level, entry.hidden, entry.rawTitle, entry.pageName, sizeof entry.pageName);
    return record;
}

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
    if (at + 5 > count) return;
    uint8_t units = bytes[at];
    if (units & 0x40) {
        uint8_t places = bytes[at + 1];
        const uint8_t bits[3] = {0x01, 0x02, 0x10};
        for (int k = 0; k < 3; ++k)
            if (places & bits[k]) appendKeyword(text, horizontal, horizontalPlaces[k]);
    } else if (units & 0x10) {
        appendPercentage(text, horizontal, fieldU16(bytes, count, at + 1));
    }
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
        at += 5;
    }
    if (f1 & 0x02) {
        describeField(windowText, bytes, count, at, "WIDTH", "HEIGHT", horizontalPlaces, verticalPlaces);
        at += 5;
    }
    if ((f2 & 0x04) && at + 2 <= count) windowText += " GROUP=" + std::to_string(fieldU16(bytes, count, at));
    return f1 & 0x40;
}

}  // namespace tolvane
