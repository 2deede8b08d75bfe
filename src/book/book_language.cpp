#include "book/book_language.h"

namespace tolvane {

namespace {

// The header points at the record (u32 at 0x53) and gives its length (u16 at
// 0x57); after a head of six bytes the record holds the country code, the
// international dialling code that OS/2 names countries by.
constexpr uint64_t kRecordOffsetField = 0x53;
constexpr uint64_t kRecordLengthField = 0x57;
constexpr uint64_t kCountryInRecord = 6;

struct CountryLanguage {
    uint16_t country;
    const char* tag;
};

// By country code.
constexpr CountryLanguage kCountries[] = {
    {1, "en-US"},  {2, "fr-CA"}, {3, "es-419"},  {7, "ru"},     {20, "ar-EG"}, {30, "el"},    {31, "nl"},
    {32, "nl-BE"}, {33, "fr"},   {34, "es"},     {36, "hu"},    {38, "sr"},    {39, "it"},    {40, "ro"},
    {41, "de-CH"}, {42, "cs"},   {43, "de-AT"},  {44, "en-GB"}, {45, "da"},    {46, "sv"},    {47, "nb"},
    {48, "pl"},    {49, "de"},   {52, "es-MX"},  {54, "es-AR"}, {55, "pt-BR"}, {61, "en-AU"}, {64, "en-NZ"},
    {66, "th"},    {81, "ja"},   {82, "ko"},     {84, "vi"},    {86, "zh-CN"}, {88, "zh-TW"}, {90, "tr"},
    {351, "pt"},   {352, "lb"},  {353, "en-IE"}, {354, "is"},   {355, "sq"},   {356, "mt"},   {358, "fi"},
    {359, "bg"},   {370, "lt"},  {371, "lv"},    {372, "et"},   {375, "be"},   {380, "uk"},   {381, "sr"},
    {384, "hr"},   {385, "hr"},  {386, "sl"},    {389, "mk"},   {421, "sk"},   {785, "ar"},   {886, "zh-TW"},
    {972, "he"},
};

}  // namespace

std::string bookLanguageTag(const Book& book) {
    const ByteReader image = book.reader();
    const uint32_t offset = image.u32(kRecordOffsetField);
    const uint16_t length = image.u16(kRecordLengthField);
    if (offset == 0 || length < kCountryInRecord + 2 || !image.contains(offset, length)) return "";
    const uint16_t country = image.u16(offset + kCountryInRecord);
    for (const CountryLanguage& entry : kCountries)
        if (entry.country == country) return entry.tag;
    return "";
}

}  // namespace tolvane
