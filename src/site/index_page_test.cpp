/*
 * Builds small books in memory, damages some of them, and compares the index page and the logged
 * warnings with fixed text. Most tests run a conversion: BookBuilder makes the image, -L names a
 * log that is read back, and indexBody cuts the lists out of book_index.html. The last test calls
 * writeIndexPage directly on a loaded book and a folder in memory. Index entries are given as
 * level, global mark, panel number and text, so the expected nesting and links can be read off the
 * records.
 */
#include "site/index_page.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "conversion_fixture.h"
#include "loaded_book.h"
#include "log/book_report.h"
#include "memory_folder.h"
#include "render/render_context.h"
#include "site/page_head.h"
#include "text/code_page.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::ConvertedBook;
using testing::MemoryFolder;

// Returns what stands between the heading and the end of the body. The 15 is the length of the
// heading with its line break. A page without the heading gives an empty string, so the comparison
// fails with a readable message where substr would throw. The line break before </BODY> is cut
// off, but the one that ends the last list item or list stays.
std::string indexBody(const std::string& page) {
    size_t start = page.find("<H1>Index</H1>\n");
    size_t end = page.rfind("\n</BODY>");
    return start == std::string::npos ? "" : page.substr(start + 15, end - start - 15);
}

// The levels run 0, 2, 1: the step from 0 to 2 opens two lists at once, the step back to 1 closes
// one, and the end of the index closes the other. Level 0 stands outside any list.
TEST(IndexPage, NestedListsLinksAndGlobalMarks) {
    BookBuilder book;
    book.addPanel("Alpha", 1, {});
    book.addPanel("Beta", 1, {});
    book.addIndexEntry({0, false, 0, "top"});
    book.addIndexEntry({2, true, 1, "a<b & \"c\""});
    // Panel 7 does not exist in a book of two, so the term is still listed but without a link, and
    // the log gets a warning.
    book.addIndexEntry({1, false, 7, "nowhere"});
    ConvertedBook converted;
    std::string log = converted.dir / "log.txt";
    // With -F the links carry TARGET="main"; the tests that run without it expect plain links.
    testing::convert(converted, book, {"-F", "-L", log});
    std::string page = converted.file("book_index.html");
    EXPECT_NE(page.find("<TITLE>Index</TITLE>"), std::string::npos);
    EXPECT_NE(page.find("<DIV CLASS=\"nav\"><A HREF=\"book.html\">Contents</A></DIV>\n"), std::string::npos);
    EXPECT_EQ(indexBody(page),
              "<LI><A HREF=\"000_L1_Alpha.html\" TARGET=\"main\">top</A>\n"
              "<UL>\n<UL>\n"
              "<LI><A HREF=\"001_L1_Beta.html\" TARGET=\"main\">a&lt;b &amp; \"c\"</A> <!-- global -->\n"
              "</UL>\n"
              "<LI>nowhere\n"
              "</UL>\n");
    EXPECT_NE(testing::readFile(log).find("WARNING: Index entry 2 points at panel 7 of 2"), std::string::npos);
}

// The file ends inside the TOC table, after entries 0 and 1: entry 2, which
// the header still counts, has no page to link to.
TEST(IndexPage, LinksOnlyToTheEntriesKeptFromACutTable) {
    BookBuilder book;
    book.addPanel("Alpha", 1, {});
    book.addPanel("Beta", 1, {});
    book.addPanel("Gamma", 1, {});
    book.addIndexEntry({1, false, 1, "kept"});
    book.addIndexEntry({1, false, 2, "dropped"});
    ConvertedBook converted;
    // The argument is the number of TOC entries that stay whole, so panels 0 and 1 survive and
    // panel 2 is lost.
    testing::writeFile(converted.dir / "book.inf", book.buildCutInsideTocTable(2));
    std::string log = converted.dir / "log.txt";
    converted.run = testing::runTolvane({"-L", log, converted.dir / "book.inf", converted.dir / "out"});
    // The cut table must not stop the conversion. Without a finished run there is no page to
    // compare, so the test ends here and shows the console text.
    ASSERT_EQ(converted.run.exitCode, 0) << converted.run.console;
    EXPECT_EQ(indexBody(testing::readFile(converted.dir / "out/book_index.html")),
              "<UL>\n<LI><A HREF=\"001_L1_Beta.html\">kept</A>\n<LI>dropped\n</UL>\n");
    // Panel numbers start at 0, so with two entries left number 2 is the first one out of range.
    EXPECT_NE(testing::readFile(log).find("WARNING: Index entry 1 points at panel 2 of 2"), std::string::npos);
}

