/*
 * Draws grids with box characters, turns them into code page bytes, runs them through
 * buildGridTable and compares the outcome and the HTML. The helpers build on one another:
 * bookBytes converts a drawing, block joins drawn lines, build runs the recogniser, and cellText
 * puts segments into a frame and cuts the one cell back out. The tests go from the choice of
 * outcome and the size limits to rows, joined cell text and the cell buffer, and end with hostile
 * and random blocks. The code page and the output string are made anew for each call of build, so
 * no case depends on an earlier one.
 */
#include "grid/grid_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid_outcome.h"
#include "text/code_page.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

// The box-drawing characters as code page 850/437 bytes, so that the grids in
// these tests can be drawn as they look.
std::string bookBytes(std::string_view drawing) {
    static const struct {
        std::string_view glyph;
        char byte;
    } boxes[] = {
        {"─", '\xC4'}, {"═", '\xCD'}, {"│", '\xB3'}, {"║", '\xBA'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'},
        {"┘", '\xD9'}, {"┬", '\xC2'}, {"┴", '\xC1'}, {"├", '\xC3'}, {"┤", '\xB4'}, {"┼", '\xC5'}, {"╔", '\xC9'},
        {"╗", '\xBB'}, {"╚", '\xC8'}, {"╝", '\xBC'}, {"╦", '\xCB'}, {"╩", '\xCA'}, {"╒", '\xD5'},
    };
    std::string bytes;
    // A glyph of several UTF-8 bytes becomes one byte; whatever matches no glyph is copied byte by
    // byte. Bytes a test writes itself, such as 0x81 or the markers 0x01 and 0x02, therefore pass
    // through unchanged. Near the end substr returns a shorter piece, which matches no glyph.
    for (size_t i = 0; i < drawing.size();) {
        bool replaced = false;
        for (const auto& box : boxes) {
            if (drawing.substr(i, box.glyph.size()) == box.glyph) {
                bytes += box.byte;
                i += box.glyph.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) bytes += drawing[i++];
    }
    return bytes;
}

std::string block(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Line feeds stand only between lines; one behind the last would add an empty line, which
        // counts towards the line limit.
        if (i > 0) text += '\n';
        text += bookBytes(lines[i]);
    }
    return text;
}

// The two marker bytes hide the markup from the search for separators; in a cell they are left out
// and the markup between them is copied as it is.
std::string span(const std::string& markup) { return "\x01" + markup + "\x02"; }

std::string repeat(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

struct Grid {
    GridOutcome outcome;
    std::string html;
};

Grid build(const std::string& plain, int codePageNumber = 850) {
    CodePage codePage;
    EXPECT_TRUE(codePage.select(codePageNumber));
    // Starts empty, so that a rejected block can be seen to have written nothing.
    Grid grid{GridOutcome::ok, ""};
    grid.outcome = buildGridTable(codePage, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), grid.html);
    return grid;
}

// Has to match the output of writeTable byte for byte, with the line feed in front of the table
// and those behind its rows.
std::string table(const std::vector<std::string>& rows) {
    std::string html = "\n<TABLE CLASS=\"ipf\">\n";
    for (const auto& row : rows) html += "<TR>" + row + "</TR>\n";
    return html + "</TABLE>\n";
}

// A frame with the given number of separators in its rule lines.
std::string wideRule(const std::string& left, const std::string& middle, const std::string& right, size_t separators) {
    // The left and right corners are two of the separators, so 64 takes 62 middle pieces. The
    // count must be at least 2, since the unsigned subtraction would wrap. Three dashes between
    // separators are enough to make even the narrowest result a rule line.
    return left + repeat("───" + middle, separators - 2) + "───" + right;
}

// The checks run in a fixed order: size of the lines, frame, foreign lines, number of boundaries,
// then the rows. A block with several defects reports the first of them, so a case meant for a
// later check must pass the earlier ones.
TEST(GridTableTest, RecognisesOnlyCleanFrames) {
    const std::string bold = span("<B>");
    // A rule line needs three horizontal characters, so the two-dash borders count as row lines
    // and give no frame. An unclosed span hides the rest of its line; that leaves one separator
    // where a row needs two, and the line is foreign. The rule full of crossings is 1 + 2 * 1999 +
    // 1 = 4000 bytes long, which the length limit still allows; it is its 2001 separators, against
    // at most 64, that make it too large.
    const struct {
        const char* name;
        std::string plain;
        GridOutcome outcome;
    } cases[] = {
        {"three-line grid", block({"┌───┬───┐", "│ a │ b │", "└───┴───┘"}), GridOutcome::ok},
        {"double lines", block({"╔═══╦═══╗", "║ a ║ b ║", "╚═══╩═══╝"}), GridOutcome::ok},
        {"indented frame", block({"  ┌───┬───┐", "  │ a │ b │", "  └───┴───┘"}), GridOutcome::ok},
        {"line ends", bookBytes("┌───┬───┐\r\n│ a │ b │\r\r\n└───┴───┘\r\n"), GridOutcome::ok},
        {"blank lines around", block({"", "  ", "┌───┬───┐", "│ a │ b │", "└───┴───┘", "", "\t"}), GridOutcome::ok},
        {"markup skipped", block({bold + "┌───┬───┐", bold + " │" + bold + " a │ b │" + bold, "└───┴───┘"}),
         GridOutcome::ok},
        {"tab and zero in rule", block({"┌───┬\t─\0──┐"s, "│ a │ b │", "└───┴───┘"}), GridOutcome::ok},
        {"empty line inside", block({"┌───┬───┐", "│ a │ b │", "", "│ c │ d │", "└───┴───┘"}), GridOutcome::ok},
        {"narrower row", block({"┌───┬───┐", "│ a     │", "└───┴───┘"}), GridOutcome::ok},
        {"empty text", "", GridOutcome::noFrame},
        {"only blank lines", "\n  \n\t\n", GridOutcome::noFrame},
        {"two lines", block({"┌───┬───┐", "└───┴───┘"}), GridOutcome::noFrame},
        {"two-dash borders", block({"┌─┬─┐", "│a│b│", "└─┴─┘"}), GridOutcome::noFrame},
        {"text above", block({"Table:", "┌───┬───┐", "│ a │ b │", "└───┴───┘"}), GridOutcome::noFrame},
        {"text below", block({"┌───┬───┐", "│ a │ b │", "└───┴───┘", "end"}), GridOutcome::noFrame},
        {"╒ corner", block({"╒───┬───┐", "│ a │ b │", "└───┴───┘"}), GridOutcome::noFrame},
        {"top corner missing", block({"├───┼───┤", "│ a │ b │", "└───┴───┘"}), GridOutcome::noFrame},
        {"bottom corner missing", block({"┌───┬───┐", "│ a │ b │", "├───┴───┘"}), GridOutcome::noFrame},
        {"tab before corner", block({"\t┌───┬───┐", "│ a │ b │", "└───┴───┘"}), GridOutcome::noFrame},
        {"only corners", block({"┌───────┐", "│ a     │", "└───────┘"}), GridOutcome::fewerThanTwoColumns},
        {"3 then 4 separators", block({"┌───┬───┬───┐", "│ a │ b │", "│ a │ b │ c │", "└───┴───┴───┘"}),
         GridOutcome::rulesDoNotLineUp},
        {"text left", block({"┌───┬───┐", "x│ a │ b │", "└───┴───┘"}), GridOutcome::rulesDoNotLineUp},
        {"tab left", block({"┌───┬───┐", "\t│ a │ b │", "└───┴───┘"}), GridOutcome::rulesDoNotLineUp},
        {"text right", block({"┌───┬───┐", "│ a │ b │ x", "└───┴───┘"}), GridOutcome::rulesDoNotLineUp},
        {"more separators than rules", block({"┌───┬───┐", "│ a │ b │ c │", "└───┴───┘"}),
         GridOutcome::rulesDoNotLineUp},
        {"plain text line", block({"┌───┬───┐", "│ a │ b │", "plain text", "└───┴───┘"}), GridOutcome::foreignLines},
        {"one separator", block({"┌───┬───┐", "│ a", "└───┴───┘"}), GridOutcome::foreignLines},
        {"broken rule", block({"┌───┬───┐", "────x────", "└───┴───┘"}), GridOutcome::foreignLines},
        {"span never closed", block({"┌───┬───┐", "│ a \x01<B> │ b │", "└───┴───┘"}), GridOutcome::foreignLines},
        {"64 separators", block({wideRule("┌", "┬", "┐", 64), "│ a │", wideRule("└", "┴", "┘", 64)}), GridOutcome::ok},
        {"65 separators", block({wideRule("┌", "┬", "┐", 65), "│ a │", wideRule("└", "┴", "┘", 65)}),
         GridOutcome::tooLarge},
        {"rule full of crossings", block({"┌" + repeat("─┼", 1999) + "┐", "│ a │", "└───┘"}), GridOutcome::tooLarge},
    };
    for (const auto& c : cases) {
        const Grid grid = build(c.plain);
        EXPECT_EQ(grid.outcome, c.outcome) << c.name << ": " << gridOutcomeName(grid.outcome);
        // Markup may appear for ok and for no other outcome.
        EXPECT_EQ(grid.html.empty(), c.outcome != GridOutcome::ok) << c.name;
    }
}

TEST(GridTableTest, LimitsLinesAndLineLength) {
    const std::string top = bookBytes("┌───┬───┐\n");
    const std::string row = bookBytes("│ a │ b │\n");
    const std::string bottom = bookBytes("└───┴───┘");
    // 3998 letters and two separators make exactly 4000 bytes, the longest line accepted.
    const std::string longRow = bookBytes("│") + std::string(3998, 'x') + bookBytes("│");
    const struct {
        const char* name;
        std::string plain;
        GridOutcome outcome;
    } cases[] = {
        {"600 lines", top + repeat(row, 598) + bottom, GridOutcome::ok},
        {"600 lines and a final line feed", top + repeat(row, 598) + bottom + "\n", GridOutcome::tooLarge},
        {"601 lines", top + repeat(row, 599) + bottom, GridOutcome::tooLarge},
        {"4000-byte line", top + longRow + "\n" + bottom, GridOutcome::ok},
        {"4000 bytes and carriage returns", top + longRow + "\r\r\n" + bottom, GridOutcome::ok},
        {"4001-byte line", top + longRow + "x\n" + bottom, GridOutcome::tooLarge},
        {"8 MB without a line feed", std::string(8 << 20, '\xB3'), GridOutcome::tooLarge},
        {"1 MB of line feeds", std::string(1 << 20, '\n'), GridOutcome::tooLarge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build(c.plain).outcome, c.outcome) << c.name;
    }
}

TEST(GridTableTest, WritesOneRowPerRunOfRowLines) {
    // A run of row lines becomes one table row, and a rule line or an empty line ends the run. The
    // last cell takes the columns a row lacks: five separators in the rule give 4 columns, a row
    // with three gives 2 cells, and the second spans 4 - 2 + 1 = 3. Rule characters are trimmed
    // only at the ends of a segment; one inside the text stays and comes out as UTF-8.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> rows;
    } cases[] = {
        {"three-line grid", {"┌───┬───┐", "│ a │ b │", "└───┴───┘"}, {"<TD>a</TD><TD>b</TD>"}},
        {"lines of one run share cells",
         {"┌───┬───┐", "│ a │ b │", "│ c │ d │", "└───┴───┘"},
         {"<TD>a c</TD><TD>b d</TD>"}},
        {"rule line between rows",
         {"┌───┬───┐", "│ a │ b │", "├───┼───┤", "│ c │ d │", "└───┴───┘"},
         {"<TD>a</TD><TD>b</TD>", "<TD>c</TD><TD>d</TD>"}},
        {"empty line between rows",
         {"┌───┬───┐", "│ a │ b │", "", "│ c │ d │", "└───┴───┘"},
         {"<TD>a</TD><TD>b</TD>", "<TD>c</TD><TD>d</TD>"}},
        {"one cell over four columns",
         {"┌───┬───┬───┬───┐", "│ wide          │", "└───┴───┴───┴───┘"},
         {"<TD COLSPAN=4>wide</TD>"}},
        {"missing columns go to the last cell",
         {"┌───┬───┬───┬───┐", "│ a │ b         │", "└───┴───┴───┴───┘"},
         {"<TD>a</TD><TD COLSPAN=3>b</TD>"}},
        {"empty cells", {"┌───┬───┐", "│   │ b │", "└───┴───┘"}, {"<TD></TD><TD>b</TD>"}},
        {"rule characters trimmed",
         {"┌───┬───┐", "│─a─│ b─c │", "└───┴───┘"},
         {"<TD>a</TD><TD>b\xE2\x94\x80"
          "c</TD>"}},
        {"markup behind the last separator dropped",
         {"┌───┬───┐", "│ a │ b │" + span("</A>"), "└───┴───┘"},
         {"<TD>a</TD><TD>b</TD>"}},
        {"span never closed behind the last separator",
         {"┌───┬───┐", "│ a │\x01<B> │", "└───┴───┘"},
         {"<TD COLSPAN=2>a</TD>"}},
    };
    for (const auto& c : cases) {
        const Grid grid = build(block(c.lines));
        ASSERT_EQ(grid.outcome, GridOutcome::ok) << c.name;
        EXPECT_EQ(grid.html, table(c.rows)) << c.name;
    }
}

