/*
 * Builds small books item by item, renders their panels and compares the resulting HTML, log text
 * and counts with exact expectations. Cases that need one slot and no more than the panel body sit
 * in a table, which a single parameterised test runs through a conversion. Tests that need several
 * slots, the log or a damaged record build their own book. The last one renders two panels in
 * memory, because it reads the PanelResult that renderPanel returns.
 */
#include "render/slot_decoder.h"

#include <functional>

#include <gtest/gtest.h>

#include "conversion_fixture.h"
#include "memory_render.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::ConvertedBook;
using testing::SlotWriter;

// One row of the table: the callback fills the only slot, and the body must match to the byte,
// line feeds included. The options are passed to the conversion as separate arguments, so a switch
// and its value may be two entries.
struct PanelCase {
    const char* name;
    std::function<void(SlotWriter&)> text;
    std::string expectedBody;
    std::vector<std::string> options = {};
};

// The caller owns the converted book, so that it can still print the run's console output when the
// comparison fails. The callback must run before the slot is added, since adding yields the number
// the panel's slot list needs.
std::string renderOnePanel(const std::function<void(SlotWriter&)>& text, const std::vector<std::string>& options,
                           ConvertedBook& converted) {
    BookBuilder book;
    SlotWriter slot = book.slot();
    text(slot);
    book.addPanel("Panel", 1, {slot.add()});
    testing::convert(converted, book, options);
    return converted.panelBody(0);
}

class PanelText : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelText, RendersExactly) {
    ConvertedBook converted;
    EXPECT_EQ(renderOnePanel(GetParam().text, GetParam().options, converted), GetParam().expectedBody)
        << converted.run.console;
}

