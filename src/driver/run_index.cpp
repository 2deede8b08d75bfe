#include "driver/run_index.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <mutex>

#include "driver/parallel_for.h"
#include "driver/process.h"
#include "driver/run_context.h"
#include "driver/update_stamp.h"
#include "platform/content_digest.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/output_folder.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

constexpr std::string_view formatLine = "tolvane index stamp 1\n";
constexpr std::string_view checkLineStart = "\ncheck ";

template <typename Number>
bool number(std::string_view token, Number& value) {
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return !token.empty() && error == std::errc() && end == token.data() + token.size();
}

// The fingerprint of what the index is made from, by the sizes, times and
// identities of the books; empty when a book was written so recently that a
// write within the same tick of its clock could follow unseen. Fills
// runContext.bookStats with what it looked at.
std::string indexInputs(RunContext& runContext) {
    const Settings& s = runContext.settings;
    std::vector<std::string> paths;
    if (!ResourceIndex::bookPathsOf(s.resourceDir, paths)) return {};
    std::vector<files::FileStat> stats(paths.size());
    std::vector<char> found(paths.size(), 0);
    forEachOnThreads(paths.size(), s.jobs, [&](size_t n) { found[n] = files::fileStat(paths[n], stats[n]); });
    const int64_t now = runContext.clock();
    std::string text = "tolvane index inputs 1\n" TOLVANE_VERSION "\n" + s.inputPath + "\n" + s.resourceDir + "\n" +
        std::to_string(s.commandLineCodePage()) + "\n";
    bool settled = true;
    for (size_t n = 0; n < paths.size(); ++n) {
        if (!found[n]) return {};
        const files::FileStat& stat = stats[n];
        settled = settled && statIsSettled(stat, now);
        text += paths[n] + "\n" + std::to_string(stat.size) + " " + std::to_string(stat.device) + " " +
            std::to_string(stat.inode) + " " + std::to_string(stat.modifiedNs) + " " +
            std::to_string(stat.changedNs) + "\n";
        runContext.bookStats.emplace(paths[n], stat);
    }
    return settled ? contentDigest(text) : std::string();
}

// The index of the resource folder, its lines printed on `console`; the
// digests of the books it reads kept for an update run.
void buildIndex(RunContext& runContext, Console& console) {
    const Settings& s = runContext.settings;
    std::mutex seenMutex;
    auto seen = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
        RunContext::SeenBook book{bytes.size(), contentDigest(bytes.data(), bytes.size())};
        std::lock_guard<std::mutex> lock(seenMutex);
        runContext.seenBooks[path] = std::move(book);
    };
    runContext.indexedFiles =
        runContext.index.indexBookDirectory(s.resourceDir, s.commandLineCodePage(), console, s.jobs,
                                            s.update ? ResourceIndex::FileSeen(seen) : ResourceIndex::FileSeen());
    if (runContext.indexedFiles < 0) {
        endRun(runContext.console, runContext.buildTime, "\nCannot read directory \"%s\".\n", s.resourceDir.c_str());
    }
    runContext.index.prepareLookups();
    runContext.indexEntries = runContext.index.resourceEntryCount();
}

// The lines and totals of an index as the stamp keeps them.
bool takeIndexStamp(RunContext& runContext, Console& console) {
    const std::string root = outputRoot(runContext);
    std::string text;
    IndexStamp stamp;
    if (runContext.indexInputs.empty() || !files::readSmallFile(root + "/" + indexStampName, text) ||
        !readIndexStamp(text, stamp) || stamp.inputs != runContext.indexInputs)
        return false;
    for (const ResourceIndex::IndexedBook& book : stamp.books) {
        console.print("  %-12s %6lu\n", book.folderName.c_str(), book.entries);
        std::string key = book.folderName;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        runContext.heldBooks.insert(std::move(key));
    }
    runContext.indexedFiles = stamp.indexedFiles;
    runContext.indexEntries = stamp.entries;
    runContext.stampedBooksWithResources = stamp.booksWithResources;
    runContext.indexFromStamp = true;
    return true;
}

}  // namespace

std::string outputRoot(const RunContext& runContext) {
    const std::string& base = runContext.settings.outputDir;
    return !base.empty() ? base : !runContext.startLocation.empty() ? runContext.startLocation : ".";
}

std::string indexStampText(const IndexStamp& s) {
    std::string text(formatLine);
    text += "inputs " + s.inputs + "\n";
    text += "counts " + std::to_string(s.indexedFiles) + " " + std::to_string(s.booksWithResources) + " " +
        std::to_string(s.entries) + "\n";
    // A folder name holds no line feed (a file name from a folder listing
    // may, but it would not reach here as a word of its own otherwise).
    for (const ResourceIndex::IndexedBook& book : s.books)
        text += "book " + std::to_string(book.entries) + " " + book.folderName + "\n";
    text += "check " + contentDigest(text) + "\n";
    return text;
}

bool readIndexStamp(std::string_view text, IndexStamp& stamp) {
    stamp = IndexStamp();
    if (!text.starts_with(formatLine) || !text.ends_with("\n")) return false;
    const size_t checkLine = text.rfind(checkLineStart, text.size() - 2);
    if (checkLine == std::string_view::npos) return false;
    const std::string_view body = text.substr(0, checkLine + 1);
    if (text.substr(checkLine + checkLineStart.size()) != contentDigest(body) + "\n") return false;
    std::string_view rest = body.substr(formatLine.size());
    bool counted = false;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return false;
        const std::string_view key = line.substr(0, blank), value = line.substr(blank + 1);
        if (key == "inputs") {
            stamp.inputs = value;
        } else if (key == "counts") {
            const size_t a = value.find(' '), b = value.rfind(' ');
            if (a == std::string_view::npos || a == b) return false;
            if (!number(value.substr(0, a), stamp.indexedFiles) ||
                !number(value.substr(a + 1, b - a - 1), stamp.booksWithResources) ||
                !number(value.substr(b + 1), stamp.entries))
                return false;
            counted = true;
        } else if (key == "book") {
            const size_t at = value.find(' ');
            ResourceIndex::IndexedBook book;
            if (at == std::string_view::npos || !number(value.substr(0, at), book.entries)) return false;
            book.folderName = value.substr(at + 1);
            stamp.books.push_back(std::move(book));
        } else {
            return false;
        }
    }
    return counted && !stamp.inputs.empty();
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
        runContext.indexInputs = indexInputs(runContext);
        if (!takeIndexStamp(runContext, indexConsole)) {
            // The books' stamps are checked against another index from here on.
            DiskFolder(outputRoot(runContext)).removeFile(indexStampName);
            buildIndex(runContext, indexConsole);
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

void writeIndexStamp(RunContext& runContext) {
    const Settings& s = runContext.settings;
    if (!s.update || !s.batchMode || runContext.indexFromStamp || runContext.indexInputs.empty() ||
        runContext.outputLost)
        return;
    IndexStamp stamp;
    stamp.inputs = runContext.indexInputs;
    stamp.indexedFiles = runContext.indexedFiles;
    stamp.booksWithResources = runContext.index.booksWithResourcesCount();
    stamp.entries = runContext.indexEntries;
    stamp.books = runContext.index.indexedBooks();
    DiskFolder root(outputRoot(runContext));
    OutputFile file;
    // A stamp that cannot be written only costs the next run the index.
    if (file.create(root, indexStampName)) {
        file.write(indexStampText(stamp));
        if (!file.close()) root.removeFile(indexStampName);
    }
}

}  // namespace tolvane
