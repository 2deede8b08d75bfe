#pragma once
// Closing a written file: a file that could not be written completely is
// reported on the console and in the log, and makes the run end with code 1.

#include <string>

namespace tolvane {

class OutputFile;
struct RunContext;

void closePage(RunContext& ctx, OutputFile& file);

// Reports any output file that could not be written completely (a page, the
// log, a PNG file): a console line, a warning, and exit code 1 for the run.
void reportIncompleteFile(RunContext& ctx, const std::string& fileName);

// Reports an output file that could not be created at all (error is the
// system's error number): the same console line, warning and exit code 1,
// with the system's reason.
void reportUncreatedFile(RunContext& ctx, const std::string& fileName, int error);

}  // namespace tolvane
