// Output that is lost never passes for success. A file of a book that cannot
// be created is named on the console with the system's reason, goes into the
// warnings, and makes the run end with exit code 1; a book of a directory run
// that cannot be read or given its folder is skipped with its reason, the
// other books are converted, and the run ends with exit code 1. A single-book
// run ends at once.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "driver/run_context.h"
#include "platform/files.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A page counts as written whole when its last 8 characters are the closing tag and the line
// break. The size check must come first: on a shorter text, such as an empty file, size() - 8
// wraps round and substr throws.
bool endsLikeAPage(const std::string& path) {
    std::string text = testing::readFile(path);
    return text.size() >= 8 && text.substr(text.size() - 8) == "</HTML>\n";
}

// Two panels and an index entry, so that a conversion has two panel pages, a contents page, a
// whole-book page and an index page to write.
Bytes indexedBook(const std::string& title) {
    BookBuilder book;
    book.title = title;
    book.addPanel("First", 1, {book.slot().words("Some words.").add()});
    book.addPanel("Second", 1, {book.slot().words("More words.").add()});
    book.addIndexEntry({1, false, 0, "term"});
    return book.build();
}

// ASSERT_EQ needs a function that returns void, and a failure here leaves only this helper: the
// calling test goes on. Missing parents are made too, so asking for out/index.html also creates
// out.
void makeFolder(const std::string& path) { ASSERT_EQ(files::createDirectories(path), 0) << path; }

// A folder in the place of one file of the book's output folder.
struct Blocked {
    const char* file;
    std::vector<std::string> options;
    std::vector<const char*> intact;  // pages that must still be written whole
};

// The blocked name is never in its own row's intact list, because a folder stands in its place.
// The pages listed must be complete although another file failed.
const Blocked blockedFiles[] = {
    {"001_L1_Second.html", {}, {"000_L1_First.html", "book.html", "book_all.html", "book_index.html"}},
    {"tolvane.css", {}, {"000_L1_First.html", "001_L1_Second.html", "book.html", "book_all.html"}},
    {"book_index.html", {}, {"000_L1_First.html", "001_L1_Second.html", "book.html", "book_all.html"}},
    {"book_all.html", {}, {"000_L1_First.html", "001_L1_Second.html", "book.html", "book_index.html"}},
};

TEST(LostOutput, AFileThatCannotBeCreatedIsReportedAndTheRunEndsWithExitCode1) {
    for (const Blocked& c : blockedFiles) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        testing::writeFile(dir / "book.inf", indexedBook("Book"));
        // A folder under the file's name makes creating the file fail with EISDIR, the error from
        // which the expected reason is built.
        makeFolder(dir / "out/" + c.file);
        std::vector<std::string> args = c.options;
        // The first element is spelled out as a std::string because a braced list in a range-based
        // for needs one common element type.
        for (const std::string& arg : {std::string("-L"), dir / "log.txt", dir / "book.inf", dir / "out"})
            args.push_back(arg);
        testing::RunResult r = testing::runTolvane(args);
        EXPECT_EQ(r.exitCode, 1) << r.console;
        std::string reason = std::string("\"") + c.file + "\" could not be created: " + std::strerror(EISDIR);
        // The console line ends in a full stop and the log line below does not, so the shared
        // reason text stops before it.
        EXPECT_TRUE(contains(r.console, "Warning: " + reason + ".\n")) << r.console;
        EXPECT_TRUE(contains(testing::readFile(dir / "log.txt"), "WARNING: " + reason + "\n"));
        // run() prints this just before it returns 1 for lost output, so finding it shows that the
        // run went on to its end.
        EXPECT_TRUE(contains(r.console, "\nDone!\n")) << r.console;
        for (const char* page : c.intact) EXPECT_TRUE(endsLikeAPage(dir / "out/" + page)) << page;
    }
}

// A book of a directory run that fails in one of these ways; a.inf before
// it and c.inf after it are converted.
struct BookFailure {
    const char* what;
    std::function<void(const TempDir&)> arrange;  // prepares the folder for b.inf's failure
    std::function<files::FileImage()> read;       // b.inf's reading, when that fails
    std::string line;                             // the console line, with <dir> for the folder
    bool converted = false;                       // b.inf still counts as converted
};

// systemError holds the errno value for every status, while errorCode is the fixed openFailedCode
// after a failed open and the errno value otherwise. With readFailed and EIO, both fields hold
// EIO.
files::FileImage failedRead(files::ReadStatus status, int error) {
    files::FileImage file;
    file.status = status;
    file.systemError = error;
    file.errorCode =
        status == files::ReadStatus::openFailed ? files::openFailedCode : static_cast<unsigned long>(error);
    return file;
}

