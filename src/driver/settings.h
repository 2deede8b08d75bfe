#pragma once
// The run-wide options: read from the command line and completed once before
// the first book (input, mode, log path, resource folder); from then on they
// are only read.

#include <string>

#include "log/log_level.h"

namespace tolvane {

// Paths and option values hold at most this many characters.
constexpr size_t maxPathLength = 259;

struct Settings {
    std::string inputPath;
    std::string outputDir;
    bool frames = false;
    bool repeatTitle = false;
    LogLevel logLevel = LogLevel::quiet;
    int lineWidth = 70;
    int codePage = 850;
    bool codePageGiven = false;  // -c: every book is converted in codePage
    bool rebuildGrids = true;
    // -M: the reading site (viewport, sidebar, search, library page).
    bool modern = false;
    // -E: every book also as one EPUB file.
    bool epub = false;
    std::string logFile;
    std::string resourceDir;
    bool batchMode = false;
    // Books converted at once in a directory run (-j); 0 until the run
    // chooses the number of cores.
    unsigned jobs = 0;
    // -u: a book whose folder already holds what this run would write there
    // is not converted again (src/driver/update_stamp.h).
    bool update = false;
    // -q: one line per book and the run's summary; warnings and errors show.
    bool quietConsole = false;

    // The code page -c gives every book, or 0 when each book chooses its own.
    int commandLineCodePage() const { return codePageGiven ? codePage : 0; }

    // Every option that changes what a book's conversion writes, as text.
    // The update stamp (-u) records it, so that a book converted with other
    // options is converted again: an option that changes output gets its
    // entry here. Options that change only the console, the log or the
    // speed (-q, -v, -L, -j, -u) have none; -V has one, as it writes trace
    // comments into the pages.
    std::string outputOptionsText() const {
        std::string text = "c";
        text += std::to_string(commandLineCodePage());
        text += " w";
        text += std::to_string(lineWidth);
        if (frames) text += " F";
        if (repeatTitle) text += " T";
        if (!rebuildGrids) text += " t";
        if (modern) text += " M";
        if (epub) text += " E";
        if (logLevel == LogLevel::veryVerbose) text += " V";
        return text;
    }
};

}  // namespace tolvane
