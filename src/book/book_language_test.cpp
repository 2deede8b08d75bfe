#include "book/book_language.h"

#include <gtest/gtest.h>

#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::LoadedBook;

// A built book with a national-language record of the given length appended
// to its image, holding country and code page after the 6-byte head; the
// header points at it (or at recordOffset, when given).
Bytes bookWithLanguageRecord(uint16_t country, uint16_t codePage, uint16_t length, uint32_t recordOffset = 0) {
    BookBuilder builder;
    builder.addPanel("One", 1, {builder.slot().word("x").add()});
    Bytes image = builder.build();
    uint32_t at = static_cast<uint32_t>(image.size());
    Bytes record = {static_cast<uint8_t>(length),
                    0,
                    0,
                    0,
                    0,
                    1,
                    static_cast<uint8_t>(country),
                    static_cast<uint8_t>(country >> 8),
                    static_cast<uint8_t>(codePage),
                    static_cast<uint8_t>(codePage >> 8)};
    record.resize(length < record.size() ? record.size() : length, 0);
    image.insert(image.end(), record.begin(), record.end());
    if (recordOffset) at = recordOffset;
    for (int k = 0; k < 4; ++k) image[0x53 + static_cast<size_t>(k)] = static_cast<uint8_t>(at >> (8 * k));
    image[0x57] = static_cast<uint8_t>(length);
    image[0x58] = static_cast<uint8_t>(length >> 8);
    return image;
}

struct LanguageCase {
    uint16_t country;
    uint16_t codePage;
    uint16_t length;
    uint32_t recordOffset;
    const char* tag;
};

// The country codes of the shared books (DEUTSCH.INF 49, FRANCAIS.INF 33,
// ss_ru.HLP 7, ss_zh_TW.HLP 88, ss_hu.HLP 36, pm3.inf 1), a country of
// several languages, and records that are cut short or lie outside the file.
TEST(BookLanguage, TagFromTheCountryCodeOfTheNationalLanguageRecord) {
    const LanguageCase cases[] = {
        {49, 850, 12, 0, "de"}, {33, 850, 12, 0, "fr"}, {7, 866, 12, 0, "ru"},         {88, 950, 12, 0, "zh-TW"},
        {36, 852, 12, 0, "hu"}, {1, 850, 84, 0, "en"},  {358, 850, 84, 0, "fi"},       {41, 850, 12, 0, ""},
        {999, 850, 12, 0, ""},  {49, 850, 7, 0, ""},    {49, 850, 12, 0xFFFFFF00, ""},
    };
    for (const LanguageCase& c : cases) {
        LoadedBook loaded(bookWithLanguageRecord(c.country, c.codePage, c.length, c.recordOffset));
        EXPECT_EQ(bookLanguageTag(loaded.book), c.tag) << c.country << " in " << c.length << " bytes";
    }
}

TEST(BookLanguage, ABookWithoutARecordHasNoTag) {
    BookBuilder builder;
    builder.addPanel("One", 1, {builder.slot().word("x").add()});
    LoadedBook loaded(builder.build());
    EXPECT_EQ(bookCountryCode(loaded.book), 0);
    EXPECT_EQ(bookLanguageTag(loaded.book), "");
}

}  // namespace
}  // namespace tolvane
