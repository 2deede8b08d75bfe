/*
 * Builds small books with a national-language record, or without one, and checks the tag that
 * bookLanguageTag gives. bookWithRecord() patches the header's pointer and length, so a test can
 * also make them disagree with the record.
 */
#include "book/book_language.h"

#include <gtest/gtest.h>

#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;

// A book whose header points at a national-language record of these bytes
// (pointer and length as given, or at the record itself).
Bytes bookWithRecord(const Bytes& record, int64_t offset = -1, int length = -1) {
    // A negative offset or length stands for the true one. The offset is 64 bits wide so that it
    // can hold any 32-bit file position beside -1.
    BookBuilder builder;
    builder.addPanel("One", 1, {builder.slot().word("x").add()});
    builder.extra = record;
    builder.build();  // to learn where the record goes
    // Known only after the first build; the second build below carries the patched header.
    const uint32_t at = offset < 0 ? builder.layout.extra : static_cast<uint32_t>(offset);
    const uint16_t size = static_cast<uint16_t>(length < 0 ? record.size() : static_cast<size_t>(length));
    // Both fields are written low byte first, as the reader expects them.
    builder.patch(0x53,
                  {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16),
                   static_cast<uint8_t>(at >> 24)});
    builder.patch(0x57, {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)});
    return builder.build();
}

Bytes record(uint16_t country, uint16_t codePage = 850) {
    // length, type, format, a reserved byte; country, code page; reserved
    return {0x0C,
            0x00,
            0x00,
            0x00,
            0x00,
            0x01,
            static_cast<uint8_t>(country),
            static_cast<uint8_t>(country >> 8),
            static_cast<uint8_t>(codePage),
            static_cast<uint8_t>(codePage >> 8),
            0x00,
            0x00};
}

TEST(BookLanguage, TheCountryOfTheRecordNamesTheLanguage) {
    // 300 and 0 are not in the country table and must give an empty tag.
    const struct {
        uint16_t country;
        const char* tag;
    } cases[] = {{1, "en-US"}, {49, "de"}, {7, "ru"}, {88, "zh-TW"}, {358, "fi"}, {972, "he"}, {300, ""}, {0, ""}};
    for (const auto& c : cases) {
        testing::LoadedBook loaded(bookWithRecord(record(c.country)));
        EXPECT_EQ(bookLanguageTag(loaded.book), c.tag) << c.country;
    }
}

TEST(BookLanguage, NoRecordOrOneOutsideTheFileNamesNone) {
    BookBuilder plain;
    plain.addPanel("One", 1, {plain.slot().word("x").add()});
    EXPECT_EQ(bookLanguageTag(testing::LoadedBook(plain.build()).book), "");
    // The pointer lies far beyond the end of the small book.
    EXPECT_EQ(bookLanguageTag(testing::LoadedBook(bookWithRecord(record(49), 0x7FFFFFF0)).book), "");
    // The country takes bytes 6 and 7 of the record, so 8 is the shortest usable length and 7 just
    // misses it.
    EXPECT_EQ(bookLanguageTag(testing::LoadedBook(bookWithRecord(record(49), -1, 7)).book), "");
    // The pointer is right, but a length of 400 reaches past the end of the file.
    EXPECT_EQ(bookLanguageTag(testing::LoadedBook(bookWithRecord(record(49), -1, 400)).book), "");
}

}  // namespace
}  // namespace tolvane
