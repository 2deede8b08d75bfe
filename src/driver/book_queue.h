#pragma once
// Converts the books of a directory run on several threads while the run
// reads as if they were converted one after another: each book collects its
// console lines and log text in its report, and the reports are completed
// and taken in strictly in book order.

#include <cstdint>
#include <string>
#include <vector>

#include "site/reading_site.h"

namespace tolvane {

struct RunContext;

struct BookTask {
    std::string path;
    std::string folderName;  // the book's folder name (outputFolderName)
    std::string outputDir;
    uint64_t size = 0;  // of the book file: larger books are started first
};

struct BookTally {
    int converted = 0;
    int upToDate = 0;  // left as they were by an update run (-u)
    int skipped = 0;
    std::vector<LibraryBook> library;  // with -M, the line of every converted book, in book order
};

// Converts the books on `jobs` threads (at least 1; 1 converts them one by
// one on this thread with the console written as it comes). Among the books
// a thread may start, it starts the largest, so that a large book late in
// the folder does not convert alone at the end. Each book's lines start
// with "[n/count] path"; on a terminal a progress line follows the lines of
// the books taken in. A book that ends the run (FatalExit)
// ends it once the books before it are taken in; books after it are not
// taken in. Books with the same output folder never convert at once.
BookTally convertBooks(RunContext& runContext, const std::vector<BookTask>& tasks, unsigned jobs);

}  // namespace tolvane
