// Output that is lost never passes for success. A file of a book that cannot
// be created is named on the console with the system's reason, goes into the
// warnings, and makes the run end with exit code 1.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "driver/kernel.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool endsLikeAPage(const std::string& path) {
    std::string text = testing::readFile(path);
    return text.size() >= 8 && text.substr(text.size() - 8) == "</HTML>\n";
}

Bytes indexedBook(const std::string& title) {
    BookBuilder book;
    book.title = title;
    book.addPanel("First", 1, {book.slot().words("Some words.").add()});
    book.addPanel("Second", 1, {book.slot().words("More words.").add()});
    book.addIndexEntry({1, false, 0, "term"});
    return book.build();
}

void makeFolder(const std::string& path) { ASSERT_EQ(kernel::createDirectories(path), 0) << path; }

// A folder in the place of one file of the book's output folder.
struct Blocked {
    const char* file;
    std::vector<std::string> options;
    std::vector<const char*> intact;  // pages that must still be written whole
};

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
        makeFolder(dir / "out/" + c.file);
        std::vector<std::string> args = c.options;
        for (const std::string& arg : {std::string("-L"), dir / "log.txt", dir / "book.inf", dir / "out"})
            args.push_back(arg);
        testing::RunResult r = testing::runTolvane(args);
        EXPECT_EQ(r.exitCode, 1) << r.console;
        std::string reason = std::string("\"") + c.file + "\" could not be created: " + std::strerror(EISDIR);
        EXPECT_TRUE(contains(r.console, "Warning: " + reason + ".\n")) << r.console;
        EXPECT_TRUE(contains(testing::readFile(dir / "log.txt"), "WARNING: " + reason + "\n"));
        EXPECT_TRUE(contains(r.console, "\nDone!\n")) << r.console;
        for (const char* page : c.intact) EXPECT_TRUE(endsLikeAPage(dir / "out/" + page)) << page;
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
                         "WARNING: \"index.html\" could not be created: " + std::string(std::strerror(EISDIR)) + "\n"));
}

}  // namespace
}  // namespace tolvane
