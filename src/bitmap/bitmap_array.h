#pragma once
// Some books store a picture as a bitmap array, the same picture drawn for
// several displays; this finds the form a reader should see.
//
// An element is a 14-byte header ("BA", cbSize u32, offNext u32, cxDisplay
// u16, cyDisplay u16) before a bitmap header ("bM", or "BM" as in a plain
// bitmap file) that has its colour table and data record as a record without
// one has. The elements follow one another: the next begins where the data
// record ends, lengthOfData counting from its block size field on. offNext
// keeps the offset the next header had in the bitmap-array file the picture
// was compiled from (88 and 176 for three 4-bit elements), not a place in
// the book; only its 0, "the last element", tells something here.
//
// The form shown is the first made for no display in particular (display
// size 0 x 0): OS/2 shows it on every display the array names no form for,
// which takes in every screen of today. Without one, the form made for the
// largest display is the nearest to today's screens.

#include <cstdint>

#include "book/byte_reader.h"

namespace tolvane {

inline constexpr uint64_t kBitmapArrayHeaderSize = 14;
// Display lists hold a handful of forms; a longer chain is read this far.
inline constexpr unsigned kMaxBitmapArrayElements = 64;

struct BitmapArrayElement {
    uint64_t header = 0;  // where its bitmap header begins
    unsigned number = 0;  // 1 for the first element
    unsigned count = 0;   // elements found in the chain
    uint16_t cxDisplay = 0;
    uint16_t cyDisplay = 0;
};

// True when the record at `record` begins with a bitmap-array header.
bool isBitmapArray(const ByteReader& image, uint64_t record);

// The element to show of the array at `record`. The first element is taken
// as it stands; the chain goes on only through elements whose headers lie in
// the file and read as bitmaps, and ends at the first that does not, at an
// offNext of 0, or after kMaxBitmapArrayElements.
BitmapArrayElement chooseBitmapArrayElement(const ByteReader& image, uint64_t record);

}  // namespace tolvane
