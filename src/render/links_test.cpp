/*
 * Builds small books with link escapes in their text, converts them and compares the HTML that
 * comes out. Most tests go through linkPanel; the last two set up the book themselves, to look at
 * the whole-book page, the written files or the log as well. The numbers in the escapes are the
 * bytes that the link handlers read, with two-byte targets low byte first.
 */
#include "render/links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::SlotWriter;

// With the default 5 panels the book has Start as panel 0 and Target 1 to Target 4, so 4 is the
// highest valid target. The given text goes into the slot of Start; the other panels are empty.
std::string linkPanel(const std::function<void(SlotWriter&)>& text, const std::vector<std::string>& options = {},
                      int panels = 5) {
    return testing::renderBook(
        [&](BookBuilder& book) {
            SlotWriter s = book.slot();
            text(s);
            book.addPanel("Start", 1, {s.add()});
            for (int n = 1; n < panels; ++n) book.addPanel("Target " + std::to_string(n), 1, {});
        },
        options);
}

TEST(Links, CrossReferenceOpensAnAnchorAroundItsWords) {
    // The blank after see comes out before the anchor, not inside it.
    EXPECT_EQ(linkPanel([](SlotWriter& s) {
                  s.word("see").escape(5, {3, 0}).words("the target").escape(8).word(".");
              }),
              "see <A HREF=\"003_L1_Target3.html\">the target</A> .");
    // Bold runs through the link, so it is ended and begun again at both of its tags; without that
    // the B and A elements would overlap.
    EXPECT_EQ(linkPanel([](SlotWriter& s) {
                  s.escape(4, {2}).word("a").escape(5, {3, 0}).word("b").escape(8).word("c");
              }),
              "<B>a </B><A HREF=\"003_L1_Target3.html\"><B>b</B></A><B> c</B>");
}

// A figure reference names the panel that shows the figure, that panel's
// first slot and a number of the compiler's; its words are the link, up to
// the end of cross reference.
TEST(Links, FigureReferenceLeadsToThePanelOfTheFigure) {
    // Only the first two argument bytes decide the link, here panel 2; the other four leave no
    // trace in the page.
    EXPECT_EQ(
        linkPanel([](SlotWriter& s) {
            s.words("shown in").escape(6, {2, 0, 3, 0, 0xC7, 0x02}).words("Figure: A Desktop").escape(8).word(".");
        }),
        "shown in <A HREF=\"002_L1_Target2.html\">Figure: A Desktop</A> .");
    // Target 0 is the panel itself. -F adds no TARGET to this kind of link, though it does to
    // inline references.
    EXPECT_EQ(linkPanel(
                  [](SlotWriter& s) {
                      s.escape(6, {0, 0, 1, 0, 5, 0}).word("here").escape(8);
                  },
                  {"-F"}),
              "<A HREF=\"000_L1_Start.html\">here</A>");
    // Without a panel of the book to lead to, the words stay text.
    EXPECT_EQ(linkPanel([](SlotWriter& s) { s.escape(6, {9, 0, 1, 0, 5, 0}).word("gone").escape(8); }), "gone");
    EXPECT_EQ(linkPanel([](SlotWriter& s) { s.escape(6, {1}).word("short").escape(8); }), "short");
}

TEST(Links, AutomaticLinkIsCompleteAtOnce) {
    // The anchor is closed before x, so the words that follow stay outside it and the end escape
    // finds nothing to close. The bytes 40 00 after the target come back in the HTML comment.
    EXPECT_EQ(linkPanel(
                  [](SlotWriter& s) {
                      s.escape(5, {2, 0, 0x40, 0x00}).word("x").escape(8);
                  },
                  {"-w1000"}),
              "<A AUTO HREF=\"002_L1_Target2.html\">Target 2</A><P><!-- extra bytes: 40 00 -->x");
}

TEST(Links, InvalidTargetsLeavePlainText) {
    testing::TempDir dir;
    // Five panels are 0 to 4, so 5 is the first target out of range.
    EXPECT_EQ(linkPanel([](SlotWriter& s) { s.escape(5, {5, 0}).word("words").escape(8); }), "words");
    EXPECT_EQ(linkPanel([](SlotWriter& s) { s.escape(7, {1}).word("short").escape(8); }), "short");
}

TEST(Links, InlineReferenceBringsTheTargetTitle) {
    // The first argument byte is skipped, and 1, 0 is the target. The blank before now is the one
    // that the handler leaves pending.
    EXPECT_EQ(linkPanel(
                  [](SlotWriter& s) {
                      s.word("see").escape(0x0F, {0, 1, 0}).word("now");
                  },
                  {"-F"}),
              "see <A HREF=\"001_L1_Target1.html\" TARGET=\"main\">Target 1</A> now");
    // A refused reference leaves a single blank between its neighbours.
    EXPECT_EQ(linkPanel([](SlotWriter& s) { s.word("a").escape(0x0F, {0, 9, 0}).word("b"); }), "a b");
}

