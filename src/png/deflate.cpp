#include "png/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace tolvane {

namespace {

constexpr size_t kWindowSize = 32768;
constexpr size_t kHashSize = 32768;
constexpr size_t kPositionMask = kWindowSize - 1;
constexpr size_t kMaxCandidates = 96;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr unsigned kEndOfBlock = 256;

// RFC 1951, section 3.2.5.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                                  15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits ready for putBits: a Huffman code already reversed, possibly
// followed by its extra bits.
struct BitField {
    uint32_t bits = 0;
    uint8_t count = 0;
};

constexpr uint32_t reverseBits(uint32_t code, int count) {
    uint32_t reversed = 0;
    for (int i = 0; i < count; ++i) reversed |= ((code >> i) & 1) << (count - 1 - i);
    return reversed;
}

// RFC 1951, section 3.2.6.
constexpr BitField fixedLiteralLengthCode(unsigned symbol) {
    if (symbol < 144) return {reverseBits(symbol + 48, 8), 8};
    if (symbol < 256) return {reverseBits(symbol + 256, 9), 9};
    if (symbol < 280) return {reverseBits(symbol - 256, 7), 7};
    return {reverseBits(symbol - 88, 8), 8};
}

constexpr size_t lengthCodeIndex(size_t length) {
    size_t i = kLengthBase.size() - 1;
    while (kLengthBase[i] > length) --i;
    return i;
}

constexpr size_t distanceCodeIndex(size_t distance) {
    size_t i = kDistanceBase.size() - 1;
    while (kDistanceBase[i] > distance) --i;
    return i;
}

constexpr std::array<uint8_t, 256> kReversedByte = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(reverseBits(b, 8));
    return table;
}();

constexpr std::array<BitField, 288> kLiteralLengthCodes = [] {
    std::array<BitField, 288> table{};
    for (unsigned symbol = 0; symbol < table.size(); ++symbol) table[symbol] = fixedLiteralLengthCode(symbol);
    return table;
}();

// Length symbol and extra bits of every match length, as one field.
constexpr std::array<BitField, kMaxMatch + 1> kLengthFields = [] {
    std::array<BitField, kMaxMatch + 1> table{};
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        size_t i = lengthCodeIndex(length);
        BitField code = fixedLiteralLengthCode(static_cast<unsigned>(257 + i));
        uint32_t extra = static_cast<uint32_t>(length - kLengthBase[i]);
        table[length] = {code.bits | (extra << code.count), static_cast<uint8_t>(code.count + kLengthExtra[i])};
    }
    return table;
}();

// Distance code index by distance - 1 up to 256; beyond, every code starts
// on a multiple of 128, so (distance - 1) / 128 picks it from the upper half.
constexpr std::array<uint8_t, 512> kDistanceCodeIndex = [] {
    std::array<uint8_t, 512> table{};
    for (size_t i = 0; i < 256; ++i) {
        table[i] = static_cast<uint8_t>(distanceCodeIndex(i + 1));
        table[256 + i] = static_cast<uint8_t>(distanceCodeIndex((i << 7) + 1));
    }
    return table;
}();

size_t lookUpDistanceCode(size_t distance) {
    size_t offset = distance - 1;
    return offset < 256 ? kDistanceCodeIndex[offset] : kDistanceCodeIndex[256 + (offset >> 7)];
}

void putField(BitWriter& writer, BitField field) { writer.putBits(field.bits, field.count); }

void startFixedBlock(BitWriter& writer) {
    writer.putBits(1, 1);  // final block
    writer.putBits(1, 2);  // fixed Huffman codes
}

void finishBlock(BitWriter& writer) {
    putField(writer, kLiteralLengthCodes[kEndOfBlock]);
    writer.flushBits();
}

// Number of equal bytes at `earlier` and `later`, at most `limit`. The two
// ranges may overlap: the input is only read.
size_t matchLength(const uint8_t* earlier, const uint8_t* later, size_t limit) {
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= limit) {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, earlier + n, 8);
            std::memcpy(&b, later + n, 8);
            if (uint64_t diff = a ^ b) return n + static_cast<size_t>(std::countr_zero(diff)) / 8;
            n += 8;
        }
    }
    while (n < limit && earlier[n] == later[n]) ++n;
    return n;
}

bool sameWord(const uint8_t* a, const uint8_t* b) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

struct Match {
    size_t length = 0;
    size_t distance = 0;
};

