#pragma once
// The conversion log is appended to a file named on the command line; a slip
// there must never make the converter write into a book. This decides
// whether a log path may be opened at all.

#include <string>
#include <vector>

#include "platform/files.h"

namespace tolvane {

// Why the log may not be written to logPath, as the console line that
// follows the "not writable" warning; nullptr when it may. A path is refused
// when it leads to a book (its file starts with the book signature) or to
// one of the files this run reads as books (runBooks).
const char* logTargetRefusal(const std::string& logPath, const std::vector<files::FileIdentity>& runBooks);

}  // namespace tolvane
