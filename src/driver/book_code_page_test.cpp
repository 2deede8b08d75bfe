// Books in their own code page: chosen from the font records, overridden by
// -c, and used for another book's page names in a directory run.

#include <gtest/gtest.h>

#include <string>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::ConvertedBook;
using testing::RunResult;
using testing::TempDir;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "Обзор" and "Мир" in code page 866; what 850 makes of the first.
const char kOverview866[] = "\x8E\xA1\xA7\xAE\xE0";
const char kOverviewUtf8[] = "\xD0\x9E\xD0\xB1\xD0\xB7\xD0\xBE\xD1\x80";
const char kOverviewAs850[] = "\xC3\x84\xC3\xAD\xC2\xBA\xC2\xAB\xC3\x93";  // Äíº«Ó
const char kWorld866[] = "\x8C\xA8\xE0";
const char kWorldUtf8[] = "\xD0\x9C\xD0\xB8\xD1\x80";

// A Russian book whose fonts declare code page 866; its panel links to
// resource 200 in another book.
BookBuilder russianBook() {
    BookBuilder book;
    book.title = kWorld866;
    book.addFont({"System Proportional", 0, 0, 866});
    book.addFont({"Courier", 18, 11, 866});
    book.addPanel(kOverview866, 1, {book.slot().word(kWorld866).escape(0x1D, {200, 0}).word("de").escape(8).add()});
    book.addResource(100, 0);
    return book;
}

// A German book in code page 850 that links to resource 100.
BookBuilder germanBook() {
    BookBuilder book;
    book.title = "Deutsch";
    book.addFont({"Courier", 18, 11, 850});
    book.addPanel(
        "\x9A"
        "bersicht",
        1,
        {book.slot()
             .word("Gr\x81"
                   "n")
             .escape(0x1D, {100, 0})
             .word("ru")
             .escape(8)
             .add()});
    book.addResource(200, 0);
    return book;
}

TEST(BookCodePage, TheFontRecordsChooseThePage) {
    BookBuilder book = russianBook();
    ConvertedBook converted;
    TempDir logDir;
    testing::convert(converted, book, {"-L", logDir / "log.txt"});
    EXPECT_EQ(converted.run.exitCode, 0) << converted.run.console;
    EXPECT_TRUE(contains(converted.run.console, " bytes, code page 866, from the book)...\n")) << converted.run.console;
    std::string contents = converted.file("book.html");
    EXPECT_TRUE(contains(contents, std::string("<H1>") + kWorldUtf8 + "</H1>")) << contents;
    EXPECT_TRUE(contains(contents, kOverviewUtf8)) << contents;
    EXPECT_TRUE(contains(converted.panelBody(0), kWorldUtf8)) << converted.panelBody(0);
    // One underscore per character in the page name.
    EXPECT_EQ(converted.pageName(0), "000_L1______.html");
    std::string log = testing::readFile(logDir / "log.txt");
    EXPECT_TRUE(contains(log, "\nCodepage  : 866\n")) << log;
}

// Code page 1004 is Latin-1 with the Windows characters at 0x80..0x9F: the
// quotation marks and the dash of "“Café” – Menü" read as they were written,
// in the text, the title and the page name.
TEST(BookCodePage, IbmLatin1WithWindowsCharacters) {
    BookBuilder book;
    book.title = "Men\xFC";
    book.addFont({"Helv", 0, 0, 1004});
    book.addPanel("Caf\xE9", 1,
                  {book.slot()
                       .word("\x93"
                             "Caf\xE9\x94")
                       .word("\x96")
                       .word("Men\xFC")
                       .add()});
    ConvertedBook converted;
    testing::convert(converted, book);
    EXPECT_TRUE(contains(converted.run.console, " bytes, code page 1004, from the book)...\n"))
        << converted.run.console;
    EXPECT_TRUE(contains(converted.file("book.html"), "<H1>Men\xC3\xBC</H1>"));
    EXPECT_EQ(converted.pageName(0), "000_L1_Cafe.html");
    EXPECT_TRUE(contains(converted.panelBody(0),
                         "\xE2\x80\x9C"
                         "Caf\xC3\xA9\xE2\x80\x9D \xE2\x80\x93 Men\xC3\xBC"))
        << converted.panelBody(0);
}

