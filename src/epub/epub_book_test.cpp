/*
 * Converts small books made by BookBuilder with the option -E and checks the parts of the
 * resulting EPUB. Most tests share guideBook and run it through ConvertedEpub, which converts the
 * book and unpacks the archive in its constructor. The expected names such as part0003.xhtml and
 * p003_L1_Reference follow from the order in which guideBook adds its panels, so a change there
 * reaches many tests. Tests that need several books or the reading site lay out a folder and run
 * the program on it themselves.
 */
#include "epub/epub_book.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "bitmap_record.h"
#include "conversion_fixture.h"
#include "escape_codes.h"
#include "xml_check.h"
#include "zip_reader.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
namespace esc = testing::escapes;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Checks nothing itself: a test that depends on the run or the archive looks at converted.run and
// zip.ok.
struct ConvertedEpub {
    testing::ConvertedBook converted;
    testing::ZipArchive zip;
    std::string bytes;

    ConvertedEpub(BookBuilder& book, std::vector<std::string> options = {}) {
        // Put in front, so that a test passes only the options it needs besides this one.
        options.insert(options.begin(), "-E");
        testing::convert(converted, book, options);
        bytes = converted.file("book.epub");
        zip = testing::readZip(bytes);
    }
    // A part that is not in the archive gives a text naming it, so a failed search shows the cause
    // when the text is printed.
    std::string file(const std::string& name) const {
        const testing::ZipEntry* entry = zip.find("EPUB/" + name);
        return entry ? entry->data : "<missing " + name + ">";
    }
};

// Introduction (with a link to a pop-up, one to Reference, a web address
// and a picture), the pop-up, Details under Introduction, Reference (with
// the picture again) and a hidden panel no link leads to; an index of two
// entries.
BookBuilder guideBook() {
    BookBuilder book;
    book.title = "A <Guide>";
    testing::BitmapSpec picture;
    picture.cx = 4;
    picture.cy = 4;
    picture.palette = {0x000000, 0xFFFFFF};
    // Sixteen pixels fill the 4 by 4 picture, all of palette entry 1, white.
    picture.pixels.assign(16, 1);
    // Both panels that show the picture use this one record, which lets a test check that it is
    // stored once.
    const uint32_t bitmap = book.addBitmapRecord(testing::makeBitmapRecord(picture));
    // Panels are numbered from 0 in the order added. The cross references give that number low
    // byte first, so {1, 0} leads to Popup and {3, 0} to Reference.
    book.addPanel("Introduction", 1,
                  {book.slot()
                       .words("Hello reader,")
                       .escape(esc::crossReference, {1, 0})
                       .words("a pop-up")
                       .escape(esc::linkEnd)
                       .word("and")
                       .escape(esc::crossReference, {3, 0})
                       .word("the reference")
                       .escape(esc::linkEnd)
                       .spacing()
                       .word("at")
                       .word("http://www.example.org/")
                       .escape(esc::bitmap, testing::bitmapArgs(0x04, bitmap))
                       .add()});
    // The last argument hides the panel from the contents. It still takes number 1, so Details is
    // panel 2.
    book.addPanel("Popup", 2, {book.slot().words("Text of the pop-up").add()}, true);
    book.addPanel("Details", 2, {book.slot().words("Some details").add()});
    book.addPanel("Reference", 1,
                  {book.slot()
                       .words("Back to")
                       .escape(esc::crossReference, {0, 0})
                       .word("the start")
                       .escape(esc::linkEnd)
                       .escape(esc::bitmap, testing::bitmapArgs(0x04, bitmap))
                       .add()});
    // Hidden like Popup but without a link to it; the two together show both ways in which an
    // unlisted panel is placed.
    book.addPanel("Unreached", 2, {book.slot().words("Only the program opens this").add()}, true);
    // The third value is the panel the entry leads to: 0 is Introduction, and 1 in the next entry
    // is Popup.
    book.addIndexEntry({1, false, 0, "hello"});
    book.addIndexEntry({2, false, 1, "pop-up"});
    return book;
}

