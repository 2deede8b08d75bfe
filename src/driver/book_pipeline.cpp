#include "driver/book_pipeline.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "bitmap/bitmap.h"
#include "book/book.h"
#include "book/book_language.h"
#include "book/book_title.h"
#include "book/contents_hierarchy.h"
#include "book/extended_data.h"
#include "book/toc_entry.h"
#include "driver/log_target.h"
#include "driver/process.h"
#include "driver/run_context.h"
#include "driver/update_stamp.h"
#include "driver/written_files.h"
#include "epub/epub_book.h"
#include "grid/grid_outcome.h"
#include "grid/monospace_capture.h"
#include "log/book_report.h"
#include "log/fatal_exit.h"
#include "platform/content_digest.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/output_folder.h"
#include "render/blocks.h"
#include "render/colours.h"
#include "render/escape_table.h"
#include "render/html_stream.h"
#include "render/render_context.h"
#include "render/slot_decoder.h"
#include "resindex/book_discovery.h"
#include "resindex/recorded_lookups.h"
#include "site/index_page.h"
#include "site/navigation_bar.h"
#include "site/page_head.h"
#include "site/reading_assets.h"
#include "site/reading_site.h"
#include "site/reading_site_files.h"
#include "site/site_words.h"
#include "site/style_sheet.h"
#include "site/word_index.h"
#include "text/html_escape.h"
#include "text/url.h"

namespace tolvane {

namespace {

RenderOptions renderOptionsOf(const Settings& settings) {
    return RenderOptions{settings.logLevel, settings.lineWidth, settings.frames, settings.rebuildGrids,
                         settings.modern};
}

// Everything one book's conversion owns and changes, released as a whole:
// nothing of it is shared with another book. The run itself is only read.
struct BookRun {
    BookRun(const RunContext& runContext, BookReport& bookReport)
        : report(bookReport),
          options(renderOptionsOf(runContext.settings)),
          epub(runContext.settings.epub ? std::make_unique<EpubBook>() : nullptr),
          lookups(runContext.index),
          otherBooks(runContext.settings.update ? static_cast<const OtherBooks&>(lookups) : runContext.index) {}

