#pragma once
// Deflate (RFC 1951) as the PNG writer needs it: one final block with the
// fixed Huffman codes, fed by a greedy LZ77 matcher over hash chains.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/byte_buffer.h"

namespace tolvane {

// Packs bits into bytes the way deflate orders them: the first bit written
// is the lowest bit of the first byte.
class BitWriter {
public:
    explicit BitWriter(ByteBuffer& stream) : stream_(stream) {}

    // Writes the low `count` bits of value, least significant first
    // (header fields and extra bits); 0 <= count <= 32.
    void putBits(uint32_t value, int count) {
        uint64_t masked = value & ((uint64_t{1} << count) - 1);
        bitBuffer_ |= masked << bitsUsed_;
        bitsUsed_ += count;
        if (bitsUsed_ >= 32) emitWord();
    }

    // Writes the partly filled last byte, if any, and starts afresh.
    void flushBits();

    // Bits written so far, the pending ones included.
    uint64_t bitCount() const { return 8 * static_cast<uint64_t>(stream_.length()) + static_cast<uint64_t>(bitsUsed_); }

    // Writes bits [from, to) of a stream, counted from bit 0 of bytes[0].
    void appendBits(const uint8_t* bytes, uint64_t from, uint64_t to);

private:
    void emitWord() {
        if (uint8_t* out = stream_.writableTail(4)) {
            for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bitBuffer_ >> (8 * i));
            stream_.commit(4);
            bitBuffer_ >>= 32;
        } else {
            for (int i = 0; i < 4; ++i) {
                stream_.appendByte(static_cast<uint8_t>(bitBuffer_));
                bitBuffer_ >>= 8;
            }
        }
        bitsUsed_ -= 32;
    }

    ByteBuffer& stream_;
    // Pending bits from bit 0 upwards; fewer than 32 between calls.
    uint64_t bitBuffer_ = 0;
    int bitsUsed_ = 0;
};

// Literal/length symbol 0-287 with its fixed Huffman code.
void putLiteralLength(BitWriter& writer, unsigned symbol);
// Match length 3-258: its length symbol and extra bits.
void putLength(BitWriter& writer, unsigned length);
// Match distance 1-32768: its 5-bit distance code and extra bits.
void putDistance(BitWriter& writer, unsigned distance);

// The hash chains of the matcher. One set serves any number of streams in
// turn; keeping it from one to the next spares allocating its 900 KB for
// each.
class DeflateTables {
public:
    DeflateTables();
    ~DeflateTables();
    DeflateTables(DeflateTables&&) noexcept;
    DeflateTables& operator=(DeflateTables&&) noexcept;

    // False when the tables cannot be had; then nothing is kept.
    bool allocate();

    struct Chains;  // laid out in deflate.cpp
    Chains* chains() { return chains_.get(); }

private:
    std::unique_ptr<Chains> chains_;
};

// The hash of four bytes that links the matcher's second chain, 0-65535.
// Groups that share it without sharing the bytes lengthen the walks along
// that chain, which tests build with it.
size_t deflateQuadHash(const uint8_t* fourBytes);

// Appends the deflate data of `count` bytes to `stream`: greedy matching
// (nearest of the longest matches among at most 96 chain candidates in a
// 32 KB window), one final fixed-code block, flushed to a byte boundary.
// Running out of memory shows as `stream.failed()`.
void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count);
// The same with tables kept by the caller.
void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables);

// How long the matcher looks for a match: as long as the PNG writer does
// (96 candidates a position), or quickly: 8 candidates, and the positions
// inside a match of more than 8 bytes left out of the chains, which
// compresses text in about 60 % of the time into about 10 % more bytes
// (e-books, written beside a whole site).
enum class DeflateEffort { thorough, quick };

// The same with the effort chosen.
void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables, DeflateEffort effort);

// Input made while it is compressed, such as the filtered rows of a picture
// whose rows are still being decoded: compressing can start before the
// last byte exists.
class DeflateInput {
public:
    virtual ~DeflateInput() = default;
    // Makes at least the first `wanted` bytes ready, all of them when fewer
    // remain, and gives how many are ready; ready bytes never change. With
    // helper tables it is called from two threads at once.
    virtual size_t makeReady(size_t wanted) = 0;
};

// The same, reading bytes[0, count) only as `input` makes them ready; the
// output is the one deflateFixed gives for the finished input. With
// helperTables, an input of 1 MB or more has its later part parsed on a
// second thread at the same time.
void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables, DeflateInput& input,
                  DeflateTables* helperTables = nullptr);

// The same block with every byte a literal: the fallback when the match
// tables cannot be had.
void deflateLiteralsOnly(ByteBuffer& stream, const uint8_t* bytes, size_t count);

}  // namespace tolvane
