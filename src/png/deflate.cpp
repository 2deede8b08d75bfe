#include "png/deflate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvane {

namespace {

constexpr size_t kWindowSize = 32768;
constexpr size_t kHashSize = 32768;
constexpr size_t kPositionMask = kWindowSize - 1;
// Candidates a search looks at: the PNG writer's, and the quick one's for text.
constexpr size_t kThoroughCandidates = 96;
constexpr size_t kQuickCandidates = 8;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr unsigned kEndOfBlock = 256;

// RFC 1951, section 3.2.5.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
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
    putLiteralLength(writer, kEndOfBlock);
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

uint32_t loadQuad(const uint8_t* at) {
    uint32_t quad;
    std::memcpy(&quad, at, 4);
    return quad;
}

constexpr size_t kQuadHashBits = 16;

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

// out[i] = first + i for i < n, in a loop the compiler turns into vector
// code.
template <typename T>
void countUp(T* out, size_t n, T first) {
    T value = first;
    for (size_t i = 0; i < n; ++i) out[i] = value++;
}

// A chain entry as an unsigned position: -1 (none) becomes a huge value,
// which the window test turns down like any other position out of reach.
size_t positionOf(int32_t entry) { return static_cast<size_t>(static_cast<int64_t>(entry)); }

}  // namespace

// The candidates of a position are the earlier positions with the same
// hash of three bytes, nearest first: at most 96 of them (8 for quick
// compression), none more than 32768 bytes back, found along a chain per
// hash. The matcher takes the
// longest match among them, the nearest on equal lengths.
//
// On photos nearly all candidates share three bytes but few share a
// fourth, and walking the three-byte chain one candidate at a time takes
// most of the time. There a second chain links the positions with the same
// hash of four bytes: every candidate that can match four bytes or more
// lies on it, in the same order. A count per three-byte hash tells how far
// back in the three-byte chain each such position lies, which keeps the
// limit of 96 exact. Pictures with long matches (screen shots, drawings)
// gain little from it and would pay for keeping it at every position, so
// the matcher measures as it goes and keeps the second chain only where it
// pays; the matches found are the same either way.
struct DeflateTables::Chains {
    // By three-byte hash, side by side as they are used together:
    struct TripleClass {
        int32_t latest;     // latest position, -1 for none
        uint32_t inserted;  // positions inserted while the four-byte chain is kept (mod 2^32)
    };
    TripleClass triples[kHashSize];
    // By four-byte hash: the latest position, -1 for none.
    int32_t quads[size_t{1} << kQuadHashBits];
    // By position % 32768:
    int32_t tripleLink[kWindowSize];  // the position before with the same hash
    struct QuadLink {
        int32_t before;  // the position before with the same four-byte hash
        uint32_t rank;   // the hash's TripleClass::inserted before the position
    };
    QuadLink quadLink[kWindowSize];  // read together: one cache line
};

namespace {

using Chains = DeflateTables::Chains;

// Positions between two decisions whether to keep the four-byte chain.
constexpr size_t kReviewInterval = 65536;
// Candidates visited along the three-byte chain per position above which
// the four-byte chain pays for itself, and below which it stops paying
// (lower, so that the matcher does not switch back and forth).
constexpr size_t kQuadsPayAbove = 2;
constexpr size_t kQuadsStopPayingBelow = 1;
// While the four-byte chain is kept, one search in this many walks the
// three-byte chain instead, to measure what the four-byte chain saves.
constexpr size_t kSampleEvery = 64;

// Chain entries are only read at positions inserted into this stream (each
// walk starts at latest or quads, both cleared for each stream before use,
// and stops at the first position out of the window), and a position's
// entries are overwritten only 32768 positions later, after the last search
// that could reach it. At most kMaxCandidates candidates are looked at.
template <size_t kMaxCandidates>
class Matcher {
public:
    // The longest match whose inner positions go into the chains.
    static constexpr size_t kMostInsertedMatch = kMaxCandidates == kThoroughCandidates ? kMaxMatch : 8;

    Matcher(Chains& chains, const uint8_t* bytes, size_t count)
        : c_(chains),
          bytes_(bytes),
          count_(count),
          hashable_(count >= kMinMatch ? count - kMinMatch + 1 : 0),
          quadHashable_(count >= 4 ? count - 3 : 0) {
        // Every latest to -1 in one fill; the counts may start anywhere, as
        // only their differences are read.
        std::memset(c_.triples, 0xFF, sizeof c_.triples);
    }

