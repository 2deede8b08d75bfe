/*
 * Checks the exact text that the reading site's helpers produce: plain text drawn from HTML,
 * scripts, rewritten links, opened panels, picture names, the font style and the library page.
 * Short texts or a shared three-entry book go straight into the functions and the results are
 * compared whole, so even a changed line end shows up. The font test is different in that it
 * builds and loads a book first, and the library test looks for pieces of its page.
 */
#include "site/reading_site.h"

#include <gtest/gtest.h>

#include "book/extended_data.h"
#include "loaded_book.h"
#include "site/reading_assets.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::LoadedBook;

// Inline tags vanish without a gap, so "wor" and "ld" around a closing B join into "world", while
// BR, LI and table cells leave a space. The "mk" span leaves one too, or the marker would run into
// the item's text. White space and nbsp fold into single spaces, the ends are trimmed, and an
// unknown entity or a lone "&" stays as written.
TEST(ReadingSite, VisibleTextDropsMarkupAndKeepsWordsWhole) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<P>\nHello <B>wor</B>ld &amp; more", "Hello world & more"},
        {"a<!-- extra bytes: 40 00 -->b", "ab"},
        {"<A HREF=\"x.html\">li</A>nk <SPAN CLASS=\"font1\">mo</SPAN>no", "link mono"},
        {"<LI CLASS=\"num\"><SPAN CLASS=\"mk\" STYLE=\"min-width:9ch\">TRUE</SPAN>Success", "TRUE Success"},
        {"<TABLE CLASS=\"ipf\"><TR><TD>cell</TD><TD>next</TD></TR></TABLE>", "cell next"},
        {"x&nbsp;&nbsp;y \n\n z", "x y z"},
        {"&#9664; Back &#x41;&#66;", "\xE2\x97\x80 Back AB"},
        {"1 &lt; 2 &bogus; 3 &", "1 < 2 &bogus; 3 &"},
        {"one<BR>two", "one two"},
        {"cut <B", "cut"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(visibleText(c.html), c.text) << c.html;
}

TEST(ReadingSite, ScriptStringsStayInsideTheirQuotes) {
    struct Case {
        std::string text;
        const char* literal;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"</script><!--", "\"\\u003C/script>\\u003C!--\""},
        {"\n\t\r\x01", "\"\\n\\t\\r\\u0001\""},
        {"\xE2\x80\xA8|\xE2\x80\xA9|\xC3\xA9", "\"\\u2028|\\u2029|\xC3\xA9\""},
    };
    for (const Case& c : cases) {
        std::string out;
        appendScriptString(out, c.text);
        EXPECT_EQ(out, c.literal) << c.text;
    }
}

// The book most tests here share. Each entry has a file name without ".html", a title in HTML, a
// level, the index of its parent (-1 for none) and a flag. Entry 2 has neither title nor text, to
// cover the empty case.
ReadingBook threeEntries() {
    ReadingBook book;
    book.entries = {{"000_L1_Intro", "Intro &amp; more", 1, -1, true},
                    {"001_L2H_Hidden", "Hidden", 2, 0, false},
                    {"002_L2_", "", 2, 0, false}};
    // One body for each entry, in the same order, because the tests find a panel's text by its
    // entry's index.
    for (const char* body : {"<P>\nFirst <B>panel</B>", "Hidden &lt;text&gt;", ""}) book.addBody(body);
    return book;
}

TEST(ReadingSite, ContentsScriptHoldsEveryEntryWithItsParent) {
    // An entry whose flag is false gets a fifth value, 0; for a true flag the value is left out,
    // as in the first row. Titles stay HTML here, unlike in the search index, and the href goes in
    // as given, already percent-encoded.
    EXPECT_EQ(contentsScriptText(threeEntries(), "Book &quot;one&quot;", "my%20book"),
              "window.tolvaneContents={\"title\":\"Book &quot;one&quot;\",\"href\":\"my%20book\",\"entries\":[\n"
              "[\"000_L1_Intro\",\"Intro &amp; more\",1,-1],\n"
              "[\"001_L2H_Hidden\",\"Hidden\",2,0,0],\n"
              "[\"002_L2_\",\"\",2,0,0]\n"
              "]};\n");
}

TEST(ReadingSite, SearchIndexHoldsTheVisibleTextOfEveryPanelAndTheIndexTerms) {
    ReadingBook book = threeEntries();
    book.terms = {{0, "intro &amp; start"}, {2, "last"}};
    // Body 1 passes through two steps: its entities are decoded to "Hidden <text>", then the
    // script string escapes the less-than sign. The empty body still writes an empty string, which
    // keeps the position of each text equal to its entry's index.
    EXPECT_EQ(searchIndexText(book),
              "window.tolvaneSearch={\"texts\":[\n\"First panel\",\n\"Hidden \\u003Ctext>\",\n\"\"\n],\"terms\":[\n"
              "[0,\"intro & start\"],\n[2,\"last\"]\n]};\n");
}