// The wrapping rows follow from afterWord and handleBlank, which break only once the column
// exceeds the width. With width 10, "abcdef" ends at column 6, the blank makes 7 and "ghijkl" 13,
// so a line feed replaces the owed blank. Width 0 is exceeded by every word, hence the line feed
// after the last one too. Width -1 becomes 4294967295 as uint32_t and is not reached. A blank item
// after a spaced word gives two blanks: its own and the one still owed.
const PanelCase panelCases[] = {
    {"SpacingSeparatesWords", [](SlotWriter& s) { s.words("Hello world"); }, "Hello world"},
    {"SpacingSwitchJoinsWords", [](SlotWriter& s) { s.spacing().words("Hello world"); }, "Helloworld"},
    {"SecondSwitchRestoresSpacing", [](SlotWriter& s) { s.spacing().word("a").spacing().words("b c"); }, "ab c"},
    {"ParagraphBeforeWord", [](SlotWriter& s) { s.word("a").paragraph().word("b"); }, "a\n<P>\nb"},
    {"ParagraphAtPanelEndIsDropped", [](SlotWriter& s) { s.word("a").paragraph(); }, "a"},
    {"LineBreakThenParagraphIsOneParagraph", [](SlotWriter& s) { s.word("a").lineBreak().paragraph().word("b"); },
     "a\n<P>\nb"},
    {"ParagraphThenLineBreakIsOneParagraph", [](SlotWriter& s) { s.word("a").paragraph().lineBreak().word("b"); },
     "a\n<P>\nb"},
    {"LineBreak", [](SlotWriter& s) { s.word("a").lineBreak().word("b"); }, "a\n<BR>\nb"},
    {"BlankItemKeepsOwedBlank", [](SlotWriter& s) { s.word("a").blank().word("b"); }, "a  b"},
    {"MarkIsAComment", [](SlotWriter& s) { s.spacing().word("a").mark().word("b"); }, "a<!--0xfb-->b"},
    {"WrapsAfterWordPastWidth", [](SlotWriter& s) { s.words("abcdef ghijkl mn"); }, "abcdef ghijkl\nmn", {"-w10"}},
    {"NegativeWidthNeverWraps", [](SlotWriter& s) { s.words("abcdef ghijkl mn"); }, "abcdef ghijkl mn", {"-w", "-1"}},
    {"ZeroWidthEndsEveryLine", [](SlotWriter& s) { s.words("a b c"); }, "a\nb\nc\n", {"-w0"}},
    {"BlankItemPastWidthBecomesLineFeed",
     [](SlotWriter& s) { s.spacing().words("abcdefghijkl").blank().word("x"); },
     "abcdefghijkl\nx",
     {"-w10"}},
    {"WordsAreEscaped", [](SlotWriter& s) { s.words("a<b & \"c\""); }, "a&lt;b &amp; \"c\""},
    {"CodePageTextIsUtf8",
     [](SlotWriter& s) {
         // The literal is split because a hex escape takes every hex digit that follows: unsplit,
         // the b and e of "ber" would become part of it.
         s.word(
             "\x81"
             "ber");
     },
     "\xC3\xBC"
     "ber"},
    {"ShortEscapeOccupiesThreeBytes", [](SlotWriter& s) { s.word("a").escapeRaw(0, 0x09).word("b"); }, "a b"},
    {"TruncatedEscapeEndsSlot", [](SlotWriter& s) { s.word("a").byte(0xFF).byte(0x05); }, "a"},
    {"EscapeRunningPastSlotEndsIt",
     [](SlotWriter& s) {
         // Length 5 needs five bytes after the 0xFF, but only three follow, so handleEscape gives
         // up the rest of the slot.
         s.word("a").bytes({0xFF, 0x05, 0x02, 0x00});
     },
     "a"},
    {"UnknownEscapeWritesNothing",
     [](SlotWriter& s) {
         // No handler takes this escape, yet its length still moves the decoder past both
         // arguments. The blank owed after "a" survives and is written before "b".
         s.word("a").escape(0x09, {1, 2}).word("b");
     },
     "a b"},
    {"WordIndexAboveLocalDictionaryIsSkipped", [](SlotWriter& s) { s.word("a").byte(0x30).word("b"); }, "a b"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PanelText, ::testing::ValuesIn(panelCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(PanelRendering, InvalidSlotNumberLeavesTheOtherSlotsRendered) {
    BookBuilder book;
    uint16_t first = book.slot().words("before").add();
    uint16_t second = book.slot().words("after").add();
    book.addPanel("Panel", 1, {first, 999, second});
    ConvertedBook converted;
    // The console line about the slot number is printed only from the verbose level on.
    testing::convert(converted, book, {"-v"});
    // The blank owed after "before" is not spent on the comment; it stays in the panel's state
    // until the next word, so it stands after the comment.
    EXPECT_EQ(converted.panelBody(0), "before<!-- Error: invalid slot number found --> after");
    EXPECT_NE(converted.run.console.find("\nError: Invalid slot number 999\n"), std::string::npos);
}

// One PanelState serves all slots of a panel: the blank owed after "two" is written by the first
// word of the next slot.
TEST(PanelRendering, SlotsContinueTheSameSpacingState) {
    BookBuilder book;
    uint16_t first = book.slot().words("one two").add();
    uint16_t second = book.slot().words("three").add();
    book.addPanel("Panel", 1, {first, second});
    ConvertedBook converted;
    testing::convert(converted, book);
    EXPECT_EQ(converted.panelBody(0), "one two three");
}

TEST(PanelRendering, EscapesAreCountedInTheLog) {
    BookBuilder book;
    // The second escape has length byte 3, which covers itself, the code and one argument.
    uint16_t slot = book.slot().word("a").escape(0x09).escapeRaw(3, 0x0B, {0}).word("b").add();
    book.addPanel("Panel", 1, {slot});
    ConvertedBook converted;
    std::string log = converted.dir / "log.txt";
    testing::convert(converted, book, {"-L", log});
    std::string text = testing::readFile(log);
    // The first number is how often the code occurred, the second how often no handler took it.
    EXPECT_NE(text.find("  0x09         1         1   unknown"), std::string::npos) << text;
    EXPECT_NE(text.find("  0x0B         1         0   :xmp. begin monospace"), std::string::npos) << text;
    EXPECT_NE(text.find("unhandled escapes      : 1"), std::string::npos) << text;
}

TEST(PanelRendering, SlotRecordOutsideTheFileIsReported) {
    BookBuilder book;
    testing::Slot broken;
    broken.text = {0, 1};
    broken.localDict = {book.addWord("x")};
    broken.overrideTextLength = true;
    broken.textLength = 60000;  // runs far past the end of the file
    uint16_t slot = book.addSlot(broken);
    book.addPanel("Panel", 1, {slot});
    ConvertedBook converted;
    std::string log = converted.dir / "log.txt";
    testing::convert(converted, book, {"-L", log});
    // A slot that is too long is cut to the bytes left in the file and reported as a warning, so
    // the run still succeeds.
    EXPECT_EQ(converted.run.exitCode, 0);
    EXPECT_NE(testing::readFile(log).find("runs past the end of the file"), std::string::npos);
}

// A panel tells its own visible characters and unhandled escapes; the next
// panel starts from none. Markup, blanks and text inside a monospace block
// count as they are: only book text that shows.
TEST(RenderPanel, EachPanelCountsItsOwnTextAndUnhandledEscapes) {
    BookBuilder book;
    SlotWriter first = book.slot();
    first.words("one two").escapeRaw(2, 0x15).escapeRaw(2, 0x09).escape(0x0B).monospaceLine("x y").escape(0x0C);
    SlotWriter empty = book.slot();
    // An escape, a blank and a paragraph without any word: output may arise, but no visible
    // character.
    empty.escape(0x04, {2}).blank().paragraph();
    book.addPanel("First", 1, {first.add()});
    book.addPanel("Empty", 1, {empty.add()});
    testing::MemoryRender memory(book.build());
    PanelResult one = memory.render(0);
    PanelResult two = memory.render(1);
    // Six letters of "one two" and two of "x y"; the blanks do not count.
    EXPECT_EQ(one.textCharacters, 8u);
    EXPECT_EQ(one.unhandledEscapes, 2u);
    EXPECT_EQ(two.textCharacters, 0u);
    EXPECT_EQ(two.unhandledEscapes, 0u);
    // The log adds up over the book, here 2 + 0, while each PanelResult covers one panel.
    EXPECT_EQ(memory.report.log.stats.unhandledEscapes, 2u);
}

}  // namespace
}  // namespace tolvane