TEST(BookCodePage, AnExplicitCodePageWins) {
    BookBuilder book = russianBook();
    ConvertedBook converted;
    testing::convert(converted, book, {"-c", "850"});
    EXPECT_FALSE(contains(converted.run.console, "code page")) << converted.run.console;
    EXPECT_TRUE(contains(converted.file("book.html"), kOverviewAs850));

    BookBuilder again = russianBook();
    ConvertedBook as437;
    testing::convert(as437, again, {"-c437"});
    EXPECT_TRUE(contains(as437.run.console, " bytes, code page 437, from the command line)...\n")) << as437.run.console;
}

TEST(BookCodePage, DisagreeingOrUnknownPagesFallBackTo850WithALogNote) {
    const struct {
        uint16_t first, second;
        const char* note;
    } cases[] = {
        {866, 852, "WARNING: Font records declare different code pages (866 and 852)"},
        {1258, 1258, "WARNING: Font records declare code page 1258, which is not supported"},
    };
    for (const auto& c : cases) {
        BookBuilder book;
        book.addFont({"A", 0, 0, c.first});
        book.addFont({"B", 0, 0, c.second});
        book.addPanel(kOverview866, 1, {book.slot().word("x").add()});
        ConvertedBook converted;
        TempDir logDir;
        testing::convert(converted, book, {"-L", logDir / "log.txt"});
        EXPECT_FALSE(contains(converted.run.console, "code page")) << converted.run.console;
        EXPECT_TRUE(contains(converted.file("book.html"), kOverviewAs850));
        std::string log = testing::readFile(logDir / "log.txt");
        EXPECT_TRUE(contains(log, c.note)) << log;
        EXPECT_TRUE(contains(log, "\nCodepage  : 850\n")) << log;
    }
}

// The link in each book leads to the page the other book's conversion
// writes, whose name is built in that book's own code page.
TEST(BookCodePage, ADirectoryRunMixesPagesAndLinksBetweenThem) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-c850"}}) {
        TempDir dir;
        testing::writeFile(dir / "ru.inf", russianBook().build());
        testing::writeFile(dir / "de.inf", germanBook().build());
        TempDir out;
        std::vector<std::string> args = options;
        args.push_back(dir.path());
        args.push_back(out.path());
        RunResult r = testing::runTolvane(args);
        ASSERT_EQ(r.exitCode, 0) << r.console;
        const bool own = options.empty();
        EXPECT_EQ(contains(r.console, "code page 866, from the book"), own) << r.console;

        const std::string russianPage = own ? "000_L1______.html" : "000_L1_Ai__O.html";
        const std::string germanPage = "000_L1_Ubersicht.html";
        ASSERT_TRUE(testing::fileExists(out / ("ru/" + russianPage))) << testing::listFolder(out / "ru").front();
        ASSERT_TRUE(testing::fileExists(out / ("de/" + germanPage)));
        std::string russian = testing::readFile(out / ("ru/" + russianPage));
        std::string german = testing::readFile(out / ("de/" + germanPage));
        EXPECT_TRUE(contains(russian, "HREF=\"../de/" + germanPage + "\"")) << russian;
        EXPECT_TRUE(contains(german, "HREF=\"../ru/" + russianPage + "\"")) << german;
        EXPECT_EQ(contains(russian, kWorldUtf8), own);
        EXPECT_TRUE(contains(german, "Gr\xC3\xBCn"));
    }
}

