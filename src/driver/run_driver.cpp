#include "driver/run_driver.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "driver/book_pipeline.h"
#include "driver/book_queue.h"
#include "driver/build_time.h"
#include "driver/command_line.h"
#include "driver/log_target.h"
#include "driver/process.h"
#include "driver/run_context.h"
#include "driver/run_index.h"
#include "driver/run_stamp.h"
#include "driver/stamp_text.h"
#include "log/book_report.h"
#include "log/fatal_exit.h"
#include "platform/content_digest.h"
#include "platform/files.h"
#include "platform/huge_pages.h"
#include "platform/output_file.h"
#include "platform/output_folder.h"
#include "resindex/book_discovery.h"
#include "site/missing_books.h"
#include "site/reading_site.h"
#include "site/reading_site_files.h"
#include "site/word_index.h"
#include "text/code_page.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

// "850, 437": the code pages that -c accepts.
std::string acceptedCodePagesText() {
    std::string text;
    for (int number : acceptedCodePages()) text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

void applyCommandLine(RunContext& runContext, int argc, const char* const* argv) {
    ParseOutcome outcome = parseCommandLine(argc, argv, runContext.settings);
    switch (outcome.result) {
        case ParseResult::ok: return;
        case ParseResult::usage: printUsage(runContext);
        case ParseResult::refused: runContext.console.print("%s\n", outcome.refusal.c_str()); printUsage(runContext);
        case ParseResult::help: printUsage(runContext, 0);
        case ParseResult::version: printVersion(runContext);
        case ParseResult::unknownCodePage:
            endRun(runContext.console, runContext.buildTime, "\nUnknown codepage %d.\nAccepted code pages: %s.\n",
                   outcome.codePage, acceptedCodePagesText().c_str());
        case ParseResult::tooLong:
            endRun(runContext.console, runContext.buildTime, "\nArgument longer than %d characters: \"%.60s...\".\n",
                   static_cast<int>(maxPathLength), outcome.tooLongText.c_str());
    }
}

// Where the pages go, as the run line shows it: a single book without an
// output folder goes into a folder named after the book.
std::string runOutputText(const Settings& s, const std::string& startLocation) {
    if (!s.outputDir.empty()) return s.outputDir;
    if (s.batchMode) return startLocation;
    return startLocation + "/" + outputFolderName(s.inputPath);
}

// Completes the options: from here on they are only read.
void chooseMode(RunContext& runContext) {
    Settings& s = runContext.settings;
    if (s.inputPath.empty()) s.inputPath = runContext.startLocation;
    s.batchMode = isDirectory(s.inputPath);
    runContext.console.print("\ntolvane V" TOLVANE_VERSION "  in: %s  out: %s\n", s.inputPath.c_str(),
                             runOutputText(s, runContext.startLocation).c_str());
    runContext.console.flush();
    if (!s.logFile.empty() && s.logFile[0] != '/') s.logFile = runContext.startLocation + "/" + s.logFile;
    if (s.batchMode && s.resourceDir.empty()) s.resourceDir = s.inputPath.substr(0, maxPathLength);
    if (s.jobs == 0) s.jobs = std::max(1u, std::thread::hardware_concurrency());
}

// Remembers which files the run reads as books, by identity, so that the log
// is never opened on one of them however its path is written. Only a run
// with a log needs to know.
void rememberRunBooks(RunContext& runContext, const std::vector<std::string>& paths) {
    if (runContext.settings.logFile.empty()) return;
    for (const std::string& path : paths) {
        files::FileIdentity identity;
        if (files::fileIdentity(path, identity)) runContext.runBooks.push_back(identity);
    }
}

// Whether the run ends with the books its books name but it does not hold
// (on the console, in the log and on the library page). The list comes with
// the options for large collections, so that a run without them writes
// what it always wrote.
bool reportsMissingBooks(const Settings& s) { return s.update || s.quietConsole; }

// True when the file holds exactly this text.
bool fileHolds(const std::string& path, const std::string& text) {
    files::FileImage file = files::readWholeFile(path);
    return file.status == files::ReadStatus::ok && file.bytes.size() == text.size() &&
        std::equal(text.begin(), text.end(), file.bytes.begin(),
                   [](char c, uint8_t byte) { return static_cast<uint8_t>(c) == byte; });
}

// What the library page and its search scripts are made from, digested: an
// update run leaves them as they are while it is the same.
std::string libraryKey(const RunContext& runContext, const std::vector<LibraryBook>& library,
                       const std::string& missing) {
    std::string pieces;
    appendDigestPiece(pieces, TOLVANE_VERSION);
    appendDigestPiece(pieces, runContext.buildTime);
    appendDigestPiece(pieces, missing);
    for (const LibraryBook& book : library)
        for (const std::string* piece :
             {&book.titleHtml, &book.folder, &book.contentsHref, &book.language, &book.ebookHref, &book.wordsDigest})
            appendDigestPiece(pieces, *piece);
    for (const LibraryBook& book : library) appendDigestPiece(pieces, std::to_string(book.pages));
    return contentDigest(pieces) + "\n";
}

// The words of the books an update run did not convert, from the files
// their conversion left beside them.
void loadLibraryWords(std::vector<LibraryBook>& library, BookReport& report) {
    for (LibraryBook& book : library) {
        if (book.wordsPath.empty() || !book.words.words.empty()) continue;
        files::FileImage file = files::readWholeFile(book.wordsPath);
        std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
        if (file.status != files::ReadStatus::ok || contentDigest(text) != book.wordsDigest ||
            !readWordIndexText(text, book.words)) {
            report.console.notice("Warning: \"%s\" changed since it was written; convert the book again.\n",
                                  book.wordsPath.c_str());
            report.outputLost = true;
        }
    }
}

// An update run leaves no script of an earlier library's search that this
// one did not write, as a full run into a new folder has none.
void removeOtherShards(DiskFolder& searchRoot, const std::string& searchPath, const std::vector<IndexShard>& shards) {
    std::vector<std::string> names;
    if (!files::listPlainFiles(searchPath, names)) return;
    std::unordered_set<std::string_view> written;
    for (const IndexShard& shard : shards) written.insert(shard.fileName);
    for (const std::string& name : names)
        if (name.size() > 4 && name[0] == 'w' && name.ends_with(".js") && !written.count(name))
            searchRoot.removeFile(name);
}

// With -M, once every book is done: "index.html" at the output root (the
// start location when no output folder is given) lists every converted
// book, and every book an update run found up to date. Reports name it as
// seen from the start location. An update run leaves the page and its
// search scripts as they are while what they are made from is the same.
void writeLibraryPage(RunContext& runContext, const std::string& base, std::vector<LibraryBook>& library) {
    const std::string rootPath = outputRoot(runContext);
    DiskFolder root(rootPath);
    std::string shownName = base.empty() ? libraryPageName : base + "/" + libraryPageName;
    const std::string missing =
        reportsMissingBooks(runContext.settings) ? missingBooksHtml(runContext.missingBooks) : std::string();
    const std::string keyPath = rootPath + "/" + libraryStampName;
    const std::string key = libraryKey(runContext, library, missing);
    files::FileStat pageStat;
    if (runContext.settings.update && fileHolds(keyPath, key) &&
        files::fileStat(rootPath + "/" + libraryPageName, pageStat))
        return;
    // A page written by another run is no longer the one the key describes.
    root.removeFile(libraryStampName);
    BookReport report(runContext.console);
    loadLibraryWords(library, report);
    // The search index goes into a folder of its own, named unlike every book's.
    std::string searchFolder = librarySearchFolder;
    for (int n = 2; std::any_of(library.begin(), library.end(),
                                [&](const LibraryBook& book) { return book.folder == searchFolder; });
         ++n)
        searchFolder = std::string(librarySearchFolder) + "-" + std::to_string(n);
    std::vector<const BookWordIndex*> indexes;
    for (const LibraryBook& book : library) indexes.push_back(&book.words);
    std::vector<IndexShard> shards = libraryIndexShards(indexes);
    std::vector<std::string> keys;
    std::string searchPath = rootPath + "/" + searchFolder;
    int error = files::createDirectories(searchPath);
    if (error) {
        report.reportUncreatedFile((base.empty() ? "" : base + "/") + searchFolder, error);
    } else {
        DiskFolder searchRoot(searchPath);
        for (const IndexShard& shard : shards) {
            OutputFile file;
            std::string shown = (base.empty() ? "" : base + "/") + searchFolder + "/" + shard.fileName;
            if (!file.create(searchRoot, shard.fileName)) {
                report.reportUncreatedFile(shown, file.createError());
                continue;
            }
            file.write(shard.text);
            if (!file.close()) report.reportIncompleteFile(shown);
            keys.push_back(shard.key);
        }
        if (runContext.settings.update) removeOtherShards(searchRoot, searchPath, shards);
    }
    OutputFile page;
    if (page.create(root, libraryPageName)) {
        page.write(libraryPageText(library, runContext.buildTime, searchFolder, keys, missing));
        if (!page.close()) report.reportIncompleteFile(shownName);
    } else {
        report.reportUncreatedFile(shownName, page.createError());
    }
    if (runContext.settings.update && !report.outputLost) stamp_text::writeStampFile(rootPath, libraryStampName, key);
    runContext.console.write(report.console.takeText());
    if (report.outputLost) runContext.outputLost = true;
}

// The run's own section of the conversion log, after the books' sections:
// what the run's summary says.
void appendRunToLog(RunContext& runContext, const std::string& summary) {
    const std::string& logFile = runContext.settings.logFile;
    if (logFile.empty() || logTargetRefusal(logFile, runContext.runBooks)) return;
    const std::string text =
        "\n======================================================\ntolvane run: " + runContext.settings.inputPath +
        "\n" + summary + "======================================================\n";
    if (!appendToLogFile(logFile, text)) {
        runContext.console.notice("Warning: \"%s\" could not be written completely.\n", logFile.c_str());
        runContext.outputLost = true;
    }
}

void convertDirectory(RunContext& runContext) {
    const std::string input = runContext.settings.inputPath;
    BookList list;
    int count = listBookFiles(input, list);
    if (count < 1) {
        endRun(runContext.console, runContext.buildTime, "\nNo INF or HLP files in \"%s\".\n", input.c_str());
    }
    rememberRunBooks(runContext, list.paths);
    const std::string base = runContext.settings.outputDir;
    if (!base.empty()) (void)files::createDirectories(base);  // each book's own folder reports a failure
    runContext.console.print("\nConverting %d books.\n\n", count);
    std::vector<BookTask> tasks;
    for (const std::string& path : list.paths) {
        std::string folder = outputFolderName(path);
        auto looked = runContext.bookStats.find(path);  // an update run looked at the books already
        uint64_t size = looked != runContext.bookStats.end() ? looked->second.size : files::fileSize(path);
        std::string outputDir = base.empty() ? folder : base + "/" + folder;
        tasks.push_back({path, std::move(folder), std::move(outputDir), size});
    }
    std::unordered_set<std::string_view> outputDirs;
    for (const BookTask& task : tasks)
        if (!outputDirs.insert(task.outputDir).second) runContext.sharedOutputDirs.insert(task.outputDir);
    BookTally tally = convertBooks(runContext, tasks, runContext.settings.jobs);
    runContext.booksConverted = tally.converted;
    runContext.booksUpToDate = tally.upToDate;
    std::string summary = std::to_string(tally.converted) + " books converted, ";
    if (runContext.settings.update) summary += std::to_string(tally.upToDate) + " up to date, ";
    summary += std::to_string(tally.skipped) + " skipped.\n";
    runContext.console.print("\n%s", summary.c_str());
    if (reportsMissingBooks(runContext.settings)) {
        runContext.console.print("%s", runContext.missingBooks.text().c_str());
        appendRunToLog(runContext, summary + runContext.missingBooks.text());
    }
    if (runContext.settings.modern) writeLibraryPage(runContext, base, tally.library);
    writeRunStamp(runContext);
}

void convertSingleBook(RunContext& runContext) {
    const Settings& s = runContext.settings;
    rememberRunBooks(runContext, {s.inputPath});
    bool upToDate = false;
    if (convertBook(runContext, s.inputPath, s.outputDir, nullptr, {}, &upToDate))
        ++(upToDate ? runContext.booksUpToDate : runContext.booksConverted);
    if (reportsMissingBooks(s)) {
        runContext.console.print("%s", runContext.missingBooks.text().c_str());
        appendRunToLog(runContext, runContext.missingBooks.text());
    }
}

int run(RunContext& runContext, int argc, const char* const* argv) {
    applyCommandLine(runContext, argc, argv);
    recordStartLocation(runContext);
    chooseMode(runContext);
    prepareRunIndex(runContext);
    if (runContext.settings.batchMode) convertDirectory(runContext);
    else convertSingleBook(runContext);
    runContext.index.releaseIndex();
    runContext.console.print("\nDone!\n");
    return runContext.outputLost ? 1 : 0;
}

}  // namespace

int runProgram(int argc, const char* const* argv, RunContext& runContext) {
    keepFreedMemoryForReuse();
    if (runContext.buildTime.empty()) runContext.buildTime = buildTimeText(std::getenv("SOURCE_DATE_EPOCH"));
    int code;
    try {
        code = run(runContext, argc, argv);
    } catch (const FatalExit& fatal) {
        code = fatal.code;
    }
    runContext.console.flush();
    return code;
}

}  // namespace tolvane
