#pragma once
// The cross-book index of a run: built from the books of the resource
// folder before any book converts, or, in an update run (-u) of a folder
// whose books are as they were, taken from the index stamp at the output
// root. That stamp holds what the index was made from (the books of the
// resource folder with their sizes, times and file identities, the input and
// resource folders and -c) and what indexing them printed; written once
// every book of an update run is done, it says that the books' own stamps
// were checked against that index. While it holds, a run reads neither the
// books nor their index again: it builds the index only when a book needs
// converting.

#include <string>
#include <vector>

#include "resindex/resource_index.h"

namespace tolvane {

struct RunContext;

inline constexpr const char* indexStampName = "tolvane-index.stamp";

struct IndexStamp {
    std::string inputs;  // indexInputs of the run that wrote it
    int indexedFiles = 0;
    int booksWithResources = 0;
    unsigned long entries = 0;
    std::vector<ResourceIndex::IndexedBook> books;  // as indexing listed them
};

std::string indexStampText(const IndexStamp& stamp);
// False when the text is not a whole index stamp of this format.
bool readIndexStamp(std::string_view text, IndexStamp& stamp);

// Indexes the resource folder, printing a line per book and the totals, or
// takes all that from the index stamp (see above). Ends the run when the
// folder cannot be read.
void prepareRunIndex(RunContext& runContext);
// Builds the index that prepareRunIndex took from the stamp, when a book is
// to be converted after all; silent, as its lines are printed.
void ensureRunIndex(RunContext& runContext);
// Once every book is done: the index stamp of an update run of a folder that
// built its index and lost no output. Not when a book of the resource folder
// was written so recently that its times cannot tell a later write.
void writeIndexStamp(RunContext& runContext);

// The folder the run's own files go into (the library page, the index
// stamp): the output folder, else the start location.
std::string outputRoot(const RunContext& runContext);

}  // namespace tolvane