// Expected texts take the system's own wording, so the tests do not depend on how a C library
// phrases an error.
std::string reason(int error) { return std::strerror(error); }

// Built on the first call and shared from then on. The first four rows fail in the reader, the
// other three through something put in the way under out/b: a plain file where the folder should
// go gives ENOTDIR, a folder where a page should go gives EISDIR. Only the frameset row sets
// converted, since that failure is a warning and the book still counts.
const std::vector<BookFailure>& bookFailures() {
    static const std::vector<BookFailure> failures = {
        {"the book cannot be opened",
         {},
         [] { return failedRead(files::ReadStatus::openFailed, EACCES); },
         "  skipped: cannot read \"<dir>/books/b.inf\": " + reason(EACCES) + ".\n"},
        {"its size cannot be had",
         {},
         [] { return failedRead(files::ReadStatus::sizeFailed, EOVERFLOW); },
         "  skipped: cannot read \"<dir>/books/b.inf\" (querying file size): " + reason(EOVERFLOW) + ".\n"},
        {"it cannot be read",
         {},
         [] { return failedRead(files::ReadStatus::readFailed, EIO); },
         "  skipped: cannot read \"<dir>/books/b.inf\" (reading contents): " + reason(EIO) + ".\n"},
        {"it cannot be closed",
         {},
         [] { return failedRead(files::ReadStatus::closeFailed, EIO); },
         "  skipped: cannot read \"<dir>/books/b.inf\" (closing file): " + reason(EIO) + ".\n"},
        {"its output folder is a file",
         [](const TempDir& dir) { testing::writeFile(dir / "out/b", Bytes(1, 0)); },
         {},
         "  skipped: cannot create output directory \"<dir>/out/b\": " + reason(ENOTDIR) + ".\n"},
        {"its contents page cannot be created",
         [](const TempDir& dir) { makeFolder(dir / "out/b/b.html"); },
         {},
         "  skipped: cannot create \"b.html\": " + reason(EISDIR) + ".\n"},
        {"its frameset page cannot be created",
         [](const TempDir& dir) { makeFolder(dir / "out/b/index.html"); },
         {},
         "Warning: \"index.html\" could not be created: " + reason(EISDIR) + ".\n",
         true},
    };
    return failures;
}

// The tables are written before a case has its temporary folder, so they carry a marker that is
// filled in here. With folder "/tmp/x", "<dir>/out/b" becomes "/tmp/x/out/b". Only the first
// marker, 5 characters long, is replaced; a text without one comes back unchanged.
std::string withFolder(std::string text, const std::string& folder) {
    size_t at = text.find("<dir>");
    if (at != std::string::npos) text.replace(at, 5, folder);
    return text;
}

TEST(LostOutput, OneBooksFailureDoesNotEndADirectoryRun) {
    // Taken once, before the first case, so that a run which left the process in another directory
    // is noticed after any case.
    const std::string start = files::currentDirectory();
    for (const BookFailure& c : bookFailures()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeFolder(dir / "books");
        makeFolder(dir / "out");
        for (const char* name : {"a", "b", "c"}) testing::writeFile(dir / "books/" + name + ".inf", indexedBook(name));
        // A row leaves unset what it does not need, and calling an empty std::function would
        // throw.
        if (c.arrange) c.arrange(dir);
        auto prepare = [&](RunContext& runContext) {
            if (!c.read) return;
            // Only the exact path of b.inf gets the failing read; a.inf and c.inf are read from
            // disk as usual. The lambdas hold c and dir by reference, which works because both
            // outlive the run.
            runContext.readBookFile = [&](const std::string& path) {
                return path == dir / "books/b.inf" ? c.read() : files::readWholeFile(path);
            };
        };
        testing::RunResult r = testing::runTolvane({"-F", "-L", dir / "log.txt", dir / "books", dir / "out"}, prepare);
        EXPECT_EQ(r.exitCode, 1) << r.console;
        EXPECT_TRUE(contains(r.console, withFolder(c.line, dir.path()))) << r.console;
        // Without -u the summary has no "up to date" part. The frameset case still counts 3 books,
        // yet exits with 1 because output was lost.
        EXPECT_TRUE(contains(r.console,
                             c.converted ? "\n3 books converted, 0 skipped.\n" : "\n2 books converted, 1 skipped.\n"))
            << r.console;
        EXPECT_TRUE(contains(r.console, "\nDone!\n")) << r.console;
        // a.inf comes before the failing book and c.inf after it, so these pages show that neither
        // side of the failure was affected.
        for (const char* page : {"out/a/a.html", "out/a/001_L1_Second.html", "out/c/c.html", "out/c/index.html"})
            EXPECT_TRUE(endsLikeAPage(dir / page)) << page;
        EXPECT_EQ(files::currentDirectory(), start);
    }
}

