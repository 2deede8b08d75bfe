#pragma once
// Everything the run holds: the options, the console, the cross-book index
// and what the run found out. While a book is converted the run is only
// read; the book changes nothing but its own state, the code page it is read
// in included, and its BookReport, which the driver takes in when the book
// is done.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "driver/index_cache.h"
#include "driver/run_stamp.h"
#include "driver/settings.h"
#include "log/console.h"
#include "log/conversion_log.h"
#include "log/missing_books.h"
#include "platform/files.h"
#include "resindex/resource_index.h"

namespace tolvane {

struct RunContext {
    Settings settings;
    Console console;
    ResourceIndex index;
    std::string buildTime;
    // The absolute directory the process started in; empty until recorded.
    std::string startLocation;
    // What indexing the resource folder found, for every book's log.
    int indexedFiles = 0;
    unsigned long indexEntries = 0;
    // Set when output was lost: a file that could not be created or written
    // completely, a book of a directory run that could not be converted. The
    // run then ends with exit code 1.
    bool outputLost = false;
    // The counters the next book starts from (see ConversionStats).
    ConversionStats carriedStats;
    // The books the run's books refer to that it does not hold.
    MissingBooks missingBooks;
    // Books converted, and books an update run (-u) found up to date.
    int booksConverted = 0;
    int booksUpToDate = 0;
    // With -u, the size and digest of every book the cross-book index read,
    // by path: a book found up to date is not read again. Filled before the
    // books convert, then only read.
    struct SeenBook {
        uint64_t size = 0;
        std::string digest;
    };
    std::unordered_map<std::string, SeenBook> seenBooks;
    // With -u in a folder run: the fingerprint of what the index is made
    // from and of the books of the run (empty when it cannot be trusted),
    // and the size, times and identity of each book, by path.
    std::string runInputs;
    std::unordered_map<std::string, files::FileStat> bookStats;
    // The last update run's stamp. When it was made from the same books,
    // the index's lines came from it, and the index is built only when a
    // book is converted after all (indexBuilt).
    std::optional<RunStamp> lastRun;
    std::string indexDigest;  // of the index this run built
    // What the books gave the index, kept between update runs; set when an
    // update run of a folder builds its index.
    std::unique_ptr<IndexCache> indexCache;
    bool indexFromStamp = false;
    bool indexBuilt = false;
    std::unordered_set<std::string> heldBooks;  // the stamp's books, A-Z lowered
    // Each book's folder as this update run leaves it, in book order, for
    // the run's stamp, and how many of them the last run's stamp described
    // as they are.
    std::vector<StampedBook> stampedBooks;
    size_t booksAsLastRunLeftThem = 0;
    // The output folders that more than one book of the run writes into:
    // there a book removes no file its last conversion wrote, as another
    // book of the run may write it. Filled before the books convert.
    std::unordered_set<std::string> sharedOutputDirs;

    int booksWithResources() const {
        return indexFromStamp && !indexBuilt ? lastRun->booksWithResources : index.booksWithResourcesCount();
    }
    // True when the last update run's stamp describes the books' folders as
    // this run would leave them, for the books whose file and stamp are as
    // it says: same options and build, and an index that answers alike.
    bool lastRunHolds() const {
        return lastRun && lastRun->options == settings.outputOptionsText() && lastRun->buildTime == buildTime &&
            (indexFromStamp || (!indexDigest.empty() && indexDigest == lastRun->indexDigest));
    }
    // Whether the index holds a book of this folder name (A-Z lowered).
    bool holdsBook(const std::string& key) const {
        return indexFromStamp && !indexBuilt ? heldBooks.count(key) > 0 : index.hasBook(key);
    }
    // The files this run reads as books; the log is never opened on one.
    std::vector<files::FileIdentity> runBooks;
    // The clock that file times are compared with (files::nowNanoseconds);
    // tests move it on, so that the files they just wrote look settled.
    std::function<int64_t()> clock = [] { return files::nowNanoseconds(); };
    // Reads a book file whole; tests put a failing reader here.
    std::function<files::FileImage(const std::string& path)> readBookFile = [](const std::string& path) {
        return files::readWholeFile(path);
    };
};

}  // namespace tolvane
