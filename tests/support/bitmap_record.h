#pragma once
// Builds the bitmap records that books store in their bitmap data area, so
// that a test can say "a 4-bit 16 x 16 bitmap with this palette and these
// pixels" in a line or two. A record is "bM", the header up to cBitCount, the
// BGR colour table, lengthOfData, uncompressedBlockSize and the LZW blocks of
// the stored rows (bottom-up, padded to 32 bits, planes one after another).
// RawBitmapRecord sets every stored field by hand, for malformed records.
// makeBitmapArray puts records behind bitmap-array headers, one per display.

#include <cstdint>
#include <vector>

#include "lzw_encoder.h"

namespace tolvane::testing {

using Bytes = std::vector<uint8_t>;

struct RawBitmapBlock {
    Bytes data;  // the block's LZW stream, or its bytes as they are for type 0
    uint8_t compressionType = 2;
    int blockSizeOverride = -1;  // stored blockSize when >= 0; else data.size() + 1
};

// Every stored field of a record, as stored.
struct RawBitmapRecord {
    uint8_t type0 = 'b';
    uint8_t type1 = 'M';
    uint32_t cbSize = 0;
    uint16_t xHotspot = 0;
    uint16_t yHotspot = 0;
    uint32_t offBits = 0;
    uint32_t cbFix = 12;
    uint16_t cx = 0;
    uint16_t cy = 0;
    uint16_t cPlanes = 1;
    uint16_t cBitCount = 8;
    Bytes colourTable;                  // BGR triples, stored as given
    int64_t lengthOfDataOverride = -1;  // else 2 + every block with its 2-byte size field
    uint16_t uncompressedBlockSize = 0;
    std::vector<RawBitmapBlock> blocks;
};

Bytes makeRawBitmapRecord(const RawBitmapRecord& record);

// A bitmap described by its picture.
struct BitmapSpec {
    uint16_t cx = 0;
    uint16_t cy = 0;
    uint16_t cPlanes = 1;
    uint16_t cBitCount = 8;  // 1, 2, 4, 8 or 24
    // 0xRRGGBB entries; the table is filled up with black to 2^(cPlanes * cBitCount).
    std::vector<uint32_t> palette;
    // Top row first, cx * cy values: palette indices, or 0xRRGGBB for 24 bits.
    std::vector<uint32_t> pixels;
    // Every byte of the planes after the first (the decoder reads only the first).
    uint8_t otherPlanesFill = 0xA5;
    // Bytes each block decodes to; 0 for min(all pixel data, 32768).
    uint16_t uncompressedBlockSize = 0;
    LzwEncodeOptions lzw;
};

// The pixel data of the bitmap as stored once decompressed.
Bytes storedPixelRows(const BitmapSpec& spec);
// The stored BGR colour table of the bitmap (empty above 8 bits per pixel).
Bytes storedColourTable(const BitmapSpec& spec);
// The record's fields, blocks encoded, ready to be altered.
RawBitmapRecord rawBitmapRecord(const BitmapSpec& spec);
Bytes makeBitmapRecord(const BitmapSpec& spec);

// A black-and-white 2 x 2 checker: a picture for tests of what stands around
// a picture rather than of the picture.
BitmapSpec checkerPicture();
// The arguments of a bitmap escape (0x0E) that shows the record at offset.
Bytes bitmapEscapeArgs(uint32_t offset, uint8_t flags);

// The 14-byte header of a bitmap-array element, every field as stored.
struct RawBitmapArrayHeader {
    uint8_t type0 = 'B';
    uint8_t type1 = 'A';
    uint32_t cbSize = 40;
    uint32_t offNext = 0;
    uint16_t cxDisplay = 0;
    uint16_t cyDisplay = 0;
};

Bytes makeBitmapArrayHeader(const RawBitmapArrayHeader& header);

// One form of a picture in a bitmap array: a record as made above, and the
// display it was drawn for (0 x 0: none in particular).
struct BitmapArrayForm {
    uint16_t cxDisplay = 0;
    uint16_t cyDisplay = 0;
    Bytes record;
};

// The forms one after another, each behind its array header, as books store
// them: offNext is the offset the next header had in the bitmap-array file
// (which holds every header before any pixel data), 0 for the last form.
Bytes makeBitmapArray(const std::vector<BitmapArrayForm>& forms);

}  // namespace tolvane::testing