    size_t hashable() const { return hashable_; }

    // The longest match for pos among its candidates, the nearest one on
    // equal lengths. Needs pos < hashable(); hash is pos's three-byte hash.
    // Every position before pos must have been inserted.
    Match longestMatch(size_t pos, size_t hash) {
        if (pos >= nextReview_) review(pos);
        if (!keepQuads_) return longestAlongTriples(pos, hash, tripleVisits_);
        // Now and then the three-byte chain too, to measure what the
        // four-byte chain saves.
        if (++searches_ % kSampleEvery == 0) return longestAlongTriples(pos, hash, tripleVisits_);
        return longestAlongQuads(pos, hash);
    }

    // Prepares a search from pos on, in the middle of the input: puts the
    // window's positions before pos into the chains, the four-byte chain
    // included, which photos need and other pictures soon give up again.
    void startAt(size_t pos) {
        const size_t windowStart = pos > kWindowSize ? pos - kWindowSize : 0;
        for (size_t p = windowStart; p < pos && p < hashable_; ++p) insert(p, hashAt(bytes_, p));
        reviewedAt_ = pos;
        nextReview_ = pos + kReviewInterval;
        if (pos < hashable_) takeUpQuads(pos);
    }

    // Adds pos to the chains.
    void insert(size_t pos, size_t hash) {
        const size_t slot = pos & kPositionMask;
        c_.tripleLink[slot] = c_.triples[hash].latest;
        c_.triples[hash].latest = static_cast<int32_t>(pos);
        if (keepQuads_) insertQuad(pos, slot, hash);
    }

    // Adds first..end - 1, given the three-byte hash of first - 1; gives
    // the hash of end - 1.
    size_t insertRange(size_t first, size_t end, size_t hash) {
        if (keepQuads_) {
            for (size_t p = first; p < end; ++p) {
                hash = nextHash(hash, bytes_[p + 2]);
                insert(p, hash);
            }
            return hash;
        }
        // The same as insert without the four-byte chain, in a loop of its own.
        const uint8_t* const bytes = bytes_;
        Chains::TripleClass* const triples = c_.triples;
        int32_t* const link = c_.tripleLink;
        for (size_t p = first; p < end; ++p) {
            hash = nextHash(hash, bytes[p + 2]);
            link[p & kPositionMask] = triples[hash].latest;
            triples[hash].latest = static_cast<int32_t>(p);
        }
        return hash;
    }

    // Adds first..last, which lie in a run of one byte value together with
    // the three bytes after last and the position before first, the latest
    // one inserted: each one's chains go on at the position before it.
    // Flat image areas need no hashing and no chain reads this way.
    void insertRun(size_t first, size_t last, size_t hash) {
        for (size_t p = first; p <= last;) {
            // Up to the end of the tables, then on from their start.
            const size_t slot = p & kPositionMask;
            const size_t n = std::min(last - p + 1, kWindowSize - slot);
            const int32_t before = static_cast<int32_t>(p - 1);
            countUp(c_.tripleLink + slot, n, before);
            if (keepQuads_) {
                Chains::QuadLink* const out = c_.quadLink + slot;
                uint32_t& rank = c_.triples[hash].inserted;
                for (size_t i = 0; i < n; ++i) out[i] = {before + static_cast<int32_t>(i), rank++};
            }
            p += n;
        }
        c_.triples[hash].latest = static_cast<int32_t>(last);
        if (keepQuads_) {
            c_.quads[deflateQuadHash(bytes_ + last)] = static_cast<int32_t>(last);
            quadEnd_ = last + 1;
        }
    }

private:
    // A walk along the four-byte chain meets, besides the candidates, the
    // positions whose four bytes only share the hash; past this many steps
    // the three-byte chain is walked instead, which costs at most
    // kMaxCandidates.
    static constexpr size_t kMaxQuadSteps = 2 * kMaxCandidates;

    void insertQuad(size_t pos, size_t slot, size_t hash) {
        const uint32_t rank = c_.triples[hash].inserted++;
        if (pos < quadHashable_) {
            int32_t& latest = c_.quads[deflateQuadHash(bytes_ + pos)];
            c_.quadLink[slot] = {latest, rank};
            latest = static_cast<int32_t>(pos);
        } else {
            c_.quadLink[slot].rank = rank;
        }
        quadEnd_ = pos + 1;
    }

