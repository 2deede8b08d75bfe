#pragma once
// The cross-book index of a run: built from the books of the resource
// folder before any book converts, or, in an update run (-u) of a folder
// whose books are as the last update run found them, taken from that run's
// stamp (run_stamp.h): its lines printed from there, and the index built
// only when a book is to be converted after all.

#include <string>

namespace tolvane {

struct RunContext;

// Indexes the resource folder, printing a line per book and the totals, or
// takes all that from the run stamp (see above). Ends the run when the
// folder cannot be read.
void prepareRunIndex(RunContext& runContext);
// Builds the index that prepareRunIndex took from the stamp, for a book to
// be converted; silent, as its lines are printed.
void ensureRunIndex(RunContext& runContext);
// Once every book is done: the run stamp of an update run of a folder that
// lost no output, unless the last one holds as it is. Not when a book was
// written so recently that its times cannot tell a later write.
void writeRunStamp(RunContext& runContext);

// The folder the run's own files go into (the library page, the run stamp):
// the output folder, else the start location.
std::string outputRoot(const RunContext& runContext);

}  // namespace tolvane
