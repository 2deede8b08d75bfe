/*
 * Builds small books in memory, converts them to HTML and compares the written files, the log and
 * the console with expected text. In the tests of pages a BookBuilder fills up first, then
 * testing::convert or runTolvane converts it with the options given, and the results are read back
 * from a folder. Panels are numbered from 0 in the order they are added, and that number, the
 * level, an H for hidden and the shortened title make the page name, so reordering addPanel calls
 * changes expected names and link targets. The last test instead calls the pipeline's functions
 * itself and compares two ways of converting one book.
 */
#include "driver/book_pipeline.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bitmap_record.h"
#include "captured_console.h"
#include "conversion_fixture.h"
#include "driver/run_context.h"
#include "log/book_report.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::ConvertedBook;
using testing::TocSpec;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The result starts with `from` itself and stops before `to`: for "a<H1>b\nc", "<H1>" and "\n" it
// is "<H1>b". Without `from` it is empty; without `to` it runs to the end of the text. The search
// for `to` begins where `from` begins, so `to` must not occur inside `from`.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    size_t start = text.find(from);
    if (start == std::string::npos) return "";
    size_t end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The levels 0, 1, 3 and 1 of the listed panels drive the nesting: a step from 1 to 3 opens two
// lists at once, the step back to 1 closes both, and the end closes the one left.
TEST(ContentsPage, NestsEntriesAndLeavesOutHiddenAndUntitledOnes) {
    BookBuilder book;
    book.title = "Guide & more";
    book.addPanel("Zero", 0, {book.slot().word("text").add()});
    book.addPanel("One", 1, {book.slot().word("text").add()});
    book.addPanel("Three", 3, {book.slot().word("text").add()});
    // The last argument hides the panel. This panel and the untitled one below get no line in the
    // contents, yet they still count in "6 panels" and keep their numbers, so the panel after them
    // is 005.
    book.addPanel("Secret", 3, {book.slot().word("text").add()}, true);
    book.addPanel("", 2, {book.slot().word("text").add()});
    // A panel without slots stays in the contents, but is marked as empty there.
    book.addPanel("Empty", 1, {});
    ConvertedBook converted;
    testing::convert(converted, book);
    std::string contents = converted.file("book.html");
    EXPECT_EQ(between(contents, "<H1>", "\n</BODY>"),
              "<H1>Guide &amp; more</H1>\n"
              "<P><A HREF=\"book_all.html\">Whole book in one page (6 panels)</A></P>\n"
              "<LI><A HREF=\"000_L0_Zero.html\">Zero</A>\n"
              "<UL>\n"
              "<LI><A HREF=\"001_L1_One.html\">One</A>\n"
              "<UL>\n<UL>\n"
              "<LI><A HREF=\"002_L3_Three.html\">Three</A>\n"
              "</UL>\n"
              "</UL>\n"
              "<LI CLASS=\"empty\"><A HREF=\"005_L1_Empty.html\">Empty</A> <!-- no text -->\n"
              "</UL>\n");
    // Missing from the contents does not mean unwritten: both panels have pages. An empty title
    // leaves nothing between the last underscore and ".html".
    EXPECT_TRUE(testing::fileExists(converted.folder + "/003_L3H_Secret.html"));
    EXPECT_TRUE(testing::fileExists(converted.folder + "/004_L2_.html"));
}

TEST(ContentsPage, IndexLinkOnlyWithAnIndex) {
    BookBuilder book;
    book.addPanel("One", 1, {book.slot().word("text").add()});
    // The number in the link's text counts index entries, not panels: two entries in a book of one
    // panel give "2 entries".
    book.addIndexEntry({1, false, 0, "term"});
    book.addIndexEntry({1, false, 0, "other"});
    ConvertedBook converted;
    testing::convert(converted, book);
    EXPECT_TRUE(contains(converted.file("book.html"), "<P><A HREF=\"book_index.html\">Index (2 entries)</A></P>\n"));
}

