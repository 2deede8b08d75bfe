#include "png/checksums.h"

#include <array>

namespace tolvane {

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr uint32_t kAdlerModulus = 65521;
// The largest run of bytes whose sums cannot overflow 32 bits before they
// are reduced (the same bound zlib uses).
constexpr size_t kAdlerRun = 5552;

}  // namespace

uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count) {
    static constexpr std::array<uint32_t, 256> table = makeCrcTable();
    uint32_t c = ~crc;
    for (size_t i = 0; i < count; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t crc32(const uint8_t* bytes, size_t count) { return crc32Update(0, bytes, count); }

uint32_t adler32(const uint8_t* bytes, size_t count) {
    uint32_t s1 = 1;
    uint32_t s2 = 0;
    while (count > 0) {
        size_t run = count < kAdlerRun ? count : kAdlerRun;
        count -= run;
        for (; run > 0; --run) {
            s1 += *bytes++;
            s2 += s1;
        }
        s1 %= kAdlerModulus;
        s2 %= kAdlerModulus;
    }
    return (s2 << 16) | s1;
}

}  // namespace tolvane
