/*
 * Runs the converter from its command line to its files on disk and checks exit code, console text
 * and written pages. Books are built in memory by a BookBuilder, saved into a TempDir and handed
 * over by path. Tests go through testing::runTolvane, or its OnTerminal twin where cursor control
 * matters, while runProgramInPipe starts the built binary for what needs a real standard output.
 * The fixture notes the current directory before a test and compares it afterwards, so a test that
 * changes directory has to change back itself. Many checks match exact wording and spacing, so a
 * change to a message has to be made here too.
 */
#include "driver/run_driver.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "conversion_fixture.h"
#include "platform/files.h"
#include "tolvane_version.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::ConvertedBook;
using testing::RunResult;
using testing::TempDir;

// Two panels at levels 1 and 2. The counts and names expected further down follow from them: "out
// of   2" files, "2 panels", 000_L1_Introduction.html and 001_L2_Details.html. Changing a heading,
// a level or the number of panels breaks those tests.
BookBuilder smallBook(const std::string& title = "Small book") {
    BookBuilder book;
    book.title = title;
    book.addPanel("Introduction", 1, {book.slot().words("Some words.").add()});
    book.addPanel("Details", 2, {book.slot().words("More words.").add()});
    return book;
}

// An empty part is found at position 0 and so counts as contained.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every run must end in the directory it started in.
class RunDriver : public ::testing::Test {
protected:
    void SetUp() override { start_ = files::currentDirectory(); }
    // Compared with EXPECT after the test body, so a directory left changed fails the test that
    // left it, not a later one.
    void TearDown() override { EXPECT_EQ(files::currentDirectory(), start_); }
    std::string start_;
};

TEST_F(RunDriver, NoArgumentsPrintTheUsage) {
    RunResult r = testing::runTolvane({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console, "Usage: tolvane [options] [<input>] [<outdir>]\n"));
    EXPECT_TRUE(contains(r.console, "tolvane.css and <book>_all.html, the whole book in one page.\n"));
}

TEST_F(RunDriver, UnknownCodePageIsFatalAfterTheBanner) {
    // A bare -c is read as code page 0 and refused as unknown, not as a missing number; compare
    // -cxyz, which is refused while the options are read and prints the usage.
    RunResult r = testing::runTolvane({"-c"});
    EXPECT_EQ(r.exitCode, 1);
    // The version is spelled out here and in two later tests, where others use TOLVANE_VERSION, so
    // these literals have to move along with the macro.
    EXPECT_TRUE(contains(r.console, "\ntolvane V1.12 - "));
    EXPECT_TRUE(contains(r.console, "\nUnknown codepage 0.\n"));
}

TEST_F(RunDriver, UnknownCodePageListsTheAcceptedOnes) {
    RunResult r = testing::runTolvane({"-c1258", "book.inf"});
    EXPECT_EQ(r.exitCode, 1);
    // The list is matched as one string, so its order counts as well as its members: 850 comes
    // first and the double-byte pages such as 932 and 949 come last.
    EXPECT_TRUE(contains(r.console,
                         "\nUnknown codepage 1258.\nAccepted code pages: 850, 437, 852, 855, 857, 860, 861, 862, 863, "
                         "864, 865, 866, 869, 874, 1004, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 932, 942, "
                         "943, 949, 950, 1381, 1386.\n"))
        << r.console;
}

TEST_F(RunDriver, HelpIsTheUsageTextWithCodeZero) {
    // The input is named but never created: asking for help wins over converting, so the missing
    // book causes no error.
    for (const char* ask : {"--help", "-h", "-?"}) {
        RunResult r = testing::runTolvane({ask, "book.inf"});
        EXPECT_EQ(r.exitCode, 0) << ask;
        // rfind with start position 0 can match only at the very beginning, which makes it a
        // prefix test: nothing may be printed before the banner.
        EXPECT_EQ(r.console.rfind("\ntolvane V" TOLVANE_VERSION " - ", 0), 0u) << r.console;
        EXPECT_TRUE(contains(r.console, "\nUsage: tolvane [options] [<input>] [<outdir>]\n")) << ask;
        // " in: " belongs to the banner of a conversion, so its absence shows that none was
        // started.
        EXPECT_FALSE(contains(r.console, " in: ")) << ask;
    }
}