TEST(Links, CrossReferenceNeverCarriesTheFrameTarget) {
    EXPECT_EQ(linkPanel(
                  [](SlotWriter& s) {
                      s.escape(5, {1, 0}).word("x").escape(8);
                  },
                  {"-F"}),
              "<A HREF=\"001_L1_Target1.html\">x</A>");
}

TEST(Links, LaunchLinksWithoutAnIndexStayText) {
    // launchCommand skips the first argument byte, so a filler stands before the command text.
    Bytes command = {0};
    for (char c : std::string("view other topic1")) command.push_back(static_cast<uint8_t>(c));
    // The command has a book and a topic, so it is the lookup that fails here and not the parsing.
    EXPECT_EQ(linkPanel([&](SlotWriter& s) { s.escape(0x10, command).word("open").escape(8); }), "open");
}

TEST(Links, InformExternalAndDatabaseLinksBecomeSpans) {
    // The blank falls inside the span because the inform handler writes no owed blank before its
    // tag.
    EXPECT_EQ(linkPanel([](SlotWriter& s) {
                  s.word("a").escape(0x16, {1, 2}).word("b").escape(8);
              }),
              "a<SPAN CLASS=\"informlink\" TITLE=\"link reftype=inform\"> b</SPAN>");
    // Low byte first: 44 + 1 * 256 = 300.
    EXPECT_EQ(linkPanel([](SlotWriter& s) {
                  s.escape(0x1D, {0x2C, 0x01}).word("ext").escape(8);
              }),
              "<SPAN CLASS=\"extlink\" TITLE=\"res=300\">ext</SPAN>");
    // The book names no database, so index 0 is out of range and the span gets no TITLE.
    EXPECT_EQ(linkPanel([](SlotWriter& s) { s.escape(0x1F, {0}).word("db").escape(8); }),
              "<SPAN CLASS=\"extlink\">db</SPAN>");
}

TEST(Links, DatabaseLinkTitleEscapesTheNameAndId) {
    std::string body = testing::renderBook([](BookBuilder& book) {
        book.addDatabase("../x\"y.inf");
        SlotWriter s = book.slot();
        // The length 4 covers a, the quote, 0x01 and b; 0x01 is dropped as not printable, and the
        // quote is escaped for the attribute.
        s.escape(0x1F, {0, 4, 'a', '"', 0x01, 'b'}).word("db").escape(8);
        book.addPanel("Start", 1, {s.add()});
    });
    EXPECT_EQ(body, "<SPAN CLASS=\"extlink\" TITLE=\"../x&quot;y.inf refid=a&quot;b\">db</SPAN>");
}

TEST(Links, Placeholders) {
    EXPECT_EQ(linkPanel([](SlotWriter& s) {
                  s.escape(0x20, {0x10, 0x00});
              }),
              "<SPAN CLASS=\"ddf\" TITLE=\"ddf res=16\"></SPAN>");
    // Four bytes are passed over, then come three texts whose length bytes count themselves: 4 for
    // dll, 3 for ob, 2 for the quote.
    Bytes viewport = {0, 0, 0, 0, 4, 'd', 'l', 'l', 3, 'o', 'b', 2, '"'};
    EXPECT_EQ(linkPanel([&](SlotWriter& s) { s.escape(0x21, viewport); }),
              "<SPAN CLASS=\"acvp\" TITLE=\"acviewport dll=dll object=ob id=&quot;\"></SPAN>");
    // A length of 1 holds no text, so reading stops there and x and y are not used.
    EXPECT_EQ(linkPanel([](SlotWriter& s) {
                  s.escape(0x21, {0, 0, 0, 0, 1, 'x', 'y'});
              }),
              "<SPAN CLASS=\"acvp\" TITLE=\"acviewport dll= object= id=\"></SPAN>");
}

// Every inline element opened in the HTML is closed later, in the order
// opposite to its opening; returns what is still open at the end (or the
// first tag that closes out of turn).
std::string unbalancedInlineTags(const std::string& html) {
    static const char* const names[] = {"SPAN", "A", "B", "I", "U"};
    std::vector<std::string> open;
    // A closing tag has to match the last one opened: a SPAN closed while a B is open inside it is
    // reported at once.
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        bool closing = html.compare(at + 1, 1, "/") == 0;
        size_t nameStart = at + (closing ? 2 : 1);
        size_t nameEnd = html.find_first_of(" >", nameStart);
        std::string name = html.substr(nameStart, nameEnd - nameStart);
        // Other elements and HTML comments are passed over, as their names are not in the list.
        if (std::find(std::begin(names), std::end(names), name) == std::end(names)) continue;
        if (!closing) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return "</" + name + "> out of turn";
        } else {
            open.pop_back();
        }
    }
    std::string left;
    for (const std::string& name : open) left += "<" + name + ">";
    return left;
}