// A heading is one step below its panel's level, as the book's title takes H1 on the contents
// page: level 1 gives H2 and level 5 gives H6, the deepest heading HTML has.
TEST(WholeBookPage, HeadingsFollowTheEffectiveLevelsAndLinksBecomeAnchors) {
    BookBuilder book;
    // Escape 0x05 starts a link and 0x08 ends it. The bytes {2, 0} name panel 2, low byte first;
    // that is "Deep", which is added further down, so the link is written before its target
    // exists.
    uint16_t linking = book.slot().word("see").escape(0x05, {2, 0}).word("there").escape(0x08).add();
    book.addPanel("First", 1, {linking});
    book.addPanel("", 4, {book.slot().word("untitled").add()});
    book.addPanel("Deep", 5, {book.slot().word("deep").add()});
    book.addPanel("Hidden", 5, {book.slot().word("hidden").add()}, true);
    ConvertedBook converted;
    testing::convert(converted, book);
    std::string whole = converted.file("book_all.html");
    EXPECT_TRUE(contains(whole, "<META NAME=\"description\" CONTENT=\"Complete book: all 4 panels"));
    // Panel pages point to this page as their alternate; the page itself carries no such link.
    EXPECT_FALSE(contains(whole, "REL=\"alternate\""));
    EXPECT_TRUE(contains(
        whole, "\n<HR CLASS=\"pb\">\n<H2 ID=\"000_L1_First\">First</H2>\nsee <A HREF=\"#002_L5_Deep\">there</A>"));
    // An untitled panel gets no heading, so an empty DIV carries its ID and links to the panel
    // still have a place to go.
    EXPECT_TRUE(contains(whole, "\n<HR CLASS=\"pb\">\n<DIV ID=\"001_L4_\"></DIV>\nuntitled"));
    EXPECT_TRUE(contains(whole, "<H6 ID=\"002_L5_Deep\">Deep</H6>"));
    EXPECT_TRUE(contains(whole, "<H6 ID=\"003_L5H_Hidden\">Hidden</H6>"));
    // The same link on the panel's own page leads to a file. The anchor on the whole-book page is
    // that file's name without ".html".
    EXPECT_TRUE(contains(converted.page(0), "see <A HREF=\"002_L5_Deep.html\">there</A>"));
}

TEST(PanelPage, HeadCarriesWindowAndHiddenMarks) {
    BookBuilder book;
    TocSpec spec;
    spec.title = "Window";
    spec.extended = true;
    // The two bytes given here come back in the page as the comment "extra bytes: 40 00" right
    // behind the BODY tag.
    spec.window = {0x40, 0x00, {}};
    spec.hidden = true;
    spec.slots = {book.slot().word("x").add()};
    book.addToc(spec);
    ConvertedBook converted;
    testing::convert(converted, book, {"-T"});
    std::string page = converted.page(0);
    // Compares everything before the first NAV, so a line added to the head fails here. The
    // comment line with the program's name is copied from the page because its end is not fixed;
    // if it were missing, between() would give an empty line and the comparison would still fail.
    // The version stands here twice, and both places must follow a new one.
    EXPECT_EQ(page.substr(0, page.find("<NAV")),
              "<!DOCTYPE html>\n<HTML>\n<!-- panel window: AUTO HIDDEN -->\n<HEAD>\n<META CHARSET=\"utf-8\">\n"
              "<TITLE>Window</TITLE>\n" +
                  between(page, "<!-- tolvane 1.12 - ", "\n") +
                  "\n<META NAME=\"generator\" CONTENT=\"tolvane 1.12\">\n"
                  "<LINK REL=\"alternate\" TYPE=\"text/html\" HREF=\"book_all.html\" TITLE=\"Complete book\">\n"
                  "<LINK REL=\"stylesheet\" TYPE=\"text/css\" HREF=\"tolvane.css\">\n"
                  "</HEAD>\n<BODY>\n<!-- extra bytes: 40 00 -->");
    EXPECT_TRUE(contains(page, "</NAV>\n<H1>Window</H1>\nx\n</BODY>\n</HTML>\n"));
}

