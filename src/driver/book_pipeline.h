#pragma once
// Converts one book file into one folder of HTML files.

#include <string>

namespace tolvane {

struct BookReport;
struct LibraryBook;
struct RunContext;

// Converts the book with a report of its own and then takes the report in:
// its collected console text, its lost output, and the counters the next
// book starts from. True when the book was converted, false when it was
// skipped (only in a directory run; elsewhere every failure ends the run).
// libraryLine, when given, receives the book's line on the library page of
// a reading site (-M) once the book is converted.
bool convertBook(RunContext& ctx, const std::string& bookPath, const std::string& outputDir,
                 LibraryBook* libraryLine = nullptr);

// The conversion itself: it only reads the run, and everything the book
// changes is its own, told through its report (and libraryLine). outputDir
// empty: a folder named after the book.
bool convertBookWith(BookReport& report, const RunContext& ctx, const std::string& bookPath,
                     const std::string& outputDir, LibraryBook* libraryLine = nullptr);

}  // namespace tolvane