TEST(GridTableTest, AppendsToTheGivenText) {
    CodePage codePage;
    const std::string plain = block({"┌───┬───┐", "│ a │ b │", "└───┴───┘"});
    std::string html = "before";
    EXPECT_EQ(buildGridTable(codePage, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), html),
              GridOutcome::ok);
    // The text already in the string must survive, as the table is appended to it.
    EXPECT_EQ(html, "before" + table({"<TD>a</TD><TD>b</TD>"}));
}

// The text of the single cell that the segments, one per row line, give.
std::string cellText(const std::vector<std::string>& segments, int codePageNumber = 850) {
    // The rule has three separators and so two columns, while a segment line has only two
    // separators. That gives one cell with COLSPAN=2, provided the segments hold no separators and
    // no line is taken for a rule.
    std::vector<std::string> lines = {"┌───┬───┐"};
    for (const auto& segment : segments) lines.push_back("│" + segment + "│");
    lines.push_back("└───┴───┘");
    const Grid grid = build(block(lines), codePageNumber);
    // An ASSERT cannot be used in a function that returns a value, so a failure goes on with empty
    // html and ends in the "(no cell)" below.
    EXPECT_EQ(grid.outcome, GridOutcome::ok);
    const std::string open = "<TD COLSPAN=2>";
    const size_t start = grid.html.find(open);
    const size_t end = grid.html.rfind("</TD>");
    if (start == std::string::npos || end == std::string::npos) return "(no cell)";
    return grid.html.substr(start + open.size(), end - start - open.size());
}

