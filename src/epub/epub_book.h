#pragma once
// The epub subsystem writes each book also as one EPUB 3 file (-E).
//
// What the e-book keeps of a book while its pages are written: the XHTML
// form of every panel, which the HTML stream feeds while the panel is
// rendered, the panel's contents entry, and the index as the index page
// lists it. Once the book is done, writeEpub makes "<book>.epub" from that:
// content documents in contents order, the navigation document, the index,
// the pictures, the style sheet and the package, in a ZIP of our own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/xhtml_normaliser.h"

namespace tolvane {

struct Book;
struct BookReport;
class CodePage;
struct ContentsHierarchy;
struct ExtendedData;
class OtherBooks;
class OutputFolder;
struct TocEntry;

struct EpubPanel {
    std::string pageName;
    std::string titleHtml;  // escaped, as in the pages
    uint8_t level = 1;
    bool hidden = false;
    size_t end = 0;  // where its XHTML ends in EpubBook::xhtml()
};

class EpubBook {
public:
    EpubBook() : normaliser_(xhtml_) {}
    EpubBook(const EpubBook&) = delete;
    EpubBook& operator=(const EpubBook&) = delete;

    // The XHTML form of the panel being rendered: the HTML stream's xhtml.
    XhtmlNormaliser& panelStream() { return normaliser_; }
    // Ends the panel rendered since the last one ended.
    void endPanel(const TocEntry& entry);

    // The index page's list as the index page writes it (HTML).
    std::string indexHtml;

    const std::vector<EpubPanel>& panels() const { return panels_; }
    std::string_view panelXhtml(size_t i) const {
        size_t start = i ? panels_[i - 1].end : 0;
        return std::string_view(xhtml_).substr(start, panels_[i].end - start);
    }

private:
    std::string xhtml_;
    XhtmlNormaliser normaliser_;
    std::vector<EpubPanel> panels_;
};

// What the e-book takes from the book's conversion besides its panels.
struct EpubSources {
    const Book& book;
    const CodePage& codePage;
    const ExtendedData& extended;
    const ContentsHierarchy& hierarchy;  // may be empty
    const OtherBooks& otherBooks;        // the titles of books that links lead into
    std::string fileName;                // the book's file name, without folders
    std::string buildTime;               // "2023-11-14 22:13:20" (UTC with SOURCE_DATE_EPOCH)
};

// The file name of a book's e-book.
std::string epubFileName(const Book& book);

// Writes the e-book into the folder. A file that cannot be created or
// written completely is lost output, told through the report.
void writeEpub(const EpubBook& epub, const EpubSources& sources, OutputFolder& folder, BookReport& report);

}  // namespace tolvane
