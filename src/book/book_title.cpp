/*
 * Picks the first text a reader could see among header title, contents entries and file name, and
 * returns it as escaped HTML. Visibility is tested on the raw text, and the chosen title is then
 * escaped and trimmed. Titles go through the book's code page, while file names keep their bytes
 * apart from characters that have an entity.
 */
#include "book/book_title.h"

#include "book/toc_entry.h"
#include "text/html_escape.h"

namespace tolvane {

// The cast matters where char is signed: 0x82 would be negative there and count as blank. text
// must not be null.
bool hasVisibleText(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) > 0x20) return true;
    return false;
}

namespace {

std::string trimmedEscape(const CodePage& codePage, const char* text) {
    char buffer[escapedSize(260)];
    escapeHtmlString(codePage, text, buffer, sizeof buffer, true);
    std::string escaped = buffer;
    size_t first = escaped.find_first_not_of(' ');
    size_t last = escaped.find_last_not_of(' ');
    // A text of spaces only gives npos, and substr would throw on that position.
    return first == std::string::npos ? std::string() : escaped.substr(first, last - first + 1);
}

// File names come from the file system, not from the book's code page: they
// are taken as UTF-8 and only escaped.
std::string escapeFileName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const char* entity = htmlEntity(static_cast<uint8_t>(c), true);
        if (entity) out += entity;
        else out += c;
    }
    return out;
}

}  // namespace

std::string readerTitleHtml(const Book& book, const CodePage& codePage, const std::string& fileName) {
    if (hasVisibleText(book.title)) return trimmedEscape(codePage, book.title);
    for (size_t i = 0; i < book.tocEntries.size(); ++i) {
        TocEntry entry;
        decodeTocEntry(book, codePage, i, entry);
        if (hasVisibleText(entry.rawTitle)) return trimmedEscape(codePage, entry.rawTitle);
    }
    return escapeFileName(fileName);
}

// Looks at one entry title only, so the caller has to skip blank ones beforehand.
std::string readerTitleHtml(const char* headerTitle, const char* firstEntryTitle, const CodePage& codePage,
                            const std::string& fileName) {
    if (headerTitle && hasVisibleText(headerTitle)) return trimmedEscape(codePage, headerTitle);
    if (firstEntryTitle && hasVisibleText(firstEntryTitle)) return trimmedEscape(codePage, firstEntryTitle);
    return escapeFileName(fileName);
}

}  // namespace tolvane