TEST(GridTableTest, AssemblesCellTextFromSegments) {
    // A hyphen after a letter is dropped when the next segment starts with a letter of the same
    // case and kept when the case differs; otherwise a blank joins the segments. A paragraph break
    // goes before the hyphen rule, and blank segments at the start or end write none. Markup at
    // the start of a segment hides its first letter, so "exam-" is not joined to "ple" there. The
    // segment of rule characters has just two of them: a third would make its line a rule line and
    // split the cell into two rows.
    const struct {
        std::vector<std::string> segments;
        std::string text;
    } cases[] = {
        {{" exam- ", " ple "}, "example"},
        {{"ASCII-", "coded"}, "ASCII-coded"},
        {{"FOO-", "BAR"}, "FOOBAR"},
        {{"end.", "Next"}, "end. Next"},
        {{"x-", "1"}, "x- 1"},
        {{"2-", "b"}, "2- b"},
        {{"a", "   ", "b"}, "a<BR><BR>b"},
        {{"a", "", "─ ─", "b"}, "a<BR><BR>b"},
        {{"exam-", "", "ple"}, "exam-<BR><BR>ple"},
        {{"  ", "a", " ", ""}, "a"},
        {{"a\tb"}, "a\tb"},
        {{"a\0b"s}, "ab"},
        {{"a<b&\"c\"'"}, "a&lt;b&amp;\"c\"'"},
        {{"see " + span("<A HREF=\"x.html\">") + "here" + span("</A>")}, "see <A HREF=\"x.html\">here</A>"},
        {{span("<B>") + "bold", span("</B>")}, "<B>bold </B>"},
        {{"exam-", span("<B>") + "ple"}, "exam- <B>ple"},
        {{"a\x02"
          "b"},
         "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellText(c.segments), c.text) << c.segments.front();
    }
}

TEST(GridTableTest, ConvertsCellTextFromTheCodePage) {
    // Byte 0x81 is the same letter in both code pages while 0x9B differs, so the pair shows that
    // the selected page is really used.
    EXPECT_EQ(cellText({"gr\x81n \x9B"}, 850), "gr\xC3\xBCn \xC3\xB8");
    EXPECT_EQ(cellText({"gr\x81n \x9B"}, 437), "gr\xC3\xBCn \xC2\xA2");
}

TEST(GridTableTest, CellTextStaysWithinItsBuffer) {
    // Six segments of 3998 bytes and their blanks fill 23993 of the 24577
    // bytes; the seventh segment then decides what still fits.
    const std::vector<std::string> full(6, std::string(3998, 'x'));
    // A piece fits only while the length stays below 24577. After the blank the seventh segment
    // starts at 23994: 582 more give 24576, the most there can be, while 583 would give 24577 and
    // are dropped. The break takes 8 bytes but asks for 9, leaving room for a character behind it:
    // 23994 + 573 + 9 = 24576 passes, and with 574 it fails and ends the cell.
    const struct {
        size_t lastFill;
        std::vector<std::string> then;
        size_t length;
        std::string ending;
    } cases[] = {
        {582, {"z", "z"}, 24576, "yyy"},        // fills to the last byte; no blank fits behind it
        {583, {"z"}, 23996, "xx  z"},           // dropped whole, its blank stays
        {574, {"", "z"}, 24568, "yyy"},         // no room for the break
        {573, {"", "z"}, 24576, "y<BR><BR>z"},  // the break just fits
    };
    for (const auto& c : cases) {
        std::vector<std::string> segments = full;
        segments.push_back(std::string(c.lastFill, 'y'));
        segments.insert(segments.end(), c.then.begin(), c.then.end());
        const std::string text = cellText(segments);
        EXPECT_EQ(text.size(), c.length) << c.lastFill;
        EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending) << c.lastFill;
    }
}