TEST(PanelPage, AnUncreatablePageIsReportedAndTheRestConverts) {
    BookBuilder book;
    book.addPanel("Blocked", 1, {book.slot().word("kept").add()});
    book.addPanel("Fine", 1, {book.slot().word("fine").add()});
    testing::TempDir dir;
    testing::writeFile(dir / "book.inf", book.build());
    // mkdir makes one level at a time, so the output folder has to exist before the blocking
    // folder can be put into it.
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir / "out/000_L1_Blocked.html").c_str(), 0777), 0);  // a folder in the page's place
    testing::RunResult r = testing::runTolvane({"-L", dir / "log.txt", dir / "book.inf", dir / "out"});
    // One page that fails makes the exit code 1, although the run carries on to the end.
    EXPECT_EQ(r.exitCode, 1) << r.console;
    std::string log = testing::readFile(dir / "log.txt");
    // The reason is taken from strerror when the test runs, since its wording differs between C
    // libraries. Opening a folder for writing fails with EISDIR.
    EXPECT_TRUE(
        contains(log, "WARNING: \"000_L1_Blocked.html\" could not be created: " + std::string(std::strerror(EISDIR))));
    EXPECT_TRUE(contains(log, "000_L1_Blocked.html"));
    // The contents page still links to the page that could not be made, and the panel's text
    // survives in the whole-book page.
    EXPECT_TRUE(contains(testing::readFile(dir / "out/book.html"), "000_L1_Blocked.html\">Blocked</A>"));
    EXPECT_TRUE(contains(testing::readFile(dir / "out/book_all.html"), "kept"));
    EXPECT_TRUE(contains(testing::readFile(dir / "out/001_L1_Fine.html"), "fine"));
}

TEST(Frameset, ShowsTheContentsAndTheFirstPanel) {
    BookBuilder book;
    book.addPanel("Start", 1, {book.slot().word("x").add()});
    ConvertedBook converted;
    testing::convert(converted, book, {"-F"});
    EXPECT_EQ(converted.file("index.html"),
              "<!DOCTYPE html>\n<HTML>\n<HEAD>\n<META CHARSET=\"utf-8\">\n<TITLE>Test book</TITLE>\n</HEAD>"
              "\n<FRAMESET cols=\"30%, *\">\n<FRAME NAME=\"navigate\" SRC=\"book.html\">"
              "\n<FRAME NAME=\"main\" SRC=\"000_L1_Start.html\">\n</FRAMESET>\n<BODY>\n\n</BODY>\n</HTML>\n");
    // The target must match the name of the right-hand frame; without it a click would load the
    // page into the contents frame itself.
    EXPECT_TRUE(contains(converted.file("book.html"), "<A HREF=\"000_L1_Start.html\" TARGET=\"main\">Start</A>"));
}

TEST(Frameset, BookWithoutEntriesShowsTheContentsPage) {
    BookBuilder book;
    ConvertedBook converted;
    testing::convert(converted, book, {"-F"});
    // With no panel to show first, the main frame falls back to the contents page, so both frames
    // show the same file.
    EXPECT_TRUE(contains(converted.file("index.html"), "<FRAME NAME=\"main\" SRC=\"book.html\">"));
}

TEST(Frameset, ABookNamedIndexKeepsItsContentsPage) {
    BookBuilder book;
    book.addPanel("Start", 1, {book.slot().word("x").add()});
    ConvertedBook converted;
    // The file name decides the page names: index.inf gets index.html as its contents page, the
    // very name the frameset would take. The contents page wins, a message says so, and the run
    // still succeeds.
    testing::convert(converted, book, {"-F"}, "index.inf");
    EXPECT_EQ(converted.run.exitCode, 0);
    EXPECT_TRUE(contains(converted.file("index.html"), "<H1>Test book</H1>"));
    EXPECT_TRUE(contains(converted.run.console, "no frameset is written"));
}

