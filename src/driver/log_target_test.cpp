// The conversion log never goes into a book: not into a file that starts
// like a book, nor into a file this run reads as a book, however its path is
// written. Such a log path is a log that cannot be written; the books are
// converted without a log and keep every byte.

#include "driver/log_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "platform/files.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Bytes bookBytes(const std::string& title) {
    BookBuilder book;
    book.title = title;
    book.addPanel("Start", 1, {book.slot().words("Some words.").add()});
    return book.build();
}

const char* const aBook = "  It is a book; a book is only ever read.";
const char* const aBookOfThisRun = "  It is a book of this run; a book is only ever read.";

TEST(LogTarget, OnlyANewFileOrOneThatIsNoBookMayTakeTheLog) {
    TempDir dir;
    testing::writeFile(dir / "book.inf", bookBytes("Book"));
    testing::writeFile(dir / "old.log", Bytes{'\n', '=', '='});
    testing::writeFile(dir / "input.inf", Bytes(300, 0));  // read by the run, though no book
    Bytes stub = bookBytes("Stub");
    stub.resize(20);  // the signature, but too short to be read as a book
    testing::writeFile(dir / "stub.inf", stub);
    std::vector<files::FileIdentity> runBooks(1);
    ASSERT_TRUE(files::fileIdentity(dir / "input.inf", runBooks[0]));

    EXPECT_EQ(logTargetRefusal(dir / "new.log", runBooks), nullptr);
    EXPECT_EQ(logTargetRefusal(dir / "old.log", runBooks), nullptr);
    EXPECT_EQ(logTargetRefusal(dir / "stub.inf", runBooks), nullptr);
    EXPECT_STREQ(logTargetRefusal(dir / "book.inf", runBooks), aBook);
    EXPECT_STREQ(logTargetRefusal(dir / "input.inf", runBooks), aBookOfThisRun);
    EXPECT_STREQ(logTargetRefusal(dir.path() + "/./input.inf", runBooks), aBookOfThisRun);
    EXPECT_EQ(logTargetRefusal(dir / "input.inf", {}), nullptr);
}

// The folder every case starts in:
//   guide.inf, other.inf          books outside the folder of books
//   books/a.inf, books/b.inf      books of a directory run
//   books/notes.inf               a file of the directory run that is no book
struct Case {
    const char* what;
    std::vector<std::string> args;  // run from the folder above
    const char* logArgument;        // the -L value among args
    const char* reason;
    const char* converted;  // a contents page that must be written
};

const Case cases[] = {
    {"the single book itself", {"-L", "guide.inf", "guide.inf", "out"}, "guide.inf", aBookOfThisRun, "out/guide.html"},
    {"the single book by another path",
     {"-Lbooks/../guide.inf", "./guide.inf", "out"},
     "books/../guide.inf",
     aBookOfThisRun,
     "out/guide.html"},
    {"another book beside the single book",
     {"-L", "other.inf", "guide.inf", "out"},
     "other.inf",
     aBook,
     "out/guide.html"},
    {"another book of the folder",
     {"-L", "books/b.inf", "books", "out"},
     "books/b.inf",
     aBookOfThisRun,
     "out/a/a.html"},
    {"a file of the folder that is no book",
     {"-L", "books/notes.inf", "books", "out"},
     "books/notes.inf",
     aBookOfThisRun,
     "out/b/b.html"},
    {"a book outside the folder", {"-L", "other.inf", "books", "out"}, "other.inf", aBook, "out/a/a.html"},
};

std::map<std::string, std::string> inputFiles(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const char* name : {"guide.inf", "other.inf", "books/a.inf", "books/b.inf", "books/notes.inf"})
        files[name] = testing::readFile(dir / name);
    return files;
}

TEST(LogTarget, ALogPathThatIsABookIsNotWritableAndTheBooksStayUnchanged) {
    std::string start = files::currentDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testing::writeFile(dir / "guide.inf", bookBytes("Guide"));
        testing::writeFile(dir / "other.inf", bookBytes("Other"));
        ASSERT_EQ(mkdir((dir / "books").c_str(), 0777), 0);
        testing::writeFile(dir / "books/a.inf", bookBytes("A"));
        testing::writeFile(dir / "books/b.inf", bookBytes("B"));
        testing::writeFile(dir / "books/notes.inf", Bytes(200, 'n'));
        std::map<std::string, std::string> before = inputFiles(dir);

        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        std::string here = files::currentDirectory();
        testing::RunResult r = testing::runTolvane(c.args);
        ASSERT_EQ(chdir(start.c_str()), 0);

        EXPECT_EQ(r.exitCode, 0) << r.console;
        std::string warning = "\nWarning: log file \"" + here + "/" + c.logArgument + "\" is not writable.\n";
        EXPECT_TRUE(contains(r.console, warning + c.reason + "\n")) << r.console;
        EXPECT_EQ(inputFiles(dir), before);
        EXPECT_TRUE(testing::fileExists(dir / c.converted));
    }
}

}  // namespace
}  // namespace tolvane
