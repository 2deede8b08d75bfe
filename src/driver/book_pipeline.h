#pragma once
// Converts one book file into one folder of HTML files.

#include <string>

namespace tolvane {

struct RunContext;

// True when the book was converted, false when it was skipped (only in a
// directory run; elsewhere every failure ends the run).
bool convertBook(RunContext& ctx, const std::string& bookPath, const std::string& outputDir);

}  // namespace tolvane
