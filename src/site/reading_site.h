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

#include "site/index_page.h"
#include "site/word_index.h"

namespace tolvane {

struct Book;
struct ColoursUsed;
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
    // The book's index terms with the entries they lead to.
    std::vector<IndexTerm> terms;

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
    std::string language;  // BCP 47
    // The book's share of the library's search.
    BookWordIndex words;
    std::string ebookHref = {};  // the book's e-book (-E), relative to the output root, or empty
    // For an update run (-u): what identifies the words (a digest of their
    // text), and the file that holds them when they are not in `words` (a
    // book the run left as it was).
    std::string wordsDigest = {};
    std::string wordsPath = {};
};

// A file or folder name (UTF-8 from the file system) as HTML text, fit for
// attribute values too.
std::string escapedName(std::string_view name);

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

// "<book>_search.js": the visible text of every panel, by entry number, and
// the index terms with their entries.
std::string searchIndexText(const ReadingBook& book);

// The reading site's style rules, written behind those of tolvane.css: the
// fixed rules, then the book's fonts sized relative to the body text.
std::string readingStyleText(const Book& book, const ExtendedData& extended);

// The reading site's rules for the colours the book's panels used that not
// every sheet has, written behind usedColourRules: black text is the page's
// text colour, in dark mode too.
std::string readingUsedColourRules(const ColoursUsed& used);

// Entry numbers by page name, made once per book for the lookups below; it
// refers to the book's entries, which must stay as they are while it is used.
using PageNumbers = std::unordered_map<std::string_view, size_t>;
PageNumbers pageNumbers(const ReadingBook& book);

// The entries that the automatic links of a panel body open (the panels a
// help window shows beside this one), in the order they appear.
std::vector<size_t> automaticLinkTargets(std::string_view panelHtml, const PageNumbers& pages);

// The panel body without the automatic links whose panels its page shows in
// place: the link's text (a stub such as "t1") would stand there for nothing.
std::string withoutOpeningLinks(std::string_view panelHtml, const PageNumbers& pages);

// The panel body with every picture named for those who cannot see it (the
// renderer names them all "Picture"): by its caption, the line under it in
// a lines block, else by the panel's title.
std::string withPictureNames(std::string_view panelHtml, std::string_view panelTitleHtml);

// The panels that automatic links open, each under its title with a link to
// its own page, for the page of the panel that opens them.
std::string openedPanelsHtml(const std::vector<size_t>& targets, const ReadingBook& book);

// The search page "<book>_search.html"; head carries the book, its words and
// the index script.
void writeSearchPage(OutputFile& page, const PageHeadInfo& head);

// The library page of a directory run: every book with its title, folder and
// number of pages, with a filter by title and a search over every book
// through the index scripts in searchFolder (see word_index.h), of which
// keys names the prefixes. missingBooksHtml follows the list of books.
std::string libraryPageText(const std::vector<LibraryBook>& books, const std::string& buildTime,
                            std::string_view searchFolder, const std::vector<std::string>& keys,
                            std::string_view missingBooksHtml = {});

}  // namespace tolvane