TEST(BookNames, FolderAndPageNamesCannotLeaveTheOutputFolder) {
    BookBuilder book;
    // Of this title just "escape" reaches the page name, so the dots and slashes cannot form a
    // path.
    book.addPanel("../../escape/..", 1, {book.slot().word("x").add()});
    testing::TempDir dir;
    ASSERT_EQ(mkdir((dir / "work").c_str(), 0777), 0);
    // Without its ".inf" this name is "..", which as a folder would be the parent. It becomes
    // "_..", and the contents page "_.." plus ".html", that is "_...html".
    testing::writeFile(dir / "work/...inf", book.build());
    testing::writeFile(dir / "work/a\"b.inf", book.build());
    std::string start = testing::currentDirectory();
    // No output folder is passed below, so the folders take the books' names; running from inside
    // "work" lets the books be given as bare file names.
    ASSERT_EQ(chdir((dir / "work").c_str()), 0);
    testing::RunResult dots = testing::runTolvane({"...inf"});
    testing::RunResult quote = testing::runTolvane({"a\"b.inf"});
    // The current directory belongs to the whole process, so it is put back before the checks, and
    // later tests start where they expect to.
    ASSERT_EQ(chdir(start.c_str()), 0);
    EXPECT_EQ(dots.exitCode, 0) << dots.console;
    EXPECT_EQ(quote.exitCode, 0) << quote.console;
    // A folder named ".." would have put its files here, beside "work".
    EXPECT_EQ(testing::listFolder(dir.path()), std::vector<std::string>{"work"});
    EXPECT_TRUE(testing::fileExists(dir / "work/_../_...html"));
    EXPECT_TRUE(testing::fileExists(dir / "work/_../000_L1_escape.html"));
    // The quote stays in the folder and file names, but is written as %22 in the link, where a
    // plain quote would end the HREF value.
    EXPECT_TRUE(contains(testing::readFile(dir / "work/a\"b/a\"b.html"), "HREF=\"a%22b_all.html\""));
}

// The reading site (-M): a book whose first panel opens two others beside
// itself, as a help window split in two does.
BookBuilder splitWindowBook() {
    BookBuilder book;
    book.title = "Split & window";
    // Each link's first two bytes are the number of the panel it opens, low byte first: 1 is
    // "Fields" and 2 is "Keys". The tests below rely on this order and on "Other topic" being
    // panel 3.
    uint16_t links = book.slot()
                         .escape(5, {1, 0, 0xC0, 0x00})
                         .word("x")
                         .escape(8)
                         .escape(5, {2, 0, 0x40, 0x00})
                         .word("y")
                         .escape(8)
                         .add();
    book.addPanel("Help for Open", 1, {links});
    book.addPanel("Fields", 2, {book.slot().words("Type the file name.").add()}, true);
    book.addPanel("Keys", 2, {book.slot().words("Enter opens the file.").add()}, true);
    // \x82 is an e with acute accent in the book's code page; the search data must show it as
    // UTF-8, C3 A9. The space behind it also ends the escape, which would otherwise swallow
    // following hex digits.
    book.addPanel("Other topic", 1, {book.slot().words("Caf\x82 unrelated.").add()});
    return book;
}

TEST(ReadingSite, WritesItsFilesBesideThePagesOnlyWhenAskedFor) {
    BookBuilder book = splitWindowBook();
    ConvertedBook plain, reading;
    testing::convert(plain, book);
    testing::convert(reading, book, {"-M"});
    std::vector<std::string> extra = {"book_search.html", "book_search.js", "book_toc.js", "tolvane.js"};
    std::vector<std::string> plainFiles = testing::listFolder(plain.folder);
    std::vector<std::string> readingFiles = testing::listFolder(reading.folder);
    for (const std::string& name : extra) {
        EXPECT_FALSE(std::count(plainFiles.begin(), plainFiles.end(), name)) << name;
        EXPECT_TRUE(std::count(readingFiles.begin(), readingFiles.end(), name)) << name;
    }
    // Together with the loop above this shows that the option adds four files and no others.
    EXPECT_EQ(readingFiles.size(), plainFiles.size() + extra.size());
    EXPECT_FALSE(contains(plain.page(3), "viewport"));
    // One style sheet: the reading site's rules follow the plain ones.
    std::string plainStyle = plain.file("tolvane.css"), readingStyle = reading.file("tolvane.css");
    EXPECT_EQ(readingStyle.substr(0, plainStyle.size()), plainStyle);
    EXPECT_TRUE(contains(readingStyle.substr(plainStyle.size()), "prefers-color-scheme:dark"));
}

