#pragma once
// Converts one book file into one folder of HTML files.

#include <string>

#include "log/console.h"

namespace tolvane {

struct BookReport;
struct ConversionStats;
struct LibraryBook;
struct RunContext;
struct StampedBook;

// Converts the book with a report of its own, completes the report and
// takes it in (see below). True when the book was converted, false when it
// was skipped (only in a directory run; elsewhere every failure ends the
// run). libraryLine, when given, receives the book's line on the library
// page of a reading site (-M) once the book is converted, or from its
// stamp when an update run (-u) leaves its folder as it is; then the report
// says so in upToDate (when given) and the result is true. label: how a
// quiet run (-q) names the book on its line, the book's path when empty.
bool convertBook(RunContext& runContext, const std::string& bookPath, const std::string& outputDir,
                 LibraryBook* libraryLine = nullptr, const std::string& label = {}, bool* upToDate = nullptr);

// The conversion itself: it only reads the run, and everything the book
// changes is its own, told through its report (and libraryLine). Its counters start from
// zero, and its summary and log wait for completeBookReport. outputDir
// empty: a folder named after the book.
bool convertBookWith(BookReport& report, const RunContext& runContext, const std::string& bookPath,
                     const std::string& outputDir, LibraryBook* libraryLine = nullptr);

// What the report of a book tells whose folder an update run (-u) found up
// to date, from the folder's stamp: a line, the book's references to other
// books and its line on the library page. name: the book's folder name.
void reportUpToDateBook(BookReport& report, const std::string& name, const StampedBook& stamp,
                        LibraryBook* libraryLine);

// What of a book depends on the books before it, done once they are done:
// unless its counters started afresh (with a log) they carry on from
// `carried`, the counters the book before it ended with; then its summary
// and its log, appended to the log file. Books converted at once are
// completed in book order, so the log and the running totals are those of
// books converted one after another.
void completeBookReport(BookReport& report, const RunContext& runContext, const ConversionStats& carried);

// Takes in a completed report: its line of a quiet run, its collected
// console text, its lost output, the counters the next book carries on
// from, and its references to books the run does not hold.
void takeInReport(RunContext& runContext, BookReport& report);

// The console a book's report starts with: the run's, or with -q a quiet
// one that collects, so that the book's line can come first.
Console bookConsole(const RunContext& runContext);

}  // namespace tolvane
