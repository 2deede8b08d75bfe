#pragma once
// The reading site (-M): what it keeps of a book while its pages are written
// (every entry's name and title, every panel's body), and the files it makes
// from that at the end: the contents tree and the search index as scripts, the
// search page, the style sheet with the book's fonts, and the library page of
// a directory run.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

struct Book;
struct ExtendedData;
struct PageHeadInfo;
class OutputFile;

// One TOC entry as the sidebar and the search page need it.
struct ReadingEntry {
    std::string pageName;
    std::string titleHtml;  // escaped, as in the pages
    int level = 0;
    int parent = -1;      // effective parent entry, -1 for none
    bool listed = false;  // has a line on the contents page
};

struct ReadingBook {
    std::vector<ReadingEntry> entries;
    // The body of every panel page (what the panel renderer wrote), one
    // behind the other in one buffer: panel i ends at bodyEnds[i].
    std::string bodies;
    std::vector<size_t> bodyEnds;

    size_t panelCount() const { return bodyEnds.size(); }
    std::string_view body(size_t i) const {
        size_t start = i ? bodyEnds[i - 1] : 0;
        return std::string_view(bodies).substr(start, bodyEnds[i] - start);
    }
    // Ends the body written into bodies since the last one ended.
    void endBody() { bodyEnds.push_back(bodies.size()); }
    // Adds a whole body at once.
    void addBody(std::string_view html) {
        bodies += html;
        endBody();
    }
};

// One converted book, for the library page of a directory run.
struct LibraryBook {
    std::string titleHtml;
    std::string folder;
    std::string contentsHref;  // relative to the output root
    size_t pages = 0;
};

// The text a reader sees in a piece of page HTML: tags and comments dropped,
// entity references decoded, white space collapsed to single blanks.
std::string visibleText(std::string_view html);
void appendVisibleText(std::string& out, std::string_view html);

// text as a JavaScript string literal, quotes included, that is also a JSON
// string; safe inside a script file whatever the book holds.
void appendScriptString(std::string& out, std::string_view text);

// "<book>_toc.js": the book's title and every entry, as data for the sidebar.
// The data behind "=" and before the closing ";" read as JSON (for checks).
std::string contentsScriptText(const ReadingBook& book, std::string_view bookTitleHtml, std::string_view bookHref);

// "<book>_search.js": the visible text of every panel, by entry number.
std::string searchIndexText(const ReadingBook& book);

// The reading site's style rules, written behind those of tolvane.css: the
// fixed rules, then the book's fonts sized relative to the body text.
std::string readingStyleText(const Book& book, const ExtendedData& extended);

// Entry numbers by page name, made once per book for the lookups below; it
// refers to the book's entries, which must stay as they are while it is used.
using PageNumbers = std::unordered_map<std::string_view, size_t>;
PageNumbers pageNumbers(const ReadingBook& book);

// The entries that the automatic links of a panel body open (the panels a
// help window shows beside this one), in the order they appear.
std::vector<size_t> automaticLinkTargets(std::string_view panelHtml, const PageNumbers& pages);

// The panels that automatic links open, each under its title with a link to
// its own page, for the page of the panel that opens them.
std::string openedPanelsHtml(const std::vector<size_t>& targets, const ReadingBook& book);

// The search page "<book>_search.html"; head carries the book and the index.
void writeSearchPage(OutputFile& page, const PageHeadInfo& head, std::string_view bookTitleHtml);

// The library page of a directory run: every book with its title, folder and
// number of pages, with a filter by title and a search over every book (whose
// indexes it loads only when there is something to find). missingBooksHtml
// follows the list of books.
std::string libraryPageText(const std::vector<LibraryBook>& books, const std::string& buildTime,
                            std::string_view missingBooksHtml = {});

}  // namespace tolvane
