#pragma once
// The navigation bar that every panel page starts with: links to the
// contents, index and whole-book pages, to the entries before, above and
// after, and the trail of the entries above.

#include <cstddef>

namespace tolvane {

struct Book;
class CodePage;
struct ContentsHierarchy;
class OutputFile;

// The bar of TOC entry i; names and titles come from the hierarchy when it
// holds them, else from the entries themselves.
void writeNavigationBar(OutputFile& page, const Book& book, const CodePage& codePage,
                        const ContentsHierarchy& hierarchy, size_t i);

}  // namespace tolvane