// Where a page shows the panels its automatic links open, the links
// themselves (stubs such as "t1") go; other links stay.
TEST(ReadingSite, PanelsShownInPlaceLoseTheLinksThatOpenThem) {
    ReadingBook book = threeEntries();
    PageNumbers pages = pageNumbers(book);
    // The links to entries 2 and 1 go together with their text, "t1" and "Dummy". The link "x"
    // stays because it has no AUTO, and "none" stays because the book has no such page to show in
    // its place.
    EXPECT_EQ(
        withoutOpeningLinks("a<A AUTO SPLIT HREF=\"002_L2_.html\">t1</A><P>b<A HREF=\"002_L2_.html\">x</A>"
                            "<A AUTO HREF=\"999_L1_None.html\">none</A><A AUTO VIEWPORT HREF=\"001_L2H_Hidden.html\">"
                            "Dummy</A>c",
                            pages),
        "a<P>b<A HREF=\"002_L2_.html\">x</A><A AUTO HREF=\"999_L1_None.html\">none</A>c");
    // Without a closing tag the end of the link is unknown, so the text stays as it is.
    EXPECT_EQ(withoutOpeningLinks("cut <A AUTO HREF=\"002_L2_.html\">t1", pages),
              "cut <A AUTO HREF=\"002_L2_.html\">t1");
}

TEST(ReadingSite, AutomaticLinksNameThePanelsTheyOpenOnceInTheirOrder) {
    ReadingBook book = threeEntries();
    std::string html =
        "<A AUTO SPLIT HREF=\"002_L2_.html\">Two</A><P><!-- extra bytes: C0 00 -->"
        "<A HREF=\"000_L1_Intro.html\">plain link</A>"
        "<A AUTO VIEWPORT HREF=\"001_L2H_Hidden.html\">One</A><P>"
        "<A AUTO HREF=\"002_L2_.html\">Two again</A><P>"
        "<A AUTO HREF=\"../other/000_L1_Intro.html\">elsewhere</A><A AUTO HREF=\"999_L1_None.html\">none</A>";
    PageNumbers pages = pageNumbers(book);
    // Entry 2 comes first because its link does, and its second link adds nothing. The plain link
    // is passed over, and so is the one into "../other/", although its last part is a file name of
    // this book.
    EXPECT_EQ(automaticLinkTargets(html, pages), (std::vector<size_t>{2, 1}));
    EXPECT_TRUE(automaticLinkTargets("<A HREF=\"001_L2H_Hidden.html\">x</A> AUTO", pages).empty());
}

TEST(ReadingSite, OpenedPanelsStandUnderTheirTitlesWithALinkToTheirPages) {
    ReadingBook book = threeEntries();
    // Index 7 lies beyond the three entries and is skipped. Entry 2 has no title, so its file name
    // becomes the link's text, which would otherwise be empty.
    EXPECT_EQ(openedPanelsHtml({1, 2, 7}, book),
              "\n<SECTION CLASS=\"win\">\n<H2><A HREF=\"001_L2H_Hidden.html\">Hidden</A></H2>\n"
              "Hidden &lt;text&gt;\n</SECTION>\n"
              "\n<SECTION CLASS=\"win\">\n<H2><A HREF=\"002_L2_.html\">002_L2_</A></H2>\n\n</SECTION>\n");
}

// A picture is named by the line under it in a lines block, else by the
// panel's title; never by another picture or a paragraph of text.
TEST(ReadingSite, PicturesAreNamedByTheirCaptionElseThePanelTitle) {
    const struct {
        const char* html;
        const char* named;
    } cases[] = {
        {"<PRE><IMG SRC=\"a.png\" ALT=\"Picture\">\nA <B>User's</B> Desktop\n</PRE>",
         "<PRE><IMG SRC=\"a.png\" ALT=\"A User's Desktop\">\nA <B>User's</B> Desktop\n</PRE>"},
        {"<PRE><IMG SRC=\"a.png\" ALT=\"Picture\">\n\"x\" &amp; y</PRE>",
         "<PRE><IMG SRC=\"a.png\" ALT=\"&quot;x&quot; &amp; y\">\n\"x\" &amp; y</PRE>"},
        {"<P><IMG SRC=\"a.png\" ALT=\"Picture\">\nText after",
         "<P><IMG SRC=\"a.png\" ALT=\"Tools &amp; more\">\nText after"},
        {"<PRE></PRE><IMG SRC=\"a.png\" ALT=\"Picture\">\nx",
         "<PRE></PRE><IMG SRC=\"a.png\" ALT=\"Tools &amp; more\">\nx"},
        {"<PRE><IMG SRC=\"a.png\" ALT=\"Picture\">\n<IMG SRC=\"b.png\" ALT=\"Picture\">\nTwo\n</PRE>",
         "<PRE><IMG SRC=\"a.png\" ALT=\"Tools &amp; more\">\n<IMG SRC=\"b.png\" ALT=\"Two\">\nTwo\n</PRE>"},
        {"no pictures", "no pictures"},
    };
    // The caption loses its tags and has its quotes and ampersands escaped, since it lands in a
    // quoted attribute. The title is HTML already and goes in unchanged.
    for (const auto& c : cases) EXPECT_EQ(withPictureNames(c.html, "Tools &amp; more"), c.named) << c.html;
}

