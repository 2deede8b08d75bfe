#include "epub/book_identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

std::string hexOf(const std::array<uint8_t, 20>& digest) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) out += {hex[b >> 4], hex[b & 15]};
    return out;
}

std::array<uint8_t, 20> sha1Of(const std::string& text) {
    return sha1(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The vectors of FIPS 180-4 and lengths around a block's padding.
TEST(BookIdentifier, Sha1OfKnownTexts) {
    EXPECT_EQ(hexOf(sha1Of("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hexOf(sha1Of("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexOf(sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hexOf(sha1Of(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
}

// The same UUIDs as Python's uuid.uuid5 with the namespace
// ea383a90-67e6-40c2-94cf-26c6b80e525d.
TEST(BookIdentifier, IsTheVersion5UuidOfTheBytes) {
    EXPECT_EQ(bookIdentifier(reinterpret_cast<const uint8_t*>("abc"), 3),
              "urn:uuid:f24b8579-56fa-5886-a777-8158d39f0c1b");
    EXPECT_EQ(bookIdentifier(nullptr, 0), "urn:uuid:8c6957e1-d905-5a9e-9fe2-c438ed0ed35b");
}

}  // namespace
}  // namespace tolvane
