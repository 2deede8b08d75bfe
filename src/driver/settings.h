#pragma once
// The run-wide options from the command line and the start location.

#include <string>

namespace tolvane {

// Paths and option values hold at most this many characters.
constexpr size_t maxPathLength = 259;

struct Settings {
    std::string inputPath;
    std::string outputDir;
    bool frames = false;
    bool repeatTitle = false;
    int logLevel = 0;
    int lineWidth = 70;
    int codePage = 850;
    bool rebuildGrids = true;
    // -M: the reading site (viewport, sidebar, search, library page).
    bool modern = false;
    std::string logFile;
    std::string resourceDir;
    bool batchMode = false;
    // The absolute directory the process started in; empty until recorded.
    std::string startLocation;
    int indexedFiles = 0;
    unsigned long indexEntries = 0;
};

}  // namespace tolvane
