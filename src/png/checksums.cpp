#include "png/checksums.h"

#include <array>

namespace tolvane {

namespace {

// table[0] is the CRC of each byte value; table[k][n] is the CRC of byte n
// followed by k zero bytes, so that eight bytes are folded in with eight
// independent look-ups instead of a chain of eight dependent ones.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    CrcTables table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[0][n] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) table[k][n] = (table[k - 1][n] >> 8) ^ table[0][table[k - 1][n] & 0xFF];
    return table;
}

constexpr CrcTables kCrcTables = makeCrcTables();

uint32_t littleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr uint32_t kAdlerModulus = 65521;
constexpr size_t kAdlerWeightedRun = 4096;

// kAdlerWeightedRun down to 1.
constexpr std::array<int16_t, kAdlerWeightedRun> kAdlerWeights = [] {
    std::array<int16_t, kAdlerWeightedRun> weights{};
    for (size_t i = 0; i < kAdlerWeightedRun; ++i) weights[i] = static_cast<int16_t>(kAdlerWeightedRun - i);
    return weights;
}();

}  // namespace

uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count) {
    const CrcTables& t = kCrcTables;
    uint32_t c = ~crc;
    for (; count >= 8; bytes += 8, count -= 8) {
        const uint32_t low = c ^ littleEndian32(bytes);
        const uint32_t high = littleEndian32(bytes + 4);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
            t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (size_t i = 0; i < count; ++i) c = t[0][(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t crc32(const uint8_t* bytes, size_t count) { return crc32Update(0, bytes, count); }

uint32_t adler32(const uint8_t* bytes, size_t count) {
    // Over a run of n bytes b[i], s1 grows by the sum of the bytes and s2 by
    // n * s1 + the sum of (n - i) * b[i]. Both sums are one loop with no
    // dependence between bytes, which the compiler makes vector code of,
    // unlike the byte-by-byte form where each s2 waits for the s1 before.
    // The weights n - i come from a table; with at most 4096 bytes a run,
    // 16-bit weights and a 32-bit weighted sum cannot overflow.
    uint32_t s1 = 1;
    uint32_t s2 = 0;
    while (count > 0) {
        const size_t run = count < kAdlerWeightedRun ? count : kAdlerWeightedRun;
        const int16_t* weights = kAdlerWeights.data() + (kAdlerWeightedRun - run);
        uint32_t sum = 0;
        int32_t weighted = 0;
        for (size_t i = 0; i < run; ++i) {
            sum += bytes[i];
            weighted += weights[i] * static_cast<int16_t>(bytes[i]);
        }
        s2 = static_cast<uint32_t>((s2 + run * uint64_t{s1} + static_cast<uint32_t>(weighted)) % kAdlerModulus);
        s1 = static_cast<uint32_t>((s1 + sum) % kAdlerModulus);
        bytes += run;
        count -= run;
    }
    return (s2 << 16) | s1;
}

}  // namespace tolvane
