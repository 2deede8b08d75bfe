#pragma once
// Where the fields of a stored bitmap record lie: the decoder reads them,
// and so does the walk through the forms of a bitmap array.

#include <cstdint>

namespace tolvane {

// Offsets from the start of the bitmap header ("bM").
inline constexpr uint64_t kCbSizeField = 2;
inline constexpr uint64_t kXHotspotField = 6;
inline constexpr uint64_t kYHotspotField = 8;
inline constexpr uint64_t kCbFixField = 14;
inline constexpr uint64_t kCxField = 18;
inline constexpr uint64_t kCyField = 20;
inline constexpr uint64_t kPlanesField = 22;
inline constexpr uint64_t kBitCountField = 24;
inline constexpr uint64_t kColourTableField = 26;
inline constexpr uint64_t kHeaderBytesChecked = 25;  // up to the low byte of cBitCount
// After the colour table: lengthOfData u32, which counts every byte after
// it, and uncompressedBlockSize u16; then the blocks.
inline constexpr uint64_t kLengthOfDataSize = 4;
inline constexpr uint64_t kDataRecordSize = 6;
inline constexpr uint64_t kBlockHeaderSize = 3;  // blockSize u16, compressionType u8
// cPlanes * cBitCount above this leaves no usable colour table.
inline constexpr unsigned kMaxPlaneBits = 16;

}  // namespace tolvane