    BookReport& report;  // console lines, statistics and warnings, lost output
    // The code page the book's text is read in, chosen when the book is read
    // (-c, else its font records, else 850), and why.
    CodePage codePage;
    CodePageChoice codePageChoice;
    RenderOptions options;
    Book book;
    ContentsHierarchy hierarchy;
    ExtendedData extended;
    std::unique_ptr<OutputFolder> folder;  // the book's output folder, once it exists
    // In an update run: the folder, which notes the files written, and the
    // files the book's last conversion wrote.
    RecordingFolder* recordingFolder = nullptr;
    std::vector<std::string> filesWrittenBefore;
    bool folderShared = false;  // with another book of the run
    unsigned bitmapCounter = 0;
    BitmapWorkspace bitmaps;
    MonospaceCapture capture;  // reused from block to block
    OutputFile contents;
    OutputFile wholeBook;
    // Open until the book's end, when the rules of the colours its panels
    // used (coloursUsed) follow the rules every sheet has.
    OutputFile styleSheet;
    ColoursUsed coloursUsed;
    std::string contentsName;
    std::string titleHtml;
    PageHeadInfo head;
    unsigned currentListDepth = 0;
    // With -M: every entry's name and title and every panel's body, kept
    // while the pages are written, for the files made from the whole book.
    ReadingBook reading;
    // With -M in a directory run: the book's share of the library's search.
    BookWordIndex wordIndex;
    // With -E: the e-book, kept while the pages are written.
    std::unique_ptr<EpubBook> epub;
    // What the book asks of the other books: recorded in an update run, for
    // the book's stamp.
    RecordingLookups lookups;
    const OtherBooks& otherBooks;
    // The book file's size, times and identity before it was read, for the
    // stamp of an update run, when they can tell a later write.
    std::optional<files::FileStat> bookStat;
};

std::string systemReason(int error) { return files::errorText(error); }

void printReading(BookRun& run, const std::string& bookPath, size_t size, const std::string& remark = "") {
    run.report.console.print("Reading contents of \"%s\" (%d bytes%s)...\n", bookPath.c_str(), static_cast<int>(size),
                             remark.c_str());
}

enum class SkipCause { notABook, failure };

// The one way a directory run gives up on a book: the reason goes on a
// "  skipped: " line and into the warnings, and the run goes on with the
// next book. A file that is simply not a book costs nothing; any other
// failure lost that book's output, so the run ends with exit code 1.
bool skipBook(BookRun& run, SkipCause cause, const std::string& reason) {
    run.report.console.notice("  skipped: %s.\n", reason.c_str());
    run.report.log.logWarning("%s", reason.c_str());
    if (cause == SkipCause::failure) run.report.outputLost = true;
    return false;
}

// The one rule for a book that cannot be converted: a directory run skips it
// and goes on; a single-book run ends with the message.
bool giveUpOnBook(const RunContext& runContext, BookRun& run, SkipCause cause, const std::string& skipReason,
                  const std::string& message) {
    if (runContext.settings.batchMode) return skipBook(run, cause, skipReason);
    endRun(run.report.console, runContext.buildTime, "%s", message.c_str());
}

// A book file that could not be read: skipped in a directory run, fatal for
// a single book.
bool refuseUnreadBook(const RunContext& runContext, BookRun& run, const std::string& bookPath,
                      const files::FileImage& file) {
    const char* step = "";
    switch (file.status) {
        case files::ReadStatus::ok:
        case files::ReadStatus::openFailed: break;
        case files::ReadStatus::sizeFailed: step = "querying file size"; break;
        case files::ReadStatus::readFailed:
            step = "reading contents";
            printReading(run, bookPath, file.bytes.size());
            break;
        case files::ReadStatus::closeFailed: step = "closing file"; break;
    }
    if (runContext.settings.batchMode) {
        std::string reason = "cannot read \"" + bookPath + "\"";
        if (*step) reason += std::string(" (") + step + ")";
        return skipBook(run, SkipCause::failure, reason + ": " + systemReason(file.systemError));
    }
    if (file.status == files::ReadStatus::openFailed)
        failOnSystemError(run.report.console, runContext.buildTime, file.errorCode,
                          "opening input file \"" + bookPath + "\"");
    failOnSystemError(run.report.console, runContext.buildTime, file.errorCode ? file.errorCode : 1, step);
    return false;
}

// The book's own code page: a directory run may mix books in different
// scripts, so the choice is never carried over to the next book.
void chooseBookCodePage(const RunContext& runContext, BookRun& run, const std::vector<uint8_t>& image) {
    run.codePageChoice =
        chooseCodePage(ByteReader(image.data(), image.size()), runContext.settings.commandLineCodePage());
    run.codePage.select(run.codePageChoice.number);
}

// The book file's bytes; false when it could not be read.
bool readBookFile(const RunContext& runContext, BookRun& run, const std::string& bookPath, files::FileImage& file) {
    file = runContext.readBookFile(bookPath);
    if (file.status != files::ReadStatus::ok) return refuseUnreadBook(runContext, run, bookPath, file);
    return true;
}

// The book's tables from its bytes; false when it is no book.
bool loadBook(const RunContext& runContext, BookRun& run, const std::string& bookPath, files::FileImage& file) {
    const bool isBook = hasBookSignature(file.bytes);
    if (isBook) chooseBookCodePage(runContext, run, file.bytes);
    printReading(run, bookPath, file.bytes.size(), isBook ? codePageRemark(run.codePageChoice) : "");
    if (!isBook) {
        return giveUpOnBook(runContext, run, SkipCause::notABook, "\"" + bookPath + "\" is not an INF file",
                            "Error: \"" + bookPath + "\" is not an INF or HLP file.\n");
    }
    run.book.image = std::move(file.bytes);
    loadHeader(run.book);
    printHeaderInfo(run.book, runContext.settings.logLevel, run.report.console);
    try {
        decodeBookTables(run.book, runContext.settings.logLevel, run.report.console, run.report.log);
    } catch (const std::bad_alloc&) {
        endRun(run.report.console, runContext.buildTime, "\nOut of memory while reading the dictionary.\n");
    }
    buildContentsHierarchy(run.book, run.codePage, run.hierarchy, run.report.log);
    return true;
}

// The folder a book's pages go into: the one given, else one named after
// the book.
std::string bookOutputDir(const std::string& bookPath, const std::string& givenDir) {
    return givenDir.empty() ? outputFolderName(bookPath) : givenDir;
}

// The book's output folder. A stamp of an update run goes first: until the
// folder is complete again it holds no stamp.
bool makeOutputFolder(const RunContext& runContext, BookRun& run, const std::string& bookPath,
                      const std::string& givenDir) {
    run.book.name = outputFolderName(bookPath);
    run.book.nameHref = encodeUrlPath(run.book.name);
    const std::string outputDir = bookOutputDir(bookPath, givenDir);
    run.report.console.print("Output goes to dir \"%s\"\n", outputDir.c_str());
    int error = files::createDirectories(outputDir);
    if (!error) error = files::searchError(outputDir);
    if (error) {
        std::string reason = systemReason(error);
        return giveUpOnBook(runContext, run, SkipCause::failure,
                            "cannot create output directory \"" + outputDir + "\": " + reason,
                            "\nCannot create output directory \"" + outputDir + "\": " + reason + ".\n");
    }
    auto folder = std::make_unique<DiskFolder>(outputDir);
    if (runContext.settings.update) {
        std::string list;
        if (folder->readFile(writtenFilesName, list)) (void)readWrittenFilesText(list, run.filesWrittenBefore);
        auto recording = std::make_unique<RecordingFolder>(std::move(folder));
        run.recordingFolder = recording.get();
        run.folder = std::move(recording);
        run.folderShared = runContext.sharedOutputDirs.count(outputDir) != 0;
    } else {
        // What an update run keeps beside its stamp describes a folder that
        // this run writes anew.
        run.folder = std::move(folder);
        run.folder->removeFile(writtenFilesName);
        run.folder->removeFile(libraryWordsName);
    }
    run.folder->removeFile(updateStampName);
    if (runContext.settings.logLevel >= LogLevel::verbose) run.report.console.print("Creating HTML files... \n");
    return true;
}

// A file written in one piece; one that cannot be created is lost output.
void writeWholeFile(BookRun& run, const std::string& name, std::string_view text) {
    OutputFile file;
    if (!file.create(*run.folder, name)) {
        run.report.reportUncreatedFile(name, file.createError());
        return;
    }
    file.write(text);
    run.report.closeFile(file);
}

void startStyleSheet(BookRun& run) {
    OutputFile& css = run.styleSheet;
    if (!css.create(*run.folder, "tolvane.css")) {
        run.report.reportUncreatedFile("tolvane.css", css.createError());
        return;
    }
    css.write(styleSheetText(run.book, run.extended));
    // The reading site's rules follow, so that a page still needs one sheet.
    if (run.options.modern) css.write(readingStyleText(run.book, run.extended));
}

void finishStyleSheet(BookRun& run) {
    run.styleSheet.write(usedColourRules(run.coloursUsed));
    if (run.options.modern) run.styleSheet.write(readingUsedColourRules(run.coloursUsed));
    run.report.closeFile(run.styleSheet);
}

// The log is never opened on a book: a slip on the command line (-L takes
// the next argument) must not cost a book.
void openBookLog(const RunContext& runContext, BookRun& run, const std::string& bookPath) {
    const std::string& logFile = runContext.settings.logFile;
    const char* refusal = logTargetRefusal(logFile, runContext.runBooks);
    const Book& book = run.book;
    if (refusal) run.report.log.startCountsAfresh();  // as for any log that cannot be opened
    else if (run.report.log.openLog(logFile, bookPath.c_str(), book.image.size(), book.title, run.codePage.number()))
        return;
    run.report.console.notice("\nWarning: log file \"%s\" is not writable.\n", logFile.c_str());
    if (refusal) run.report.console.notice("%s\n", refusal);
}

// False when the book's contents page cannot be created: the book is then
// skipped in a directory run; a single-book run ends.
bool startBookPages(const RunContext& runContext, BookRun& run, const std::string& bookPath) {
    Book& book = run.book;
    const char* target = runContext.settings.frames ? " TARGET=\"main\"" : "";
    run.head.bookNameHref = book.nameHref;
    run.head.tocCount = static_cast<int>(book.tocEntries.size());
    run.head.buildTime = runContext.buildTime;
    run.head.modern = runContext.settings.modern;
    if (run.head.modern) {
        // The reading site names every book: help books often have no title.
        run.titleHtml = readerTitleHtml(book, run.codePage, bookPath.substr(bookPath.find_last_of('/') + 1));
        run.head.language = pageLanguage(book, run.codePage);
        run.head.words = siteWordsFor(run.head.language);
        run.head.bookTitleHtml = run.titleHtml;
        if (runContext.settings.batchMode) {
            run.head.libraryHref = std::string("../") + libraryPageName;
            run.head.folderHtml = escapedName(book.name);
        }
    } else {
        run.titleHtml = escapeHtmlShort(run.codePage, book.title);
    }

    run.contentsName = book.name + ".html";
    if (!run.contents.create(*run.folder, run.contentsName)) {
        std::string reason = systemReason(run.contents.createError());
        return giveUpOnBook(runContext, run, SkipCause::failure,
                            "cannot create \"" + run.contentsName + "\": " + reason,
                            "\nCannot create \"" + run.contentsName + "\": " + reason + ".\n");
    }
    writePageHead(run.contents, run.head, run.titleHtml.c_str(), "", false);
    writeMainStart(run.contents, run.head);
    run.contents.print("<H1>%s</H1>\n", run.titleHtml.c_str());
    if (run.head.modern) {
        const SiteWords& words = run.head.words;
        if (book.header.indexCount != 0)
            run.contents.print("<P><A HREF=\"%s_index.html\">%s</A> (%d)</P>\n", book.nameHref.c_str(),
                               std::string(words[SiteWord::index]).c_str(), book.header.indexCount);
        run.contents.print("<P><A HREF=\"%s_all.html\">%s</A> (%d)</P>\n", book.nameHref.c_str(),
                           std::string(words[SiteWord::wholeBook]).c_str(), run.head.tocCount);
    } else {
        if (book.header.indexCount != 0)
            run.contents.print("<P><A HREF=\"%s_index.html\"%s>Index (%d entries)</A></P>\n", book.nameHref.c_str(),
                               target, book.header.indexCount);
        run.contents.print("<P><A HREF=\"%s_all.html\"%s>Whole book in one page (%d panels)</A></P>\n",
                           book.nameHref.c_str(), target, run.head.tocCount);
    }

    if (!runContext.settings.logFile.empty()) openBookLog(runContext, run, bookPath);
    if (!run.codePageChoice.refusal.empty()) run.report.log.logWarning("%s", run.codePageChoice.refusal.c_str());

    readExtendedData(book, run.extended, runContext.settings.logLevel, run.report.console, run.report.log);
    startStyleSheet(run);
    if (runContext.settings.modern)
        writeWholeFile(run, readingScriptName, siteWordsScript(run.head.words) + std::string(readingSiteScript()));

    std::string wholeName = book.name + "_all.html";
    if (run.wholeBook.create(*run.folder, wholeName)) {
        writePageHead(run.wholeBook, run.head, run.titleHtml.c_str(), "", true);
        writeMainStart(run.wholeBook, run.head);
        run.wholeBook.print("<H1>%s</H1>\n", run.titleHtml.c_str());
    } else {
        run.report.reportUncreatedFile(wholeName, run.wholeBook.createError());
    }
    if (!runContext.settings.resourceDir.empty())
        run.report.log.logLine("Resource index: %d files, %d with a resource table, %lu entries from \"%s\"",
                               runContext.indexedFiles, runContext.index.booksWithResourcesCount(),
                               runContext.indexEntries, runContext.settings.resourceDir.c_str());
    return true;
}

void printEntryProgress(BookRun& run, const TocEntry& entry, size_t i, size_t count, unsigned slotsInRecord) {
    LogLevel logLevel = run.options.logLevel;
    Console& console = run.report.console;
    if (logLevel == LogLevel::veryVerbose) {
        console.print("    Title: \"%s\"\n", entry.rawTitle);
        console.print("    TOC level: %d, slots: %d\n", entry.level, slotsInRecord);
        console.print("    Flags: ");
        if (entry.hidden) console.print("hidden ");
        if (entry.hasChildren) console.print("hasChildren ");
        if (entry.extended) console.print("extended");
        console.print("\n");
    }
    if (logLevel >= LogLevel::verbose) {
        console.print("    %d/%d: Writing \"%s.html\"... ", static_cast<int>(i + 1), static_cast<int>(count),
                      entry.pageName);
        console.savePosition();
    } else if (console.isTerminal() || i + 1 == count) {
        console.print("Writing file %3d out of %3d (%3d%%)...\n", static_cast<int>(i + 1), static_cast<int>(count),
                      static_cast<int>((i + 1) * 100 / count));
        console.cursorUp(1);
    }
}

void writeContentsLine(BookRun& run, const TocEntry& entry, const PanelResult& panel) {
    for (; run.currentListDepth < entry.level; ++run.currentListDepth) run.contents.write("<UL>\n");
    for (; run.currentListDepth > entry.level; --run.currentListDepth) run.contents.write("</UL>\n");
    if (entry.hidden || entry.title[0] == '\0') return;
    bool empty = panel.textCharacters == 0;
    run.contents.print("<LI%s><A HREF=\"%s.html\"%s>%s</A>%s\n", empty ? " CLASS=\"empty\"" : "", entry.pageName,
                       run.options.frames ? " TARGET=\"main\"" : "", entry.title, empty ? " <!-- no text -->" : "");
}

void writeWholeBookHeading(BookRun& run, const TocEntry& entry, size_t i) {
    int level = run.hierarchy.present() ? run.hierarchy.effectiveLevel[i] : entry.level;
    int heading = std::min(std::max(level + 1, 2), 6);
    run.wholeBook.write("\n<HR CLASS=\"pb\">\n");
    if (entry.title[0]) run.wholeBook.print("<H%d ID=\"%s\">%s</H%d>\n", heading, entry.pageName, entry.title, heading);
    else if (run.head.modern)
        run.wholeBook.print("<H%d ID=\"%s\">%s</H%d>\n", heading, entry.pageName,
                            untitledPageName(run.head.words, run.titleHtml, i).c_str(), heading);
    else run.wholeBook.print("<DIV ID=\"%s\"></DIV>\n", entry.pageName);
}

// The name of entry i's page on the reading site: its title, else the
// book's title and the entry's number.
std::string readingPageName(const BookRun& run, const TocEntry& entry, size_t i) {
    if (entry.title[0]) return entry.title;
    return untitledPageName(run.head.words, run.titleHtml, i);
}

// The page of entry i up to its body: head, window comment, navigation bar
// and, with -T or -M, the title.
void writePageTop(const RunContext& runContext, BookRun& run, OutputFile& page, const TocEntry& entry, size_t i) {
    std::string windowText, comment;
    if (entry.extended && entry.windowLength)
        describeWindow(windowText, run.book.reader().span(entry.windowData, entry.windowLength), entry.windowLength,
                       comment);
    if (entry.hidden) windowText += " HIDDEN";
    if (!runContext.settings.modern) {
        writePageHead(page, run.head, entry.title, windowText.c_str(), false);
        if (!comment.empty()) page.write(comment);
        writeNavigationBar(page, run.book, run.codePage, run.hierarchy, i);
        if (runContext.settings.repeatTitle) page.print("<H1>%s</H1>\n", entry.title);
        return;
    }
    std::string name = readingPageName(run, entry, i);
    // The tab and the history name the book too, unless the page is its namesake.
    std::string title = name == run.titleHtml ? name : name + " \xE2\x80\x94 " + run.titleHtml;
    writePageHead(page, run.head, entry.title[0] ? title.c_str() : name.c_str(), windowText.c_str(), false);
    if (!comment.empty()) page.write(comment);
    // The reading site leads to the e-book of -E from every page.
    const std::string ebook = runContext.settings.epub ? encodeUrlPath(epubFileName(run.book)) : "";
    writeNavigationBar(page, run.book, run.codePage, run.hierarchy, i, &run.head.words, ebook);
    writeMainStart(page, run.head);
    page.print("<H1>%s</H1>\n", name.c_str());
}

// The rest of entry i's page after its body: with -M the end of its main
// part and Back, Up and Next once more.
void writePageBottom(BookRun& run, OutputFile& page, size_t i) {
    if (run.head.modern) {
        writeMainEnd(page, run.head);
        writePageFootBar(page, run.book, run.codePage, run.hierarchy, i, run.head.words);
    }
    writePageEnd(page);
}

void keepReadingEntry(BookRun& run, const TocEntry& entry, size_t i) {
    ReadingEntry kept;
    kept.pageName = entry.pageName;
    kept.titleHtml = readingPageName(run, entry, i);
    kept.level = entry.level;
    if (run.hierarchy.present() && run.hierarchy.parentOf[i] != noParent) kept.parent = run.hierarchy.parentOf[i];
    kept.listed = !entry.hidden && entry.title[0] != '\0';
    run.reading.entries.push_back(std::move(kept));
}

void convertEntry(const RunContext& runContext, BookRun& run, size_t i) {
    Book& book = run.book;
    size_t count = book.tocEntries.size();
    if (runContext.settings.logLevel == LogLevel::veryVerbose) run.report.console.print("Decoding TOC entry...\n");
    TocEntry entry;
    TocDecodeOptions options{runContext.settings.logLevel, &run.report.console, &run.report.log};
    uint32_t record = decodeTocEntry(book, run.codePage, i, entry, options);
    unsigned slotsInRecord = record == missingPosition ? 0 : book.reader().u8(static_cast<uint64_t>(record) + 2);

    std::string pageFileName = std::string(entry.pageName) + ".html";
    OutputFile page;
    if (!page.create(*run.folder, pageFileName)) run.report.reportUncreatedFile(pageFileName, page.createError());
    printEntryProgress(run, entry, i, count, slotsInRecord);

    writePageTop(runContext, run, page, entry, i);
    if (runContext.settings.modern) {
        if (i == 0) {
            run.reading.bodyEnds.reserve(count);
            run.reading.entries.reserve(count);
        }
        page.copyInto(&run.reading.bodies);
        keepReadingEntry(run, entry, i);
    }

    HtmlStream out;
    out.pageFile = page.isOpen() ? &page : nullptr;
    out.wholeBookFile = run.wholeBook.isOpen() ? &run.wholeBook : nullptr;
    out.capture = &run.capture;
    out.codePage = &run.codePage;
    if (run.epub) out.xhtml = &run.epub->panelStream();
    if (out.wholeBookFile) {
        writeWholeBookHeading(run, entry, i);
        out.mirrorOn = true;
    }
    RenderContext render{run.options,     run.codePage,      run.report, run.otherBooks, *run.folder,    book,
                         run.extended,    run.bitmapCounter, out,        entry.pageName, &run.hierarchy, &run.bitmaps,
                         &run.coloursUsed};
    PanelResult panel = renderPanel(render, entry);
    endCapture(render);
    out.mirrorOn = false;
    if (run.epub) run.epub->endPanel(entry);
    page.copyInto(nullptr);
    if (runContext.settings.modern) run.reading.endBody();

    writeContentsLine(run, entry, panel);
    run.report.log.logPanel(i, entry.level, entry.hidden, slotsInRecord, panel.textCharacters, panel.unhandledEscapes,
                            pageFileName.c_str());
    writePageBottom(run, page, i);
    run.report.closeFile(page);
}

void writeFrameset(const RunContext& runContext, BookRun& run) {
    if (runContext.settings.logLevel >= LogLevel::verbose)
        run.report.console.print("Writing frameset file \"index.html\" ... \n");
    if (run.contentsName == "index.html") {
        run.report.console.notice("Warning: the contents page is \"index.html\" itself; no frameset is written.\n");
        run.report.log.logWarning("the contents page is \"index.html\" itself; no frameset is written");
        return;
    }
    std::string mainPage = encodeUrlPath(run.contentsName);
    if (!run.book.tocEntries.empty()) {
        TocEntry first;
        decodeTocEntry(run.book, run.codePage, 0, first);
        mainPage = std::string(first.pageName) + ".html";
    }
    OutputFile frameset;
    if (!frameset.create(*run.folder, "index.html")) {
        run.report.reportUncreatedFile("index.html", frameset.createError());
        if (!runContext.settings.batchMode) terminateProgram(1);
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
    run.report.closeFile(frameset);
}

// With -M some pages are written again once every panel's body is known: a
// panel that opens other panels beside itself (a help window split in two,
// say) gets their bodies on its page, each under its title; a page with
// pictures names them by their captions.
void rewriteReadingPages(const RunContext& runContext, BookRun& run) {
    PageNumbers pages = pageNumbers(run.reading);
    for (size_t i = 0; i < run.reading.panelCount(); ++i) {
        std::string_view body = run.reading.body(i);
        std::vector<size_t> targets = automaticLinkTargets(body, pages);
        bool pictures = body.find(" ALT=\"Picture\"") != std::string_view::npos;
        if (targets.empty() && !pictures) continue;
        TocEntry entry;
        decodeTocEntry(run.book, run.codePage, i, entry);
        std::string pageFileName = std::string(entry.pageName) + ".html";
        // A new file, not the old one cut to nothing: file systems write a
        // file that was truncated and written again through at once.
        run.folder->removeFile(pageFileName);
        OutputFile page;
        if (!page.create(*run.folder, pageFileName)) {
            run.report.reportUncreatedFile(pageFileName, page.createError());
            continue;
        }
        writePageTop(runContext, run, page, entry, i);
        std::string shown = targets.empty() ? std::string(body) : withoutOpeningLinks(body, pages);
        page.write(withPictureNames(shown, run.reading.entries[i].titleHtml));
        page.write(openedPanelsHtml(targets, run.reading));
        writePageBottom(run, page, i);
        run.report.closeFile(page);
    }
}

// The reading site's files made from the whole book: the contents tree, the
// search index and page, and the pages of split windows.
void finishReadingSite(const RunContext& runContext, BookRun& run) {
    const Book& book = run.book;
    writeWholeFile(run, book.name + contentsScriptSuffix,
                   contentsScriptText(run.reading, run.titleHtml, book.nameHref));
    writeWholeFile(run, book.name + searchScriptSuffix, searchIndexText(run.reading));
    std::string searchName = book.name + searchPageSuffix;
    OutputFile search;
    if (search.create(*run.folder, searchName)) {
        PageHeadInfo head = run.head;
        head.pageScript = book.nameHref + searchScriptSuffix;
        writeSearchPage(search, head);
        run.report.closeFile(search);
    } else {
        run.report.reportUncreatedFile(searchName, search.createError());
    }
    rewriteReadingPages(runContext, run);
    if (runContext.settings.batchMode) {
        std::vector<std::string> chunks;
        run.wordIndex = bookWordIndex(run.reading, book.name, chunks);
        for (size_t k = 0; k < chunks.size(); ++k) writeWholeFile(run, textChunkName(book.name, k), chunks[k]);
    }
}

// The book's line on the library page of a directory run.
LibraryBook libraryLineOf(BookRun& run) {
    LibraryBook line;
    line.titleHtml = run.titleHtml;
    line.folder = run.book.name;
    line.contentsHref = run.book.nameHref + "/" + run.book.nameHref + ".html";
    if (run.epub) line.ebookHref = run.book.nameHref + "/" + encodeUrlPath(epubFileName(run.book));
    line.pages = run.book.tocEntries.size();
    line.language = run.head.language;
    line.words = std::move(run.wordIndex);
    return line;
}

void finishBook(const RunContext& runContext, BookRun& run) {
    Console& console = run.report.console;
    if (runContext.settings.logLevel >= LogLevel::verbose)
        console.print("Writing main index \"%s\"... \n", run.contentsName.c_str());
    for (; run.currentListDepth > 0; --run.currentListDepth) run.contents.write("</UL>\n");
    writeMainEnd(run.contents, run.head);
    writePageEnd(run.contents);
    run.report.closeFile(run.contents);
    if (run.wholeBook.isOpen()) {
        if (runContext.settings.logLevel >= LogLevel::verbose)
            console.print("Writing whole book \"%s\"... \n", run.wholeBook.name().c_str());
        writeMainEnd(run.wholeBook, run.head);
        writePageEnd(run.wholeBook);
        run.report.closeFile(run.wholeBook);
    }
    finishStyleSheet(run);
    writeIndexPage(*run.folder, run.report, run.options, run.codePage, run.book, run.head,
                   runContext.settings.modern ? &run.reading.terms : nullptr,
                   run.epub ? &run.epub->indexHtml : nullptr);
    if (runContext.settings.modern) finishReadingSite(runContext, run);
    if (runContext.settings.frames) writeFrameset(runContext, run);
    run.report.summaryDue = true;
    run.report.pictures = run.bitmapCounter;
    const ConversionStats& own = run.report.log.stats;  // the book's own: its counters start from zero
    run.report.references.unresolvedByNumber = own.externalReferences - own.externalResolved;
}

// The stamp of an update run, written once everything else of the folder is.
// With -M in a directory run the book's words for the library's search go
// beside it first, so that a later run can build the library without
// converting the book again.
void writeUpdateStamp(const RunContext& runContext, BookRun& run, LibraryBook& line) {
    UpdateStamp stamp = stampOfSource(runContext, run.book.name, run.book.image);
    stamp.bookStat = run.bookStat;
    stamp.lookups = run.lookups.queries();
    stamp.answersDigest = lookupAnswersDigest(stamp.lookups, runContext.index);
    stamp.references = run.report.references;
    stamp.libraryTitleHtml = line.titleHtml;
    stamp.libraryPages = line.pages;
    if (runContext.settings.modern && runContext.settings.batchMode) {
        const std::string words = wordIndexText(line.words);
        writeWholeFile(run, libraryWordsName, words);
        line.wordsDigest = contentDigest(words);
    }
    stamp.shelf = {line.language, line.ebookHref, line.wordsDigest};
    if (run.report.outputLost) return;
    if (run.recordingFolder) {
        const std::set<std::string>& written = run.recordingFolder->created();
        if (!run.folderShared) removeFilesNoLongerWritten(*run.folder, run.filesWrittenBefore, written);
        writeWholeFile(run, writtenFilesName, writtenFilesText(written));
        if (run.report.outputLost) return;
    }
    writeWholeFile(run, updateStampName, updateStampText(stamp));
}

// An update run leaves a book alone whose folder holds what the run would
// write.
bool leaveUpToDateBook(const RunContext& runContext, BookRun& run, const std::string& bookPath,
                       const std::string& outputDir, LibraryBook* libraryLine) {
    UpdateStamp stamp;
    const std::string name = outputFolderName(bookPath);
    if (!folderIsUpToDate(runContext, outputDir, name, bookPath, stamp)) return false;
    reportUpToDateBook(run.report, name, stampedBookOf(outputDir, stamp, {}), libraryLine);
    return true;
}

// "<book>.epub" from what the e-book kept of the book, once its pages and
// pictures are written.
void writeBookEpub(const RunContext& runContext, BookRun& run, const std::string& bookPath) {
    const std::string name = epubFileName(run.book);
    if (runContext.settings.logLevel >= LogLevel::verbose)
        run.report.console.print("Writing e-book \"%s\"... \n", name.c_str());
    EpubSources sources{run.book,
                        run.codePage,
                        run.extended,
                        run.hierarchy,
                        run.otherBooks,
                        bookPath.substr(bookPath.find_last_of('/') + 1),
                        runContext.buildTime};
    writeEpub(*run.epub, sources, *run.folder, run.report);
}

// Converts the book once. With pictureThread its pictures are encoded and
// written on a thread of their own while the pages are written as if each
// picture were written; when one was not, picturesFailed is set and the
// book is left unfinished, to be converted again.
bool convertBookOnce(BookReport& report, const RunContext& runContext, const std::string& bookPath,
                     const std::string& outputDir, bool pictureThread, bool& picturesFailed, LibraryBook* libraryLine) {
    BookRun run(runContext, report);
    if (pictureThread) run.bitmaps.queue = std::make_unique<PictureQueue>();
    PictureQueue* queue = run.bitmaps.queue.get();
    // Every picture handed over is finished before this says whether one failed.
    auto failedPictures = [&] {
        if (!queue) return false;
        queue->takeBack(true, run.bitmaps.pngCache);
        return picturesFailed = queue->failed();
    };
    try {
        if (runContext.settings.update &&
            leaveUpToDateBook(runContext, run, bookPath, bookOutputDir(bookPath, outputDir), libraryLine))
            return true;
        if (runContext.settings.update) run.bookStat = settledStatOf(bookPath, runContext.clock());
        files::FileImage file;
        if (!readBookFile(runContext, run, bookPath, file)) return false;
        if (!loadBook(runContext, run, bookPath, file)) return false;
        if (!makeOutputFolder(runContext, run, bookPath, outputDir)) return false;
        if (!startBookPages(runContext, run, bookPath)) return false;
        for (size_t i = 0; i < run.book.tocEntries.size(); ++i) {
            if (queue && queue->failed()) break;
            convertEntry(runContext, run, i);
        }
    } catch (...) {
        // What ends the run ends it the same way once the pictures before
        // it are as they would have been.
        if (failedPictures()) return false;
        throw;
    }
    if (failedPictures()) return false;
    finishBook(runContext, run);
    if (run.epub) writeBookEpub(runContext, run, bookPath);
    LibraryBook line = libraryLineOf(run);
    if (runContext.settings.update && !run.report.outputLost) writeUpdateStamp(runContext, run, line);
    if (libraryLine) *libraryLine = std::move(line);
    return true;
}

}  // namespace

bool convertBookWith(BookReport& report, const RunContext& runContext, const std::string& bookPath,
                     const std::string& outputDir, LibraryBook* libraryLine) {
    bool picturesFailed = false;
    if (runContext.settings.jobs <= 1)
        return convertBookOnce(report, runContext, bookPath, outputDir, false, picturesFailed, libraryLine);
    // The book's lines wait until every picture is known to be written.
    const Console ownConsole = report.console;
    report.console = ownConsole.collectingCopy();
    auto release = [&] {
        Console collected = report.console;
        report.console = ownConsole;
        report.console.writeNotice(collected.takeText());  // what a quiet console kept
    };
    bool converted = false;
    try {
        converted = convertBookOnce(report, runContext, bookPath, outputDir, true, picturesFailed, libraryLine);
    } catch (...) {
        release();
        throw;
    }
    if (!picturesFailed) {
        release();
        return converted;
    }
    // A picture could not be encoded or written, which changes its page:
    // the book is converted again, each picture written before going on.
    report.startOver(ownConsole);
    return convertBookOnce(report, runContext, bookPath, outputDir, false, picturesFailed, libraryLine);
}

namespace {

std::string counted(unsigned count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The book's line of a quiet run: its label with its panels, pictures and
// warnings when it was converted, and nothing more when it was skipped (the
// reason follows on its own line).
std::string quietLineOf(const BookReport& report, bool finished) {
    const ConversionStats& own = report.log.stats;
    std::string line = report.label;
    if (report.upToDate) line += ": up to date";
    else if (finished)
        line += ": " + counted(own.panels, "panel") + ", " + counted(report.pictures, "picture") + ", " +
            counted(own.warnings, "warning");
    return line + "\n";
}

}  // namespace

void reportUpToDateBook(BookReport& report, const std::string& name, const StampedBook& stamp,
                        LibraryBook* libraryLine) {
    report.console.print("Output in dir \"%s\" is up to date.\n", stamp.outputDir.c_str());
    report.upToDate = true;
    report.references = stamp.references;
    if (!libraryLine) return;
    libraryLine->titleHtml = stamp.libraryTitleHtml;
    libraryLine->folder = name;
    libraryLine->contentsHref = encodeUrlPath(name) + "/" + encodeUrlPath(name) + ".html";
    libraryLine->pages = stamp.libraryPages;
    libraryLine->language = stamp.shelf.language;
    libraryLine->ebookHref = stamp.shelf.ebookHref;
    libraryLine->wordsDigest = stamp.shelf.wordsDigest;
    if (!stamp.shelf.wordsDigest.empty()) libraryLine->wordsPath = stamp.outputDir + "/" + libraryWordsName;
}

void completeBookReport(BookReport& report, const RunContext& runContext, const ConversionStats& carried) {
    ConversionLog& log = report.log;
    if (runContext.settings.quietConsole) report.quietLine = quietLineOf(report, report.summaryDue);
    // A book left as it was counted nothing: the next book carries on from
    // the counters before it (see takeInReport).
    if (report.upToDate) return;
    if (!log.countsStartedAfresh()) {
        ConversionStats own = log.stats;
        log.stats = carried;
        log.stats.add(own);
    }
    const bool finished = report.summaryDue;
    report.summaryDue = false;
    if (finished) log.writeSummary(report.console, SummaryNames{gridOutcomeName, escapeName});
    // A book that ended the run keeps what its log collected, without a
    // summary; a failure to write that is not reported any more.
    bool logWritten = log.closeLog();
    if (!logWritten && finished) report.reportIncompleteFile(runContext.settings.logFile);
}

void takeInReport(RunContext& runContext, BookReport& report) {
    runContext.console.writeNotice(report.quietLine);
    runContext.console.writeNotice(report.console.takeText());
    if (report.outputLost) runContext.outputLost = true;
    if (!report.upToDate) runContext.carriedStats = report.log.stats;
    const RunContext& run = runContext;
    runContext.missingBooks.addBook(report.references, [&run](const std::string& key) { return run.holdsBook(key); });
}

Console bookConsole(const RunContext& runContext) {
    if (!runContext.settings.quietConsole) return runContext.console;
    // The book's line comes first, so whatever the book tells waits for it.
    Console quiet = Console::collecting(runContext.console.isTerminal());
    quiet.setQuiet(true);
    return quiet;
}

bool convertBook(RunContext& runContext, const std::string& bookPath, const std::string& outputDir,
                 LibraryBook* libraryLine, const std::string& label, bool* upToDate) {
    BookReport report(bookConsole(runContext));
    report.label = label.empty() ? bookPath : label;
    bool converted = false;
    try {
        converted = convertBookWith(report, runContext, bookPath, outputDir, libraryLine);
    } catch (...) {
        completeBookReport(report, runContext, runContext.carriedStats);
        takeInReport(runContext, report);
        throw;
    }
    completeBookReport(report, runContext, runContext.carriedStats);
    takeInReport(runContext, report);
    if (upToDate) *upToDate = report.upToDate;
    return converted;
}

}  // namespace tolvane