// The record's third byte counts 4-byte values stored after its text; the
// next record starts behind them, and they are not part of the term.
TEST(IndexPage, RecordsWithValuesAfterTheirText) {
    BookBuilder book;
    book.addPanel("Alpha", 1, {});
    book.addPanel("Beta", 1, {});
    // One value, so the next record starts 4 bytes after the end of this text. If the reader did
    // not step over them, it would take the value's bytes for the record "Details".
    book.addIndexEntry({0, false, 0, "Delete", {0x00001713}});
    book.addIndexEntry({1, false, 1, "Details"});
    // Five values put 20 bytes between this text and the last record, which shows that the count
    // is multiplied and not just tested for being nonzero.
    book.addIndexEntry({1, false, 0, "Configuring", {0x00017122, 0x000171C9, 0x0001717F, 0x0001714D, 0x0001713E}});
    book.addIndexEntry({0, true, 1, "Exit"});
    ConvertedBook converted;
    std::string log = converted.dir / "log.txt";
    testing::convert(converted, book, {"-L", log});
    EXPECT_EQ(indexBody(converted.file("book_index.html")),
              "<LI><A HREF=\"000_L1_Alpha.html\">Delete</A>\n"
              "<UL>\n"
              "<LI><A HREF=\"001_L1_Beta.html\">Details</A>\n"
              "<LI><A HREF=\"000_L1_Alpha.html\">Configuring</A>\n"
              "</UL>\n"
              "<LI><A HREF=\"001_L1_Beta.html\">Exit</A> <!-- global -->\n");
    // No warning at all also means that the record lengths add up to the size of the table, as
    // spare bytes would be reported.
    EXPECT_EQ(testing::readFile(log).find("WARNING"), std::string::npos);
}

// A Japanese book's records carry the sort key its compiler ordered them by
// (katakana or romaji) before the term: the page shows the term alone, in the
// order the book gives.
TEST(IndexPage, ShowsTheTermWithoutItsSortKey) {
    BookBuilder book;
    // The font's code page, 932, is what makes the reader take the text as Japanese: the two-byte
    // characters below must come out as UTF-8, three bytes each.
    book.addFont({"Mincho", 0, 0, 932});
    book.addPanel("Alpha", 1, {});
    book.addPanel("Beta", 1, {});
    book.addIndexEntry({.level = 1, .toc = 1, .text = "\x8A\x54\x90\xE0", .sortKey = "gaisetsu"});  // 概説
    book.addIndexEntry({.level = 2,
                        .toc = 0,
                        .text = "\x8C\xDA\x8B\x71\x96\xBC",       // 顧客名
                        .sortKey = "\xBA\xB7\xAC\xB8\xD2\xB2"});  // ｺｷｬｸﾒｲ
    // A key and a value in one record: the key must be cut off before the term and the value
    // stepped over behind it.
    book.addIndexEntry({.level = 1, .global = true, .toc = 1, .text = "DOS", .extraValues = {9}, .sortKey = "dos"});
    // A record without a key stands among keyed ones, so the key has to be recognised record by
    // record and not for the whole book.
    book.addIndexEntry({.level = 1, .toc = 0, .text = "OS/2"});
    ConvertedBook converted;
    std::string log = converted.dir / "log.txt";
    testing::convert(converted, book, {"-L", log});
    EXPECT_EQ(indexBody(converted.file("book_index.html")),
              "<UL>\n"
              "<LI><A HREF=\"001_L1_Beta.html\">\xE6\xA6\x82\xE8\xAA\xAC</A>\n"
              "<UL>\n"
              "<LI><A HREF=\"000_L1_Alpha.html\">\xE9\xA1\xA7\xE5\xAE\xA2\xE5\x90\x8D</A>\n"
              "</UL>\n"
              "<LI><A HREF=\"001_L1_Beta.html\">DOS</A> <!-- global -->\n"
              "<LI><A HREF=\"000_L1_Alpha.html\">OS/2</A>\n"
              "</UL>\n");
    EXPECT_EQ(testing::readFile(log).find("WARNING"), std::string::npos);
}