    void review(size_t pos);
    void takeUpQuads(size_t pos);
    Match longestAlongQuads(size_t pos, size_t hash);
    Match longestAlongTriples(size_t pos, size_t hash, size_t& visits);
    Match nearestTriple(size_t pos, size_t windowStart, size_t candidate) const;

    Chains& c_;
    const uint8_t* bytes_;
    size_t count_;
    size_t hashable_;      // positions whose three bytes lie inside the input
    size_t quadHashable_;  // positions whose four bytes do
    bool keepQuads_ = false;
    bool quadsCleared_ = false;
    size_t quadEnd_ = 0;  // positions before it were inserted into the four-byte chain, up to the last gap
    // Since the last review: candidates visited along the three-byte chain
    // (while the four-byte chain is kept, in one search of kSampleEvery).
    size_t reviewedAt_ = 0;
    size_t nextReview_ = kReviewInterval;
    size_t tripleVisits_ = 0;
    size_t searches_ = 0;
};

// Decides whether to keep the four-byte chain from pos on. Taking it up
// inserts the window's positions before pos that it lacks.
template <size_t kMaxCandidates>
void Matcher<kMaxCandidates>::review(size_t pos) {
    const size_t positions = pos - reviewedAt_;
    const bool pays = keepQuads_ ? tripleVisits_ * kSampleEvery >= kQuadsStopPayingBelow * positions
                                 : tripleVisits_ > kQuadsPayAbove * positions;
    reviewedAt_ = pos;
    nextReview_ = pos + kReviewInterval;
    tripleVisits_ = 0;
    if (pays == keepQuads_) return;
    keepQuads_ = pays;
    if (keepQuads_) takeUpQuads(pos);
}

// Inserts the window's positions before pos that the four-byte chain lacks.
template <size_t kMaxCandidates>
void Matcher<kMaxCandidates>::takeUpQuads(size_t pos) {
    keepQuads_ = true;
    if (!quadsCleared_) {
        std::fill(std::begin(c_.quads), std::end(c_.quads), -1);
        quadsCleared_ = true;
    }
    // Positions before the window are never read again: a gap in the chain
    // before it does no harm.
    size_t p = std::max(quadEnd_, pos > kWindowSize ? pos - kWindowSize : 0);
    if (p >= pos) return;
    for (size_t hash = hashAt(bytes_, p);; hash = nextHash(hash, bytes_[p + 2])) {
        insertQuad(p, p & kPositionMask, hash);
        if (++p == pos) break;
    }
}

// The candidates one at a time along the three-byte chain.
template <size_t kMaxCandidates>
Match Matcher<kMaxCandidates>::longestAlongTriples(size_t pos, size_t hash, size_t& visits) {
    const uint8_t* const bytes = bytes_;
    const size_t limit = std::min(kMaxMatch, count_ - pos);
    // Candidates lie in [pos - 32768, pos): one unsigned comparison tells a
    // usable one from an empty link (-1) or one too far back.
    const size_t windowStart = pos > kWindowSize ? pos - kWindowSize : 0;
    const size_t span = pos - windowStart;
    Match best;
    // Only a candidate that also agrees at the byte where the best match
    // ends, and on the eight before it, can be longer: the others need no
    // full compare, whose end is hard to predict.
    uint8_t next = bytes[pos];
    size_t candidate = positionOf(c_.triples[hash].latest);
    size_t tries = 0;
    const uint8_t v = bytes[pos];
    if (candidate + 1 == pos && pos > windowStart && bytes[pos - 1] == v && bytes[pos + 1] == v &&
        bytes[pos + 2] == v) {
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
        candidate = positionOf(c_.tripleLink[(pos - 1 - skipped) & kPositionMask]);
    }
    const size_t firstTry = tries;
    for (; tries < kMaxCandidates; ++tries) {
        const size_t offset = candidate - windowStart;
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
        candidate = positionOf(c_.tripleLink[start & kPositionMask]);
    }
    visits += tries - firstTry;
    return best;
}

template <size_t kMaxCandidates>
Match Matcher<kMaxCandidates>::longestAlongQuads(size_t pos, size_t hash) {
    const uint8_t* const bytes = bytes_;
    const size_t limit = std::min(kMaxMatch, count_ - pos);
    const size_t windowStart = pos > kWindowSize ? pos - kWindowSize : 0;
    const size_t span = pos - windowStart;
    if (limit < 4) return nearestTriple(pos, windowStart, positionOf(c_.triples[hash].latest));
    Match best;
    size_t candidate = positionOf(c_.quads[deflateQuadHash(bytes + pos)]);
    const uint8_t v = bytes[pos];
    if (positionOf(c_.triples[hash].latest) + 1 == pos && pos > windowStart && bytes[pos - 1] == v &&
        bytes[pos + 1] == v && bytes[pos + 2] == v) {
        // A run, as in longestAlongTriples.
        best = {matchLength(bytes + pos - 1, bytes + pos, limit), 1};
        if (best.length >= limit) return best;
        if (best.length > 3) {
            // pos's four bytes are the run's too: the run's positions come
            // first on the four-byte chain.
            const size_t most = std::min(kMaxCandidates - 1, pos - 1 - windowStart);
            const size_t skipped = runBefore(bytes + pos - 1, v, most);
            if (skipped == most) return best;  // out of tries or out of the window
            candidate = positionOf(c_.quadLink[(pos - 1 - skipped) & kPositionMask].before);
        }
    }
    // Every candidate on the four-byte chain matches at least four bytes:
    // only one that also agrees at the byte where the best match ends, and
    // on the eight before it, can be longer.
    const uint32_t quad = loadQuad(bytes + pos);
    const uint32_t inserted = c_.triples[hash].inserted;
    size_t bestLength = std::max<size_t>(best.length, 3);
    for (size_t steps = 0;; ++steps) {
        const size_t offset = candidate - windowStart;
        if (offset >= span) break;
        if (steps == kMaxQuadSteps) {
            size_t visits = 0;
            return longestAlongTriples(pos, hash, visits);
        }
        const size_t start = windowStart + offset;
        const Chains::QuadLink link = c_.quadLink[start & kPositionMask];
        if (loadQuad(bytes + start) == quad) {
            // The same three bytes, so the same three-byte hash: its count
            // says how many candidates come before this one.
            if (inserted - link.rank > kMaxCandidates) break;
            if (bytes[start + bestLength] == bytes[pos + bestLength] &&
                (bestLength < 8 || sameWord(bytes + start + bestLength - 8, bytes + pos + bestLength - 8))) {
                const size_t length = matchLength(bytes + start, bytes + pos, limit);
                if (length > bestLength) {
                    bestLength = length;
                    best = {length, pos - start};
                    if (length >= limit) break;  // nothing can be longer
                }
            }
        }
        candidate = positionOf(link.before);
    }
    if (best.length >= kMinMatch) return best;
    // No candidate matches four bytes: the nearest that matches three wins.
    return nearestTriple(pos, windowStart, positionOf(c_.triples[hash].latest));
}

// The first candidate from `candidate` on whose three bytes equal pos's.
template <size_t kMaxCandidates>
Match Matcher<kMaxCandidates>::nearestTriple(size_t pos, size_t windowStart, size_t candidate) const {
    const uint8_t* const bytes = bytes_;
    const size_t span = pos - windowStart;
    for (size_t tries = 0; tries < kMaxCandidates; ++tries) {
        const size_t offset = candidate - windowStart;
        if (offset >= span) break;
        const size_t start = windowStart + offset;
        if (bytes[start] == bytes[pos] && bytes[start + 1] == bytes[pos + 1] && bytes[start + 2] == bytes[pos + 2])
            return {kMinMatch, pos - start};
        candidate = positionOf(c_.tripleLink[start & kPositionMask]);
    }
    return {};
}

// A search at pos reads at most kMaxMatch bytes from pos on, and the
// hashes after a match the three bytes from its end on.
constexpr size_t kLookAhead = kMaxMatch + 8;
// Bytes asked of an input at once, so that it is asked seldom.
constexpr size_t kInputStep = 65536;
// Inputs from this size on may be parsed on two threads.
constexpr size_t kSplitMinimum = size_t{1} << 20;
constexpr size_t kNever = std::numeric_limits<size_t>::max();

// Tokens into the stream.
struct BitSink {
    BitWriter& writer;
    void literal(size_t, uint8_t byte) { putLiteralLength(writer, byte); }
    void match(size_t, size_t length, size_t distance) {
        putLength(writer, static_cast<unsigned>(length));
        putDistance(writer, static_cast<unsigned>(distance));
    }
};

// The later part's stream, written by the second thread into a buffer of
// its own. For the tokens that start within the first kMeetingWindow bytes
// of the part it keeps where each starts in the input (a bit per position)
// and in the stream, which are the places the first thread can take over
// from.
class LaterStream {
public:
    void open(size_t first) {
        first_ = first;
        starts_.assign(kMeetingWindow / 64, 0);
        bitAt_.clear();
    }
    void literal(size_t pos, uint8_t byte) {
        note(pos);
        putLiteralLength(writer_, byte);
    }
    void match(size_t pos, size_t length, size_t distance) {
        note(pos);
        putLength(writer_, static_cast<unsigned>(length));
        putDistance(writer_, static_cast<unsigned>(distance));
    }
    // Flushes the stream; false when its buffer failed.
    bool close() {
        bitCount_ = writer_.bitCount();
        writer_.flushBits();
        return !bytes_.failed();
    }

