#pragma once
// The navigation bar that every panel page starts with: links to the
// contents, index and whole-book pages, to the entries before, above and
// after, and the trail of the entries above.

#include <cstddef>
#include <string_view>

namespace tolvane {

struct Book;
class CodePage;
struct ContentsHierarchy;
class OutputFile;
struct SiteWords;

// The bar of TOC entry i; names and titles come from the hierarchy when it
// holds them, else from the entries themselves. With words (-M) its labels
// are in the book's language, the links say where they lead (REL) and the
// bar is named for screen readers. ebookHref, when given, adds a link to the
// book's e-book beside the whole book.
void writeNavigationBar(OutputFile& page, const Book& book, const CodePage& codePage,
                        const ContentsHierarchy& hierarchy, size_t i, const SiteWords* words = nullptr,
                        std::string_view ebookHref = {});

// With -M, Back, Up and Next once more at the foot of the page.
void writePageFootBar(OutputFile& page, const Book& book, const CodePage& codePage, const ContentsHierarchy& hierarchy,
                      size_t i, const SiteWords& words);

}  // namespace tolvane
