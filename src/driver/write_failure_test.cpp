// Output written onto a full disk: a child process converts under a small
// file-size limit (with SIGXFSZ ignored, so that writes past the limit fail
// instead of ending the process) and hands its exit code and console back
// through a pipe, which no file-size limit touches. A file that could not be
// written completely is named on the console and in the warnings, the run
// goes on, and its exit code is 1.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bitmap_record.h"
#include "conversion_fixture.h"
#include "driver/run_context.h"
#include "driver/run_driver.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string lostLine(const std::string& file) { return "Warning: \"" + file + "\" could not be written completely.\n"; }

// Runs the program in a child process whose files may not grow beyond
// limitBytes (0: no limit).
testing::RunResult runLimited(size_t limitBytes, const std::vector<std::string>& args) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (limitBytes) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::FILE* console = fdopen(pipeEnds[1], "w");
        std::vector<const char*> argv{"tolvane"};
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        int code;
        {
            RunContext runContext;
            runContext.console = Console(console);
            code = runProgram(static_cast<int>(argv.size()), argv.data(), runContext);
        }
        std::fclose(console);
        _exit(code);
    }
    close(pipeEnds[1]);
    testing::RunResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.console.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

uint16_t proseSlot(BookBuilder& book, size_t words) {
    testing::SlotWriter slot = book.slot();
    for (size_t n = 0; n < words; ++n) slot.word("filler" + std::to_string(n % 50));
    return slot.add();
}

Bytes noisePicture(uint16_t side) {
    testing::BitmapSpec spec;
    spec.cx = side;
    spec.cy = side;
    spec.cBitCount = 24;
    uint32_t x = 7;
    for (size_t n = 0; n < size_t{side} * side; ++n) spec.pixels.push_back((x = x * 1103515245u + 12345u) >> 8);
    return testing::makeBitmapRecord(spec);
}

struct Case {
    const char* what;
    std::function<void(BookBuilder&)> build;
    std::vector<std::string> lostFiles;    // relative to the output folder; "log" for the log file
    std::vector<std::string> intactFiles;  // must end like a finished page
    bool withLog = false;
};

const Case cases[] = {
    {"a page",
     [](BookBuilder& book) {
         book.addPanel("Big", 1, {proseSlot(book, 6000)});
         book.addPanel("Small", 1, {proseSlot(book, 10)});
     },
     {"000_L1_Big.html", "book_all.html"},
     {"001_L1_Small.html", "book.html"}},
    {"the whole-book page",
     [](BookBuilder& book) {
         for (int n = 0; n < 40; ++n) book.addPanel("P" + std::to_string(n), 1, {proseSlot(book, 150)});
     },
     {"book_all.html"},
     {"000_L1_P0.html", "039_L1_P39.html", "book.html"}},
    {"the style sheet",
     [](BookBuilder& book) {
         for (int n = 0; n < 1000; ++n) book.addFont({"Font face number " + std::to_string(n), 10, 6, 850});
         book.addPanel("Fonts", 1, {proseSlot(book, 10)});
     },
     {"tolvane.css"},
     {"000_L1_Fonts.html", "book.html", "book_all.html"}},
    {"the log",
     [](BookBuilder& book) {
         testing::SlotWriter slot = book.slot();
         slot.word("one");
         for (int n = 0; n < 2000; ++n) slot.byte(0x80);  // words the slot does not have: one warning each
         book.addPanel("Warnings", 1, {slot.add()});
     },
     {"log"},
     {"000_L1_Warnings.html", "book.html", "book_all.html"},
     true},
    {"a PNG file",
     [](BookBuilder& book) {
         uint32_t big = book.addBitmapRecord(noisePicture(160));
         uint32_t small = book.addBitmapRecord(noisePicture(4));
         testing::SlotWriter slot = book.slot();
         for (uint32_t offset : {big, small}) {
             Bytes args{0x04};
             for (uint8_t b : testing::u32Bytes(offset)) args.push_back(b);
             slot.escape(0x0E, args);
         }
         book.addPanel("Picture", 1, {slot.add()});
     },
     {"000_L1_Picture_0.png"},
     {"000_L1_Picture.html", "book.html", "book_all.html"},
     true},
};

constexpr size_t limit = 32 * 1024;

TEST(WriteFailure, IsReportedAndEndsTheRunWithExitCode1) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookBuilder book;
        c.build(book);
        testing::TempDir dir;
        testing::writeFile(dir / "book.inf", book.build());
        std::vector<std::string> args;
        if (c.withLog) args = {"-L", dir / "log.txt"};
        args.push_back(dir / "book.inf");
        args.push_back(dir / "out");

        testing::RunResult unlimited = runLimited(0, args);
        ASSERT_EQ(unlimited.exitCode, 0) << unlimited.console;
        ASSERT_FALSE(contains(unlimited.console, "could not be written")) << unlimited.console;

        testing::RunResult r = runLimited(limit, args);
        EXPECT_EQ(r.exitCode, 1) << r.console;
        for (const std::string& file : c.lostFiles)
            EXPECT_TRUE(contains(r.console, lostLine(file == "log" ? dir / "log.txt" : file))) << r.console;
        EXPECT_TRUE(contains(r.console, "\nDone!\n")) << r.console;
        for (const std::string& file : c.intactFiles) {
            std::string text = testing::readFile(dir / ("out/" + file));
            EXPECT_EQ(text.substr(text.size() - 8), "</HTML>\n") << file;
        }
    }
}

