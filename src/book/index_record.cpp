#include "book/index_record.h"

namespace tolvane {

namespace {

constexpr uint64_t headerSize = 5;

// Splits a text that begins with a sort key. A key whose length byte leaves
// no term behind it is damaged: what follows the length byte is shown as the
// term, so that the entry can still be read and followed.
void splitSortKey(std::string_view text, IndexRecord& record) {
    size_t keyLength = static_cast<uint8_t>(text[0]);
    if (1 + keyLength >= text.size()) {
        record.term = text.substr(1);
        record.sortKeyOverruns = true;
        return;
    }
    record.sortKey = text.substr(1, keyLength);
    record.term = text.substr(1 + keyLength);
}

// wipfc stores a sort key the same way but leaves flag bit 0x80 clear. A
// term does not begin with a control byte, so a text that does, followed by
// that many printable bytes and then more text, holds a key.
bool hasUnflaggedSortKey(std::string_view text) {
    size_t keyLength = static_cast<uint8_t>(text[0]);
    if (keyLength == 0 || keyLength >= 0x20 || 1 + keyLength >= text.size()) return false;
    for (char c : text.substr(1, keyLength))
        if (static_cast<uint8_t>(c) < 0x20) return false;
    return true;
}

}  // namespace

IndexRecordRead readIndexRecord(const ByteReader& image, uint64_t offset, uint64_t tableEnd, IndexRecord& record) {
    if (offset + headerSize > tableEnd || !image.contains(offset, headerSize)) return IndexRecordRead::tableEnds;
    uint8_t textLength = image.u8(offset);
    if (textLength == 0) return IndexRecordRead::emptyText;
    // What the values behind the text mean is not known; they are only stepped over.
    uint64_t size = headerSize + textLength + 4u * uint64_t{image.u8(offset + 2)};
    const uint8_t* textBytes = image.span(offset + headerSize, textLength);
    if (offset + size > tableEnd || !textBytes) return IndexRecordRead::runsPastTable;

    record = IndexRecord{};
    record.flags = image.u8(offset + 1);
    record.toc = image.u16(offset + 3);
    record.size = size;
    record.text = std::string_view(reinterpret_cast<const char*>(textBytes), textLength);
    if ((record.flags & indexSortKeyFlag) || hasUnflaggedSortKey(record.text)) splitSortKey(record.text, record);
    else record.term = record.text;
    return IndexRecordRead::whole;
}

}  // namespace tolvane