TEST(Epub, TheContainerIsWhatReadersLookFor) {
    BookBuilder book = guideBook();
    ConvertedEpub epub(book);
    ASSERT_EQ(epub.converted.run.exitCode, 0) << epub.converted.run.console;
    ASSERT_TRUE(epub.zip.ok) << epub.zip.error;
    // The local header of a ZIP entry has 30 bytes and the name "mimetype" 8. With no extra field
    // and no compression the type text thus starts at byte 38, where readers look for it.
    const testing::ZipEntry& first = epub.zip.entries[0];
    EXPECT_EQ(first.name, "mimetype");
    EXPECT_EQ(first.method, 0);
    EXPECT_EQ(first.localExtraLength, 0);
    EXPECT_EQ(first.data, "application/epub+zip");
    const testing::ZipEntry* container = epub.zip.find("META-INF/container.xml");
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(contains(container->data, "full-path=\"EPUB/package.opf\""));
    for (const testing::ZipEntry& entry : epub.zip.entries) {
        // "mimetype" has no dot: rfind would give npos and substr would throw.
        if (entry.name.size() < 6 || entry.name == "mimetype") continue;
        const std::string kind = entry.name.substr(entry.name.rfind('.'));
        if (kind == ".xhtml" || kind == ".opf" || kind == ".xml") {
            EXPECT_TRUE(testing::wellFormedXml(entry.data)) << entry.name;
        }
        // Method 8 is deflate. PNG data is compressed already and goes in stored.
        if (kind != ".png") {
            EXPECT_EQ(entry.method, 8) << entry.name;
        }
    }
}

// Popup is panel 1, between Introduction and Details in the book. It moves to a document of its
// own after theirs, so Introduction and Details share part0001 and Reference comes to be part0003.
TEST(Epub, PanelsGoIntoDocumentsInContentsOrder) {
    BookBuilder book = guideBook();
    ConvertedEpub epub(book);
    const std::string package = epub.file("package.opf");
    // A document per top-level entry; the pop-up that a link leads to
    // beside them, outside the reading order; the hidden panel that no link
    // leads to stays in the text.
    EXPECT_TRUE(contains(package,
                         "<spine>\n<itemref idref=\"nav\"/>\n<itemref idref=\"d0001\"/>\n"
                         "<itemref idref=\"d0002\" linear=\"no\"/>\n<itemref idref=\"d0003\"/>\n"
                         "<itemref idref=\"index\"/>\n</spine>"))
        << package;
    const std::string first = epub.file("part0001.xhtml");
    const std::string popup = epub.file("part0002.xhtml");
    const std::string second = epub.file("part0003.xhtml");
    // The id is made of the panel number, the level, an H for a hidden panel, and the title. The
    // heading follows the level, so Details at level 2 gets an h2.
    EXPECT_TRUE(
        contains(first, "<section class=\"panel\" id=\"p000_L1_Introduction\">\n<h1 class=\"pt\">Introduction</h1>"));
    EXPECT_TRUE(contains(first, "<section class=\"panel\" id=\"p002_L2_Details\">\n<h2 class=\"pt\">Details</h2>"));
    EXPECT_TRUE(contains(second, "id=\"p003_L1_Reference\""));
    // No link leads to this panel, so it stays behind Reference in the same document.
    EXPECT_TRUE(contains(second, "id=\"p004_L2H_Unreached\""));
    EXPECT_TRUE(contains(popup, "id=\"p001_L2H_Popup\""));
    EXPECT_TRUE(contains(popup, "Text of the pop-up"));
    EXPECT_TRUE(contains(first, "<title>Introduction</title>"));
}

TEST(Epub, LinksLeadToTheirPlaces) {
    BookBuilder book = guideBook();
    ConvertedEpub epub(book);
    const std::string first = epub.file("part0001.xhtml");
    // The link crosses from one document to another, so it needs the file name as well as the id
    // of the section.
    EXPECT_TRUE(contains(first, "<a href=\"part0002.xhtml#p001_L2H_Popup\">a pop-up</a>")) << first;
    EXPECT_TRUE(contains(first, "<a href=\"part0003.xhtml#p003_L1_Reference\">the reference</a>"));
    // A web address found in the text stays a working link, unlike a link into another book.
    EXPECT_TRUE(contains(first, "<a class=\"weblink\" href=\"http://www.example.org/\">http://www.example.org/</a>"));
    EXPECT_TRUE(contains(epub.file("part0003.xhtml"), "<a href=\"part0001.xhtml#p000_L1_Introduction\">the start</a>"));
    const std::string index = epub.file("index.xhtml");
    // The links of the index go to the same places as those of the panels, the separate document
    // of the pop-up included.
    EXPECT_TRUE(contains(index, "<a href=\"part0001.xhtml#p000_L1_Introduction\">hello</a>")) << index;
    EXPECT_TRUE(contains(index, "<a href=\"part0002.xhtml#p001_L2H_Popup\">pop-up</a>"));
}

