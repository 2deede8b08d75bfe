#include "book/book_language.h"

namespace tolvane {

namespace {

// Where the header keeps the national-language record, and the record's head
// before the country code (its size, type and format bytes).
constexpr uint64_t languageRecordOffsetAt = 0x53;
constexpr uint64_t languageRecordLengthAt = 0x57;
constexpr uint64_t countryCodeInRecord = 6;

// OS/2 country codes (mostly the telephone codes) and the language their
// books are written in. Countries of several languages alike (Belgium 32,
// Switzerland 41) are left out: a wrong tag is worse than none.
struct CountryLanguage {
    uint16_t country;
    const char* tag;
};
constexpr CountryLanguage countryLanguages[] = {
    {1, "en"},   {2, "fr-CA"},   {3, "es"},      {7, "ru"},   {27, "en"},    {30, "el"},    {31, "nl"},  {33, "fr"},
    {34, "es"},  {36, "hu"},     {38, "sr"},     {39, "it"},  {40, "ro"},    {42, "cs"},    {43, "de"},  {44, "en"},
    {45, "da"},  {46, "sv"},     {47, "nb"},     {48, "pl"},  {49, "de"},    {52, "es"},    {54, "es"},  {55, "pt-BR"},
    {56, "es"},  {57, "es"},     {58, "es"},     {60, "ms"},  {61, "en"},    {62, "id"},    {64, "en"},  {65, "en"},
    {66, "th"},  {81, "ja"},     {82, "ko"},     {84, "vi"},  {86, "zh-CN"}, {88, "zh-TW"}, {90, "tr"},  {351, "pt"},
    {353, "en"}, {354, "is"},    {355, "sq"},    {358, "fi"}, {359, "bg"},   {370, "lt"},   {371, "lv"}, {372, "et"},
    {375, "be"}, {380, "uk"},    {381, "sr"},    {385, "hr"}, {386, "sl"},   {389, "mk"},   {420, "cs"}, {421, "sk"},
    {785, "ar"}, {852, "zh-HK"}, {886, "zh-TW"}, {972, "he"},
};

}  // namespace

uint16_t bookCountryCode(const Book& book) {
    ByteReader image = book.reader();
    uint32_t offset = image.u32(languageRecordOffsetAt);
    uint16_t length = image.u16(languageRecordLengthAt);
    if (offset == 0 || length < countryCodeInRecord + 2 || !image.contains(offset, length)) return 0;
    return image.u16(uint64_t{offset} + countryCodeInRecord);
}

std::string languageTagOfCountry(uint16_t countryCode) {
    for (const CountryLanguage& known : countryLanguages)
        if (known.country == countryCode) return known.tag;
    return {};
}

std::string bookLanguageTag(const Book& book) { return languageTagOfCountry(bookCountryCode(book)); }

}  // namespace tolvane