TEST_F(RunDriver, VersionIsOneLineWithCodeZero) {
    RunResult r = testing::runTolvane({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // Compared whole, so neither a banner nor a leading newline may slip in; a script can read the
    // line as it is.
    EXPECT_EQ(r.console, "tolvane " TOLVANE_VERSION "\n");
}

TEST_F(RunDriver, ARefusedOptionOrValueNamesItselfBeforeTheUsage) {
    // Each case pairs a command line with the exact first line of the answer. -w takes its value
    // from the next argument and -c has it attached, so both ways of giving a number are covered.
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"-x", "book.inf"}, "unknown option -x"},
        {{"--verbose"}, "unknown option --verbose"},
        {{"-w", "abc", "book.inf"}, "-w needs a number, got \"abc\""},
        {{"-cxyz"}, "-c needs a number, got \"xyz\""},
    };
    for (const Case& c : cases) {
        RunResult r = testing::runTolvane(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.line;
        // The refusal has to be the first text of the run, then one blank line, then the banner;
        // the usage follows after that.
        EXPECT_EQ(r.console.rfind(c.line + "\n\ntolvane V" TOLVANE_VERSION " - ", 0), 0u) << r.console;
        EXPECT_TRUE(contains(r.console, "\nUsage: tolvane [options]")) << c.line;
    }
}

// The program itself, with its standard output in a pipe.
RunResult runProgramInPipe(const std::string& arguments) {
    RunResult result;
    // popen hands the line to a shell, so arguments are split at spaces and may hold redirections.
    // Paths are not quoted, which means they must be free of spaces and shell characters.
    std::FILE* pipe = popen((std::string(TOLVANE_BINARY) + " " + arguments).c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.console.append(buffer, n);
    // pclose waits for the child and yields its wait status. It comes after the read loop has
    // reached end of file, since closing earlier could kill a program that is still writing.
    int status = pclose(pipe);
    // An exit code lies between 0 and 255, so -1 marks a program that did not exit by itself, for
    // example one ended by a signal.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(RunDriver, TheProgramAnswersHelpAndVersionOnStandardOutput) {
    // The pipe carries standard output alone, so text printed to standard error would not satisfy
    // these checks; the redirection merely keeps it out of the test's own output.
    RunResult help = runProgramInPipe("--help 2>/dev/null");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.console, "\nUsage: tolvane [options] [<input>] [<outdir>]\n"));
    RunResult version = runProgramInPipe("--version 2>/dev/null");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.console, "tolvane " TOLVANE_VERSION "\n");
}

TEST_F(RunDriver, ProgressIntoAPipeIsPlainLines) {
    TempDir dir;
    testing::writeFile(dir / "guide.inf", smallBook().build());
    // The empty level leaves just an extra space in the command, which the shell drops. The three
    // runs share one output folder, so the later ones write over existing pages.
    for (const char* level : {"", "-v", "-V"}) {
        RunResult r = runProgramInPipe(std::string(level) + " " + (dir / "guide.inf") + " " + (dir / "out"));
        EXPECT_EQ(r.exitCode, 0) << level << r.console;
        // The escape byte begins terminal sequences such as cursor moves; one of them in a pipe
        // would end up as garbage in a saved log.
        EXPECT_FALSE(contains(r.console, "\x1b")) << level << r.console;
        EXPECT_TRUE(contains(r.console, "\n--- Summary ---")) << level;
    }
}

TEST_F(RunDriver, ProgressOffATerminalShowsWhatATerminalKeeps) {
    TempDir dir;
    testing::writeFile(dir / "guide.inf", smallBook().build());
    RunResult quiet = testing::runTolvane({dir / "guide.inf", dir / "quiet"});
    // On a terminal this line is overwritten by the next one, so off a terminal just the last of
    // such a series is printed: file 2 of 2, at 100%.
    EXPECT_FALSE(contains(quiet.console, "Writing file   1 out of   2"));
    EXPECT_TRUE(contains(quiet.console, "\nWriting file   2 out of   2 (100%)...\n\n--- Summary")) << quiet.console;
    RunResult verbose = testing::runTolvane({"-V", dir / "guide.inf", dir / "verbose"});
    const std::string& c = verbose.console;
    EXPECT_FALSE(contains(c, "  Item     1 out of     3\n"));
    EXPECT_TRUE(contains(c, "  Item     3 out of     3\n")) << c;
    EXPECT_TRUE(contains(c, "  TOC entry     2 out of     2\n"));
    // The line of a written file is not overwritten on a terminal, so it stays in plain output,
    // here without its running percentage.
    EXPECT_TRUE(contains(c, "    1/2: Writing \"000_L1_Introduction.html\"... \n"));
    EXPECT_FALSE(contains(c, "\x1b"));
    RunResult terminal = testing::runTolvaneOnTerminal({dir / "guide.inf", dir / "terminal"});
    // The sequence after the line moves the cursor up one row, so that the line for file 2 lands
    // on top of the one for file 1, which reads 50% for 1 of 2.
    EXPECT_TRUE(contains(terminal.console, "Writing file   1 out of   2 ( 50%)...\n\x1b[1A"));
}

