#pragma once
// The language a book is written in, from its national-language record, as a
// BCP 47 tag: pages declare it (lang, xml:lang) and the reading site picks its
// own words by it.

#include <cstdint>
#include <string>

#include "book/book.h"

namespace tolvane {

// The country code of the book's national-language record (0 when the book
// has none or it lies outside the file).
uint16_t bookCountryCode(const Book& book);

// The language of a country code, "de" for 49, "zh-TW" for 88, "en" for 1;
// empty for a code this table does not know or that stands for several
// languages alike.
std::string languageTagOfCountry(uint16_t countryCode);

// The book's language tag ("de", "ru", "zh-TW", "en" ...), empty when unknown.
std::string bookLanguageTag(const Book& book);

}  // namespace tolvane