// Black (colour 14) has rules only in the sheets of books whose text uses
// it, behind the rules every sheet has; on the reading site black text takes
// the page's text colour. Pale gray (15) is one of the rules every sheet has.
TEST(StyleSheetFile, BlackRulesFollowOnlyWhereTheBookUsesBlack) {
    const char* plainBlack = ".fc-black{color:#000000}\n.bc-black{background-color:#000000}\n";
    const char* readingBlack = ".fc-black{color:var(--fg)}\n";
    for (bool black : {false, true}) {
        BookBuilder book;
        // Escape 0x13 with colour 14 is what makes text black, seen in the page as the class
        // fc-black. The 0x14 escape is there in both rounds, so a sheet without black still
        // belongs to a book that uses colours.
        testing::SlotWriter s = book.slot();
        s.escape(0x14, {15}).word("bar");
        if (black) s.escape(0x13, {14}).word("title");
        book.addPanel("Colours", 1, {s.add()});
        ConvertedBook plain, reading;
        std::string log = plain.dir / "log.txt";
        testing::convert(plain, book, {"-L", log});
        testing::convert(reading, book, {"-M"});
        std::string plainStyle = plain.file("tolvane.css"), readingStyle = reading.file("tolvane.css");
        EXPECT_TRUE(contains(plainStyle, ".bc-palegray{background-color:#999999}\n"));
        // Checking the end of the sheet fixes the order too. Of two equally specific CSS rules the
        // later one wins, so the reading site's fc-black has to follow the plain one to take
        // effect; the black background keeps its fixed colour.
        EXPECT_EQ(plainStyle.ends_with(plainBlack), black) << plainStyle;
        EXPECT_EQ(readingStyle.ends_with(std::string(plainBlack) + readingBlack), black) << readingStyle;
        // Stricter than the checks above: without black text the word must not occur anywhere in
        // either sheet.
        EXPECT_EQ(contains(plainStyle, "black"), black);
        EXPECT_EQ(contains(readingStyle, "black"), black);
        EXPECT_EQ(contains(plain.panelBody(0), "fc-black"), black);
        EXPECT_FALSE(contains(testing::readFile(log), "WARNING")) << testing::readFile(log);
    }
}

TEST(ReadingSite, EveryPageHasTheViewportTheSiteFilesAndItsTitle) {
    BookBuilder book = splitWindowBook();
    ConvertedBook converted;
    testing::convert(converted, book, {"-M"});
    for (std::string name : {converted.pageName(3), std::string("book.html"), std::string("book_all.html"),
                             std::string("book_search.html")}) {
        std::string page = converted.file(name);
        EXPECT_TRUE(contains(page,
                             "<META CHARSET=\"utf-8\">\n<META NAME=\"viewport\" "
                             "CONTENT=\"width=device-width, initial-scale=1\">\n"))
            << name;
        // The contents tree is loaded by the site script once the page shows.
        EXPECT_TRUE(contains(page,
                             name == "book_search.html" ? "<SCRIPT SRC=\"tolvane.js\" DEFER></SCRIPT>\n</HEAD>"
                                                        : "<SCRIPT SRC=\"tolvane.js\" ASYNC></SCRIPT>\n</HEAD>"))
            << name;
        EXPECT_FALSE(contains(page, "book_toc.js")) << name;
        EXPECT_EQ(contains(page, "<SCRIPT SRC=\"book_search.js\" DEFER>"), name == "book_search.html") << name;
        EXPECT_TRUE(contains(page, "<HTML LANG=\"en\">\n")) << name;
        EXPECT_TRUE(
            contains(page, "<BODY>\n<A CLASS=\"skip\" HREF=\"#main\">Skip to text</A>\n<HEADER CLASS=\"mtop\">"))
            << name;
        // The skip link checked above jumps to this ID, so the two must change together.
        EXPECT_TRUE(contains(page, "<MAIN ID=\"main\">\n")) << name;
    }
    EXPECT_TRUE(contains(converted.page(3), "</NAV>\n<MAIN ID=\"main\">\n<H1>Other topic</H1>\n"));
    EXPECT_TRUE(contains(converted.page(3), "<TITLE>Other topic \xE2\x80\x94 "));
    EXPECT_TRUE(contains(converted.file("book_search.html"), "<TITLE>Search \xE2\x80\x94 "));
    EXPECT_TRUE(contains(converted.file("book_toc.js"), "[\"003_L1_Othertopic\",\"Other topic\",1,-1]\n]"));
    EXPECT_TRUE(contains(converted.file("book_toc.js"), "[\"001_L2H_Fields\",\"Fields\",2,0,0],"));
    std::string search = converted.file("book_search.js");
    // The texts stand in panel order, hidden panels included.
    EXPECT_TRUE(contains(search, "\"Type the file name.\",\n\"Enter opens the file.\",\n\"Caf\xC3\xA9 unrelated.\""));
}

