/*
 * Feeds short runs of escapes and words through the renderer and compares the whole HTML body with
 * an exact string, so a stray space, an empty element or a wrong nesting order fails. The table
 * rows share one parameterized test; a font that takes effect needs a font table, so a plain test
 * builds its own book for that. In the expected strings, the space between two words comes after
 * the tags that change between them, and an element opened and closed again before the next word
 * stays behind empty.
 */
#include "render/attributes.h"

#include <gtest/gtest.h>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::SlotWriter;

// The name becomes part of the test's name, so it must be unique in the table and hold just
// letters, digits and underscores.
struct AttributeCase {
    const char* name;
    std::function<void(SlotWriter&)> text;
    std::string expected;
};

class CharacterAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(CharacterAttributes, WriteTheirInlineElements) {
    EXPECT_EQ(testing::renderSlot(GetParam().text, {"-w1000"}), GetParam().expected);
}

Bytes arg(uint8_t v) { return Bytes{v}; }

const AttributeCase attributeCases[] = {
    {"BoldThenBoldItalic", [](SlotWriter& s) { s.escape(4, arg(2)).word("a").escape(4, arg(3)).word("b"); },
     "<B>a</B><B><I> b</I></B>"},
    {"SameStyleTwiceWritesNothing", [](SlotWriter& s) { s.escape(4, arg(2)).escape(4, arg(2)).word("a"); }, "<B>a</B>"},
    {"StyleNineKeepsTheEmphasis", [](SlotWriter& s) { s.escape(4, arg(1)).word("a").escape(4, arg(9)).word("b"); },
     "<I>a b</I>"},
    {"StyleSevenIsBoldUnderline", [](SlotWriter& s) { s.escape(4, arg(7)).word("a"); }, "<B><U>a</U></B>"},
    {"StyleWithoutArgumentEndsEmphasis", [](SlotWriter& s) { s.escape(4, arg(2)).word("a").escape(4).word("b"); },
     "<B>a</B> b"},
    {"HighlightAndForeground",
     [](SlotWriter& s) {
         // Setting foreground 2 again before "c" writes no tag, so "b" and "c" share one span.
         s.escape(0x0D, arg(1)).word("a").escape(0x13, arg(2)).word("b").escape(0x13, arg(2)).word("c");
     },
     "<SPAN CLASS=\"hp4\">a</SPAN><SPAN CLASS=\"hp4 fc-red\"> b c</SPAN>"},
    {"ForegroundAboveTheTableActsAsNone",
     [](SlotWriter& s) { s.escape(0x13, arg(3)).word("a").escape(0x13, arg(16)).word("b"); },
     "<SPAN CLASS=\"fc-pink\">a</SPAN> b"},
    {"BackgroundAlone", [](SlotWriter& s) { s.escape(0x14, arg(15)).word("a"); },
     "<SPAN CLASS=\"bc-palegray\">a</SPAN>"},
    // A title bar: black text on pale gray, drawn on with a block glyph in
    // the bar's own colour.
    {"BlackOnPaleGray",
     [](SlotWriter& s) {
         // The background opens its span at once. The foreground then needs a span with both
         // classes, which leaves the first one empty.
         s.escape(0x14, arg(15)).escape(0x13, arg(14)).word("Title").escape(0x13, arg(15)).word("\xDB");
         // Foreground 0 drops the fc class and opens a span with the background alone; background
         // 0 closes it before a word comes, hence the empty span at the end.
         s.escape(0x13, arg(0)).escape(0x14, arg(0));
     },
     "<SPAN CLASS=\"bc-palegray\"></SPAN><SPAN CLASS=\"fc-black bc-palegray\">Title</SPAN>"
     "<SPAN CLASS=\"fc-palegray bc-palegray\"> \xE2\x96\x88</SPAN><SPAN CLASS=\"bc-palegray\"></SPAN>"},
    {"FontAboveTheTableActsAsDefault", [](SlotWriter& s) { s.escape(0x19, arg(3)).word("a"); }, "a"},
    {"HiddenTextKeyIsCleanedAndCut",
     [](SlotWriter& s) {
         // The bytes 0x01 and 0x80 are dropped and the quote is escaped. What stays is k, the
         // quote and 38 of the 50 x: 40 characters, with the quote counted as one.
         Bytes key = {'k', 0x01, '"', 0x80};
         for (int n = 0; n < 50; ++n) key.push_back('x');
         s.escape(0x17, key).word("a").escape(0x17, Bytes{'o'}).word("b").escape(0x18).word("c");
     },
     "<SPAN CLASS=\"hidetext\" TITLE=\"hide key=k&quot;" + std::string(38, 'x') + "\">a b</SPAN> c"},
    {"ParagraphClosesAndReopensInOrder",
     [](SlotWriter& s) { s.escape(4, arg(2)).escape(0x13, arg(1)).word("a").paragraph().word("b"); },
     "<B></B><SPAN CLASS=\"fc-blue\"><B>a</B></SPAN>\n<P>\n<SPAN CLASS=\"fc-blue\"><B>b</B></SPAN>"},
    {"ColourEndingInsideBoldNeverCrossesTags",
     [](SlotWriter& s) {
         // Bold opens inside the colour span, so ending the colour must close bold first and
         // reopen it after; style 0 then ends it empty.
         s.escape(0x13, arg(1)).escape(4, arg(2)).spacing().word("I").escape(0x13, arg(0)).escape(4, arg(0));
         s.word("ndustry");
     },
     "<SPAN CLASS=\"fc-blue\"><B>I</B></SPAN><B></B>ndustry"},
    {"LinkIsReopenedInsideANewStyleSpan",
     [](SlotWriter& s) { s.escape(0x16).word("a").escape(0x13, arg(2)).word("b").escape(8); },
     "<SPAN CLASS=\"informlink\" TITLE=\"link reftype=inform\">a</SPAN><SPAN CLASS=\"fc-red\">"
     "<SPAN CLASS=\"informlink\" TITLE=\"link reftype=inform\"> b</SPAN></SPAN>"},
    {"HiddenTextEndingInsideAFontSpan",
     [](SlotWriter& s) { s.escape(0x17, Bytes{'k'}).escape(4, arg(1)).word("a").escape(0x18).word("b"); },
     "<SPAN CLASS=\"hidetext\" TITLE=\"hide key=k\"><I>a</I></SPAN><I> b</I>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CharacterAttributes, ::testing::ValuesIn(attributeCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(CharacterAttributes, FontSpansUseTheBookFonts) {
    std::string body = testing::renderBook([](testing::BookBuilder& book) {
        // Fonts are numbered in the order added, from 0, so 2 is the last entry here and still
        // valid.
        book.addFont({"System", 0, 0, 850});
        book.addFont({"Helv", 10, 5, 850});
        book.addFont({"Courier", 12, 8, 850});
        SlotWriter s = book.slot();
        s.escape(4, arg(2)).escape(0x19, arg(2)).word("a").paragraph().word("b").escape(0x19, arg(0)).word("c");
        book.addPanel("Fonts", 1, {s.add()});
    });
    EXPECT_EQ(body,
              "<B></B><SPAN CLASS=\"font2\"><B>a</B></SPAN>\n<P>\n<SPAN CLASS=\"font2\"><B>b</B></SPAN><B> c</B>");
}

}  // namespace
}  // namespace tolvane
