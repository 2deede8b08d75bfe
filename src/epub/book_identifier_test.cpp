#include "epub/book_identifier.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace tolvane {
namespace {

uint64_t xxh64Of(const std::string& text, uint64_t seed = 0) {
    return xxh64(reinterpret_cast<const uint8_t*>(text.data()), text.size(), seed);
}

// Values of xxHash's own xxhsum (-H1) and library (with seeds), lengths
// below and above a stripe of 32 bytes.
TEST(BookIdentifier, Xxh64OfKnownTexts) {
    EXPECT_EQ(xxh64Of(""), 0xef46db3751d8e999ull);
    EXPECT_EQ(xxh64Of("abc"), 0x44bc2cf5ad770999ull);
    EXPECT_EQ(xxh64Of("Nobody inspects the spammish repetition"), 0xfbcea83c8a378bf1ull);
    EXPECT_EQ(xxh64Of(std::string(1000, 'a')), 0x56e43b712eda4223ull);
    EXPECT_EQ(xxh64Of(std::string(100, '\0')), 0x17bb1103c92c502full);
    EXPECT_EQ(xxh64Of("Nobody inspects the spammish repetition", 20141025), 0xce06936136852706ull);
    EXPECT_EQ(xxh64Of("abc", 1), 0xbea9ca8199328908ull);
    EXPECT_EQ(xxh64Of("", 1), 0xd5afba1336a3be4bull);
}

TEST(BookIdentifier, IsAVersion8UuidOfTheBytes) {
    const std::string id = bookIdentifier(reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_TRUE(std::regex_match(
        id, std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    // The first half is the hash with seed 0, its version nibble set.
    EXPECT_EQ(id.substr(9, 18), "44bc2cf5-ad77-8999");
    EXPECT_EQ(id, bookIdentifier(reinterpret_cast<const uint8_t*>("abc"), 3));
    EXPECT_NE(id, bookIdentifier(reinterpret_cast<const uint8_t*>("abd"), 3));
}

}  // namespace
}  // namespace tolvane
