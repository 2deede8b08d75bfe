/*
 * Checks a ConversionLog by comparing its output as whole strings, so a changed heading or column
 * width fails here. The log's own file is read back from a temporary folder, while the summary
 * goes through a Console over a temporary stream that captured turns into a string. The other
 * cases follow the counters: openLog sets them to zero, and without an open log they run on from
 * book to book, as the run over two books at the end shows.
 */
#include "log/conversion_log.h"

#include <functional>

#include <gtest/gtest.h>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::BookBuilder;

// The log counts grid outcomes by number; their names come from the caller.
const char* outcomeName(int outcome) { return outcome == 4 ? "foreign lines in grid" : "?"; }
// An empty name is a valid answer: for 0x1E the summary still prints the row with its counts and
// nothing after the padding.
const char* escapeName(unsigned code) { return code == 0x04 ? ":hp1-3,5-7. style" : code == 0x06 ? "unknown" : ""; }
const SummaryNames names{outcomeName, escapeName};

std::string captured(const std::function<void(Console&)>& write) {
    std::FILE* file = std::tmpfile();
    Console console(file);
    write(console);
    // The stream is written and then read, and C asks for a flush or a repositioning between the
    // two. Rewinding also makes the reads start at the first byte instead of at the end of what
    // was written.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

TEST(ConversionLog, HeaderPanelLinesAndWarnings) {
    testing::TempDir dir;
    std::string path = dir / "log.txt";
    ConversionLog log;
    log.logWarning("before %d", 1);  // counted, written nowhere
    ASSERT_TRUE(log.openLog(path, "books/guide.inf", 1234, "Guide", 437));
    // The early warning had raised the count; opening the log starts from zero, so the 1 expected
    // at the end is the Slot 7 warning alone.
    EXPECT_EQ(log.stats.warnings, 0u);
    // The zero visible characters make this the one panel counted as without text, and the true
    // flag puts [hidden] at the end of its row.
    log.logPanel(12, 2, true, 3, 0, 1, "p12.html");
    log.logPanel(13, 1, false, 1, 5, 0, "p13.html");
    log.logWarning("Slot %d: something", 7);
    log.logLine("note %s", "here");
    log.closeLog();
    std::string text = testing::readFile(path);
    size_t time = text.find("Time      : ");
    ASSERT_NE(time, std::string::npos);
    // The label is 12 characters long, so the value runs from time + 12 to the line feed. It
    // changes with the clock, so only its length is checked, and the fixed text on both sides is
    // compared exactly.
    std::string timeText = text.substr(time + 12, text.find('\n', time) - time - 12);
    EXPECT_EQ(timeText.size(), 24u) << timeText;
    EXPECT_EQ(text.substr(0, time),
              "\n======================================================\ntolvane conversion log\n");
    EXPECT_EQ(text.substr(text.find('\n', time) + 1),
              "Input     : books/guide.inf (1234 bytes)\n"
              "Title     : Guide\n"
              "Codepage  : 437\n"
              "------------------------------------------------------\n"
              "TOC    Lvl   Slots  Visible   Unhandled  File\n"
              "12     2     3      0         1           p12.html   [hidden]\n"
              "13     1     1      5         0           p13.html\n"
              "WARNING: Slot 7: something\n"
              "note here\n");
    EXPECT_EQ(log.stats.panels, 2u);
    EXPECT_EQ(log.stats.panelsWithoutText, 1u);
    EXPECT_EQ(log.stats.visibleCharacters, 5u);
    EXPECT_EQ(log.stats.warnings, 1u);
}

TEST(ConversionLog, SummaryCountsReferencesEscapesAndArguments) {
    ConversionLog log;
    // Just n == 0 passes true, so 1 of 3 is resolved, which prints as 33%.
    for (int n = 0; n < 3; ++n) log.countExternalReference(n == 0);
    log.countEscape(0x04, true);
    // The two codes passed with false fill the unhandled column and make up the 2 unhandled
    // escapes of the summary.
    log.countEscape(0x06, false);
    log.countEscape(0x1E, false);
    // Value 0 once and value 2 twice print as 0=1 2=2; value 1 did not occur and gets no entry.
    log.countEscapeArgument(0x04, 0);
    log.countEscapeArgument(0x04, 2);
    log.countEscapeArgument(0x04, 2);
    log.countEscapeArgument(0x99, 1);  // not a counted code
    log.countGridOutcome(0);
    log.countGridOutcome(4);
    log.countGridOutcome(9);  // out of range, ignored
    std::string text = captured([&](Console& c) { log.writeSummary(c, names); });
    EXPECT_EQ(text,
              "\n--- Summary --------------------------------------------\n"
              "panels                 : 0\n"
              "of those without text  : 0\n"
              "visible characters     : 0\n"
              "unhandled escapes      : 2\n"
              "warnings               : 0\n"
              "external references    : 3, resolved 1 (33%)\n"
              "\nMonospace blocks:\n"
              "  rebuilt as table     : 1\n"
              "  rejected (foreign lines in grid       ): 1\n"
              "\nEscape codes (seen / unhandled):\n"
              "  0x04         1         0   :hp1-3,5-7. style\n"
              "  0x06         1         1   unknown\n"
              "  0x1E         1         1   \n"
              "\nArgument values:\n"
              "  0x04 style     : 0=1 2=2\n"
              "======================================================\n");
}

TEST(ConversionLog, HistogramLinesStayBelow199Characters) {
    ConversionLog log;
    // Every value occurs once, so an entry takes 4, 5 or 6 characters. With the 18 of the label,
    // one line for all 256 would need 18 + 40 + 450 + 936 = 1444.
    for (unsigned v = 0; v < 256; ++v) log.countEscapeArgument(0x19, v);
    std::string text = captured([&](Console& c) { log.writeSummary(c, names); });
    size_t start = text.find("  0x19 font      :");
    ASSERT_NE(start, std::string::npos);
    std::string line = text.substr(start, text.find('\n', start) - start);
    EXPECT_LT(line.size(), 199u);
    // The lower bound shows that the line was filled before it ended: the two checks together
    // allow 191 to 198 characters.
    EXPECT_GT(line.size(), 190u);
    EXPECT_NE(line.find(" 0=1 1=1"), std::string::npos);
}

// A book starts from the counters it is given, until its log is opened.
TEST(ConversionLog, CountsOnFromTheCarriedCountersUntilALogIsOpened) {
    ConversionStats carried;
    carried.panels = 4;
    carried.warnings = 2;
    ConversionLog log(carried);
    log.logPanel(0, 1, false, 1, 3, 0, "p.html");
    log.logWarning("one more");
    EXPECT_EQ(log.stats.panels, 5u);
    EXPECT_EQ(log.stats.visibleCharacters, 3u);
    EXPECT_EQ(log.stats.warnings, 3u);
    testing::TempDir dir;
    ASSERT_TRUE(log.openLog(dir / "log.txt", "b.inf", 1, "T", 850));
    EXPECT_EQ(log.stats.panels, 0u);
    EXPECT_EQ(log.stats.warnings, 0u);
}

// The text of a book reaches the file in one piece when the log is closed,
// after what the file held before.
TEST(ConversionLog, TheBooksTextIsAppendedWholeWhenTheLogIsClosed) {
    testing::TempDir dir;
    std::string path = dir / "log.txt";
    testing::writeFile(path, testing::Bytes{'o', 'l', 'd', '\n'});
    ConversionLog log;
    ASSERT_TRUE(log.openLog(path, "b.inf", 1, "T", 850));
    log.logLine("a line of %d", 1);
    EXPECT_EQ(testing::readFile(path), "old\n");
    ASSERT_TRUE(log.closeLog());
    std::string text = testing::readFile(path);
    // The second line feed belongs to the new text, whose header starts with an empty line.
    EXPECT_EQ(text.substr(0, 5), "old\n\n");
    EXPECT_EQ(text.substr(text.size() - 12), "a line of 1\n");
    // Closing again reports success and must not append the text a second time.
    EXPECT_TRUE(log.closeLog());
    EXPECT_EQ(testing::readFile(path), text);
}

TEST(ConversionLog, WithoutALogTheSummaryShowsRunningTotals) {
    BookBuilder book;
    book.addPanel("One", 1, {book.slot().word("abc").add()});
    testing::TempDir dir;
    testing::writeFile(dir / "a.inf", book.build());
    testing::writeFile(dir / "b.inf", book.build());
    testing::RunResult r = testing::runTolvane({dir.path(), dir / "out"});
    // Each book shows the 3 characters of "abc", so the totals read 3 and then 3 + 3 = 6. The
    // second search starts at first, which makes their order part of the check.
    size_t first = r.console.find("visible characters     : 3\n");
    EXPECT_NE(first, std::string::npos) << r.console;
    EXPECT_NE(r.console.find("visible characters     : 6\n", first), std::string::npos);
}

}  // namespace
}  // namespace tolvane