    bool withinWindow(size_t pos) const { return pos - first_ < kMeetingWindow; }
    // Whether a token starts at pos, a position within the window.
    bool startsAt(size_t pos) const {
        const size_t bit = pos - first_;
        return (starts_[bit / 64] >> (bit % 64)) & 1;
    }
    // Appends the stream from the token that starts at pos to `writer`.
    void appendFrom(size_t pos, BitWriter& writer) const {
        writer.appendBits(bytes_.data(), bitAt_[indexAt(pos)], bitCount_);
    }

private:
    // Reaching well past its start without meeting a token start of the
    // second thread means the parses do not fall into step here; the first
    // thread then parses on alone.
    static constexpr size_t kMeetingWindow = 65536;

    void note(size_t pos) {
        const size_t bit = pos - first_;
        if (bit >= kMeetingWindow) return;
        starts_[bit / 64] |= uint64_t{1} << (bit % 64);
        bitAt_.push_back(writer_.bitCount());
    }
    size_t indexAt(size_t pos) const {
        const size_t bit = pos - first_;
        size_t index = 0;
        for (size_t w = 0; w < bit / 64; ++w) index += static_cast<size_t>(std::popcount(starts_[w]));
        const uint64_t below = bit % 64 ? starts_[bit / 64] << (64 - bit % 64) : 0;
        return index + static_cast<size_t>(std::popcount(below));
    }

