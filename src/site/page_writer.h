#pragma once
// Closing a written file: a file that could not be written completely is
// reported on the console and in the log, and makes the run end with code 1.

namespace tolvane {

class OutputFile;
struct RunContext;

void closePage(RunContext& ctx, OutputFile& file);

}  // namespace tolvane
