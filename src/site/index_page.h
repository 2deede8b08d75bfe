#pragma once
// The index page: one list item per index record in file order, nested by the
// record levels, each linking to the panel it points at.

#include <string>

namespace tolvane {

struct Book;
struct BookReport;
class CodePage;
class OutputFolder;
struct PageHeadInfo;
struct RenderOptions;

// Writes "<book>_index.html" into the folder when the book has an index
// table; the report takes its progress line, warnings and lost output.
// listCopy, when given, receives the list as the page holds it (for the
// e-book's index).
void writeIndexPage(OutputFolder& folder, BookReport& report, const RenderOptions& options, const CodePage& codePage,
                    const Book& book, const PageHeadInfo& head, std::string* listCopy = nullptr);

}  // namespace tolvane
