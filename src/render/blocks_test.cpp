#include "render/blocks.h"

#include <gtest/gtest.h>

#include "bitmap_record.h"
#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::SlotWriter;

struct BlockCase {
    const char* name;
    std::function<void(SlotWriter&)> text;
    std::string expected;
};

class BlockStructure : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockStructure, IsRebuilt) { EXPECT_EQ(testing::renderSlot(GetParam().text, {"-w1000"}), GetParam().expected); }

Bytes arg(uint8_t v) { return Bytes{v}; }

const BlockCase blockCases[] = {
    {"MarginOpensIndentationAndDropsTheParagraph",
     [](SlotWriter& s) { s.word("a").paragraph().escape(2, arg(4)).words("a long line of text that goes on"); },
     "a\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\">a long line of text that goes on\n</DIV>"},
    {"SameMarginKeepsTheParagraph",
     [](SlotWriter& s) { s.escape(2, arg(4)).word("a").paragraph().escape(2, arg(4)).word("b"); },
     "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\">a\n<P>\nb\n</DIV>"},
    {"NumberedListItems",
     [](SlotWriter& s) {
         s.lineBreak().escape(2, arg(4)).word("1.").escape(2, arg(8)).words("First item");
         s.lineBreak().escape(2, arg(4)).word("2.").escape(2, arg(8)).word("Second");
     },
     "\n<UL CLASS=\"terms\">\n<LI CLASS=\"num\"><SPAN CLASS=\"mk\" STYLE=\"min-width:8ch\">1.</SPAN>First item"
     "\n<LI CLASS=\"num\"><SPAN CLASS=\"mk\" STYLE=\"min-width:8ch\">2.</SPAN>Second\n</UL>"},
    {"BulletListItems",
     [](SlotWriter& s) {
         s.lineBreak().escape(2, arg(4)).word("\x07").escape(2, arg(8)).words("First item");
         s.lineBreak().escape(2, arg(4)).word("\x07").escape(2, arg(8)).word("Second");
     },
     "\n<UL STYLE=\"padding-left:8ch\">\n<LI>First item\n<LI>Second\n</UL>"},
    {"ItemWithIndentOneHasTheShortForm",
     [](SlotWriter& s) {
         s.escape(2, arg(4)).word("x").lineBreak().escape(2, arg(4)).word("a)").escape(2, arg(5)).word("y");
     },
     "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\">x\n<UL CLASS=\"terms\">\n<LI CLASS=\"num\">a) y\n</UL>\n</DIV>"},
    {"LongMarkerIsOrdinaryText",
     [](SlotWriter& s) {
         s.lineBreak().escape(2, arg(4)).word("abcdefghijklmnopqrstuvwxy").escape(2, arg(8)).word("x");
     },
     "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\">abcdefghijklmnopqrstuvwxy\n<DIV CLASS=\"ind\" "
     "STYLE=\"margin-left:4ch\"> x\n</DIV>\n</DIV>"},
    {"NoItemWithoutALineStart", [](SlotWriter& s) { s.escape(2, arg(4)).word("1.").escape(2, arg(8)).word("x"); },
     "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\">1.\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\"> "
     "x\n</DIV>\n</DIV>"},
    // The words between an item's marker and a deeper margin that ends the
    // line are the item's text, before a list nested in it; a term is a
    // marker only when its item's text follows on its line.
    {"ItemTextBeforeANestedListIsNoMarker",
     [](SlotWriter& s) {
         s.escape(2, arg(2)).paragraph().word("1.").escape(2, arg(6)).words("Open the door:").escape(2, arg(7));
         s.paragraph().word("a.").escape(2, arg(10)).words("Remove two screws.");
     },
     "\n<UL CLASS=\"terms\">\n<LI CLASS=\"num\"><SPAN CLASS=\"mk\" STYLE=\"min-width:6ch\">1.</SPAN>Open the door:\n"
     "<UL CLASS=\"terms\">\n<LI CLASS=\"num\"><SPAN CLASS=\"mk\" STYLE=\"min-width:4ch\">a.</SPAN>Remove two "
     "screws.\n</UL>\n</UL>"},
    {"MarginsNestAndClose",
     [](SlotWriter& s) { s.escape(2, arg(4)).word("a").escape(2, arg(8)).word("b").escape(2, arg(2)).word("c"); },
     "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\">a\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\"> b\n</DIV>"
     "\n</DIV>\n<DIV CLASS=\"ind\" STYLE=\"margin-left:2ch\"> c\n</DIV>"},
    {"RightMargin", [](SlotWriter& s) { s.escape(3, arg(10)).word("a").escape(3, arg(1)).word("b"); },
     "\n<DIV CLASS=\"rm\" STYLE=\"margin-right:10ch\">a</DIV> b"},
    {"LinesBlockAlignments",
     [](SlotWriter& s) {
         s.escape(0x1A, arg(0x06)).word("r").escape(0x1B).escape(0x1A, arg(0x04)).word("c").escape(0x1B);
         s.escape(0x1A).word("l").escape(0x1B);
     },
     "\n<DIV CLASS=\"lines\" STYLE=\"text-align:right\">\n<PRE>r</PRE>\n</DIV>\n"
     "\n<DIV CLASS=\"lines\" STYLE=\"text-align:center\">\n<PRE>c</PRE>\n</DIV>\n"
     "\n<DIV CLASS=\"lines\" STYLE=\"text-align:left\">\n<PRE>l</PRE>\n</DIV>\n"},
    {"ExampleBlockKeepsBlanksAndLines",
     [](SlotWriter& s) {
         s.word("a").paragraph().escape(0x0B).word("x").blank().word("y").lineBreak().word("<z>").escape(0x0C).word(
             "b");
     },
     "a\n<PRE>x y\n&lt;z&gt;</PRE>\n\n<P>\nb"},
    {"ExampleBeginWithArgumentsDoesNothing", [](SlotWriter& s) { s.word("a").escape(0x0B, arg(1)).word("b"); }, "a b"},
    {"ExampleBlockWithoutTextWritesNothing", [](SlotWriter& s) { s.escape(0x0B).escape(0x0C).word("b"); }, "\n<P>\nb"},
    // A lines block inside an example keeps the example's spacing: entering
    // it and its line breaks leave the spacing state alone.
    {"LinesBlockInsideAnExampleKeepsItsSpacing",
     [](SlotWriter& s) {
         s.escape(0x0B).spacing().escape(0x1A, arg(1)).spacing().word("alp").word(".").word("exe").lineBreak();
         s.word("alp").word(".").word("msg").lineBreak().escape(0x1B).escape(0x0C);
     },
     "\n<DIV CLASS=\"lines\" STYLE=\"text-align:left\">\n<PRE>alp.exe\nalp.msg\n</PRE>\n</DIV>\n\n<P>\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlockStructure, ::testing::ValuesIn(blockCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(BlockStructure, APictureAloneInALinesBlockIsKept) {
    std::string body = testing::renderBook(
        [](testing::BookBuilder& book) {
            uint32_t offset = book.addBitmapRecord(testing::makeBitmapRecord(testing::checkerPicture()));
            SlotWriter s = book.slot();
            s.escape(0x1A, arg(4)).escape(0x0E, testing::bitmapEscapeArgs(offset, 0x04));
            s.escape(0x1B).word("after");
            book.addPanel("Picture", 1, {s.add()});
        },
        {"-w1000"});
    EXPECT_EQ(body,
              "\n<DIV CLASS=\"lines\" STYLE=\"text-align:center\"><IMG SRC=\"000_L1_Picture_0.png\" WIDTH=2 HEIGHT=2 "
              "CLASS=\"artcenter\"></DIV>\n\n<P>\nafter");
}

// A word at a line start after a margin escape is held back, since a deeper
// margin may still make it a list marker. A link, span or emphasis that opens
// while it is held back follows it: the word is written first, where it stood.
TEST(BlockStructure, AWordHeldBackAsAMarkerStaysBeforeTheLinkOrSpanAfterIt) {
    auto render = [](const std::function<void(SlotWriter&)>& text) {
        return testing::renderBook(
            [&](testing::BookBuilder& book) {
                for (int n = 0; n < 3; ++n) book.addFont({"Courier", 12, 8, 850});
                SlotWriter s = book.slot();
                text(s);
                book.addPanel("Events", 1, {s.add()});
                book.addPanel("XControlEvent", 2, {});
            },
            {"-w1000"});
    };
    // Words as they stand in the book, from a question and its answer.
    std::string link = render([](SlotWriter& s) {
        s.paragraph().escape(2, arg(3)).lineBreak().spacing().escape(2, arg(6)).spacing();
        s.words("What type of").spacing().word("event").word("?").paragraph().word("With");
        s.escape(5, {1, 0}).spacing().word("XControlEvent").escape(8).words(": : GetEventID (").spacing().word(")");
    });
    EXPECT_NE(link.find("With <A HREF=\"001_L2_XControlEvent.html\">XControlEvent</A>"), std::string::npos) << link;
    // An item "2." whose text starts with a word and then the code font.
    std::string font = render([](SlotWriter& s) {
        s.lineBreak().escape(2, arg(2)).lineBreak().spacing().blank().word("2").word(".").escape(2, arg(6));
        s.spacing().word("Because").escape(0x19, arg(2)).spacing().word("XFLDR").word(".").spacing().word("DLL");
        s.escape(0x19, arg(0)).words("is locked");
    });
    EXPECT_NE(
        font.find(
            "<SPAN CLASS=\"mk\" STYLE=\"min-width:6ch\">2.</SPAN>Because<SPAN CLASS=\"font2\"> XFLDR.DLL</SPAN> is"),
        std::string::npos)
        << font;
    // A step "1." whose text starts with a word and then bold.
    std::string bold = render([](SlotWriter& s) {
        s.lineBreak().escape(2, arg(2)).word("1.").escape(2, arg(6)).word("Select").escape(4, arg(2)).word("Device");
        s.escape(4, arg(0));
    });
    EXPECT_NE(bold.find("1.</SPAN>Select<B> Device</B>"), std::string::npos) << bold;
}

// A caption under a picture in a lines block, as the compiler stored it
// after an example: a toggle at the start of a line before the block and one
// at the start of the caption. A text line that ends with spacing off is
// followed by a spaced line.
TEST(BlockStructure, ACaptionUnderAPictureInALinesBlockKeepsItsBlanks) {
    std::string body = testing::renderBook(
        [](testing::BookBuilder& book) {
            uint32_t offset = book.addBitmapRecord(testing::makeBitmapRecord(testing::checkerPicture()));
            Bytes bitmap = testing::bitmapEscapeArgs(offset, 0x04);
            SlotWriter s = book.slot();
            // The items around a caption, as the compiler stored them.
            s.words("Open the folder").lineBreak().spacing().escape(0x0C).escape(0x1B).escape(0x1A, arg(1));
            s.escape(0x0E, bitmap).lineBreak().spacing().words("Open Options of a Folder").lineBreak();
            s.escape(0x1B).spacing().paragraph().words("Text after");
            // A text line that ends with spacing off: the next line is spaced.
            s.escape(0x1A, arg(1)).spacing().spacing().words("a b").lineBreak().words("c d").escape(0x1B);
            book.addPanel("Captions", 1, {s.add()});
        },
        {"-w1000"});
    EXPECT_EQ(body,
              "Open the folder\n<BR>\n\n<DIV CLASS=\"lines\" STYLE=\"text-align:left\">\n<PRE><IMG "
              "SRC=\"000_L1_Captions_0.png\" WIDTH=2 HEIGHT=2 CLASS=\"artcenter\">\nOpen Options of a Folder\n</PRE>\n"
              "</DIV>\n\n<P>\nText after\n<DIV CLASS=\"lines\" STYLE=\"text-align:left\">\n<PRE>ab\nc d</PRE>\n"
              "</DIV>\n");
}

TEST(BlockStructure, ExampleBlocksAreMirroredWithAnchors) {
    testing::BookBuilder book;
    SlotWriter s = book.slot();
    s.escape(0x0B).escape(0x05, {1, 0}).word("link").escape(0x08).escape(0x0C);
    book.addPanel("One", 1, {s.add()});
    book.addPanel("Two", 1, {});
    testing::ConvertedBook converted;
    testing::convert(converted, book);
    EXPECT_EQ(converted.panelBody(0), "\n<PRE><A HREF=\"001_L1_Two.html\">link</A></PRE>\n");
    EXPECT_NE(converted.file("book_all.html").find("\n<PRE><A HREF=\"#001_L1_Two\">link</A></PRE>\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// Every element ends inside the element it began in, whichever order the
// book's escapes end them in: browsers repair crossed tags each their own way.
const BlockCase nestingCases[] = {
    // The right margin of a quotation ends while emphasis and an indentation
    // that began inside it are open: they end first, the indentation begins
    // again at the next word, and the paragraph owed before it stays.
    {"RightMarginEndsAfterWhatBeganInsideIt",
     [](SlotWriter& s) {
         s.escape(0x03, arg(10)).words("quote").escape(0x04, arg(2)).word("starts").escape(0x02, arg(4));
         s.words("waste it.").escape(0x03, arg(0)).paragraph().words("after");
     },
     "\n<DIV CLASS=\"rm\" STYLE=\"margin-right:10ch\">quote<B> starts</B>\n<DIV CLASS=\"ind\" "
     "STYLE=\"margin-left:4ch\"><B> waste it.</B>\n</DIV></DIV><B></B>\n<DIV CLASS=\"ind\" "
     "STYLE=\"margin-left:4ch\"><B></B>\n<P>\n<B>after</B>\n</DIV><B></B>"},
    // An indentation ends around a right margin that began inside it: the
    // margin ends first and begins again outside.
    {"IndentationEndsAfterTheRightMarginInsideIt",
     [](SlotWriter& s) {
         s.escape(0x02, arg(4)).word("indented").escape(0x03, arg(10)).word("narrow").paragraph();
         s.escape(0x02, arg(0)).word("outside");
     },
     "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:4ch\">indented\n<DIV CLASS=\"rm\" STYLE=\"margin-right:10ch\"> "
     "narrow</DIV>\n</DIV>\n<DIV CLASS=\"rm\" STYLE=\"margin-right:10ch\">outside</DIV>"},
    // A lines block that a list item leaves open ends before the list.
    {"LinesBlockLeftOpenEndsBeforeItsList",
     [](SlotWriter& s) {
         s.lineBreak().escape(0x02, arg(4)).word("\x07").escape(0x02, arg(8)).words("item one");
         s.escape(0x1A, arg(1)).words("line");
     },
     "\n<UL STYLE=\"padding-left:8ch\">\n<LI>item one\n<DIV CLASS=\"lines\" STYLE=\"text-align:left\">\n"
     "<PRE>line</PRE>\n</DIV>\n</UL>"},
    // No block markup stands inside a monospace block: a right margin set
    // in a lines block begins after it.
    {"RightMarginInALinesBlockBeginsAfterIt",
     [](SlotWriter& s) {
         s.words("text").escape(0x1A, arg(1)).words("line").escape(0x03, arg(10)).lineBreak().words("more");
         s.escape(0x1B).words("after");
     },
     "text\n<DIV CLASS=\"lines\" STYLE=\"text-align:left\">\n<PRE>line\nmore</PRE>\n</DIV>\n\n<DIV CLASS=\"rm\" "
     "STYLE=\"margin-right:10ch\">\n<P>\nafter</DIV>"},
};

INSTANTIATE_TEST_SUITE_P(Nesting, BlockStructure, ::testing::ValuesIn(nestingCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace tolvane