TEST(Epub, PicturesArePngStoredOnce) {
    BookBuilder book = guideBook();
    ConvertedEpub epub(book);
    const testing::ZipEntry* picture = epub.zip.find("EPUB/images/picture0001.png");
    ASSERT_NE(picture, nullptr);
    // The e-book takes the picture file that the HTML pages use, byte for byte.
    EXPECT_EQ(picture->data, epub.converted.file("000_L1_Introduction_0.png"));
    // Reference shows the picture again; a second file here would mean that the sharing in
    // FolderPictures had failed.
    EXPECT_EQ(epub.zip.find("EPUB/images/picture0002.png"), nullptr);
    EXPECT_TRUE(
        contains(epub.file("part0001.xhtml"),
                 "<img src=\"images/picture0001.png\" width=\"4\" height=\"4\" class=\"artcenter\" alt=\"\"/>"));
    EXPECT_TRUE(contains(epub.file("part0003.xhtml"), "src=\"images/picture0001.png\""));
    EXPECT_TRUE(contains(epub.file("package.opf"),
                         "<item id=\"i0001\" href=\"images/picture0001.png\" media-type=\"image/png\"/>"));
}

// The expected text runs from the start of the contents to its closing tag, so an entry too many
// fails it as well as a missing one. The two hidden panels must not appear.
TEST(Epub, TheNavigationHoldsTheContentsTreeAndLandmarks) {
    BookBuilder book = guideBook();
    ConvertedEpub epub(book);
    const std::string nav = epub.file("nav.xhtml");
    EXPECT_TRUE(contains(nav,
                         "<nav epub:type=\"toc\" id=\"toc\">\n<h1>Contents</h1>\n<ol>\n"
                         "<li><a href=\"part0001.xhtml#p000_L1_Introduction\">Introduction</a>\n<ol>\n"
                         "<li><a href=\"part0001.xhtml#p002_L2_Details\">Details</a></li>\n</ol>\n</li>\n"
                         "<li><a href=\"part0003.xhtml#p003_L1_Reference\">Reference</a></li>\n</ol>\n</nav>"))
        << nav;
    EXPECT_TRUE(contains(nav, "<li><a epub:type=\"toc\" href=\"nav.xhtml#toc\">Contents</a></li>"));
    // The text starts at the first document of the reading order, under the escaped title of the
    // book.
    EXPECT_TRUE(contains(nav, "<li><a epub:type=\"bodymatter\" href=\"part0001.xhtml\">A &lt;Guide&gt;</a></li>"));
    EXPECT_TRUE(contains(nav, "<li><a epub:type=\"index\" href=\"index.xhtml\">Index</a></li>"));
}

TEST(Epub, TheMetadataNameTheBook) {
    BookBuilder book = guideBook();
    ConvertedEpub epub(book);
    const std::string package = epub.file("package.opf");
    // The angle brackets of the title must arrive escaped exactly once.
    EXPECT_TRUE(contains(package, "<dc:title>A &lt;Guide&gt;</dc:title>"));
    EXPECT_TRUE(contains(package, "<dc:source>book.inf</dc:source>"));
    EXPECT_TRUE(contains(package, "<dc:language>und</dc:language>"));  // the book has no language record
    // The match refers to positions in package, so that string must stay alive and unchanged while
    // id is used.
    std::smatch id;
    // The fixed 8 and the set [89ab] are the version and variant digits of a version 8 UUID.
    ASSERT_TRUE(
        std::regex_search(package, id,
                          std::regex("<dc:identifier id=\"book-id\">urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-"
                                     "[89ab][0-9a-f]{3}-[0-9a-f]{12}</dc:identifier>")))
        << package;
    // The identifier follows the book's bytes, nothing else.
    BookBuilder same = guideBook();
    ConvertedEpub again(same);
    // id.str() is the whole identifier element, so the comparison covers the tags as well.
    EXPECT_TRUE(contains(again.file("package.opf"), id.str()));
    BookBuilder other = guideBook();
    // Only the title differs, which is enough to change the bytes of the book and with them the
    // identifier.
    other.title = "Another guide";
    EXPECT_FALSE(contains(ConvertedEpub(other).file("package.opf"), id.str()));
}