std::string styleFor(BookBuilder& builder) {
    LoadedBook loaded(builder.build());
    ExtendedData data;
    Console quiet(std::tmpfile());
    readExtendedData(loaded.book, data, LogLevel::quiet, quiet, loaded.log);
    // Closing the temporary file, which took the console's output, also deletes it.
    std::fclose(quiet.stream());
    return readingStyleText(loaded.book, data);
}

TEST(ReadingSite, FontsAreSizedRelativeToTheTextAndCodeIsNeverLarger) {
    BookBuilder builder;
    // A font's class number is its place in this order, counted from 0, so "Courier" 18 is .font1
    // and "Helv" is .font2.
    builder.addFont({"System Proportional", 10, 6, 850});
    builder.addFont({"Courier", 18, 11, 850});
    builder.addFont({"Helv", 28, 18, 850});
    builder.addFont({"Tms Rmn", 6, 4, 850});
    builder.addFont({"Courier", 0, 0, 850});
    builder.addFont({"Courier", 8, 8, 437});
    std::string css = styleFor(builder);
    // The fixed style must come first: among CSS rules of equal weight the later one wins, so the
    // book's own rules can override it.
    ASSERT_EQ(css.find(readingSiteStyle()), 0u);
    // The list markers' widths first, then the fonts.
    EXPECT_TRUE(css.find("li.num:has(>.mk[style^=\"min-width:12ch\"]){--mk:12ch}\n") != std::string::npos);
    // The size is not a plain ratio: 28 gives 1.56em, but 6 gives 0.80em where proportion would
    // give about 0.33em. All three Courier fonts (18, 0 and 8) come to 0.90em, and to 1em inside a
    // pre or lines block, which keeps the block's own size.
    EXPECT_EQ(css.substr(css.find(".font1")),
              ".font1{font-size:0.90em}\npre .font1,div.lines .font1{font-size:1em}\n"
              ".font2{font-size:1.56em}\n"
              ".font3{font-size:0.80em}\n"
              ".font4{font-size:0.90em}\npre .font4,div.lines .font4{font-size:1em}\n"
              ".font5{font-size:0.90em}\npre .font5,div.lines .font5{font-size:1em}\n");
}

TEST(ReadingSite, LibraryPageListsEveryBookWithItsFolderPagesAndChunks) {
    std::vector<LibraryBook> books(2);
    books[0].titleHtml = "Guide &amp; more";
    books[0].folder = "guide";
    books[0].contentsHref = "guide/guide.html";
    books[0].pages = 12;
    books[0].language = "de";
    books[0].words.chunkStarts = {0, 7};
    // This book has no title, so its folder stands in for it and must be escaped as HTML. Its
    // language is the page's own, so its link carries no LANG, unlike the German book's.
    books[1].folder = "a<b";
    books[1].contentsHref = "a%3Cb/a%3Cb.html";
    books[1].pages = 1;
    books[1].language = "en";
    std::string page = libraryPageText(books, "2026-01-02 03:04:05", "tolvane-search", {"a", "wi", "win"});
    EXPECT_NE(page.find("<HTML LANG=\"en\">"), std::string::npos);
    EXPECT_NE(page.find("<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">"), std::string::npos);
    EXPECT_NE(page.find("<TR DATA-CHUNKS=\"0 7\"><TD><A HREF=\"guide/guide.html\" LANG=\"de\">Guide &amp; more</A></TD>"
                        "<TD>guide</TD><TD CLASS=\"n\">12</TD></TR>"),
              std::string::npos);
    EXPECT_NE(page.find("<TR DATA-CHUNKS=\"\"><TD><A HREF=\"a%3Cb/a%3Cb.html\">a&lt;b</A></TD><TD>a&lt;b</TD>"
                        "<TD CLASS=\"n\">1</TD>"),
              std::string::npos);
    EXPECT_NE(page.find("<P>2 books.</P>"), std::string::npos);
    EXPECT_NE(page.find("<INPUT ID=\"filter\""), std::string::npos);
    EXPECT_NE(page.find("<P ID=\"nobook\" CLASS=\"searchnote\" HIDDEN>"), std::string::npos);
    EXPECT_NE(page.find("DATA-FOLDER=\"tolvane-search\" DATA-KEYS=\"a wi win\"><INPUT ID=\"q\""), std::string::npos);
    EXPECT_NE(page.find("<MAIN ID=\"main\">"), std::string::npos);
    // Nothing is fetched: the style and the script stand in the page.
    EXPECT_EQ(page.find(" SRC="), std::string::npos);
    EXPECT_EQ(page.find("<LINK"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