size_t hashAt(const uint8_t* bytes, size_t pos) {
    return ((size_t{bytes[pos]} << 10) ^ (size_t{bytes[pos + 1]} << 5) ^ bytes[pos + 2]) & (kHashSize - 1);
}

// The hash of the next position from this one's: the 15-bit mask drops the
// first byte's bits as the shift moves them out.
size_t nextHash(size_t hash, uint8_t third) { return ((hash << 5) ^ third) & (kHashSize - 1); }

// How many of the bytes before `end` (end[-1], end[-2], ...) are v in a
// row, counting at most `most`.
size_t runBefore(const uint8_t* end, uint8_t v, size_t most) {
    const uint64_t vs = 0x0101010101010101u * v;
    size_t n = 0;
    for (uint64_t word; n + 8 <= most; n += 8) {
        std::memcpy(&word, end - n - 8, 8);
        if (word != vs) break;
    }
    while (n < most && *(end - n - 1) == v) ++n;
    return n;
}

// The longest match for pos among the chain's first candidates, the nearest
// one on equal lengths. Needs pos + 3 <= count.
Match longestMatch(const int32_t* head, const int32_t* prev, const uint8_t* bytes, size_t count, size_t pos,
                   size_t hash) {
    const size_t limit = std::min(kMaxMatch, count - pos);
    // Candidates lie in [pos - 32768, pos): one unsigned comparison tells a
    // usable one from an empty link (-1) or one a newer position overwrote.
    const size_t windowStart = pos > kWindowSize ? pos - kWindowSize : 0;
    const size_t span = pos - windowStart;
    Match best;
    // Only a candidate that also agrees at the byte where the best match
    // ends, and on the eight before it, can be longer: the others need no
    // full compare, whose end is hard to predict.
    uint8_t next = bytes[pos];
    int64_t candidate = head[hash];
    size_t tries = 0;
    const uint8_t v = bytes[pos];
    if (candidate >= 0 && static_cast<size_t>(candidate) + 1 == pos && pos > windowStart && bytes[pos - 1] == v &&
        bytes[pos + 1] == v && bytes[pos + 2] == v) {
        // pos lies in a run of v, and the chain walks back through it one
        // position at a time. The first candidate, pos - 1, matches up to
        // the run's end; every other one in the run matches just as far
        // and is turned down at the byte after, so they are counted, not
        // visited.
        best = {matchLength(bytes + pos - 1, bytes + pos, limit), 1};
        if (best.length >= limit) return best;
        next = bytes[pos + best.length];
        const size_t most = std::min(kMaxCandidates - 1, pos - 1 - windowStart);
        const size_t skipped = runBefore(bytes + pos - 1, v, most);
        if (skipped == most) return best;  // out of tries or out of the window
        tries = 1 + skipped;
        candidate = prev[(pos - 1 - skipped) & kPositionMask];
    }
    for (; tries < kMaxCandidates; ++tries) {
        const size_t offset = static_cast<size_t>(candidate) - windowStart;
        if (offset >= span) break;
        const size_t start = windowStart + offset;
        if (bytes[start + best.length] == next &&
            (best.length < 8 || sameWord(bytes + start + best.length - 8, bytes + pos + best.length - 8))) {
            const size_t length = matchLength(bytes + start, bytes + pos, limit);
            if (length > best.length) {
                best = {length, pos - start};
                if (length >= limit) break;  // nothing can be longer
                next = bytes[pos + length];
            }
        }
        candidate = prev[start & kPositionMask];
    }
    return best;
}

// prev entries of positions first..last (at most a window apart): each
// links to the position before it.
void linkRun(int32_t* prev, size_t first, size_t last) {
    while (first <= last) {
        const size_t slot = first & kPositionMask;
        const int32_t n = static_cast<int32_t>(std::min(last - first + 1, kWindowSize - slot));
        int32_t* out = prev + slot;
        const int32_t before = static_cast<int32_t>(first - 1);
        for (int32_t i = 0; i < n; ++i) out[i] = before + i;
        first += n;
    }
}