TEST(Epub, TheLanguageComesFromTheNationalLanguageRecord) {
    BookBuilder book = guideBook();
    book.extra = {0x0C, 0x00, 0x00, 0x00, 0x00, 0x01, 49, 0x00, 0x52, 0x03, 0x00, 0x00};
    // Building comes first, because the position of the extra block is read from the layout just
    // below.
    book.build();
    const uint32_t at = book.layout.extra;
    // Writes the position as four bytes, low byte first: 0x1234 would become 34 12 00 00.
    book.patch(0x53,
               {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16),
                static_cast<uint8_t>(at >> 24)});
    // The length of the block, twelve bytes, low byte first as well; it must match the size of
    // book.extra.
    book.patch(0x57, {12, 0});
    ConvertedEpub epub(book);
    EXPECT_TRUE(contains(epub.file("package.opf"), "<dc:language>de</dc:language>"));
    EXPECT_TRUE(contains(epub.file("part0001.xhtml"),
                         "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"de\" xml:lang=\"de\">"));
}

TEST(Epub, SourceDateEpochMakesTheFileByteIdentical) {
    // These seconds since 1970 are 2023-11-14 22:13:20 UTC, the time expected in the package and
    // in the ZIP entries below.
    ASSERT_EQ(setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);
    BookBuilder book = guideBook();
    ConvertedEpub first(book);
    ConvertedEpub second(book);
    // Removed before the results are checked, so that a failed ASSERT cannot leave the variable
    // set for later tests.
    unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_TRUE(first.zip.ok);
    EXPECT_EQ(first.bytes, second.bytes);
    EXPECT_TRUE(contains(first.file("package.opf"), "<meta property=\"dcterms:modified\">2023-11-14T22:13:20Z</meta>"));
    for (const testing::ZipEntry& entry : first.zip.entries) {
        // A ZIP date holds the years since 1980 from bit 9, the month from bit 5 and the day
        // below: 43, 11 and 14 give 0x576E.
        EXPECT_EQ(entry.date, ((2023 - 1980) << 9) | (11 << 5) | 14) << entry.name;
        // A ZIP time counts in steps of two seconds, so 20 seconds are written as 10. With 22
        // hours and 13 minutes this gives 0xB1AA.
        EXPECT_EQ(entry.time, (22 << 11) | (13 << 5) | 10) << entry.name;
    }
}

// A link into another book of the folder cannot be followed out of the
// e-book: its text stays, followed by that book's title.
TEST(Epub, ALinkIntoAnotherBookNamesThatBook) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "books");
    BookBuilder other;
    other.title = "Book of Bees";
    other.addPanel("Bees", 1, {other.slot().words("about bees").add()});
    // The number 100 joins the two books: this one offers it, and the external reference {100, 0}
    // in the other asks for it.
    other.addResource(100, 0);
    testing::writeFile(dir / "books/bees.inf", other.build());
    BookBuilder book;
    book.addPanel("Start", 1,
                  {book.slot()
                       .word("see")
                       .escape(esc::externalReference, {100, 0})
                       .word("bees")
                       .escape(esc::linkEnd)
                       .word("there")
                       .add()});
    testing::writeFile(dir / "books/guide.inf", book.build());
    // The whole folder is converted in one run, so that the title of the other book can be found.
    // Each book gets a folder of its own, hence out/guide/guide.epub.
    testing::RunResult run = testing::runTolvane({"-E", dir / "books", dir / "out"});
    ASSERT_EQ(run.exitCode, 0) << run.console;
    testing::ZipArchive zip = testing::readZip(testing::readFile(dir / "out/guide/guide.epub"));
    ASSERT_TRUE(zip.ok) << zip.error;
    const std::string text = zip.find("EPUB/part0001.xhtml")->data;
    // The linked word stays in a span without an href, and the title after it stands in a cite
    // element.
    EXPECT_TRUE(contains(text,
                         "see<span class=\"extlink\"> bees</span><span class=\"otherbook\"> (<cite>Book of "
                         "Bees</cite>)</span> there"))
        << text;
}