TEST(ReadingSite, APanelOfAutomaticLinksShowsTheOpenedPanelsInPlace) {
    BookBuilder book = splitWindowBook();
    ConvertedBook converted;
    testing::convert(converted, book, {"-M"});
    std::string body = converted.panelBody(0);
    size_t fields = body.find("<SECTION CLASS=\"win\">\n<H2><A HREF=\"001_L2H_Fields.html\">Fields</A></H2>\n");
    size_t keys = body.find("<SECTION CLASS=\"win\">\n<H2><A HREF=\"002_L2H_Keys.html\">Keys</A></H2>\n");
    ASSERT_NE(fields, std::string::npos) << body;
    ASSERT_NE(keys, std::string::npos) << body;
    // The sections follow the order of the links in panel 0.
    EXPECT_LT(fields, keys);
    // The links that open them (their stubs "x" and "y") are left out.
    EXPECT_FALSE(contains(body.substr(0, fields), "<A AUTO")) << body;
    // Each text is looked for within its own section's part of the page, so swapped contents would
    // be noticed.
    EXPECT_TRUE(contains(body.substr(fields, keys - fields), "Type the file name."));
    EXPECT_TRUE(contains(body.substr(keys), "Enter opens the file."));
    // The page is whole: one head, one end.
    std::string page = converted.page(0);
    // The search starts at 1 to pass over the page's own first line; a hit would mean that an
    // opened panel was inserted with its whole head.
    EXPECT_EQ(page.find("<!DOCTYPE html>", 1), std::string::npos);
    // The closing text is 17 characters long, so finding its last occurrence at size - 17 means
    // the page ends with it.
    EXPECT_EQ(page.rfind("\n</BODY>\n</HTML>\n"), page.size() - 17);
    // Without -M the panel keeps its links only.
    ConvertedBook plain;
    testing::convert(plain, book);
    EXPECT_FALSE(contains(plain.panelBody(0), "<SECTION"));
}

