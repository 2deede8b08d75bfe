#pragma once
// The reading site's own words (Contents, Back, Next, Search ...) in the
// book's language, so that a German book's pages do not speak English around
// its text. One table serves the pages and, through a script, the site script.

#include <string>
#include <string_view>

namespace tolvane {

struct Book;
class CodePage;

// The language of the book's pages: its national-language record's, else the
// language its code page is made for, else English.
std::string pageLanguage(const Book& book, const CodePage& codePage);

enum class SiteWord {
    contents,
    index,
    wholeBook,
    back,
    up,
    next,
    search,
    searchBook,
    skipToText,
    untitledPage,  // "{book}" and "{n}" stand for the book's title and the page's number
    pageBar,
    pageFoot,
    searchNeedsScript,
    filterIndex,
    letters,
    library,
    typeWords,
    noPage,     // "{q}" stands for the query
    onePage,    // "{q}"
    manyPages,  // "{n}" and "{q}"
    moreResults,
    copy,
    copied,
    noEntry,
    searching,
    linkToSection,
    ebook,
    count
};

// The words of the language of a BCP 47 tag ("de", "zh-TW" ...): its own
// where the table has them, else English.
struct SiteWords {
    std::string_view language;  // the tag of the table chosen ("en" for English)
    const char* const* words;
    std::string_view operator[](SiteWord word) const { return words[static_cast<int>(word)]; }
};
SiteWords siteWordsFor(std::string_view languageTag);

// The words as the script "window.tolvaneWords={...};" for the site script.
std::string siteWordsScript(const SiteWords& words);

// "{book}, page {n}" filled in; bookTitleHtml is HTML and stays as it is.
std::string untitledPageName(const SiteWords& words, std::string_view bookTitleHtml, size_t number);

}  // namespace tolvane
