/*
 * Turns bytes into a 128-bit MurmurHash3 value and writes it as hexadecimal text. The hash takes
 * the input in 16-byte blocks, then the remaining bytes, then the length. The text form and the
 * piece builder stand on top of it: a caller joins pieces into one string and digests that.
 */
#include "platform/content_digest.h"

#include <algorithm>
#include <charconv>

namespace tolvane {

namespace {

constexpr uint64_t c1 = 0x87c37b91114253d5ull;
constexpr uint64_t c2 = 0x4cf5ad432745937full;

// n must lie between 1 and 63: with 0 the right shift would be by 64, which the language leaves
// undefined.
constexpr uint64_t rotateLeft(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

// Written out, so that the compiler makes one load of it on a little-endian host.
uint64_t littleEndian64(const uint8_t* p) {
    return uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24 | uint64_t{p[4]} << 32 |
        uint64_t{p[5]} << 40 | uint64_t{p[6]} << 48 | uint64_t{p[7]} << 56;
}

uint64_t finalMix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

uint64_t mixFirst(uint64_t k) { return rotateLeft(k * c1, 31) * c2; }
uint64_t mixSecond(uint64_t k) { return rotateLeft(k * c2, 33) * c1; }

}  // namespace

Digest128 murmur3x64(const uint8_t* bytes, size_t count, uint32_t seed) {
    uint64_t h1 = seed, h2 = seed;
    const size_t blocks = count / 16;
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* block = bytes + 16 * b;
        h1 ^= mixFirst(littleEndian64(block));
        h1 = rotateLeft(h1, 27) + h2;
        h1 = h1 * 5 + 0x52dce729;
        h2 ^= mixSecond(littleEndian64(block + 8));
        h2 = rotateLeft(h2, 31) + h1;
        h2 = h2 * 5 + 0x38495ab5;
    }
    // The last 1 to 15 bytes, the first eight into k1, the rest into k2.
    const uint8_t* tail = bytes + 16 * blocks;
    const size_t rest = count % 16;
    uint64_t k1 = 0, k2 = 0;
    // Reads from the last byte back, so the earlier byte ends up lower. With rest 11, bytes 10, 9
    // and 8 make k2 = tail[8] | tail[9] << 8 | tail[10] << 16, and the next loop puts bytes 7 to 0
    // into k1.
    for (size_t i = rest; i > 8; --i) k2 = k2 << 8 | tail[i - 1];
    for (size_t i = std::min<size_t>(rest, 8); i > 0; --i) k1 = k1 << 8 | tail[i - 1];
    if (rest > 8) h2 ^= mixSecond(k2);
    if (rest > 0) h1 ^= mixFirst(k1);
    // The inputs {1} and {1, 0} both give k1 = 1; only the length tells them apart.
    h1 ^= count;
    h2 ^= count;
    h1 += h2;
    h2 += h1;
    h1 = finalMix(h1);
    h2 = finalMix(h2);
    h1 += h2;
    h2 += h1;
    return {h1, h2};
}

void appendDigestPiece(std::string& text, std::string_view piece) {
    // Room for the 20 digits of the largest 64-bit size, so to_chars cannot run out of space.
    char length[24];
    text += piece;
    text += '\0';
    text.append(length, std::to_chars(length, length + sizeof length, piece.size()).ptr);
    text += '\n';
}

std::string contentDigest(const uint8_t* bytes, size_t count) {
    const Digest128 digest = murmur3x64(bytes, count);
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // Digit i counts from the low end, so the highest digit comes first: low = 0x1f gives 'f'
        // at 15 and '1' at 14.
        text[static_cast<size_t>(15 - i)] = digits[(digest.low >> (4 * i)) & 15];
        text[static_cast<size_t>(31 - i)] = digits[(digest.high >> (4 * i)) & 15];
    }
    return text;
}

}  // namespace tolvane