    size_t first_ = 0;
    std::vector<uint64_t> starts_;
    std::vector<uint64_t> bitAt_;
    ByteBuffer bytes_;
    BitWriter writer_{bytes_};
    uint64_t bitCount_ = 0;
};

// Parses bytes[pos, count) greedily into `sink`. Every position before pos
// must be in the matcher's chains and the bytes a search at pos reads must
// be ready. Whenever pos reaches pace.checkAt, pace.check(pos) makes more
// input ready and moves checkAt on, or says to stop here.
template <typename MatcherType, typename Sink, typename Pace>
void parseGreedily(MatcherType& matcher, const uint8_t* bytes, size_t pos, size_t count, Sink& sink, Pace& pace) {
    const size_t hashable = matcher.hashable();
    size_t hash = pos < hashable ? hashAt(bytes, pos) : 0;  // of pos, while pos < hashable
    while (pos < count) {
        if (pos >= pace.checkAt && !pace.check(pos)) return;
        Match match;
        if (pos < hashable) {
            match = matcher.longestMatch(pos, hash);
            matcher.insert(pos, hash);
        }
        if (match.length < kMinMatch) {
            sink.literal(pos, bytes[pos]);
            ++pos;
            if (pos < hashable) hash = nextHash(hash, bytes[pos + 2]);
            continue;
        }
        sink.match(pos, match.length, match.distance);
        const size_t end = pos + match.length;
        if (match.length > MatcherType::kMostInsertedMatch) {
            // A quick matcher leaves the positions inside a long match out
            // of the chains: text repeats whole phrases, and the phrase
            // itself is found again from its start.
            pos = end;
            if (pos < hashable) hash = hashAt(bytes, pos);
            continue;
        }
        // Every position inside the match goes into the chains too.
        const size_t insertEnd = std::min(end, hashable);
        size_t p = pos + 1;
        if (match.distance == 1 && match.length > 4) {
            // A run of one byte value from pos - 1 to end: the positions
            // whose four bytes all lie in it.
            const size_t runLast = end - 4;
            matcher.insertRun(pos + 1, runLast, hash);
            p = runLast + 1;
        }
        if (p < insertEnd) hash = matcher.insertRange(p, insertEnd, hash);
        pos = end;
        if (pos < hashable) hash = nextHash(hash, bytes[pos + 2]);
    }
}

// Keeps the input ready for the searches.
class InputPace {
public:
    InputPace(DeflateInput* input, size_t count) : input_(input), count_(count) {}