// A key whose length leaves no term behind it is damaged: the entry shows
// what follows the length byte, and the records after it are read as usual.
TEST(IndexPage, ADamagedSortKeyIsWarnedAboutAndItsTextShown) {
    BookBuilder book;
    book.addPanel("Alpha", 1, {});
    // The stored text is 8 bytes: the length byte, 3 of key and 4 of term. A length of 200 points
    // far beyond it, so key and term are shown together as "keyterm".
    book.addIndexEntry({.level = 1, .text = "term", .sortKey = "key", .keyLengthOverride = 200});
    // The key fills the text exactly: 1 length byte and 4 of key make 5, and nothing is left for a
    // term. This is the edge of the check, where the length is true but still leaves no term.
    book.addIndexEntry({.level = 1, .text = "", .sortKey = "only"});
    // A sound record after the two damaged ones shows that reading goes on at the right place.
    book.addIndexEntry({.level = 1, .text = "after", .sortKey = "a"});
    ConvertedBook converted;
    std::string log = converted.dir / "log.txt";
    testing::convert(converted, book, {"-L", log});
    EXPECT_EQ(indexBody(converted.file("book_index.html")),
              "<UL>\n"
              "<LI><A HREF=\"000_L1_Alpha.html\">keyterm</A>\n"
              "<LI><A HREF=\"000_L1_Alpha.html\">only</A>\n"
              "<LI><A HREF=\"000_L1_Alpha.html\">after</A>\n"
              "</UL>\n");
    std::string warnings = testing::readFile(log);
    EXPECT_NE(warnings.find("WARNING: Index entry 0: sort key of 200 bytes leaves no term in a text of 8 bytes"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("WARNING: Index entry 1: sort key of 4 bytes leaves no term in a text of 5 bytes"),
              std::string::npos)
        << warnings;
    // Damage inside a text must not shift the record boundaries, or the table would end with bytes
    // left over.
    EXPECT_EQ(warnings.find("bytes left over"), std::string::npos) << warnings;
}

// With -v a written index is announced on the console, so the missing progress line shows that
// writing was not even started.
TEST(IndexPage, NoIndexNoPage) {
    BookBuilder book;
    book.addPanel("Alpha", 1, {});
    ConvertedBook converted;
    testing::convert(converted, book, {"-v"});
    EXPECT_FALSE(testing::fileExists(converted.folder + "/book_index.html"));
    EXPECT_EQ(converted.run.console.find("Writing index"), std::string::npos);
}

// Each case spoils the finished image of a book with three good entries. The records before the
// damage must still be listed, the log must say what is wrong, and the page must be closed
// properly.
TEST(IndexPage, DamagedTablesAreWarnedAboutAndThePageCompleted) {
    struct Case {
        const char* name;
        // Runs after build(), since it takes its offsets from the builder's layout and changes
        // bytes of the finished image.
        std::function<void(BookBuilder&, Bytes&)> damage;
        // Parts of log lines that must all appear, in any order.
        std::vector<std::string> warnings;
        size_t items;
    } cases[] = {
        {"spare bytes",
         [](BookBuilder& b, Bytes& image) {
             // The header claims 3 bytes more than the records fill, so all three are read and the
             // rest is reported.
             uint32_t size = b.layout.indexSize + 3;
             // The size stands at 0x28 as four bytes, lowest byte first.
             for (size_t k = 0; k < 4; ++k) image[0x28 + k] = static_cast<uint8_t>(size >> (8 * k));
         },
         {"Index table: 3 bytes left over, check the record layout"},
         3},
        {"third record of length zero",
         [](BookBuilder& b, Bytes& image) { image[b.layout.indexTable + 2 * 8] = 0; },
         {"Index entry 2 has length 0", "bytes left over"},
         2},
        {"count beyond the table",
         [](BookBuilder&, Bytes& image) { image[0x22] = 5; },
         {"Index table ends after 3 of 5 entries"},
         3},
        {"record past the table end",
         [](BookBuilder& b, Bytes& image) {
             // One byte less than the three records need: the third would end just past the table,
             // so only two are listed.
             uint32_t size = b.layout.indexSize - 1;
             for (size_t k = 0; k < 4; ++k) image[0x28 + k] = static_cast<uint8_t>(size >> (8 * k));
         },
         {"Index entry 2 runs past the end of the table"},
         2},
        {"values past the table end",
         [](BookBuilder& b, Bytes& image) { image[b.layout.indexTable + 2 * 8 + 2] = 1; },
         {"Index entry 2 runs past the end of the table"},
         2},
    };
    for (const Case& c : cases) {
        BookBuilder book;
        book.addPanel("Alpha", 1, {});
        // A three-letter term makes a record of 8 bytes, which is why the cases above find the
        // third record at 2 * 8. A term of another length would break those offsets.
        for (const char* term : {"one", "two", "six"}) book.addIndexEntry({1, false, 0, term});
        Bytes image = book.build();
        c.damage(book, image);
        testing::TempDir dir;
        testing::writeFile(dir / "book.inf", image);
        testing::RunResult r = testing::runTolvane({"-L", dir / "log.txt", dir / "book.inf", dir / "out"});
        EXPECT_EQ(r.exitCode, 0) << c.name;
        std::string page = testing::readFile(dir / "out/book_index.html");
        size_t items = 0;
        // Stepping at forward by one after each hit keeps find from returning the same item again.
        for (size_t at = 0; (at = page.find("<LI>", at)) != std::string::npos; ++at) ++items;
        EXPECT_EQ(items, c.items) << c.name;
        // The list must be closed before the end of the page, even when reading stopped early.
        EXPECT_NE(page.find("</UL>\n\n</BODY>\n</HTML>\n"), std::string::npos) << c.name;
        std::string log = testing::readFile(dir / "log.txt");
        for (const std::string& warning : c.warnings) EXPECT_NE(log.find(warning), std::string::npos) << c.name << log;
    }
}

// Written into a folder in memory: the page with frame targets, and a page
// that cannot be created is lost output with the system's reason.
TEST(IndexPage, WritesIntoTheFolderItIsGiven) {
    BookBuilder book;
    book.addPanel("Alpha", 1, {});
    book.addIndexEntry({1, false, 0, "term"});
    testing::LoadedBook loaded(book.build());
    PageHeadInfo head;
    RenderOptions options;
    options.frames = true;
    options.logLevel = LogLevel::verbose;
    MemoryFolder folder;
    // Collects the console text in memory. Both calls below share this report, so outputLost has
    // to be checked as false before the second call sets it.
    BookReport report(Console::collecting());
    writeIndexPage(folder, report, options, CodePage(), loaded.book, head);
    EXPECT_EQ(indexBody(folder.file("book_index.html")),
              "<UL>\n<LI><A HREF=\"000_L1_Alpha.html\" TARGET=\"main\">term</A>\n</UL>\n");
    // takeText also empties the collected text, so the check after the second call sees only what
    // that call wrote.
    EXPECT_EQ(report.console.takeText(), "Writing index \"book_index.html\" (1 entries)... \n");
    EXPECT_FALSE(report.outputLost);

    MemoryFolder locked;
    locked.refuseFile("book_index.html", EACCES);
    writeIndexPage(locked, report, options, CodePage(), loaded.book, head);
    EXPECT_TRUE(locked.files().empty());
    EXPECT_TRUE(report.outputLost);
    // The text is compared whole: the progress line does not appear when the file could not be
    // created.
    EXPECT_EQ(report.console.takeText(), "Warning: \"book_index.html\" could not be created: Permission denied.\n");
}

}  // namespace
}  // namespace tolvane
