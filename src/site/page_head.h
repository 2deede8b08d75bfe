#pragma once
// The site subsystem writes the pages around the panels: heads, navigation bars, the index page, the style sheet.
//
// The head block that every page of a book starts with, and its closing text.

#include <string>

#include "site/site_words.h"

namespace tolvane {

class OutputFile;

struct PageHeadInfo {
    std::string bookNameHref;  // the book name, ready for an HREF value
    int tocCount = 0;
    std::string buildTime;
    // The reading site (-M): the viewport and its scripts.
    bool modern = false;
    // A script that only this page loads, before the site's own (the search
    // index on the search page); empty for none.
    std::string pageScript;
    // With -M: the book's language (lang), its title for the top bar, and the
    // site's words in that language.
    std::string language = "en";
    std::string bookTitleHtml;
    SiteWords words = siteWordsFor("en");
    // The library page of a directory run, from the book's folder; empty for
    // none. Then the top bar also shows the book's folder name (HTML), which
    // tells apart books of the same title.
    std::string libraryHref;
    std::string folderHtml;
};

// title is HTML-safe UTF-8; windowText a plain keyword list (may be empty).
void writePageHead(OutputFile& file, const PageHeadInfo& info, const char* title, const char* windowText,
                   bool wholeBook);
void writePageEnd(OutputFile& file);

// With -M, the page's main part, where the skip link leads; nothing without.
void writeMainStart(OutputFile& file, const PageHeadInfo& info);
void writeMainEnd(OutputFile& file, const PageHeadInfo& info);

}  // namespace tolvane
