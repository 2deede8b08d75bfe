#pragma once
// The index page: one list item per index record in file order, nested by the
// record levels, each linking to the panel it points at.

#include <cstddef>
#include <string>
#include <vector>

namespace tolvane {

struct Book;
struct BookReport;
class CodePage;
class OutputFolder;
struct PageHeadInfo;
struct RenderOptions;

// An index term and the entry it leads to, for the reading site's search.
struct IndexTerm {
    size_t entry = 0;
    std::string textHtml;
};

// Writes "<book>_index.html" into the folder when the book has an index
// table; the report takes its progress line, warnings and lost output. With
// head.modern it is the reading site's page (letters, a filter); terms, when
// given, takes every term that leads to a panel. listCopy, when given,
// receives the plain list of terms (for the e-book's index).
void writeIndexPage(OutputFolder& folder, BookReport& report, const RenderOptions& options, const CodePage& codePage,
                    const Book& book, const PageHeadInfo& head, std::vector<IndexTerm>* terms = nullptr,
                    std::string* listCopy = nullptr);

}  // namespace tolvane