TEST(GridTableTest, HugeCellsAreCutAndTheTableCompleted) {
    // 63 columns, 598 row lines of about 4000 bytes, each byte escaped to 4.
    const std::string row = bookBytes("│" + repeat(std::string(61, '<') + "│", 63));
    // The row has 1 + 63 * 62 = 3907 bytes; above 4000 the block would be refused before a cell is
    // written.
    ASSERT_LE(row.size(), 4000u);
    std::string plain = bookBytes(wideRule("┌", "┬", "┐", 64)) + "\n";
    for (int i = 0; i < 598; ++i) plain += row + "\n";
    plain += bookBytes(wideRule("└", "┴", "┘", 64));
    const Grid grid = build(plain);
    ASSERT_EQ(grid.outcome, GridOutcome::ok);
    size_t cells = 0;
    // 61 escaped characters take 244 bytes, with the joining blank 245, so 100 segments fill 24499
    // bytes. Later segments no longer fit, but their blanks do, until the cell stands at 24576.
    // The 4 taken off is the length of the opening tag.
    for (size_t open = grid.html.find("<TD>"); open != std::string::npos; open = grid.html.find("<TD>", open + 1)) {
        const size_t close = grid.html.find("</TD>", open);
        ASSERT_NE(close, std::string::npos);
        EXPECT_LT(close - open - 4, 24577u);
        EXPECT_GT(close - open - 4, 24000u);
        ++cells;
    }
    // The 598 lines form a single run and so one row, with one cell for each of the 63 columns.
    EXPECT_EQ(cells, 63u);
    EXPECT_EQ(grid.html.substr(grid.html.size() - 15), "</TR>\n</TABLE>\n");
}