    size_t checkAt = 0;

    bool check(size_t pos) {
        refresh(pos);
        return true;
    }

protected:
    // Makes the bytes a search at pos reads ready; gives the position where
    // more must be asked for.
    size_t refresh(size_t pos) {
        if (input_ && ready_ < count_ && pos + kLookAhead > ready_)
            ready_ = input_->makeReady(std::min(count_, pos + kLookAhead + kInputStep));
        if (!input_) ready_ = count_;
        if (ready_ >= count_) checkAt = kNever;
        else checkAt = ready_ >= kLookAhead ? ready_ - kLookAhead + 1 : 0;
        return checkAt;
    }

private:
    DeflateInput* input_;
    size_t count_;
    size_t ready_ = 0;
};

// The later part of a large input, compressed on a thread of its own while
// the first thread compresses the earlier part. The matches found at a
// position depend only on the bytes, so both parse alike wherever their
// tokens start at the same position: once the first thread reaches a token
// start of the second, the second's stream from there on finishes the
// stream.
//
// The second thread starts halfway through the input. With tables of its
// own it puts the 32 KB before its start into its chains, and parses to
// the end as the input becomes ready.
class LaterPart {
public:
    LaterPart(Chains& chains, const uint8_t* bytes, size_t count, DeflateInput* input)
        : chains_(chains), bytes_(bytes), count_(count), input_(input) {}
    ~LaterPart() { join(); }
    LaterPart(const LaterPart&) = delete;
    LaterPart& operator=(const LaterPart&) = delete;

