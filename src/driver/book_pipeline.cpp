#include "driver/book_pipeline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "bitmap/bitmap.h"
#include "book/book.h"
#include "book/contents_hierarchy.h"
#include "book/extended_data.h"
#include "book/toc_entry.h"
#include "driver/kernel.h"
#include "driver/log_target.h"
#include "driver/process.h"
#include "driver/run_context.h"
#include "grid/monospace_capture.h"
#include "log/fatal_exit.h"
#include "render/blocks.h"
#include "render/html_stream.h"
#include "render/render_context.h"
#include "render/slot_decoder.h"
#include "resindex/book_discovery.h"
#include "site/index_page.h"
#include "site/output_file.h"
#include "site/page_head.h"
#include "site/page_writer.h"
#include "site/reading_assets.h"
#include "site/reading_site.h"
#include "site/reading_site_files.h"
#include "site/style_sheet.h"
#include "text/html_escape.h"
#include "text/url.h"

namespace tolvane {

namespace {

// Everything one book needs while it is converted; released as a whole.
struct BookRun {
    Book book;
    ContentsHierarchy hierarchy;
    ExtendedData extended;
    unsigned bitmapCounter = 0;
    BitmapWorkspace bitmaps;
    MonospaceCapture capture;  // reused from block to block
    OutputFile contents;
    OutputFile wholeBook;
    std::string contentsName;
    std::string titleHtml;
    PageHeadInfo head;
    unsigned currentListDepth = 0;
    ReadingBook reading;  // with -M
};

std::string systemReason(int error) { return error ? std::strerror(error) : "unknown error"; }

void printReading(RunContext& ctx, const std::string& bookPath, size_t size) {
    ctx.console.print("Reading contents of \"%s\" (%d bytes)...\n", bookPath.c_str(), static_cast<int>(size));
}

enum class SkipCause { notABook, failure };

// The one way a directory run gives up on a book: the reason goes on a
// "  skipped: " line and into the warnings, and the run goes on with the
// next book. A file that is simply not a book costs nothing; any other
// failure lost that book's output, so the run ends with exit code 1.
bool skipBook(RunContext& ctx, SkipCause cause, const std::string& reason) {
    ctx.console.print("  skipped: %s.\n", reason.c_str());
    ctx.log.logWarning("%s", reason.c_str());
    if (cause == SkipCause::failure) ctx.outputLost = true;
    return false;
}

// A book file that could not be read: skipped in a directory run, fatal for
// a single book.
bool refuseUnreadBook(RunContext& ctx, const std::string& bookPath, const kernel::FileImage& file) {
    const char* step = "";
    switch (file.status) {
    case kernel::ReadStatus::ok:
    case kernel::ReadStatus::openFailed: break;
    case kernel::ReadStatus::sizeFailed: step = "querying file size"; break;
    case kernel::ReadStatus::readFailed:
        step = "reading contents";
        printReading(ctx, bookPath, file.bytes.size());
        break;
    case kernel::ReadStatus::closeFailed: step = "closing file"; break;
    }
    if (ctx.settings.batchMode) {
        std::string reason = "cannot read \"" + bookPath + "\"";
        if (*step) reason += std::string(" (") + step + ")";
        return skipBook(ctx, SkipCause::failure, reason + ": " + systemReason(file.systemError));
    }
    if (file.status == kernel::ReadStatus::openFailed)
        failOnSystemError(ctx, file.errorCode, "opening input file \"" + bookPath + "\"");
    failOnSystemError(ctx, file.errorCode ? file.errorCode : 1, step);
    return false;
}

bool readBook(RunContext& ctx, BookRun& run, const std::string& bookPath) {
    kernel::FileImage file = ctx.readBookFile(bookPath);
    if (file.status != kernel::ReadStatus::ok) return refuseUnreadBook(ctx, bookPath, file);
    printReading(ctx, bookPath, file.bytes.size());
    if (!hasBookSignature(file.bytes)) {
        if (ctx.settings.batchMode)
            return skipBook(ctx, SkipCause::notABook, "\"" + bookPath + "\" is not an INF file");
        printBanner(ctx);
        ctx.console.print("Error: \"%s\" is not an INF or HLP file.\n", bookPath.c_str());
        terminateProgram(1);
    }
    run.book.image = std::move(file.bytes);
    loadHeader(run.book);
    printHeaderInfo(run.book, ctx.settings.logLevel, ctx.console);
    try {
        decodeBookTables(run.book, ctx.settings.logLevel, ctx.console, ctx.log);
    } catch (const std::bad_alloc&) {
        printBanner(ctx);
        ctx.console.print("\nOut of memory while reading the dictionary.\n");
        terminateProgram(1);
    }
    buildContentsHierarchy(run.book, ctx.codePage, run.hierarchy, ctx.log);
    return true;
}

bool enterOutputFolder(RunContext& ctx, BookRun& run, const std::string& bookPath) {
    run.book.name = outputFolderName(bookPath);
    run.book.nameHref = encodeUrlPath(run.book.name);
    if (ctx.settings.outputDir.empty()) ctx.settings.outputDir = run.book.name;
    const std::string& outputDir = ctx.settings.outputDir;
    ctx.console.print("Output goes to dir \"%s\"\n", outputDir.c_str());
    int error = kernel::createDirectories(outputDir);
    if (!error && !enterDirectory(outputDir)) error = errno;
    if (error) {
        std::string reason = systemReason(error);
        if (ctx.settings.batchMode)
            return skipBook(ctx, SkipCause::failure, "cannot create output directory \"" + outputDir + "\": " + reason);
        printBanner(ctx);
        ctx.console.print("\nCannot create output directory \"%s\": %s.\n", outputDir.c_str(), reason.c_str());
        terminateProgram(1);
    }
    if (ctx.settings.logLevel > 0) ctx.console.print("Creating HTML files... \n");
    return true;
}

// A file written in one piece; one that cannot be created is lost output.
void writeWholeFile(RunContext& ctx, const std::string& name, std::string_view text) {
    OutputFile file;
    if (!file.create(name)) {
        reportUncreatedFile(ctx, name, file.createError());
        return;
    }
    file.write(text);
    closePage(ctx, file);
}

void writeStyleSheet(RunContext& ctx, const BookRun& run) {
    OutputFile css;
    if (!css.create("tolvane.css")) {
        reportUncreatedFile(ctx, "tolvane.css", css.createError());
        return;
    }
    css.write(styleSheetText(run.book, run.extended));
    // The reading site's rules follow, so that a page still needs one sheet.
    if (ctx.settings.modern) css.write(readingStyleText(run.book, run.extended));
    closePage(ctx, css);
}

// The log is never opened on a book: a slip on the command line (-L takes
// the next argument) must not cost a book.
void openBookLog(RunContext& ctx, const Book& book, const std::string& bookPath) {
    const std::string& logFile = ctx.settings.logFile;
    const char* refusal = logTargetRefusal(logFile, ctx.runBooks);
    if (refusal) ctx.log.stats.resetBook();  // as for any log that cannot be opened
    else if (ctx.log.openLog(logFile, bookPath.c_str(), book.image.size(), book.title, ctx.settings.codePage))
        return;
    ctx.console.print("\nWarning: log file \"%s\" is not writable.\n", logFile.c_str());
    if (refusal) ctx.console.print("%s\n", refusal);
}

// False when the book's contents page cannot be created: the book is then
// skipped in a directory run; a single-book run ends.
bool startBookPages(RunContext& ctx, BookRun& run, const std::string& bookPath) {
    Book& book = run.book;
    const char* target = ctx.settings.frames ? " TARGET=\"main\"" : "";
    run.titleHtml = escapeHtmlShort(ctx.codePage, book.title);
    run.head.bookNameHref = book.nameHref;
    run.head.tocCount = static_cast<int>(book.tocEntries.size());
    run.head.buildTime = ctx.buildTime;
    run.head.modern = ctx.settings.modern;

    run.contentsName = book.name + ".html";
    if (!run.contents.create(run.contentsName)) {
        std::string reason = systemReason(run.contents.createError());
        if (ctx.settings.batchMode)
            return skipBook(ctx, SkipCause::failure, "cannot create \"" + run.contentsName + "\": " + reason);
        printBanner(ctx);
        ctx.console.print("\nCannot create \"%s\": %s.\n", run.contentsName.c_str(), reason.c_str());
        terminateProgram(1);
    }
    writePageHead(run.contents, run.head, run.titleHtml.c_str(), "", false);
    run.contents.print("<H1>%s</H1>\n", run.titleHtml.c_str());
    if (book.header.indexCount != 0)
        run.contents.print("<P><A HREF=\"%s_index.html\"%s>Index (%d entries)</A></P>\n", book.nameHref.c_str(), target,
                           book.header.indexCount);
    run.contents.print("<P><A HREF=\"%s_all.html\"%s>Whole book in one page (%d panels)</A></P>\n",
                       book.nameHref.c_str(), target, run.head.tocCount);

    if (!ctx.settings.logFile.empty()) openBookLog(ctx, book, bookPath);

    readExtendedData(book, run.extended, ctx.settings.logLevel, ctx.console, ctx.log);
    writeStyleSheet(ctx, run);
    if (ctx.settings.modern) writeWholeFile(ctx, readingScriptName, readingSiteScript());

    std::string wholeName = book.name + "_all.html";
    if (run.wholeBook.create(wholeName)) {
        writePageHead(run.wholeBook, run.head, run.titleHtml.c_str(), "", true);
        run.wholeBook.print("<H1>%s</H1>\n", run.titleHtml.c_str());
    } else {
        reportUncreatedFile(ctx, wholeName, run.wholeBook.createError());
    }
    if (!ctx.settings.resourceDir.empty())
        ctx.log.logLine("Resource index: %d files, %d with a resource table, %lu entries from \"%s\"",
                        ctx.settings.indexedFiles, ctx.index.booksWithResourcesCount(), ctx.settings.indexEntries,
                        ctx.settings.resourceDir.c_str());
    return true;
}

void printEntryProgress(RunContext& ctx, const TocEntry& entry, size_t i, size_t count, unsigned slotsInRecord) {
    int logLevel = ctx.settings.logLevel;
    if (logLevel == 2) {
        ctx.console.print("    Title: \"%s\"\n", entry.rawTitle);
        ctx.console.print("    TOC level: %d, slots: %d\n", entry.level, slotsInRecord);
        ctx.console.print("    Flags: ");
        if (entry.hidden) ctx.console.print("hidden ");
        if (entry.hasChildren) ctx.console.print("hasChildren ");
        if (entry.extended) ctx.console.print("extended");
        ctx.console.print("\n");
    }
    if (logLevel > 0) {
        ctx.console.print("    %d/%d: Writing \"%s.html\"... ", static_cast<int>(i + 1), static_cast<int>(count),
                          entry.pageName);
        ctx.console.savePosition();
    } else if (ctx.console.isTerminal() || i + 1 == count) {
        ctx.console.print("Writing file %3d out of %3d (%3d%%)...\n", static_cast<int>(i + 1), static_cast<int>(count),
                          static_cast<int>((i + 1) * 100 / count));
        ctx.console.cursorUp(1);
    }
}

void writeContentsLine(RunContext& ctx, BookRun& run, const TocEntry& entry) {
    for (; run.currentListDepth < entry.level; ++run.currentListDepth) run.contents.write("<UL>\n");
    for (; run.currentListDepth > entry.level; --run.currentListDepth) run.contents.write("</UL>\n");
    if (entry.hidden || entry.title[0] == '\0') return;
    bool empty = ctx.log.stats.panelTextChars == 0;
    run.contents.print("<LI%s><A HREF=\"%s.html\"%s>%s</A>%s\n", empty ? " CLASS=\"empty\"" : "", entry.pageName,
                       ctx.settings.frames ? " TARGET=\"main\"" : "", entry.title, empty ? " <!-- no text -->" : "");
}

void writeWholeBookHeading(BookRun& run, const TocEntry& entry, size_t i) {
    int level = run.hierarchy.present() ? run.hierarchy.effectiveLevel[i] : entry.level;
    int heading = std::min(std::max(level + 1, 2), 6);
    run.wholeBook.write("\n<HR CLASS=\"pb\">\n");
    if (entry.title[0]) run.wholeBook.print("<H%d ID=\"%s\">%s</H%d>\n", heading, entry.pageName, entry.title, heading);
    else run.wholeBook.print("<DIV ID=\"%s\"></DIV>\n", entry.pageName);
}

// The page of entry i up to its body: head, window comment, navigation bar
// and, with -T or -M, the title.
void writePageTop(RunContext& ctx, BookRun& run, OutputFile& page, const TocEntry& entry, size_t i) {
    std::string windowText, comment;
    if (entry.extended && entry.windowLength)
        describeWindow(windowText, run.book.reader().span(entry.windowData, entry.windowLength), entry.windowLength,
                       comment);
    if (entry.hidden) windowText += " HIDDEN";
    writePageHead(page, run.head, entry.title, windowText.c_str(), false);
    if (!comment.empty()) page.write(comment);
    writeNavigationBar(page, run.book, ctx.codePage, run.hierarchy, i);
    if (ctx.settings.repeatTitle || (ctx.settings.modern && entry.title[0])) page.print("<H1>%s</H1>\n", entry.title);
}

void keepReadingEntry(BookRun& run, const TocEntry& entry, size_t i) {
    ReadingEntry kept;
    kept.pageName = entry.pageName;
    kept.titleHtml = entry.title;
    kept.level = entry.level;
    if (run.hierarchy.present() && run.hierarchy.parentOf[i] != noParent) kept.parent = run.hierarchy.parentOf[i];
    kept.listed = !entry.hidden && entry.title[0] != '\0';
    run.reading.entries.push_back(std::move(kept));
}

void convertEntry(RunContext& ctx, BookRun& run, size_t i) {
    Book& book = run.book;
    size_t count = book.tocEntries.size();
    if (ctx.settings.logLevel == 2) ctx.console.print("Decoding TOC entry...\n");
    TocEntry entry;
    TocDecodeOptions options{ctx.settings.logLevel, &ctx.console, &ctx.log};
    uint32_t record = decodeTocEntry(book, ctx.codePage, i, entry, options);
    unsigned slotsInRecord = record == missingPosition ? 0 : book.reader().u8(static_cast<uint64_t>(record) + 2);

    std::string pageFileName = std::string(entry.pageName) + ".html";
    OutputFile page;
    if (!page.create(pageFileName)) reportUncreatedFile(ctx, pageFileName, page.createError());
    printEntryProgress(ctx, entry, i, count, slotsInRecord);

    writePageTop(ctx, run, page, entry, i);
    if (ctx.settings.modern) {
        if (i == 0) {
            run.reading.bodyEnds.reserve(run.book.tocEntries.size());
            run.reading.entries.reserve(run.book.tocEntries.size());
        }
        page.copyInto(&run.reading.bodies);
        keepReadingEntry(run, entry, i);
    }

    ctx.log.stats.panelTextChars = 0;
    ctx.log.stats.panelUnhandledEscapes = 0;
    HtmlStream out;
    out.pageFile = page.isOpen() ? &page : nullptr;
    out.wholeBookFile = run.wholeBook.isOpen() ? &run.wholeBook : nullptr;
    out.capture = &run.capture;
    out.codePage = &ctx.codePage;
    out.stats = &ctx.log.stats;
    if (out.wholeBookFile) {
        writeWholeBookHeading(run, entry, i);
        out.mirrorOn = true;
    }
    RenderContext render{ctx, book, run.extended, run.bitmapCounter, out, entry.pageName, &run.hierarchy,
                         &run.bitmaps};
    renderPanel(render, entry);
    endCapture(render);
    out.mirrorOn = false;
    page.copyInto(nullptr);
    if (ctx.settings.modern) run.reading.endBody();

    writeContentsLine(ctx, run, entry);
    ctx.log.logPanel(i, entry.level, entry.hidden, slotsInRecord, ctx.log.stats.panelTextChars,
                     ctx.log.stats.panelUnhandledEscapes, pageFileName.c_str());
    writePageEnd(page);
    closePage(ctx, page);
}

void writeFrameset(RunContext& ctx, BookRun& run) {
    if (ctx.settings.logLevel > 0) ctx.console.print("Writing frameset file \"index.html\" ... \n");
    if (run.contentsName == "index.html") {
        ctx.console.print("Warning: the contents page is \"index.html\" itself; no frameset is written.\n");
        ctx.log.logWarning("the contents page is \"index.html\" itself; no frameset is written");
        return;
    }
    std::string mainPage = encodeUrlPath(run.contentsName);
    if (!run.book.tocEntries.empty()) {
        TocEntry first;
        decodeTocEntry(run.book, ctx.codePage, 0, first);
        mainPage = std::string(first.pageName) + ".html";
    }
    OutputFile frameset;
    if (!frameset.create("index.html")) {
        reportUncreatedFile(ctx, "index.html", frameset.createError());
        if (!ctx.settings.batchMode) terminateProgram(1);
        return;
    }
    frameset.write("<!DOCTYPE html>\n<HTML>\n<HEAD>\n");
    frameset.write("<META CHARSET=\"utf-8\">\n");
    frameset.print("<TITLE>%s</TITLE>\n", run.titleHtml.c_str());
    frameset.write("</HEAD>");
    frameset.write("\n<FRAMESET cols=\"30%, *\">");
    frameset.print("\n<FRAME NAME=\"navigate\" SRC=\"%s\">", encodeUrlPath(run.contentsName).c_str());
    frameset.print("\n<FRAME NAME=\"main\" SRC=\"%s\">", mainPage.c_str());
    frameset.write("\n</FRAMESET>");
    frameset.write("\n<BODY>\n");
    frameset.write("\n</BODY>\n</HTML>\n");
    closePage(ctx, frameset);
}

// A panel that opens other panels beside itself (a help window split in
// two, say) gets their bodies on its page, each under its title. Its page is
// written again now that every panel's body is known.
void writeOpenedPanels(RunContext& ctx, BookRun& run) {
    PageNumbers pages = pageNumbers(run.reading);
    for (size_t i = 0; i < run.reading.panelCount(); ++i) {
        std::vector<size_t> targets = automaticLinkTargets(run.reading.body(i), pages);
        if (targets.empty()) continue;
        TocEntry entry;
        decodeTocEntry(run.book, ctx.codePage, i, entry);
        std::string pageFileName = std::string(entry.pageName) + ".html";
        // A new file, not the old one cut to nothing: file systems write a
        // file that was truncated and written again through at once.
        std::remove(pageFileName.c_str());
        OutputFile page;
        if (!page.create(pageFileName)) {
            reportUncreatedFile(ctx, pageFileName, page.createError());
            continue;
        }
        writePageTop(ctx, run, page, entry, i);
        page.write(run.reading.body(i));
        page.write(openedPanelsHtml(targets, run.reading));
        writePageEnd(page);
        closePage(ctx, page);
    }
}

// The reading site's files made from the whole book: the contents tree, the
// search index and page, the pages of split windows; and the book's line on
// the library page.
void finishReadingSite(RunContext& ctx, BookRun& run) {
    const Book& book = run.book;
    writeWholeFile(ctx, book.name + contentsScriptSuffix,
                   contentsScriptText(run.reading, run.titleHtml, book.nameHref));
    writeWholeFile(ctx, book.name + searchScriptSuffix, searchIndexText(run.reading));
    std::string searchName = book.name + searchPageSuffix;
    OutputFile search;
    if (search.create(searchName)) {
        PageHeadInfo head = run.head;
        head.pageScript = book.nameHref + searchScriptSuffix;
        writeSearchPage(search, head, run.titleHtml);
        closePage(ctx, search);
    } else {
        reportUncreatedFile(ctx, searchName, search.createError());
    }
    writeOpenedPanels(ctx, run);
    LibraryBook line;
    line.titleHtml = run.titleHtml;
    line.folder = book.name;
    line.contentsHref = book.nameHref + "/" + book.nameHref + ".html";
    line.pages = book.tocEntries.size();
    ctx.library.push_back(std::move(line));
}

void finishBook(RunContext& ctx, BookRun& run) {
    if (ctx.settings.logLevel > 0) ctx.console.print("Writing main index \"%s\"... \n", run.contentsName.c_str());
    for (; run.currentListDepth > 0; --run.currentListDepth) run.contents.write("</UL>\n");
    writePageEnd(run.contents);
    closePage(ctx, run.contents);
    if (run.wholeBook.isOpen()) {
        if (ctx.settings.logLevel > 0) ctx.console.print("Writing whole book \"%s\"... \n", run.wholeBook.path().c_str());
        writePageEnd(run.wholeBook);
        closePage(ctx, run.wholeBook);
    }
    writeIndexPage(ctx, run.book, run.head);
    if (ctx.settings.modern) finishReadingSite(ctx, run);
    if (ctx.settings.frames) writeFrameset(ctx, run);
    ctx.log.writeSummary(ctx.console);
    if (!ctx.log.closeLog()) reportIncompleteFile(ctx, ctx.settings.logFile);
}

}  // namespace

bool convertBook(RunContext& ctx, const std::string& bookPath, const std::string& outputDir) {
    ctx.settings.inputPath = bookPath;
    ctx.settings.outputDir = outputDir;
    BookRun run;
    if (!readBook(ctx, run, bookPath)) return false;
    if (!enterOutputFolder(ctx, run, bookPath)) return false;
    try {
        if (!startBookPages(ctx, run, bookPath)) {
            restoreStartLocation(ctx);
            return false;
        }
        for (size_t i = 0; i < run.book.tocEntries.size(); ++i) convertEntry(ctx, run, i);
        finishBook(ctx, run);
    } catch (...) {
        ctx.log.closeLog();
        throw;
    }
    restoreStartLocation(ctx);
    return true;
}

}  // namespace tolvane