// The frameset page's failure is a warning in the log like every other file
// that could not be created.
TEST(LostOutput, TheFramesetsFailureIsInTheLog) {
    TempDir dir;
    testing::writeFile(dir / "book.inf", indexedBook("Book"));
    makeFolder(dir / "out/index.html");
    testing::RunResult r = testing::runTolvane({"-F", "-L", dir / "log.txt", dir / "book.inf", dir / "out"});
    EXPECT_EQ(r.exitCode, 1) << r.console;
    EXPECT_TRUE(contains(testing::readFile(dir / "log.txt"),
                         "WARNING: \"index.html\" could not be created: " + reason(EISDIR) + "\n"));
}

// A single book ends the run at once, with its message.
struct SingleFailure {
    const char* what;
    std::function<void(const TempDir&)> arrange;
    std::function<files::FileImage()> read;
    // May contain the <dir> marker, which withFolder replaces for each case.
    std::string message;
};

TEST(LostOutput, ASingleBooksFailureEndsTheRunAtOnce) {
    // The three read failures end in "unknown" because failOnSystemError has wording of its own
    // only for openFailedCode, so the errno value does not show. The next row puts a plain file at
    // out, which makes creating out/deeper fail with ENOTDIR; the last two put a folder where a
    // page should go.
    const SingleFailure failures[] = {
        {"its size cannot be had",
         {},
         [] { return failedRead(files::ReadStatus::sizeFailed, EOVERFLOW); },
         "\nError querying file size: unknown. Terminating.\n"},
        {"it cannot be read",
         {},
         [] { return failedRead(files::ReadStatus::readFailed, EIO); },
         "\nError reading contents: unknown. Terminating.\n"},
        {"it cannot be closed",
         {},
         [] { return failedRead(files::ReadStatus::closeFailed, EIO); },
         "\nError closing file: unknown. Terminating.\n"},
        {"its output folder is below a file",
         [](const TempDir& dir) { testing::writeFile(dir / "out", Bytes(1)); },
         {},
         "\nCannot create output directory \"<dir>/out/deeper\": " + reason(ENOTDIR) + ".\n"},
        {"its contents page cannot be created",
         [](const TempDir& dir) { makeFolder(dir / "out/deeper/book.html"); },
         {},
         "\nCannot create \"book.html\": " + reason(EISDIR) + ".\n"},
        {"its frameset page cannot be created",
         [](const TempDir& dir) { makeFolder(dir / "out/deeper/index.html"); },
         {},
         "Warning: \"index.html\" could not be created: " + reason(EISDIR) + ".\n"},
    };
    for (const SingleFailure& c : failures) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testing::writeFile(dir / "book.inf", indexedBook("Book"));
        if (c.arrange) c.arrange(dir);
        auto prepare = [&](RunContext& runContext) {
            // The path is ignored, as the run has a single book to read.
            if (c.read) runContext.readBookFile = [&](const std::string&) { return c.read(); };
        };
        testing::RunResult r = testing::runTolvane({"-F", dir / "book.inf", dir / "out/deeper"}, prepare);
        EXPECT_EQ(r.exitCode, 1) << r.console;
        EXPECT_TRUE(contains(r.console, withFolder(c.message, dir.path()))) << r.console;
        // run() prints this once the conversion has returned, so its absence shows that the run
        // was cut short; the message alone would not tell.
        EXPECT_FALSE(contains(r.console, "Done!")) << r.console;
    }
}

// Output folders are made with every missing parent, for a single book and
// for a directory run.
TEST(LostOutput, OutputFoldersAreMadeWithTheirParents) {
    TempDir dir;
    makeFolder(dir / "books");
    testing::writeFile(dir / "books/a.inf", indexedBook("A"));
    // Neither new nor new/deeper exists yet. A single book goes straight into the given folder,
    // while the directory run below adds a folder for the book: single/a.html against
    // run/a/a.html.
    testing::RunResult single = testing::runTolvane({dir / "books/a.inf", dir / "new/deeper/single"});
    EXPECT_EQ(single.exitCode, 0) << single.console;
    EXPECT_TRUE(endsLikeAPage(dir / "new/deeper/single/a.html"));
    testing::RunResult folder = testing::runTolvane({dir / "books", dir / "other/deeper/run"});
    EXPECT_EQ(folder.exitCode, 0) << folder.console;
    EXPECT_TRUE(endsLikeAPage(dir / "other/deeper/run/a/a.html"));
}

}  // namespace
}  // namespace tolvane
