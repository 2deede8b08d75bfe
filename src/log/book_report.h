#pragma once
// What one book's conversion tells: its console lines, its statistics and
// warnings with its log text, and whether any of its output was lost. Every
// book has a report of its own, so that no book writes into what another
// book uses; the run driver takes in each report when its book is done.

#include <string>

#include "log/book_references.h"
#include "log/console.h"
#include "log/conversion_log.h"

namespace tolvane {

class OutputFile;

struct BookReport {
    // console: where the book's lines go (or a collecting one). The
    // counters start from zero.
    explicit BookReport(const Console& bookConsole) : console(bookConsole) {}

    Console console;
    ConversionLog log;
    // Set when a file could not be created or written completely, or the
    // book could not be converted in a directory run: the run then ends with
    // exit code 1.
    bool outputLost = false;
    // Set when the book was converted to its end: its summary is written
    // once the counters it carries on from are known.
    bool summaryDue = false;
    // References to other books, for the run's list of missing books.
    BookReferences references;
    // How the console names the book on its line of a quiet run (-q):
    // "[n/count] path", or the path of a single book.
    std::string label;
    // Set when an update run (-u) found the book's folder up to date: the
    // book was not converted again.
    bool upToDate = false;
    // The pictures the book's panels show, for its line of a quiet run.
    unsigned pictures = 0;
    // The book's line of a quiet run, made when its report is completed.
    std::string quietLine;

    // A file that could not be written completely (a page, the log, a PNG
    // file): a console line, a warning, and the output is lost.
    void reportIncompleteFile(const std::string& fileName);
    // A file that could not be created at all (error: the system's error
    // number): the same, with the system's reason.
    void reportUncreatedFile(const std::string& fileName, int error);
    // Closes a written file and reports it when it could not be written
    // completely.
    void closeFile(OutputFile& file);
    // Forgets what a conversion of the book told, for the book to be
    // converted again from its start with lines going to bookConsole.
    void startOver(const Console& bookConsole);
};

}  // namespace tolvane
