#pragma once
// The stamp an update run (-u) of a folder writes at the output root once
// every book is done, "tolvane-run.stamp": what the cross-book index was made
// from (the books of the resource and input folders with their sizes, times
// and file identities, the folders, -c, the version and build) and what indexing
// printed, the options and build time of the run, and each book's folder as
// the run left it: the size, times and identity of its stamp and what the run
// reports of the book. It says that every book's stamp was checked against
// that index. While the books and the options are as they were, the next
// update run looks at each book's stamp by its times only, and builds the
// index only when a book is to be converted after all; when some books
// changed but the index they make is the same, the other books' stamps are
// still known by their times.

#include <string>
#include <string_view>
#include <vector>

#include "driver/update_stamp.h"
#include "resindex/resource_index.h"

namespace tolvane {

inline constexpr const char* runStampName = "tolvane-run.stamp";
// With -M: the digest of what the library page and its search scripts were
// made from, written once they are.
inline constexpr const char* libraryStampName = "tolvane-library.stamp";

struct RunStamp {
    std::string inputs;       // the fingerprint of what the index is made from
    std::string indexDigest;  // ResourceIndex::contentDigest of the index made from it
    std::string options;
    std::string buildTime;
    int indexedFiles = 0;
    int booksWithResources = 0;
    unsigned long entries = 0;
    std::vector<ResourceIndex::IndexedBook> indexedBooks;  // as indexing listed them
    std::vector<StampedBook> books;                        // in book order
};

std::string runStampText(const RunStamp& stamp);
// False when the text is not a whole run stamp of this format.
bool readRunStamp(std::string_view text, RunStamp& stamp);

}  // namespace tolvane