TEST(Epub, AnEpubThatCannotBeWrittenIsLostOutput) {
    BookBuilder book = guideBook();
    testing::ConvertedBook converted;
    // A folder under the very name of the e-book makes creating the file fail, without relying on
    // access rights. It must exist before the conversion starts.
    std::filesystem::create_directories(converted.dir / "out/book.epub");
    testing::convert(converted, book, {"-E"});
    // Lost output shows in the exit code as well as in the warning.
    EXPECT_EQ(converted.run.exitCode, 1);
    EXPECT_TRUE(contains(converted.run.console, "Warning: \"book.epub\" could not be created"))
        << converted.run.console;
}

// The reading site leads to the e-book from every page and from the library.
TEST(Epub, TheReadingSiteLinksToIt) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "books");
    BookBuilder book = guideBook();
    testing::writeFile(dir / "books/guide.inf", book.build());
    testing::RunResult run = testing::runTolvane({"-M", "-E", dir / "books", dir / "out"});
    ASSERT_EQ(run.exitCode, 0) << run.console;
    // The page of a hidden panel is checked, as it must offer the e-book like the others.
    EXPECT_TRUE(contains(testing::readFile(dir / "out/guide/001_L2H_Popup.html"),
                         "<A HREF=\"guide_all.html\">Whole book</A> &middot; <A HREF=\"guide.epub\">E-book</A>"));
    EXPECT_TRUE(contains(testing::readFile(dir / "out/index.html"),
                         "</A> <A CLASS=\"ebook\" HREF=\"guide/guide.epub\">EPUB</A></TD>"));
    // The same books without -E: neither the page nor the library may then name an e-book.
    testing::RunResult plain = testing::runTolvane({"-M", dir / "books", dir / "plain"});
    EXPECT_FALSE(contains(testing::readFile(dir / "plain/guide/001_L2H_Popup.html"), "E-book"));
    EXPECT_FALSE(contains(testing::readFile(dir / "plain/index.html"), "EPUB"));
}

// A help book lists nothing in its contents, and a damaged one may have no
// entry at all: the e-book still has a text in its reading order and a
// navigation that leads to it.
TEST(Epub, BooksWithoutContentsStillLeadSomewhere) {
    // The three books reach the different fallbacks of the navigation: help has one titled panel,
    // untitled has a panel but no title, and none has no panel at all.
    BookBuilder help;
    help.title = "";
    help.addPanel("", 1, {help.slot().words("First help").add()}, true);
    help.addPanel("Keys help", 2, {help.slot().words("Second help").add()}, true);
    BookBuilder untitled;
    untitled.title = "";
    untitled.addPanel("", 1, {untitled.slot().words("Only text").add()}, true);
    BookBuilder none;
    for (BookBuilder* book : {&help, &untitled, &none}) {
        ConvertedEpub epub(*book);
        ASSERT_TRUE(epub.zip.ok) << epub.zip.error;
        const std::string nav = epub.file("nav.xhtml");
        EXPECT_TRUE(testing::wellFormedXml(nav));
        // The list must hold at least one link, as an empty ol is not allowed in a navigation
        // document.
        EXPECT_TRUE(contains(nav, "<ol>\n<li><a href=\"")) << nav;
        // Either the first document is in the reading order or the spine holds the navigation
        // alone.
        EXPECT_TRUE(std::regex_search(epub.file("package.opf"),
                                      std::regex("<itemref idref=\"d0001\"/>|<itemref idref=\"nav\"/>\n</spine>")));
    }
    EXPECT_TRUE(contains(ConvertedEpub(help).file("nav.xhtml"), ">Keys help</a>"));
    // With neither a book title nor a panel title, the file name and a running number stand for
    // the document.
    EXPECT_TRUE(contains(ConvertedEpub(untitled).file("nav.xhtml"), ">book.inf (1)</a>"));
}

// Converts the same book without -E, to show that the e-book is made only on request.
TEST(Epub, WithoutTheOptionThereIsNone) {
    BookBuilder book = guideBook();
    testing::ConvertedBook converted;
    testing::convert(converted, book);
    EXPECT_FALSE(testing::fileExists(converted.folder + "/book.epub"));
}

}  // namespace
}  // namespace tolvane