// A German book's pages speak German and say so; a page without a title is
// named after its book and number; Back and Next stand at its foot too.
TEST(ReadingSite, PagesSpeakTheBooksLanguageAndNameEveryPage) {
    BookBuilder book;
    // With no title of its own the book goes by its first panel's title, "Erste Seite", as the
    // checks below show.
    book.title = "";
    // Country code 49 selects German, which gives LANG="de" and the German words.
    book.countryCode = 49;
    book.addPanel("Erste Seite", 1, {book.slot().words("Hallo.").add()});
    book.addPanel("", 0, {book.slot().words("Ohne Titel.").add()});
    book.addPanel("Dritte", 1, {book.slot().words("Ende.").add()});
    ConvertedBook converted;
    testing::convert(converted, book, {"-M"});
    std::string untitled = converted.page(1);
    EXPECT_TRUE(contains(untitled, "<HTML LANG=\"de\">\n")) << untitled;
    // The number is the panel's, counted from 0: the second panel is "Seite 1".
    EXPECT_TRUE(contains(untitled, "<TITLE>Erste Seite, Seite 1</TITLE>")) << untitled;
    EXPECT_TRUE(contains(untitled, "<MAIN ID=\"main\">\n<H1>Erste Seite, Seite 1</H1>")) << untitled;
    EXPECT_TRUE(contains(untitled, "<NAV CLASS=\"nav\" ARIA-LABEL=\"Seite\">\n<A HREF=\"book.html\">Inhalt</A>"));
    EXPECT_TRUE(contains(untitled, "REL=\"next\">Weiter&nbsp;&#9654;</A>")) << untitled;
    // The literal is split after \xBC because the "c" of "ck" is a hex digit and would be read as
    // part of the escape.
    EXPECT_TRUE(
        contains(untitled,
                 "</MAIN>\n<NAV CLASS=\"nav foot\" ARIA-LABEL=\"Seitenende\">\n<A HREF=\"000_L1_ErsteSeite.html\" "
                 "TITLE=\"Erste Seite\" REL=\"prev\">&#9664;&nbsp;Zur\xC3\xBC"
                 "ck</A> &middot; "))
        << untitled;
    EXPECT_TRUE(contains(converted.file("book.html"), "<H1>Erste Seite</H1>"));
    EXPECT_TRUE(contains(converted.file("tolvane.js"), "window.tolvaneWords={\"contents\":\"Inhalt\""));
    // Without -M: the pages as they always were.
    ConvertedBook plain;
    testing::convert(plain, book);
    EXPECT_TRUE(contains(plain.page(1), "<!DOCTYPE html>\n<HTML>\n"));
    EXPECT_TRUE(contains(plain.page(1), "<TITLE></TITLE>"));
}

// A book converted with a console of its own that collects its lines, as
// books converted at once would be, writes nothing to the run's console and
// collects exactly what the run's console shows for it; the run itself is
// only read.
TEST(BookConversion, ABookWhoseConsoleCollectsGetsTheLinesTheRunWouldShow) {
    BookBuilder book;
    testing::BitmapSpec picture;
    picture.cx = 4;
    picture.cy = 4;
    picture.cBitCount = 8;
    picture.palette = {0x000000, 0xFFFFFF};
    // 4 x 4 pixels of 8 bits each make 16 bytes, all of them index 1, the white entry of the
    // palette.
    picture.pixels.assign(16, 1);
    // The record is added first because the panel's bitmap escape needs the value returned here.
    uint32_t bitmap = book.addBitmapRecord(testing::makeBitmapRecord(picture));
    book.addPanel("Words", 1, {book.slot().words("some text").add()});
    book.addPanel("Picture", 2, {book.slot().escape(0x0E, testing::bitmapArgs(0x04, bitmap)).add()});
    testing::TempDir dir;
    testing::writeFile(dir / "book.inf", book.build());
    testing::CapturedConsole shown;
    RunContext run;
    run.console = shown.console;
    // A high log level gives the comparison below more lines to work on; the check for the bitmap
    // line makes sure it does not compare two empty texts.
    run.settings.logLevel = LogLevel::veryVerbose;
    run.buildTime = "build time";

    ASSERT_TRUE(convertBook(run, dir / "book.inf", dir / "live"));
    std::string live = shown.text();
    BookReport report(Console::collecting());
    // Uses the same output folder as the first conversion, so that paths in the console lines
    // cannot differ.
    ASSERT_TRUE(convertBookWith(report, run, dir / "book.inf", dir / "live"));
    // The summary waits for this call, so it has to come before the text is taken. Zero counters
    // make this a first book again; the run's own counters already hold the conversion above.
    completeBookReport(report, run, ConversionStats{});
    // The run's console has gained nothing from the second conversion.
    EXPECT_EQ(shown.text(), live);
    std::string collected = report.console.takeText();
    EXPECT_EQ(collected, live);
    EXPECT_TRUE(contains(collected, "Writing bitmap: 001_L2_Picture_0.png"));
    EXPECT_FALSE(report.outputLost);
    // Two panels, not four: the totals of the first conversion were not carried on.
    EXPECT_EQ(report.log.stats.panels, 2u);
}

}  // namespace
}  // namespace tolvane
