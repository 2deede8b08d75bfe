#include "bitmap/bitmap_array.h"

#include "bitmap/bitmap_record_layout.h"

namespace tolvane {

namespace {

// Offsets inside an element, before its bitmap header.
constexpr uint64_t kOffNextField = 6;
constexpr uint64_t kCxDisplayField = 10;
constexpr uint64_t kCyDisplayField = 12;

// True when the bitmap header at `header` can be read and says it is one.
bool readableBitmapHeader(const ByteReader& image, uint64_t header) {
    if (!image.contains(header, kHeaderBytesChecked)) return false;
    const uint8_t first = image.u8(header);
    return (first == 'b' || first == 'B') && image.u8(header + 1) == 'M';
}

// Where the element whose bitmap header is at `header` ends; 0 when its
// data record cannot be found.
uint64_t elementEnd(const ByteReader& image, uint64_t header) {
    uint64_t colourTable = 0;
    const uint8_t bitCount = image.u8(header + kBitCountField);
    if (bitCount <= 8) {
        const uint64_t bits = uint64_t{image.u16(header + kPlanesField)} * bitCount;
        if (bits > kMaxPlaneBits) return 0;
        colourTable = uint64_t{3} << bits;
    }
    const uint64_t dataRecord = header + kColourTableField + colourTable;
    if (!image.contains(dataRecord, kLengthOfDataSize)) return 0;
    return dataRecord + kLengthOfDataSize + image.u32(dataRecord);
}

// The better of two forms: one for no display in particular, else the one
// for the larger display; the earlier among equals.
bool betterForm(const BitmapArrayElement& candidate, const BitmapArrayElement& chosen) {
    const auto area = [](const BitmapArrayElement& e) { return uint32_t{e.cxDisplay} * e.cyDisplay; };
    const auto anyDisplay = [](const BitmapArrayElement& e) { return e.cxDisplay == 0 && e.cyDisplay == 0; };
    if (anyDisplay(chosen)) return false;
    return anyDisplay(candidate) || area(candidate) > area(chosen);
}

}  // namespace

bool isBitmapArray(const ByteReader& image, uint64_t record) {
    return image.u8(record) == 'B' && image.u8(record + 1) == 'A';
}

BitmapArrayElement chooseBitmapArrayElement(const ByteReader& image, uint64_t record) {
    BitmapArrayElement chosen;
    uint64_t element = record;
    for (unsigned number = 1; number <= kMaxBitmapArrayElements; ++number) {
        BitmapArrayElement current;
        current.header = element + kBitmapArrayHeaderSize;
        current.number = number;
        current.cxDisplay = image.u16(element + kCxDisplayField);
        current.cyDisplay = image.u16(element + kCyDisplayField);
        if (number == 1 || betterForm(current, chosen)) chosen = current;
        chosen.count = number;
        if (image.u32(element + kOffNextField) == 0) break;
        const uint64_t next = elementEnd(image, current.header);
        if (next == 0 || !image.contains(next, kBitmapArrayHeaderSize) || !isBitmapArray(image, next) ||
            !readableBitmapHeader(image, next + kBitmapArrayHeaderSize))
            break;
        element = next;
    }
    return chosen;
}

}  // namespace tolvane
