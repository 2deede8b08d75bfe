#include "driver/run_index.h"

#include <mutex>

#include "driver/parallel_for.h"
#include "driver/process.h"
#include "driver/run_context.h"
#include "driver/run_stamp.h"
#include "driver/stamp_text.h"
#include "driver/update_stamp.h"
#include "platform/content_digest.h"
#include "platform/files.h"
#include "platform/output_folder.h"
#include "resindex/book_discovery.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

// The books the run reads: of the resource folder, in the order the index
// reads them, and of the input folder when it is another.
std::vector<std::string> booksOfRun(const Settings& s) {
    std::vector<std::string> paths;
    if (!ResourceIndex::bookPathsOf(s.resourceDir, paths)) return {};
    if (s.inputPath != s.resourceDir) {
        BookList input;
        if (listBookFiles(s.inputPath, input) < 0) return {};
        paths.insert(paths.end(), input.paths.begin(), input.paths.end());
    }
    return paths;
}

// The fingerprint of what the index is made from and of the books of the
// run, by their sizes, times and identities; empty when a book was written
// so recently that a write within the same tick of its clock could follow
// unseen. Fills runContext.bookStats with what it looked at.
std::string runInputs(RunContext& runContext) {
    const Settings& s = runContext.settings;
    std::vector<std::string> paths = booksOfRun(s);
    if (paths.empty()) return {};
    std::vector<files::FileStat> stats(paths.size());
    std::vector<char> found(paths.size(), 0);
    forEachOnThreads(paths.size(), s.jobs, [&](size_t n) { found[n] = files::fileStat(paths[n], stats[n]); });
    const int64_t now = runContext.clock();
    std::string text = "tolvane run inputs 1\n" TOLVANE_VERSION "\n" + runContext.buildTime + "\n" + s.inputPath +
        "\n" + s.resourceDir + "\n" + std::to_string(s.commandLineCodePage()) + "\n";
    bool settled = true;
    for (size_t n = 0; n < paths.size(); ++n) {
        if (!found[n]) return {};
        settled = settled && statIsSettled(stats[n], now);
        text += paths[n] + "\n" + stamp_text::statWords(stats[n]) + "\n";
        runContext.bookStats.emplace(paths[n], stats[n]);
    }
    return settled ? contentDigest(text) : std::string();
}

// The index of the resource folder, its lines printed on `console`; the
// digests of the books it reads kept for an update run.
void buildIndex(RunContext& runContext, Console& console) {
    const Settings& s = runContext.settings;
    if (s.update && s.batchMode) runContext.indexCache = std::make_unique<IndexCache>(runContext);
    std::mutex seenMutex;
    auto seen = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
        RunContext::SeenBook book{bytes.size(), contentDigest(bytes.data(), bytes.size())};
        std::lock_guard<std::mutex> lock(seenMutex);
        runContext.seenBooks[path] = std::move(book);
    };
    runContext.indexedFiles = runContext.index.indexBookDirectory(
        s.resourceDir, s.commandLineCodePage(), console, s.jobs,
        s.update ? ResourceIndex::FileSeen(seen) : ResourceIndex::FileSeen(), runContext.indexCache.get());
    if (runContext.indexedFiles < 0) {
        endRun(runContext.console, runContext.buildTime, "\nCannot read directory \"%s\".\n", s.resourceDir.c_str());
    }
    runContext.index.prepareLookups();
    runContext.indexEntries = runContext.index.resourceEntryCount();
}

// The last update run's stamp; true when it was made from the same books.
bool readLastRunStamp(RunContext& runContext) {
    std::string text;
    RunStamp stamp;
    if (!files::readSmallFile(outputRoot(runContext) + "/" + runStampName, text) || !readRunStamp(text, stamp))
        return false;
    runContext.lastRun = std::move(stamp);
    return !runContext.runInputs.empty() && runContext.lastRun->inputs == runContext.runInputs;
}

