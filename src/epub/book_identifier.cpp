/*
 * Hashes a book's bytes twice with XXH64, under seeds 0 and 1, and writes the two 64-bit results
 * as the 16 bytes of a UUID. The hash takes stripes of 32 bytes in four lanes, then the tail in
 * steps of 8, 4 and 1 bytes, then a final mix.
 */
#include "epub/book_identifier.h"

#include <bit>
#include <cstring>

namespace tolvane {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// bits must lie between 1 and 63, since a shift by 64 is undefined.
uint64_t rotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// Little-endian whatever the host's order.
uint64_t load64(const uint8_t* p) {
    uint64_t value;
    // memcpy lets p have any alignment.
    std::memcpy(&value, p, 8);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}
uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t round(uint64_t accumulator, uint64_t input) { return rotateLeft(accumulator + input * kPrime2, 31) * kPrime1; }

uint64_t mergeRound(uint64_t hash, uint64_t accumulator) { return (hash ^ round(0, accumulator)) * kPrime1 + kPrime4; }

}  // namespace

uint64_t xxh64(const uint8_t* bytes, size_t count, uint64_t seed) {
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + count;
    uint64_t hash;
    if (count >= 32) {
        uint64_t v1 = seed + kPrime1 + kPrime2, v2 = seed + kPrime2, v3 = seed, v4 = seed - kPrime1;
        for (; end - p >= 32; p += 32) {
            v1 = round(v1, load64(p));
            v2 = round(v2, load64(p + 8));
            v3 = round(v3, load64(p + 16));
            v4 = round(v4, load64(p + 24));
        }
        hash = rotateLeft(v1, 1) + rotateLeft(v2, 7) + rotateLeft(v3, 12) + rotateLeft(v4, 18);
        hash = mergeRound(mergeRound(mergeRound(mergeRound(hash, v1), v2), v3), v4);
    } else {
        hash = seed + kPrime5;
    }
    // At most 31 bytes remain here. A text of 39 bytes takes one stripe and leaves 7: no step of
    // 8, one of 4 and three single bytes.
    hash += count;
    for (; end - p >= 8; p += 8) hash = rotateLeft(hash ^ round(0, load64(p)), 27) * kPrime1 + kPrime4;
    if (end - p >= 4) {
        hash = rotateLeft(hash ^ (load32(p) * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
    }
    for (; p < end; ++p) hash = rotateLeft(hash ^ (*p * kPrime5), 11) * kPrime1;
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

std::string bookIdentifier(const uint8_t* bytes, size_t count) {
    const uint64_t halves[2] = {xxh64(bytes, count, 0), xxh64(bytes, count, 1)};
    uint8_t id[16];
    // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0, then i = 8 starts the second
    // hash at 56 again. So the hex digits read like the hash itself.
    for (int i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(halves[i / 8] >> (56 - 8 * (i % 8)));
    // Only the upper four bits change: for "abc" this byte goes from 09 to 89.
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x80);  // version 8
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);  // the variant of RFC 9562
    static const char hex[] = "0123456789abcdef";
    std::string text = "urn:uuid:";
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex[id[i] >> 4];
        text += hex[id[i] & 15];
    }
    return text;
}

}  // namespace tolvane
