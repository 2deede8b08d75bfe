#pragma once
// The index page: one list item per index record in file order, nested by the
// record levels, each linking to the panel it points at.

namespace tolvane {

struct Book;
class OutputFolder;
struct RunContext;
struct PageHeadInfo;

// Writes "<book>_index.html" into the folder when the book has an index table.
void writeIndexPage(RunContext& ctx, OutputFolder& folder, const Book& book, const PageHeadInfo& head);

}  // namespace tolvane