// The index's lines and totals as the last run stamp keeps them.
void takeIndexFromStamp(RunContext& runContext, Console& console) {
    const RunStamp& stamp = *runContext.lastRun;
    for (const ResourceIndex::IndexedBook& book : stamp.indexedBooks) {
        console.print("  %-12s %6lu\n", book.folderName.c_str(), book.entries);
        std::string key = book.folderName;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        runContext.heldBooks.insert(std::move(key));
    }
    runContext.indexedFiles = stamp.indexedFiles;
    runContext.indexEntries = stamp.entries;
    runContext.indexFromStamp = true;
}

}  // namespace

std::string outputRoot(const RunContext& runContext) {
    const std::string& base = runContext.settings.outputDir;
    return !base.empty() ? base : !runContext.startLocation.empty() ? runContext.startLocation : ".";
}

void prepareRunIndex(RunContext& runContext) {
    const Settings& s = runContext.settings;
    if (s.resourceDir.empty()) {
        runContext.index.prepareLookups();  // the empty index is only read from here on
        return;
    }
    runContext.console.print("Indexing INF/HLP in \"%s\"...\n", s.resourceDir.c_str());
    Console indexConsole = runContext.console;  // a quiet run leaves out the line of each book
    indexConsole.setQuiet(s.quietConsole);
    if (s.update && s.batchMode) {
        runContext.runInputs = runInputs(runContext);
        if (readLastRunStamp(runContext)) {
            takeIndexFromStamp(runContext, indexConsole);
        } else {
            // The books' stamps are checked against another index from here on.
            DiskFolder(outputRoot(runContext)).removeFile(runStampName);
            buildIndex(runContext, indexConsole);
            runContext.indexDigest = runContext.index.contentDigest();
        }
    } else {
        buildIndex(runContext, indexConsole);
    }
    runContext.console.print("  %d files, %d with a resource table, %lu entries\n", runContext.indexedFiles,
                             runContext.booksWithResources(), runContext.indexEntries);
}

void ensureRunIndex(RunContext& runContext) {
    if (!runContext.indexFromStamp || runContext.indexBuilt) return;
    Console silent = Console::collecting();
    silent.setQuiet(true);
    buildIndex(runContext, silent);
    runContext.indexBuilt = true;
}

void writeRunStamp(RunContext& runContext) {
    const Settings& s = runContext.settings;
    if (!s.update || !s.batchMode || runContext.outputLost) return;
    if (runContext.indexCache) runContext.indexCache->save();
    if (runContext.runInputs.empty()) return;
    RunStamp stamp;
    stamp.inputs = runContext.runInputs;
    stamp.indexDigest = runContext.indexFromStamp ? runContext.lastRun->indexDigest : runContext.indexDigest;
    stamp.options = s.outputOptionsText();
    stamp.buildTime = runContext.buildTime;
    if (runContext.indexFromStamp) {
        const RunStamp& last = *runContext.lastRun;
        stamp.indexedFiles = last.indexedFiles;
        stamp.booksWithResources = last.booksWithResources;
        stamp.entries = last.entries;
        stamp.indexedBooks = last.indexedBooks;
    } else {
        stamp.indexedFiles = runContext.indexedFiles;
        stamp.booksWithResources = runContext.index.booksWithResourcesCount();
        stamp.entries = runContext.indexEntries;
        stamp.indexedBooks = runContext.index.indexedBooks();
    }
    // The last stamp holds as it is when every book is as it described it.
    if (runContext.lastRunHolds() && runContext.booksAsLastRunLeftThem == runContext.lastRun->books.size() &&
        runContext.stampedBooks.size() == runContext.lastRun->books.size())
        return;
    stamp.books = std::move(runContext.stampedBooks);
    // A stamp that cannot be written only costs the next run a look at
    // every book's stamp.
    stamp_text::writeStampFile(outputRoot(runContext), runStampName, runStampText(stamp));
}

}  // namespace tolvane
