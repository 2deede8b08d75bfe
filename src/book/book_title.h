#pragma once
// The name a reader knows a book by. Help books often leave the header's
// title empty; new output formats (reading site, e-book) need a name all the
// same, and every one of them must give the same name.

#include <string>

#include "book/book.h"
#include "text/code_page.h"

namespace tolvane {

// The header's title when it holds more than blanks, else the title of the
// first contents entry that has one, else fileName. UTF-8, HTML-escaped with
// quotes escaped, so it may stand in text and in attribute values.
std::string readerTitleHtml(const Book& book, const CodePage& codePage, const std::string& fileName);
// The same from its parts, for a book that is not loaded: the header's
// title and the first entry title that shows anything (nullptr for none),
// both raw.
std::string readerTitleHtml(const char* headerTitle, const char* firstEntryTitle, const CodePage& codePage,
                            const std::string& fileName);

// True when the text holds a character other than blanks and control bytes.
bool hasVisibleText(const char* text);

}  // namespace tolvane