// The reading site's own files (sidebar tree, search index, library page)
// carry each book's text in that book's page, as its pages do.
TEST(BookCodePage, TheReadingSiteShowsEachBookInItsOwnPage) {
    TempDir dir;
    testing::writeFile(dir / "ru.inf", russianBook().build());
    testing::writeFile(dir / "de.inf", germanBook().build());
    TempDir out;
    RunResult r = testing::runTolvane({"-M", dir.path(), out.path()});
    ASSERT_EQ(r.exitCode, 0) << r.console;
    std::string contents = testing::readFile(out / "ru/ru_toc.js");
    EXPECT_TRUE(contains(contents, std::string("\"title\":\"") + kWorldUtf8 + "\"")) << contents;
    EXPECT_TRUE(contains(contents, std::string("[\"000_L1______\",\"") + kOverviewUtf8 + "\",1,-1]")) << contents;
    std::string search = testing::readFile(out / "ru/ru_search.js");
    EXPECT_TRUE(contains(search, std::string("\"") + kWorldUtf8 + " de\"")) << search;
    EXPECT_TRUE(contains(testing::readFile(out / "de/de_toc.js"),
                         "\"\xC3\x9C"
                         "bersicht\""));
    EXPECT_TRUE(contains(testing::readFile(out / "de/de_search.js"), "\"Gr\xC3\xBCn ru\""));
    std::string library = testing::readFile(out / "index.html");
    EXPECT_TRUE(contains(library, std::string("<A HREF=\"ru/ru.html\" LANG=\"ru\">") + kWorldUtf8 + "</A>")) << library;
    EXPECT_TRUE(contains(library, "<A HREF=\"de/de.html\">Deutsch</A>")) << library;
}

// Box-drawn frames are grids only where 0xB3..0xDA are box characters.
TEST(BookCodePage, GridsOnlyInPagesWithBoxDrawing) {
    for (uint16_t page : std::initializer_list<uint16_t>{850, 866, 950, 864, 1004}) {
        BookBuilder book;
        book.addFont({"Courier", 18, 11, page});
        book.addPanel("Grid", 1,
                      {book.slot()
                           .escape(0x0B)
                           .monospaceLine("\xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF")
                           .monospaceLine("\xB3 a \xB3 b \xB3")
                           .monospaceLine("\xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9")
                           .escape(0x0C)
                           .add()});
        ConvertedBook converted;
        testing::convert(converted, book);
        std::string body = converted.panelBody(0);
        const bool boxes = page == 850 || page == 866;
        EXPECT_EQ(contains(body, "<TABLE CLASS=\"ipf\">"), boxes) << page << body;
        EXPECT_EQ(contains(body, "<PRE>"), !boxes) << page << body;
    }
}

// A lead byte and its trail byte are one character in text, titles, page
// names and the index; a lead byte cut off from its trail byte is U+FFFD.
TEST(BookCodePage, DoubleByteTextStaysWhole) {
    BookBuilder book;
    book.title = "\xA4\xA4\xA4\xE5";  // 中文
    book.addFont({"MINCHO", 12, 6, 950});
    // 功 ends in 0x5C and 許 in 0x5C too: neither trail byte is a backslash.
    book.addPanel("\xA5\x5C\xB3\x5C", 1,
                  {book.slot().spacing().word("\xA4\xA4").word("\xA4\xE5").word("\xA5\x5C").word("\xA4").add()});
    book.addIndexEntry({1, false, 0, "\xB3\x5C"});
    ConvertedBook converted;
    testing::convert(converted, book);
    EXPECT_TRUE(contains(converted.run.console, "code page 950, from the book")) << converted.run.console;
    EXPECT_EQ(converted.pageName(0), "000_L1___.html");
    // Spacing off: the ideographs follow each other without blanks, as
    // Chinese text does; the lone lead byte at the end of its word is U+FFFD.
    EXPECT_TRUE(contains(converted.panelBody(0), "\xE4\xB8\xAD\xE6\x96\x87\xE5\x8A\x9F\xEF\xBF\xBD"))
        << converted.panelBody(0);
    EXPECT_TRUE(contains(converted.file("book.html"), "<H1>\xE4\xB8\xAD\xE6\x96\x87</H1>"));
    EXPECT_TRUE(contains(converted.file("book_index.html"), ">\xE8\xA8\xB1</A>")) << converted.file("book_index.html");
}

}  // namespace
}  // namespace tolvane
