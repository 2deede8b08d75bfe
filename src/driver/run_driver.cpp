#include "driver/run_driver.h"

#include <cstdlib>

#include "driver/book_pipeline.h"
#include "driver/build_time.h"
#include "driver/command_line.h"
#include "driver/process.h"
#include "driver/run_context.h"
#include "log/fatal_exit.h"
#include "platform/kernel.h"
#include "resindex/book_discovery.h"
#include "text/code_page.h"
#include "tolvane_version.h"

namespace tolvane {

namespace {

constexpr size_t maxBooks = 256;

// "850, 437": the code pages that -c accepts.
std::string acceptedCodePagesText() {
    std::string text;
    for (int number : acceptedCodePages()) text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

void applyCommandLine(RunContext& ctx, int argc, const char* const* argv) {
    ParseOutcome outcome = parseCommandLine(argc, argv, ctx.settings);
    switch (outcome.result) {
    case ParseResult::ok: return;
    case ParseResult::usage: printUsage(ctx);
    case ParseResult::refused:
        ctx.console.print("%s\n", outcome.refusal.c_str());
        printUsage(ctx);
    case ParseResult::help: printUsage(ctx, 0);
    case ParseResult::version: printVersion(ctx);
    case ParseResult::unknownCodePage:
        printBanner(ctx.console, ctx.buildTime);
        ctx.console.print("\nUnknown codepage %d.\n", outcome.codePage);
        ctx.console.print("Accepted code pages: %s.\n", acceptedCodePagesText().c_str());
        terminateProgram(1);
    case ParseResult::tooLong:
        printBanner(ctx.console, ctx.buildTime);
        ctx.console.print("\nArgument longer than %d characters: \"%.60s...\".\n", static_cast<int>(maxPathLength),
                          outcome.tooLongText.c_str());
        terminateProgram(1);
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
void chooseMode(RunContext& ctx) {
    Settings& s = ctx.settings;
    if (s.inputPath.empty()) s.inputPath = ctx.startLocation;
    s.batchMode = isDirectory(s.inputPath);
    ctx.console.print("\ntolvane V" TOLVANE_VERSION "  in: %s  out: %s\n", s.inputPath.c_str(),
                      runOutputText(s, ctx.startLocation).c_str());
    ctx.console.flush();
    if (!s.logFile.empty() && s.logFile[0] != '/') s.logFile = ctx.startLocation + "/" + s.logFile;
    if (s.batchMode && s.resourceDir.empty()) s.resourceDir = s.inputPath.substr(0, maxPathLength);
}

void buildResourceIndex(RunContext& ctx) {
    const Settings& s = ctx.settings;
    if (s.resourceDir.empty()) return;
    ctx.console.print("Indexing INF/HLP in \"%s\"...\n", s.resourceDir.c_str());
    ctx.indexedFiles = ctx.index.indexBookDirectory(s.resourceDir, s.commandLineCodePage(), ctx.console);
    if (ctx.indexedFiles < 0) {
        printBanner(ctx.console, ctx.buildTime);
        ctx.console.print("\nCannot read directory \"%s\".\n", s.resourceDir.c_str());
        terminateProgram(1);
    }
    ctx.index.prepareLookups();
    ctx.indexEntries = ctx.index.resourceEntryCount();
    ctx.console.print("  %d files, %d with a resource table, %lu entries\n", ctx.indexedFiles,
                      ctx.index.booksWithResourcesCount(), ctx.indexEntries);
}

// Remembers which files the run reads as books, by identity, so that the log
// is never opened on one of them however its path is written.
void rememberRunBooks(RunContext& ctx, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        kernel::FileIdentity identity;
        if (kernel::fileIdentity(path, identity)) ctx.runBooks.push_back(identity);
    }
}

void convertDirectory(RunContext& ctx) {
    const std::string input = ctx.settings.inputPath;
    BookList list;
    int count = listBookFiles(input, maxBooks, list);
    if (count < 1) {
        printBanner(ctx.console, ctx.buildTime);
        ctx.console.print("\nNo INF or HLP files in \"%s\".\n", input.c_str());
        terminateProgram(1);
    }
    rememberRunBooks(ctx, list.paths);
    const std::string base = ctx.settings.outputDir;
    if (!base.empty()) (void)kernel::createDirectories(base);  // each book's own folder reports a failure
    ctx.console.print("\nConverting %d books.\n\n", count);
    if (list.leftOut)
        ctx.console.print("%lu more books in \"%s\" are left out: at most %d are converted in one run.\n",
                          static_cast<unsigned long>(list.leftOut), input.c_str(), static_cast<int>(maxBooks));
    int converted = 0, skipped = 0;
    for (int n = 0; n < count; ++n) {
        const std::string& path = list.paths[static_cast<size_t>(n)];
        std::string folder = outputFolderName(path);
        std::string bookOutputDir = base.empty() ? folder : base + "/" + folder;
        ctx.console.print("[%d/%d] %s\n", n + 1, count, path.c_str());
        if (convertBook(ctx, path, bookOutputDir)) ++converted;
        else ++skipped;
    }
    ctx.console.print("\n%d books converted, %d skipped.\n", converted, skipped);
}

int run(RunContext& ctx, int argc, const char* const* argv) {
    applyCommandLine(ctx, argc, argv);
    recordStartLocation(ctx);
    chooseMode(ctx);
    buildResourceIndex(ctx);
    if (ctx.settings.batchMode) {
        convertDirectory(ctx);
    } else {
        rememberRunBooks(ctx, {ctx.settings.inputPath});
        convertBook(ctx, ctx.settings.inputPath, ctx.settings.outputDir);
    }
    ctx.index.releaseIndex();
    ctx.console.print("\nDone!\n");
    return ctx.outputLost ? 1 : 0;
}

}  // namespace

int runProgram(int argc, const char* const* argv, RunContext& ctx) {
    if (ctx.buildTime.empty()) ctx.buildTime = buildTimeText(std::getenv("SOURCE_DATE_EPOCH"));
    int code;
    try {
        code = run(ctx, argc, argv);
    } catch (const FatalExit& fatal) {
        code = fatal.code;
    }
    ctx.console.flush();
    return code;
}

}  // namespace tolvane