TEST_F(RunDriver, SourceDateEpochMakesRunsByteIdentical) {
    TempDir dir;
    BookBuilder book = smallBook();
    testing::writeFile(dir / "guide.inf", book.build());
    // 1700000000 seconds after the epoch is 2023-11-14 22:13:20 UTC, the time expected below. The
    // variable is inherited by the child processes and also read by the run inside this process.
    ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);
    RunResult first = runProgramInPipe("-F " + (dir / "guide.inf") + " " + (dir / "first"));
    RunResult second = runProgramInPipe("-F " + (dir / "guide.inf") + " " + (dir / "second"));
    // Code page 1 is not accepted, so this run stops right after printing the banner, which is the
    // part wanted here.
    RunResult banner = testing::runTolvane({"-c1"});
    // Cleared before the first assertion, since a failing ASSERT returns at once and would leave
    // the fixed time set for later tests.
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(second.exitCode, 0);
    std::vector<std::string> files = testing::listFolder(dir / "first");
    // Both folders must hold the same names before the loop reads each name from both; the check
    // for an empty list keeps that loop from passing without comparing anything.
    ASSERT_EQ(files, testing::listFolder(dir / "second"));
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files)
        EXPECT_EQ(testing::readFile(dir / "first/" + name), testing::readFile(dir / "second/" + name)) << name;
    EXPECT_TRUE(contains(testing::readFile(dir / "first/guide.html"),
                         "\n<!-- tolvane " TOLVANE_VERSION " - 2023-11-14 22:13:20 -->\n"));
    EXPECT_TRUE(contains(banner.console, "\n  built 2023-11-14 22:13:20\n"));
}

TEST_F(RunDriver, OverlongArgumentIsFatalAfterTheBanner) {
    // 300 characters exceed the limit of 259 named in the message.
    RunResult r = testing::runTolvane({std::string(300, 'a')});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console, "tolvane V1.12 - "));
    EXPECT_TRUE(contains(r.console, "Argument longer than 259 characters"));
}

TEST_F(RunDriver, SingleBookGoesIntoTheOutputFolder) {
    BookBuilder book = smallBook();
    ConvertedBook converted;
    testing::convert(converted, book);
    EXPECT_EQ(converted.run.exitCode, 0) << converted.run.console;
    EXPECT_TRUE(contains(converted.run.console, "\ntolvane V1.12  in: "));
    EXPECT_TRUE(contains(converted.run.console, "\nDone!\n"));
    std::vector<std::string> files = testing::listFolder(converted.folder);
    // The panel pages carry a three-digit number counted from 0, the heading level and the title;
    // the other two pages take the input's base name, "book". Compared as a whole list, so a stray
    // extra file fails the test too.
    std::vector<std::string> expected = {"000_L1_Introduction.html", "001_L2_Details.html", "book.html",
                                         "book_all.html", "tolvane.css"};
    EXPECT_EQ(files, expected);
}

TEST_F(RunDriver, SingleBookWithoutOutputFolderIsNamedAfterTheBook) {
    TempDir dir;
    testing::writeFile(dir / "guide.inf", smallBook().build());
    // The input is given as a bare name, so the default output folder is created in the current
    // directory, which therefore has to be the temporary one.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    RunResult r = testing::runTolvane({"guide.inf"});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_TRUE(testing::fileExists(dir / "guide/guide.html"));
    // Asked from the system rather than taken from dir, because the two spellings can differ when
    // the temporary folder is reached through a symbolic link.
    std::string here = testing::currentDirectory();
    EXPECT_TRUE(contains(r.console, "  in: guide.inf  out: " + here + "/guide\n")) << r.console;
    // Needed before the test ends, as TearDown compares the current directory with start_.
    ASSERT_EQ(chdir(start_.c_str()), 0);
}