// head[hash] is the latest position with that hash of its three bytes,
// prev[position % 32768] the one before it. Every chain starts at head, so
// prev is only read at positions inserted into this stream: it needs no
// clearing.
void compressWithMatches(BitWriter& writer, DeflateTables& tables, const uint8_t* bytes, size_t count) {
    // Positions whose three hashed bytes lie inside the input.
    const size_t hashable = count >= kMinMatch ? count - kMinMatch + 1 : 0;
    // Local copies: the writer's byte stores could alias the members.
    int32_t* const head = tables.head();
    int32_t* const prev = tables.prev();
    size_t pos = 0;
    size_t hash = hashable > 0 ? hashAt(bytes, 0) : 0;  // of pos, while pos < hashable
    while (pos < count) {
        Match match;
        if (pos < hashable) {
            match = longestMatch(head, prev, bytes, count, pos, hash);
            prev[pos & kPositionMask] = head[hash];
            head[hash] = static_cast<int32_t>(pos);
        }
        if (match.length < kMinMatch) {
            putField(writer, kLiteralLengthCodes[bytes[pos]]);
            ++pos;
            if (pos < hashable) hash = nextHash(hash, bytes[pos + 2]);
            continue;
        }
        putLength(writer, static_cast<unsigned>(match.length));
        putDistance(writer, static_cast<unsigned>(match.distance));
        // Every position inside the match goes into the chains too.
        const size_t end = pos + match.length;
        const size_t insertEnd = std::min(end, hashable);
        size_t p = pos + 1;
        if (match.distance == 1) {
            // A run of one byte value: the positions whose three bytes all
            // lie in it hash like pos, and each one's chain goes on at the
            // position before it. Written as such, the common case of flat
            // image areas needs no hashing and no chain reads.
            const size_t runLast = std::min(end - kMinMatch, insertEnd - 1);
            if (runLast > pos) {
                linkRun(prev, pos + 1, runLast);
                head[hash] = static_cast<int32_t>(runLast);
                p = runLast + 1;
            }
        }
        for (; p < insertEnd; ++p) {
            hash = nextHash(hash, bytes[p + 2]);
            prev[p & kPositionMask] = head[hash];
            head[hash] = static_cast<int32_t>(p);
        }
        pos = end;
        if (pos < hashable) hash = nextHash(hash, bytes[pos + 2]);
    }
}

void putLiterals(BitWriter& writer, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) putField(writer, kLiteralLengthCodes[bytes[i]]);
}

}  // namespace

void BitWriter::putCode(uint32_t code, int count) {
    uint32_t reversed16 = (uint32_t{kReversedByte[code & 0xFF]} << 8) | kReversedByte[(code >> 8) & 0xFF];
    putBits(reversed16 >> (16 - count), count);
}

void BitWriter::flushBits() {
    while (bitsUsed_ > 0) {
        stream_.appendByte(static_cast<uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitsUsed_ -= 8;
    }
    bitBuffer_ = 0;
    bitsUsed_ = 0;
}

void putLiteralLength(BitWriter& writer, unsigned symbol) { putField(writer, kLiteralLengthCodes[symbol]); }

void putLength(BitWriter& writer, unsigned length) { putField(writer, kLengthFields[length]); }

void putDistance(BitWriter& writer, unsigned distance) {
    // The 5-bit code, reversed for putBits, and its extra bits in one call.
    size_t i = lookUpDistanceCode(distance);
    uint32_t code = kReversedByte[i] >> 3;
    uint32_t extra = distance - kDistanceBase[i];
    writer.putBits(code | (extra << 5), 5 + kDistanceExtra[i]);
}

void deflateLiteralsOnly(ByteBuffer& stream, const uint8_t* bytes, size_t count) {
    BitWriter writer(stream);
    startFixedBlock(writer);
    putLiterals(writer, bytes, count);
    finishBlock(writer);
}

bool DeflateTables::allocate() {
    if (!head_) head_.reset(new (std::nothrow) int32_t[kHashSize]);
    if (!prev_) prev_.reset(new (std::nothrow) int32_t[kWindowSize]);
    if (head_ && prev_) return true;
    head_.reset();
    prev_.reset();
    return false;
}

void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables) {
    // Chain entries are 32-bit positions; a larger input goes out unmatched.
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || !tables.allocate()) {
        deflateLiteralsOnly(stream, bytes, count);
        return;
    }
    std::fill_n(tables.head(), kHashSize, -1);
    BitWriter writer(stream);
    startFixedBlock(writer);
    compressWithMatches(writer, tables, bytes, count);
    finishBlock(writer);
}

void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count) {
    DeflateTables tables;
    deflateFixed(stream, bytes, count, tables);
}

}  // namespace tolvane
