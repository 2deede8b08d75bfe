#pragma once
// The driver subsystem is the program: the command line, runs over one book or a folder, each book's pipeline.
//
// The program's run: read the command line, record the start location, build
// the cross-book index when one is wanted, and convert one book or every book
// of a directory.

namespace tolvane {

struct RunContext;

// Returns the exit code: 0 after a completed run, 1 after a usage or fatal
// error, or when an output file could not be written completely.
int runProgram(int argc, const char* const* argv, RunContext& runContext);

}  // namespace tolvane
