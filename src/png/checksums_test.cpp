/*
 * Checks both checksums against fixed values and against zlib, whose functions are called with a
 * leading :: because they share their names with the ones under test. The inputs are chosen for
 * the places where the fast loops could go wrong: piece borders, leftover bytes and sums near
 * overflow.
 */
#include "png/checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace {

const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The seed fixes the sequence, so a failure comes back with the same bytes.
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

struct KnownValue {
    std::string text;
    uint32_t crc;
    uint32_t adler;
};

TEST(ChecksumsTest, KnownValues) {
    // Adler-32 of "abc" by hand: the low half is 1 + 97 + 98 + 99 = 295 = 0x0127, the high half 98
    // + 196 + 295 = 589 = 0x024D.
    const KnownValue cases[] = {
        {"", 0x00000000u, 0x00000001u},          {"IEND", 0xAE426082u, 0x02D70121u},
        {"123456789", 0xCBF43926u, 0x091E01DEu}, {"Wikipedia", 0xADAAC02Eu, 0x11E60398u},
        {"abc", 0x352441C2u, 0x024D0127u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crc32(bytesOf(c.text), c.text.size()), c.crc) << c.text;
        EXPECT_EQ(adler32(bytesOf(c.text), c.text.size()), c.adler) << c.text;
    }
}

TEST(ChecksumsTest, CrcContinuesAcrossPieces) {
    const std::vector<uint8_t> bytes = randomBytes(10000, 1);
    const uint32_t whole = crc32(bytes.data(), bytes.size());
    // 0 and the full size make one piece empty; 1 and 4 end inside an eight-byte step.
    for (size_t split : {size_t{0}, size_t{1}, size_t{4}, size_t{5000}, bytes.size()}) {
        uint32_t first = crc32(bytes.data(), split);
        EXPECT_EQ(crc32Update(first, bytes.data() + split, bytes.size() - split), whole) << split;
    }
}

// Long inputs of large bytes push the sums towards overflow between the
// reductions; zlib's own checksums are the reference.
TEST(ChecksumsTest, AgreesWithZlibOnLongInputs) {
    // A full run of 4096 bytes of 0xFF has a weighted sum of 255 * 4096 * 4097 / 2 = 2139617280,
    // just below the signed 32-bit limit of 2147483647.
    std::vector<uint8_t> allOnes(3'000'000, 0xFF);
    // 1000003 is 3 more than a multiple of 8, so the CRC also ends in its byte-by-byte loop.
    std::vector<uint8_t> noise = randomBytes(1'000'003, 7);
    for (const auto* input : {&allOnes, &noise}) {
        const uInt size = static_cast<uInt>(input->size());
        EXPECT_EQ(crc32(input->data(), input->size()), ::crc32(0, input->data(), size));
        EXPECT_EQ(adler32(input->data(), input->size()), ::adler32(1, input->data(), size));
    }
}

// Eight bytes are folded in at a time: every length and starting point,
// across the eight-byte steps and the bytes left over, gives zlib's CRC.
TEST(ChecksumsTest, CrcAgreesWithZlibAtEveryLengthAndStart) {
    const std::vector<uint8_t> bytes = randomBytes(300, 11);
    for (size_t start = 0; start < 9; ++start)
        for (size_t length = 0; start + length <= bytes.size(); ++length)
            ASSERT_EQ(crc32(bytes.data() + start, length), ::crc32(0, bytes.data() + start, static_cast<uInt>(length)))
                << start << " " << length;
}

}  // namespace
}  // namespace tolvane