TEST(GridTableTest, HostileLinesAreRejected) {
    const std::string top = bookBytes("┌───┬───┐\n");
    const std::string bottom = bookBytes("└───┴───┘");
    // In the first case 4000 separators in a line keep to the length limit but exceed the 3 of the
    // rule. In the other two, markers and unclosed spans leave no text byte, so the lines count as
    // empty and there is no frame to find.
    const struct {
        const char* name;
        std::string plain;
        GridOutcome outcome;
    } cases[] = {
        {"rows full of separators", top + repeat(std::string(4000, '\xB3') + "\n", 598) + bottom,
         GridOutcome::rulesDoNotLineUp},
        {"spans never closed", repeat("\x01" + top, 300), GridOutcome::noFrame},
        {"only markers", repeat("\x01\x02\x02\x01\n", 100), GridOutcome::noFrame},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build(c.plain).outcome, c.outcome) << c.name;
    }
}

TEST(GridTableTest, RandomRowsNeverBreakTheTable) {
    // The zero byte needs the s suffix, as a plain literal would end there and give an empty
    // token.
    const std::string tokens[] = {
        bookBytes("│"), bookBytes("─"), bookBytes("┼"), " ",    "\t",   "a",         "B",    "-", "<",
        "\r",           "\n",           "\0"s,          "\x01", "\x02", span("<I>"), "\x81",
    };
    // Seed and generator fix the sequence, and taking remainders instead of a library distribution
    // keeps the blocks the same on other standard libraries.
    std::mt19937 random(20240501);
    int tables = 0;
    for (int attempt = 0; attempt < 3000; ++attempt) {
        std::string plain = bookBytes("┌───┬───┬───┐\n");
        const int rows = static_cast<int>(random() % 12);
        for (int r = 0; r < rows; ++r) {
            std::string line = bookBytes("│");
            const int length = static_cast<int>(random() % 24);
            for (int t = 0; t < length; ++t) line += tokens[random() % std::size(tokens)];
            // Closing with a separator keeps many lines framed, but a line feed among the tokens
            // can split a line and an open span can hide its end, so both outcomes occur.
            plain += line + bookBytes("│\n");
        }
        plain += bookBytes("└───┴───┴───┘");
        const Grid grid = build(plain);
        ASSERT_GE(grid.outcome, GridOutcome::ok);
        ASSERT_LE(grid.outcome, GridOutcome::tooLarge);
        if (grid.outcome != GridOutcome::ok) {
            EXPECT_TRUE(grid.html.empty());
            continue;
        }
        ++tables;
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix.
        EXPECT_EQ(grid.html.rfind("\n<TABLE CLASS=\"ipf\">\n", 0), 0u);
        EXPECT_EQ(grid.html.substr(grid.html.size() - 9), "</TABLE>\n");
    }
    // Without this the test could pass with nearly all blocks rejected and the table checks hardly
    // run.
    EXPECT_GT(tables, 50);
}

}  // namespace
}  // namespace tolvane
