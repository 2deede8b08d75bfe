#pragma once
// LZW encoder for the pixel blocks of book bitmaps, the counterpart of
// src/bitmap/lzw.h: codes most significant bit first, 9 to 12 bits, 256 clear,
// 257 end, table codes from 258. The encoder keeps a mirror of the decoder's
// code width, which grows one code after the encoder's own table does.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tolvane::testing {

using Bytes = std::vector<uint8_t>;

// Packs codes most significant bit first; the last byte is filled up with zero bits.
class LzwBitWriter {
public:
    void put(uint32_t code, int width);
    size_t bitCount() const { return bitCount_; }
    // The packed bytes, at least minimumLength of them (zero bytes appended).
    Bytes bytes(size_t minimumLength = 0) const;

private:
    Bytes bytes_;
    size_t bitCount_ = 0;
};

struct LzwEncodeOptions {
    // Ends the block with the end code. Without it the stream simply stops at
    // the block's end; the decoder still reads every code whose bits lie
    // inside the block, the last one included.
    bool writeEndCode = true;
    // When the table is full: a clear code and a fresh table, or else the full
    // table for the rest of the block.
    bool clearWhenFull = true;
    // Bytes of paddingByte after the block's last code, as some compilers
    // leave them. Without an end code the decoder reads them as more codes.
    size_t paddingBytes = 0;
    uint8_t paddingByte = 0;
};

class LzwEncoder {
public:
    explicit LzwEncoder(LzwEncodeOptions options = {}) : options_(options) {}

    void write(const uint8_t* data, size_t length);
    void write(const Bytes& data) { write(data.data(), data.size()); }
    // Emits a clear code here; the bytes after it start a fresh table. Does
    // nothing where the decoder would take a clear code for a literal (before
    // the first byte, or right after another clear).
    void clear();
    // Emits the pending string and the end code (when asked for); returns the
    // block's data bytes: the bytes the codes take up, the last one filled
    // up with zero bits, then the padding asked for.
    Bytes finish();

    size_t codesWritten() const { return codesWritten_; }
    size_t clearCodesWritten() const { return clearCodes_; }

private:
    void emit(uint32_t code);
    void resetTable();

    LzwEncodeOptions options_;
    LzwBitWriter writer_;
    std::unordered_map<uint32_t, uint32_t> table_;  // (prefix code << 8 | byte) -> code
    uint32_t nextCode_ = 258;
    int pending_ = -1;  // code of the string matched so far, -1 when none
    // The decoder's view, one table entry behind ours.
    int decoderWidth_ = 9;
    uint32_t decoderMaxCode_ = 511;
    uint32_t decoderNextCode_ = 258;
    bool decoderFirstCode_ = true;
    size_t codesWritten_ = 0;
    size_t clearCodes_ = 0;
};

// One block's data bytes for `data`.
Bytes lzwEncode(const Bytes& data, const LzwEncodeOptions& options = {});

}  // namespace tolvane::testing