    bool startThread() {
        try {
            thread_ = std::thread([this] { parse(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void join() {
        if (thread_.joinable()) thread_.join();
    }

    // Where the second thread starts: halfway. When the input is made while
    // it is compressed, the second thread waits for the bytes before its
    // start, but they come faster than they are compressed.
    static size_t startOf(size_t count) { return count / 2; }
    size_t start() const { return startOf(count_); }
    // True once the second thread has given up (memory ran out).
    bool givenUp() const { return givenUp_.load(std::memory_order_acquire); }
    // Waits until the second thread has finished; false when it gave up.
    bool waitUntilParsed() {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return state_ != State::parsing; });
        return state_ == State::parsed;
    }
    const LaterStream& stream() const { return stream_; }

private:
    enum class State { parsing, parsed, givenUp };

    void parse() {
        State outcome = State::parsed;
        try {
            parseLaterPart();
        } catch (const std::bad_alloc&) {
            outcome = State::givenUp;
        }
        if (outcome == State::givenUp) givenUp_.store(true, std::memory_order_release);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = outcome;
        }
        finished_.notify_all();
    }

    void parseLaterPart() {
        const size_t start = startOf(count_);
        stream_.open(start);
        InputPace pace(input_, count_);
        pace.check(start);
        Matcher<kThoroughCandidates> matcher(chains_, bytes_, count_);
        matcher.startAt(start);
        parseGreedily(matcher, bytes_, start, count_, stream_, pace);
        if (!stream_.close()) throw std::bad_alloc();
    }

    Chains& chains_;
    const uint8_t* bytes_;
    const size_t count_;
    DeflateInput* input_;
    std::thread thread_;
    std::atomic<bool> givenUp_{false};
    std::mutex mutex_;
    std::condition_variable finished_;
    State state_ = State::parsing;
    LaterStream stream_;
};

// The first thread's pace: besides keeping the input ready, it waits at
// the second thread's start until the second has finished, then stops at
// the first position where a token of the second starts.
class SharedPace : public InputPace {
public:
    SharedPace(DeflateInput* input, size_t count, LaterPart& later) : InputPace(input, count), later_(later) {}

    bool check(size_t pos) {
        const size_t inputAt = refresh(pos);
        if (alone_) return true;
        if (later_.givenUp()) {
            alone_ = true;
            return true;
        }
        const size_t start = later_.start();
        if (pos < start) {
            checkAt = std::min(inputAt, start);
            return true;
        }
        if (!parsed_) {
            if (!later_.waitUntilParsed()) {
                alone_ = true;
                return true;
            }
            parsed_ = true;
        }
        if (!later_.stream().withinWindow(pos)) {
            alone_ = true;
            return true;
        }
        if (later_.stream().startsAt(pos)) {
            meetsAt = pos;
            return false;
        }
        checkAt = pos + 1;  // looks again at the next token
        return true;
    }

    size_t meetsAt = kNever;

private:
    LaterPart& later_;
    bool alone_ = false;
    bool parsed_ = false;
};

template <size_t kMaxCandidates>
void compressWithMatches(BitWriter& writer, Chains& chains, const uint8_t* bytes, size_t count, DeflateInput* input,
                         Chains* helperChains) {
    Matcher<kMaxCandidates> matcher(chains, bytes, count);
    BitSink sink{writer};
    // The second thread parses as thoroughly as the PNG writer does.
    if (kMaxCandidates == kThoroughCandidates && helperChains && count >= kSplitMinimum) {
        LaterPart later(*helperChains, bytes, count, input);
        if (later.startThread()) {
            SharedPace pace(input, count, later);
            pace.check(0);
            parseGreedily(matcher, bytes, 0, count, sink, pace);
            later.join();
            if (pace.meetsAt != kNever) later.stream().appendFrom(pace.meetsAt, writer);
            return;
        }
    }
    InputPace pace(input, count);
    pace.check(0);
    parseGreedily(matcher, bytes, 0, count, sink, pace);
}

void putLiterals(BitWriter& writer, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) putLiteralLength(writer, bytes[i]);
}

}  // namespace

void BitWriter::appendBits(const uint8_t* bytes, uint64_t from, uint64_t to) {
    // To the source's next byte boundary, then four bytes at a time.
    if (from % 8 && from < to) {
        const int count = static_cast<int>(std::min<uint64_t>(8 - from % 8, to - from));
        putBits(static_cast<uint32_t>(bytes[from / 8] >> (from % 8)), count);
        from += static_cast<uint64_t>(count);
    }
    for (; to - from >= 32; from += 32) {
        const uint8_t* at = bytes + from / 8;
        putBits(uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24, 32);
    }
    for (; from < to; from += 8) putBits(bytes[from / 8], static_cast<int>(std::min<uint64_t>(8, to - from)));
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

// Any spread of the four bytes serves: equal bytes are compared anyway, the
// hash only keeps unequal ones off a chain.
size_t deflateQuadHash(const uint8_t* fourBytes) { return (loadQuad(fourBytes) * 0x9E3779B1u) >> (32 - kQuadHashBits); }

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

DeflateTables::DeflateTables() = default;
DeflateTables::~DeflateTables() = default;
DeflateTables::DeflateTables(DeflateTables&&) noexcept = default;
DeflateTables& DeflateTables::operator=(DeflateTables&&) noexcept = default;

bool DeflateTables::allocate() {
    // Left unset: a stream sets whatever of the chains it reads before it
    // reads it (see Matcher), and most pictures touch little of the window.
    if (!chains_) chains_.reset(new (std::nothrow) Chains);
    return chains_ != nullptr;
}

namespace {

void deflateFrom(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables, DeflateInput* input,
                 DeflateTables* helperTables, DeflateEffort effort = DeflateEffort::thorough) {
    // Chain entries are 32-bit positions; a larger input goes out unmatched.
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || !tables.allocate()) {
        if (input) input->makeReady(count);
        deflateLiteralsOnly(stream, bytes, count);
        return;
    }
    Chains& chains = *tables.chains();
    Chains* helperChains = helperTables && helperTables->allocate() ? helperTables->chains() : nullptr;
    BitWriter writer(stream);
    startFixedBlock(writer);
    if (effort == DeflateEffort::quick)
        compressWithMatches<kQuickCandidates>(writer, chains, bytes, count, input, nullptr);
    else compressWithMatches<kThoroughCandidates>(writer, chains, bytes, count, input, helperChains);
    finishBlock(writer);
}

}  // namespace

void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables) {
    deflateFrom(stream, bytes, count, tables, nullptr, nullptr);
}

void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables, DeflateEffort effort) {
    deflateFrom(stream, bytes, count, tables, nullptr, nullptr, effort);
}

void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count, DeflateTables& tables, DeflateInput& input,
                  DeflateTables* helperTables) {
    deflateFrom(stream, bytes, count, tables, &input, helperTables);
}

void deflateFixed(ByteBuffer& stream, const uint8_t* bytes, size_t count) {
    DeflateTables tables;
    deflateFixed(stream, bytes, count, tables);
}

}  // namespace tolvane