// A help panel that opens an inform link and never ends it, with cross
// references, fonts, styles and colours inside: a link element opened while
// another is open ends the earlier one, so every element the panel opens is
// closed by its end, on its page and in the whole-book page.
TEST(Links, AnInformLinkThatIsNeverEndedIsClosedByThePanel) {
    BookBuilder book;
    for (int n = 0; n < 3; ++n) book.addFont({"Helv", 12, 8, 850});
    SlotWriter s = book.slot();
    s.escape(0x16, {0x01, 0x00, 0x40, 0x00}).escape(2, {6}).paragraph();
    s.escape(0x19, {2}).escape(4, {2}).escape(0x13, {0x0e}).escape(0x14, {0}).words("DAPIE Sample Application");
    s.escape(0x13, {0}).escape(0x14, {0}).escape(4, {0}).escape(0x19, {0}).escape(2, {6}).lineBreak();
    s.words("Choose").escape(5, {1, 0}).escape(0x19, {2}).escape(4, {1}).escape(0x13, {2}).word("Open");
    s.escape(0x13, {0}).escape(4, {0}).escape(0x19, {0}).escape(8).words("or");
    // Bold begins inside this link and is switched off only after its end, so the link end has to
    // close it and begin it again outside.
    s.escape(5, {1, 0}).escape(4, {2}).word("Save").escape(8).escape(4, {0}).word(".");
    s.escape(0x19, {2}).words("More to read").escape(0x19, {0}).escape(2, {6}).lineBreak().escape(2, {1}).lineBreak();
    book.addPanel("Sample", 1, {s.add()});
    book.addPanel("Target", 2, {});
    testing::ConvertedBook converted;
    testing::convert(converted, book);
    std::string body = converted.panelBody(0);
    EXPECT_EQ(unbalancedInlineTags(body), "") << body;
    // The whole-book page gets its links rewritten on the way, so its elements are checked on
    // their own.
    std::string whole = converted.file("book_all.html");
    EXPECT_EQ(unbalancedInlineTags(whole), "") << whole;
    // A page without elements would count as balanced too, so both links must be shown to be
    // there.
    EXPECT_NE(body.find("<SPAN CLASS=\"informlink\" TITLE=\"link reftype=inform\">"), std::string::npos);
    EXPECT_NE(body.find("<A HREF=\"001_L2_Target.html\">"), std::string::npos);
}

// The file ends inside the TOC table: the reader keeps entries 0 to 2, and
// only they have pages. Links to entries 3 and 4, which the header still
// counts, would lead to pages that are never written; they stay text.
TEST(Links, TargetsAreTheEntriesKeptFromACutTable) {
    BookBuilder book;
    SlotWriter s = book.slot();
    // Target 2 is the last entry kept and 3 the first one lost, which tests both sides of the
    // limit.
    s.escape(5, {2, 0}).word("kept").escape(8).escape(5, {3, 0}).word("dropped").escape(8);
    s.escape(7, {4, 0}).word("note").escape(8);
    s.escape(0x0F, {0, 1, 0}).escape(0x0F, {0, 3, 0}).word("end");
    book.addPanel("Start", 1, {s.add()});
    for (int n = 1; n < 5; ++n) book.addPanel("Target " + std::to_string(n), 1, {});
    testing::ConvertedBook converted;
    testing::writeFile(converted.dir / "book.inf", book.buildCutInsideTocTable(3));
    std::string log = converted.dir / "log.txt";
    converted.run = testing::runTolvane({"-L", log, converted.dir / "book.inf", converted.dir / "out"});
    converted.folder = converted.dir / "out";
    ASSERT_EQ(converted.run.exitCode, 0) << converted.run.console;
    EXPECT_FALSE(testing::fileExists(converted.folder + "/003_L1_Target3.html"));
    EXPECT_EQ(converted.panelBody(0),
              "<A HREF=\"002_L1_Target2.html\">kept</A> dropped note <A HREF=\"001_L1_Target1.html\">Target 1</A> "
              "end\n");
    std::string warnings = testing::readFile(log);
    EXPECT_NE(warnings.find("WARNING: Slot 0: link 0x05 with invalid target"), std::string::npos);
    EXPECT_NE(warnings.find("WARNING: Slot 0: link 0x07 with invalid target"), std::string::npos);
    // Three entries allow targets 0 to 2, so panel 3 of 3 is one too far.
    EXPECT_NE(warnings.find("WARNING: Slot 0: inline link to panel 3 of 3"), std::string::npos);
    // The contents page and the whole-book page count the panels kept.
    EXPECT_NE(converted.file("book.html").find("Whole book in one page (3 panels)"), std::string::npos);
    EXPECT_NE(converted.file("book_all.html").find("all 3 panels in table of contents order"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
