#include "platform/content_digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tolvane {
namespace {

void storeLittleEndian(uint64_t value, uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The check its author gives the function: the keys {}, {0}, {0, 1}, ...
// {0, ..., 254}, each with the seed 256 - length, their 256 digests hashed
// as one text with seed 0; the first four bytes of that, little-endian.
TEST(ContentDigest, MatchesTheAuthorsVerificationValue) {
    std::vector<uint8_t> key(256), digests(16 * 256);
    for (size_t i = 0; i < 256; ++i) {
        key[i] = static_cast<uint8_t>(i);
        Digest128 d = murmur3x64(key.data(), i, static_cast<uint32_t>(256 - i));
        storeLittleEndian(d.low, &digests[16 * i]);
        storeLittleEndian(d.high, &digests[16 * i + 8]);
    }
    Digest128 all = murmur3x64(digests.data(), digests.size(), 0);
    EXPECT_EQ(static_cast<uint32_t>(all.low), 0x6384BA69u);
}

TEST(ContentDigest, IsHexadecimalAndSeesEveryByte) {
    EXPECT_EQ(contentDigest(""), "00000000000000000000000000000000");
    const std::string text(100, 'x');
    const std::string digest = contentDigest(text);
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (size_t at : {0u, 15u, 16u, 63u, 96u, 99u}) {
        std::string changed = text;
        changed[at] = 'y';
        EXPECT_NE(contentDigest(changed), digest) << at;
    }
    EXPECT_NE(contentDigest(text.substr(0, 99)), digest);
}

}  // namespace
}  // namespace tolvane