// The lost PNG file leaves no partial file behind, and the log names it.
TEST(WriteFailure, ALostPictureIsRemovedAndLogged) {
    const Case& c = cases[4];
    BookBuilder book;
    c.build(book);
    testing::TempDir dir;
    testing::writeFile(dir / "book.inf", book.build());
    testing::RunResult r = runLimited(limit, {"-L", dir / "log.txt", dir / "book.inf", dir / "out"});
    EXPECT_EQ(r.exitCode, 1) << r.console;
    EXPECT_FALSE(testing::fileExists(dir / "out/000_L1_Picture_0.png"));
    EXPECT_TRUE(testing::fileExists(dir / "out/000_L1_Picture_1.png"));
    EXPECT_TRUE(contains(testing::readFile(dir / "log.txt"),
                         "WARNING: \"000_L1_Picture_0.png\" could not be written completely\n"));
}

// In a directory run the books after the one that lost output are converted
// as before; the exit code tells that something was lost.
TEST(WriteFailure, TheDirectoryRunGoesOnWithTheNextBook) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "books");
    BookBuilder first;
    cases[0].build(first);
    testing::writeFile(dir / "books/a.inf", first.build());
    BookBuilder second;
    second.addPanel("Next", 1, {proseSlot(second, 10)});
    testing::writeFile(dir / "books/b.inf", second.build());
    testing::RunResult r = runLimited(limit, {dir / "books", dir / "out"});
    EXPECT_EQ(r.exitCode, 1) << r.console;
    EXPECT_TRUE(contains(r.console, lostLine("000_L1_Big.html"))) << r.console;
    EXPECT_TRUE(contains(r.console, "2 books converted, 0 skipped.")) << r.console;
    std::string next = testing::readFile(dir / "out/b/000_L1_Next.html");
    EXPECT_EQ(next.substr(next.size() - 8), "</HTML>\n");
}

// Pictures are encoded and written beside the pages, whose tags are written
// as if each picture were written; one that is lost changes its page, and
// everything ends as when each picture is written before the page goes on:
// the pages, the console, the log and which files are left.
TEST(WriteFailure, EndsTheSameWhetherPicturesAreWrittenBesideThePagesOrNot) {
    auto manyPictures = [](BookBuilder& book) {
        uint32_t big = book.addBitmapRecord(noisePicture(160));
        std::vector<uint32_t> small;
        for (uint16_t side = 3; side < 9; ++side) small.push_back(book.addBitmapRecord(noisePicture(side)));
        for (size_t panel = 0; panel < 12; ++panel) {
            testing::SlotWriter slot = book.slot();
            slot.word("before");
            slot.escape(0x0E, testing::bitmapArgs(0x04, small[panel % small.size()]));
            if (panel % 4 == 2) slot.escape(0x0E, testing::bitmapArgs(0x02, big));  // lost each time
            slot.word("after");
            book.addPanel("Pictures " + std::to_string(panel), 1, {slot.add(), proseSlot(book, 40)});
        }
    };
    std::vector<std::function<void(BookBuilder&)>> books{manyPictures};
    for (const Case& c : cases) books.push_back(c.build);
    for (size_t n = 0; n < books.size(); ++n) {
        SCOPED_TRACE(n);
        BookBuilder book;
        books[n](book);
        testing::TempDir dir;
        testing::writeFile(dir / "book.inf", book.build());
        auto convert = [&](const char* jobs) {
            std::filesystem::remove_all(dir / "out");
            std::filesystem::remove(dir / "log.txt");
            testing::RunResult r =
                runLimited(limit, {jobs, "-v", "-L", dir / "log.txt", dir / "book.inf", dir / "out"});
            std::map<std::string, std::string> files = testing::readTree(dir / "out");
            files["log"] = testing::readTree(dir.path())["log.txt"];
            return std::make_pair(r, files);
        };
        auto [one, oneFiles] = convert("-j1");
        EXPECT_EQ(one.exitCode, 1) << one.console;
        auto [beside, besideFiles] = convert("-j2");
        EXPECT_EQ(one.exitCode, beside.exitCode);
        EXPECT_EQ(one.console, beside.console);
        EXPECT_TRUE(oneFiles == besideFiles);
        for (const auto& [name, bytes] : oneFiles) EXPECT_EQ(bytes, besideFiles[name]) << name;
    }
}

}  // namespace
}  // namespace tolvane
