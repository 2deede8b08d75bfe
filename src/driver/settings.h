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

    // The code page -c gives every book, or 0 when each book chooses its own.
    int commandLineCodePage() const { return codePageGiven ? codePage : 0; }
};

}  // namespace tolvane
