#pragma once
// The language a book is written in, for formats that declare one (an
// e-book must): the country of the book's national-language record.

#include <string>

#include "book/book.h"

namespace tolvane {

// A BCP 47 tag ("de", "zh-TW") from the country code of the book's
// national-language record; empty when the book has no such record or its
// country is not known.
std::string bookLanguageTag(const Book& book);

}  // namespace tolvane