TEST_F(RunDriver, SingleNonBookIsFatal) {
    TempDir dir;
    testing::writeFile(dir / "notes.inf", Bytes(400, 'x'));
    RunResult r = testing::runTolvane({dir / "notes.inf", dir / "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console, "Error: \"" + (dir / "notes.inf") + "\" is not an INF or HLP file.\n"));
}

TEST_F(RunDriver, FileShorterThanTheHeaderIsNotABook) {
    TempDir dir;
    Bytes stub = smallBook().build();
    // The first 100 bytes are those of a real book, so the refusal can come only from the length
    // and not from wrong contents.
    stub.resize(100);
    testing::writeFile(dir / "short.inf", stub);
    RunResult r = testing::runTolvane({dir / "short.inf", dir / "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console, "is not an INF or HLP file"));
}

TEST_F(RunDriver, MissingSingleBookReportsTheOpenFailure) {
    TempDir dir;
    RunResult r = testing::runTolvane({dir / "missing.inf", dir / "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console,
                         "\nError opening input file \"" + (dir / "missing.inf") + "\": Open failed. Terminating.\n"))
        << r.console;
}

// Of four files three count as books by extension; readme.txt is not even a candidate. b.inf is
// counted but skipped once its contents are read, and a skipped book does not change the exit
// code.
TEST_F(RunDriver, DirectoryRunSkipsNonBooksAndConvertsTheRest) {
    TempDir dir;
    testing::writeFile(dir / "a.inf", smallBook("A").build());
    testing::writeFile(dir / "b.inf", Bytes(300, 0));
    testing::writeFile(dir / "c.hlp", smallBook("C").build());
    testing::writeFile(dir / "readme.txt", Bytes(10, 'r'));
    TempDir out;
    RunResult r = testing::runTolvane({dir.path(), out.path()});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_TRUE(contains(r.console, "\nConverting 3 books.\n\n"));
    EXPECT_TRUE(contains(r.console, "  skipped: \"" + (dir / "b.inf") + "\" is not an INF file.\n"));
    EXPECT_TRUE(contains(r.console, "\n2 books converted, 1 skipped.\n"));
    EXPECT_TRUE(testing::fileExists(out / "a/a.html"));
    EXPECT_TRUE(testing::fileExists(out / "c/c.html"));
}

// Both files would otherwise use the name MANUAL, and one would overwrite the other. The INF keeps
// it and the HLP gets _hlp added, to the folder and to the page; uppercase extensions count as
// well.
TEST_F(RunDriver, HlpWithAnInfTwinGetsItsOwnFolder) {
    TempDir dir;
    testing::writeFile(dir / "MANUAL.INF", smallBook().build());
    testing::writeFile(dir / "MANUAL.HLP", smallBook().build());
    TempDir out;
    RunResult r = testing::runTolvane({dir.path(), out.path()});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_TRUE(testing::fileExists(out / "MANUAL/MANUAL.html"));
    EXPECT_TRUE(testing::fileExists(out / "MANUAL_hlp/MANUAL_hlp.html"));
}

TEST_F(RunDriver, DirectoryWithoutBooksIsFatal) {
    TempDir dir;
    testing::writeFile(dir / "readme.txt", Bytes(10, 'r'));
    RunResult r = testing::runTolvane({dir.path(), dir / "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console, "\nNo INF or HLP files in \"" + dir.path() + "\".\n"));
}

// Differs from a folder without candidates, which ends with code 1: here a book file was found,
// and skipping it completes the run.
TEST_F(RunDriver, AllBooksSkippedStillEndsWithCodeZero) {
    TempDir dir;
    testing::writeFile(dir / "x.inf", Bytes(10, 0));
    RunResult r = testing::runTolvane({dir.path(), dir / "out"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.console, "\n0 books converted, 1 skipped.\n\nDone!\n"));
}

TEST_F(RunDriver, EveryBookOfALargeFolderIsConverted) {
    TempDir dir;
    Bytes tiny = smallBook().build();
    for (int n = 0; n < 258; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "book%03d.inf", n);
        testing::writeFile(dir / name, tiny);
    }
    TempDir out;
    RunResult r = testing::runTolvane({dir.path(), out.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.console, "\nConverting 258 books.\n\n"));
    // No book may be dropped because of the size of the folder; the last one, book257, is checked
    // on disk as well.
    EXPECT_FALSE(contains(r.console, "left out"));
    EXPECT_TRUE(contains(r.console, "\n258 books converted, 0 skipped.\n"));
    EXPECT_TRUE(testing::fileExists(out / "book257/book257.html"));
}

TEST_F(RunDriver, RelativeLogFileIsAnchoredAtTheStartLocation) {
    TempDir dir;
    testing::writeFile(dir / "guide.inf", smallBook().build());
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Log, input and output are all relative here. The log is read back by its full path after the
    // directory has been changed back.
    RunResult r = testing::runTolvane({"-L", "conversion.log", "guide.inf", "out"});
    ASSERT_EQ(chdir(start_.c_str()), 0);
    EXPECT_EQ(r.exitCode, 0);
    std::string log = testing::readFile(dir / "conversion.log");
    EXPECT_TRUE(contains(log, "\ntolvane conversion log\n"));
    EXPECT_TRUE(contains(log, "Input     : guide.inf ("));
}

// A lost log leaves the exit code at 0, while a page that cannot be written turns it into 1.
TEST_F(RunDriver, UnwritableLogIsAWarningOnly) {
    BookBuilder book = smallBook();
    ConvertedBook converted;
    testing::convert(converted, book, {"-L", "/nonexistent-dir/log.txt"});
    EXPECT_EQ(converted.run.exitCode, 0);
    EXPECT_TRUE(contains(converted.run.console, "\nWarning: log file \"/nonexistent-dir/log.txt\" is not writable.\n"));
}

TEST_F(RunDriver, VeryVerboseRunDumpsTheHeader) {
    BookBuilder book = smallBook("Dumped");
    ConvertedBook converted;
    // Written by hand instead of through testing::convert, because the run has to go to a
    // terminal; ConvertedBook serves just as the holder of folder and result.
    testing::writeFile(converted.dir / "book.inf", book.build());
    converted.run = testing::runTolvaneOnTerminal({"-V", converted.dir / "book.inf", converted.dir / "out"});
    const std::string& c = converted.run.console;
    EXPECT_TRUE(contains(c, "Header information:\n  Title: \"Dumped\"\n  INF style\n"));
    EXPECT_TRUE(contains(c, "  No. of TOC entries:       2\n"));
    EXPECT_TRUE(contains(c, "  Item     1 out of     3\n\x1b[1A"));
    EXPECT_TRUE(contains(c, "  TOC entry     2 out of     2\n\x1b[1A"));
    // The cursor position is saved, then restored before each percentage. "  0%" is written first
    // and "100" goes over its first three characters, so the screen ends up reading "100%".
    EXPECT_TRUE(contains(c, "    1/2: Writing \"000_L1_Introduction.html\"... \x1b[s\x1b[u  0%\x1b[u100\n"));
}

TEST_F(RunDriver, UncreatableOutputFolderIsFatalForASingleBook) {
    TempDir dir;
    testing::writeFile(dir / "guide.inf", smallBook().build());
    // A plain file stands where the output folder should be, so creating the folder fails with
    // ENOTDIR. The expected text comes from strerror, since its wording depends on the platform.
    testing::writeFile(dir / "blocker", Bytes(1, 0));
    RunResult r = testing::runTolvane({dir / "guide.inf", dir / "blocker"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(
        r.console, "\nCannot create output directory \"" + (dir / "blocker") + "\": " + std::strerror(ENOTDIR) + ".\n"))
        << r.console;
}

TEST_F(RunDriver, ReadingSiteOfADirectoryRunHasALibraryPage) {
    TempDir dir;
    testing::writeFile(dir / "a.inf", smallBook("Alpha & Co").build());
    testing::writeFile(dir / "b.hlp", smallBook("Beta").build());
    testing::writeFile(dir / "readme.txt", Bytes(10, 'r'));
    TempDir out;
    RunResult r = testing::runTolvane({"-M", dir.path(), out.path()});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    std::string library = testing::readFile(out / "index.html");
    // A row holds the linked title, the folder name and a count. The ampersand of "Alpha & Co" has
    // to arrive escaped, and the rows follow the order of the books.
    EXPECT_TRUE(contains(library,
                         "<TR DATA-CHUNKS=\"0\"><TD><A HREF=\"a/a.html\">Alpha &amp; Co</A></TD><TD>a</TD>"
                         "<TD CLASS=\"n\">2</TD></TR>\n<TR DATA-CHUNKS=\"0\"><TD><A HREF=\"b/b.html\">Beta</A></TD>"))
        << library;
    EXPECT_TRUE(contains(library, "<P>2 books.</P>"));
    // A plain directory run writes no library page.
    TempDir plainOut;
    EXPECT_EQ(testing::runTolvane({dir.path(), plainOut.path()}).exitCode, 0);
    EXPECT_FALSE(testing::fileExists(plainOut / "index.html"));
}

// The library page lists what the books reported: a skipped book has no
// line; a page that cannot be created is lost output, named as the run sees it.
TEST_F(RunDriver, LibraryPageListsTheConvertedBooksOnly) {
    TempDir dir;
    testing::writeFile(dir / "a.inf", smallBook("Alpha").build());
    testing::writeFile(dir / "b.inf", Bytes(300, 0));
    TempDir out;
    RunResult r = testing::runTolvane({"-M", dir.path(), out.path()});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    std::string library = testing::readFile(out / "index.html");
    EXPECT_TRUE(contains(library, "<P>1 book.</P>")) << library;
    EXPECT_FALSE(contains(library, "b/b.html"));

    TempDir locked;
    // A directory of the same name keeps the page from being created, whatever rights the tests
    // run with; the book itself is still converted.
    ASSERT_EQ(mkdir((locked / "index.html").c_str(), 0777), 0);
    r = testing::runTolvane({"-M", dir.path(), locked.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console, "Warning: \"" + (locked / "index.html") + "\" could not be created: "))
        << r.console;
    EXPECT_TRUE(testing::fileExists(locked / "a/a.html"));
}

// Builds a one-panel book that refers to another through a command such as "view ghost Topic", the
// source of the missing-book counts below.
BookBuilder bookNaming(const std::string& title, const std::string& command) {
    BookBuilder book;
    book.title = title;
    // The data of the 0x10 escape is one zero byte and then the characters of the command, without
    // a terminator.
    Bytes launch = {0};
    for (char c : command) launch.push_back(static_cast<uint8_t>(c));
    book.addPanel("Start", 1,
                  {book.slot().words("See").escape(0x10, launch).words("the other book.").escape(0x08).add()});
    return book;
}

// -q: a line per book, warnings and skipped books, and the summary with the
// books the run's books name but it does not hold.
TEST_F(RunDriver, QuietRunShowsALinePerBookAndTheSummary) {
    TempDir dir;
    testing::writeFile(dir / "a.inf", bookNaming("A", "view ghost Topic").build());
    testing::writeFile(dir / "b.inf", Bytes(300, 0));
    testing::writeFile(dir / "c.hlp", smallBook("C").build());
    // One and two jobs must print the same text in the same order, even though with two the books
    // may finish in another order.
    for (const char* jobs : {"-j1", "-j2"}) {
        TempDir out;
        RunResult r = testing::runTolvane({"-q", jobs, dir.path(), out.path()});
        EXPECT_EQ(r.exitCode, 0) << r.console;
        const std::string d = dir.path();
        // The index counts 2 files while 3 books are converted, because b.inf is no book and is
        // noticed as skipped only in its turn. From "view ghost Topic" just "ghost" is taken as
        // the book's name.
        EXPECT_EQ(r.console,
                  "\ntolvane V" TOLVANE_VERSION "  in: " + d + "  out: " + out.path() + "\nIndexing INF/HLP in \"" + d +
                      "\"...\n"
                      "  2 files, 0 with a resource table, 0 entries\n"
                      "\nConverting 3 books.\n\n"
                      "[1/3] " +
                      d +
                      "/a.inf: 1 panel, 0 pictures, 0 warnings\n"
                      "[2/3] " +
                      d +
                      "/b.inf\n"
                      "  skipped: \"" +
                      d +
                      "/b.inf\" is not an INF file.\n"
                      "[3/3] " +
                      d +
                      "/c.hlp: 2 panels, 0 pictures, 0 warnings\n"
                      "\n2 books converted, 1 skipped.\n"
                      "\nBooks referred to that are not in this run: 1\n"
                      "  ghost                1 reference from 1 book\n"
                      "References by resource number that no book of this run resolves: 0\n"
                      "\nDone!\n")
            << jobs;
    }
    // Without -q or -u the run ends as it always did.
    TempDir plain;
    RunResult r = testing::runTolvane({dir.path(), plain.path()});
    EXPECT_FALSE(contains(r.console, "Books referred to")) << r.console;
    EXPECT_TRUE(contains(r.console, "\n2 books converted, 1 skipped.\n\nDone!\n")) << r.console;
}

TEST_F(RunDriver, QuietRunStillShowsWarnings) {
    TempDir dir;
    testing::writeFile(dir / "guide.inf", smallBook().build());
    TempDir out;
    // mkdir creates a single level, so the book's folder comes first and then a directory that
    // blocks one of its pages. The lost page is counted as a warning and makes the exit code 1.
    ASSERT_EQ(mkdir((out / "guide").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((out / "guide/001_L2_Details.html").c_str(), 0777), 0);
    RunResult r = testing::runTolvane({"-q", dir.path(), out.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.console,
                         "[1/1] " + (dir / "guide.inf") +
                             ": 2 panels, 0 pictures, 1 warning\n"
                             "Warning: \"001_L2_Details.html\" could not be created: "))
        << r.console;
    EXPECT_FALSE(contains(r.console, "Reading contents"));
    EXPECT_FALSE(contains(r.console, "--- Summary"));
}

// The log ends with the run's own section: its summary and the missing books.
TEST_F(RunDriver, TheLogListsTheMissingBooks) {
    TempDir dir;
    // "view.exe CMDREF trace" and "view cmdref.inf" must count as one book: case and the .inf
    // extension are ignored, which gives 2 references from 2 books, listed in the spelling of the
    // first.
    testing::writeFile(dir / "a.inf", bookNaming("A", "view.exe CMDREF trace").build());
    testing::writeFile(dir / "b.inf", bookNaming("B", "view cmdref.inf").build());
    TempDir out;
    RunResult r = testing::runTolvane({"-q", "-L", out / "run.log", dir.path(), out / "books"});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    std::string log = testing::readFile(out / "run.log");
    const std::string section = "\n======================================================\ntolvane run: " + dir.path() +
        "\n2 books converted, 0 skipped.\n"
        "\nBooks referred to that are not in this run: 1\n"
        "  CMDREF               2 references from 2 books\n"
        "References by resource number that no book of this run resolves: 0\n"
        "======================================================\n";
    // Guards the subtraction below: with a log shorter than the section the unsigned difference
    // would wrap around and substr would throw.
    ASSERT_GE(log.size(), section.size());
    EXPECT_EQ(log.substr(log.size() - section.size()), section) << log;
}

// On a terminal a folder run keeps a line of its progress at the foot;
// into a pipe nothing of it is written.
TEST_F(RunDriver, AFolderRunOnATerminalShowsItsProgress) {
    TempDir dir;
    testing::writeFile(dir / "a.inf", smallBook("A").build());
    testing::writeFile(dir / "b.inf", smallBook("B").build());
    TempDir out;
    RunResult terminal = testing::runTolvaneOnTerminal({"-q", dir.path(), out / "t"});
    // The carriage return starts the line over in place. Books this small round to 0.0 MB.
    EXPECT_TRUE(contains(terminal.console, "\r1 of 2 books, 0.0 of 0.0 MB, ")) << terminal.console;
    // The final count is drawn, then wiped by a return and a clear to the end of the line, so the
    // summary does not run into leftovers of the progress line.
    EXPECT_TRUE(contains(terminal.console, "\r2 of 2 books, 0.0 of 0.0 MB\x1b[K\r\x1b[K\n2 books converted"))
        << terminal.console;
    RunResult pipe = testing::runTolvane({"-q", dir.path(), out / "p"});
    EXPECT_FALSE(contains(pipe.console, "\r")) << pipe.console;
    EXPECT_FALSE(contains(pipe.console, " of 2 books")) << pipe.console;
}

TEST_F(RunDriver, UsageListsTheReadingSiteAmongTheOptions) {
    RunResult r = testing::runTolvane({"--help"});
    // Matches two neighbouring lines at once, so the -M entry has to stay directly below -t.
    EXPECT_TRUE(contains(r.console,
                         "         -t        do NOT rebuild character grids as tables\n"
                         "         -M        reading site: contents sidebar, search, library,\n"));
}

}  // namespace
}  // namespace tolvane
