#pragma once
// How much a run tells about its work: -v and -V raise it.

#include <cstdint>

namespace tolvane {

enum class LogLevel : uint8_t {
    quiet = 0,        // the run's and each book's main lines
    verbose = 1,      // -v: progress of every page and picture
    veryVerbose = 2,  // -V: dumps of the book's tables, trace comments in the pages
};

}  // namespace tolvane
