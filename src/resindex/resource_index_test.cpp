/*
 * Exercises the index that lets one book link into another, first on books built in memory, then
 * on directories of book files, and last on a full conversion whose links must lead to existing
 * pages. Most index tests follow one path: a builder composes a book, its bytes go into the index,
 * and small wrappers run a lookup and hand back the flag with the outputs. The wrappers prefill
 * those outputs with the text "untouched", so one comparison shows both a wrong answer and a
 * failed lookup that wrote something. Later tests cover damaged tables, reading on several threads
 * and parts kept between runs.
 */
#include "resindex/resource_index.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>

#include "book/toc_entry.h"
#include "conversion_fixture.h"
#include "loaded_book.h"
#include "log/console.h"
#include "text/code_page.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::TempDir;

// The image in a buffer of exactly its size, so that the sanitizers catch
// every read past its end.
struct ExactImage {
    // Owns the bytes that reader() hands on as a plain pointer, so the struct has to outlive every
    // reader taken from it.
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
    // An empty image still gets a buffer of one byte, while size stays 0: the reader then has a
    // real pointer and no readable byte.
    explicit ExactImage(const Bytes& image) : bytes(new uint8_t[image.size() ? image.size() : 1]), size(image.size()) {
        std::copy(image.begin(), image.end(), bytes.get());
    }
    ByteReader reader() const { return ByteReader(bytes.get(), size); }
};

// Indexes one image and returns the number of resource entries it gave. The image lives only as
// long as the call, so a lookup made afterwards can rest on nothing but what the index stored
// itself.
unsigned long addImage(ResourceIndex& index, const Bytes& image, const std::string& folderName,
                       int commandLineCodePage = 0) {
    ExactImage exact(image);
    // Starts at a count no caller expects, so that an index call that forgets to write the output
    // shows up in the comparison.
    unsigned long added = 99;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // this function has one to return.
    EXPECT_TRUE(index.indexBookImage(exact.reader(), folderName, commandLineCodePage, &added)) << folderName;
    return added;
}

// A book of the given panel titles, each an empty panel at level 1, and the
// given resource rows.
BookBuilder bookOf(const std::vector<std::string>& titles, const std::vector<testing::ResourceSpec>& rows = {}) {
    // Panels become TOC entries in the order of titles, counted from 0, and the rows refer to them
    // by that number: {100, 1} gives resource 100 to the second title, whose page name starts with
    // 001. A row may name an entry that does not exist; several tests rely on that.
    BookBuilder book;
    for (const std::string& title : titles) book.addPanel(title, 1, {});
    for (const testing::ResourceSpec& row : rows) book.addResource(row.resource, row.toc);
    return book;
}

// The result of one lookup. The two texts keep their starting value when the index writes nothing,
// which is how the tests check that a failed lookup leaves its outputs alone.
struct Lookup {
    bool found = false;
    std::string folder = "untouched";
    std::string page = "untouched";
};

Lookup resource(const ResourceIndex& index, unsigned number) {
    Lookup result;
    result.found = index.lookupResource(number, result.folder, result.page);
    return result;
}

Lookup title(const ResourceIndex& index, const std::string& book, const std::string& text) {
    Lookup result;
    result.found = index.lookupTitle(book, text, result.folder, result.page);
    return result;
}

// Only the folder is asked for here, so page stays "untouched" even when the book is found.
Lookup folder(const ResourceIndex& index, const std::string& name) {
    Lookup result;
    result.found = index.findBookFolder(name, result.folder);
    return result;
}

// --- page names of other books ---------------------------------------------

struct PageNameCase {
    // One hand-written TOC record with the names expected from it. The record starts with its
    // length (these three bytes included), a byte with the level in the low four bits and flags
    // above them, and the number of slots; an optional window block, the slots at two bytes each
    // and the title follow.
    const char* what;
    Bytes record;
    size_t tocNumber;
    const char* page;
    const char* rawTitle;
};

// Joins the binary head of a record and its title. The length byte in head is not computed, so a
// case can give one that is wrong on purpose.
Bytes recordBytes(std::initializer_list<uint8_t> head, const std::string& title) {
    Bytes record(head);
    record.insert(record.end(), title.begin(), title.end());
    return record;
}

TEST(ResourceIndexPageName, FollowsThePageRuleOfTheBookItself) {
    // In the first case 15 is 3 fixed bytes plus 12 of title, and 0x42 is level 2 with the hidden
    // flag, hence L2H. In the second, 0x20 announces the window block: 3 + 16 + 4 puts the title
    // at byte 23, and the length 26 leaves 3 bytes for "Win". In the third, the slots end at byte
    // 7 but the length is 5, so no title is left. A length of 200 is cut at the end of the image
    // instead.
    const PageNameCase cases[] = {
        {"hidden level 2", recordBytes({15, 0x42, 0}, "Hello, World"), 7, "007_L2H_HelloWorld", "Hello, World"},
        {"slots and window block skipped",
         recordBytes({3 + 16 + 4 + 3, 0x21, 2, 0x0B, 0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 9, 0, 8, 0},
                     "Win"),
         3, "003_L1_Win", "Win"},
        {"length byte shorter than the slots", recordBytes({5, 0x01, 2, 0, 0, 0, 0}, "Lost"), 4, "004_L1_", ""},
        {"length byte past the image", recordBytes({200, 0x03, 0}, "Cut"), 1234, "1234_L3_Cut", "Cut"},
        {"only dropped characters", recordBytes({12, 0x03, 0}, "(-- * --)"), 7, "007_L3_", "(-- * --)"},
    };
    CodePage codePage;
    for (const PageNameCase& c : cases) {
        ExactImage image(c.record);
        char page[128] = "untouched";
        // Large enough for the longest raw title: the length byte reaches 255 at most and counts
        // the three fixed bytes, which leaves 252 characters and the terminator.
        char raw[300] = "untouched";
        EXPECT_TRUE(otherBookPageName(image.reader(), 0, c.tocNumber, codePage, page, sizeof page, raw, sizeof raw))
            << c.what;
        EXPECT_STREQ(page, c.page) << c.what;
        EXPECT_STREQ(raw, c.rawTitle) << c.what;
    }
}

TEST(ResourceIndexPageName, RecordOutsideTheImageWritesNothing) {
    // Two bytes are one short of the fixed part of a record, the closest miss there can be at
    // offset 0. The second call below tries an offset far beyond the image.
    ExactImage image(Bytes{15, 0x42});
    char page[128] = "untouched";
    char raw[300] = "untouched";
    CodePage codePage;
    EXPECT_FALSE(otherBookPageName(image.reader(), 0, 0, codePage, page, sizeof page, raw, sizeof raw));
    EXPECT_FALSE(otherBookPageName(image.reader(), 0xFFFFFFFFull, 0, codePage, page, sizeof page, raw, sizeof raw));
    EXPECT_STREQ(page, "untouched");
    EXPECT_STREQ(raw, "untouched");
}

TEST(ResourceIndexPageName, MatchesThePagesTheConversionWrites) {
    // The titles are picked where two separate ways of building a name could drift apart:
    // punctuation, accented letters, a window block and slots before the title, a very long title
    // at the highest level four bits can hold, and no title at all.
    BookBuilder book;
    book.addPanel("Getting started (part 1)!", 2, {});
    book.addPanel("\x82t\x82 \x8E", 1, {}, true);  // accented letters in either code page
    testing::TocSpec windowed;
    windowed.title = "Windowed panel";
    windowed.extended = true;
    windowed.window = {0x4B, 0x06, Bytes(14, 0x11)};
    windowed.slots = {0, 0, 0};
    book.addToc(windowed);
    book.addPanel(std::string(120, 'x') + "tail", 15, {});
    book.addPanel("", 1, {});
    Bytes image = book.build();
    testing::LoadedBook loaded(image);
    // Both pages are tried because the accented titles are turned into page letters through the
    // selected code page, and the two functions have to agree under each.
    for (int number : {850, 437}) {
        CodePage codePage;
        ASSERT_TRUE(codePage.select(number));
        for (size_t i = 0; i < book.tocCount(); ++i) {
            // The name used by the conversion of the book itself is the reference. A link into
            // another book is built without converting that book, so any difference between the
            // two names would make the link lead to a page that does not exist.
            TocEntry entry;
            decodeTocEntry(loaded.book, codePage, i, entry);
            char page[128];
            // Leaving out the raw title, with a null pointer and size 0, is allowed; the page name
            // has to come out the same.
            ASSERT_TRUE(otherBookPageName(loaded.book.reader(), book.layout.tocOffsets[i], i, codePage, page,
                                          sizeof page, nullptr, 0));
            EXPECT_STREQ(page, entry.pageName) << "entry " << i << ", code page " << number;
        }
    }
}

// --- books and resource entries --------------------------------------------

TEST(ResourceIndex, FirstBookIndexedKeepsAResourceNumber) {
    // Two books claim number 100. Both entries are stored, so the count is 3, but the lookup
    // answers with the book added first. 100 + 65536 has the same low 16 bits as 100 and therefore
    // finds the same page.
    ResourceIndex index;
    EXPECT_EQ(addImage(index, bookOf({"Alpha one", "Alpha two"}, {{100, 1}}).build(), "alpha"), 1u);
    EXPECT_EQ(addImage(index, bookOf({"Beta one"}, {{100, 0}, {200, 0}}).build(), "beta"), 2u);

    struct Case {
        unsigned number;
        bool found;
        const char* folder;
        const char* page;
    } cases[] = {
        {100, true, "alpha", "001_L1_Alphatwo"},         {200, true, "beta", "000_L1_Betaone"},
        {100 + 65536, true, "alpha", "001_L1_Alphatwo"},  // only the low 16 bits count
        {300, false, "untouched", "untouched"},          {0, false, "untouched", "untouched"},
    };
    for (const Case& c : cases) {
        Lookup found = resource(index, c.number);
        EXPECT_EQ(found.found, c.found) << c.number;
        EXPECT_EQ(found.folder, c.folder) << c.number;
        EXPECT_EQ(found.page, c.page) << c.number;
    }
    EXPECT_EQ(index.resourceEntryCount(), 3u);
    EXPECT_EQ(index.booksWithResourcesCount(), 2);

    // A book added after a lookup is found too: the table is rebuilt.
    addImage(index, bookOf({"Gamma"}, {{300, 0}, {100, 0}}).build(), "gamma");
    // Number 300 was looked up above and missed, so this answer proves that an earlier miss is not
    // kept. Number 100 still belongs to alpha after a third book has claimed it.
    EXPECT_EQ(resource(index, 300).folder, "gamma");
    EXPECT_EQ(resource(index, 100).folder, "alpha");
}

// The image of a three-panel book whose TOC entry 2 is moved by the patch.
Bytes bookWithMovedEntry(uint32_t entryOffset, const std::vector<testing::ResourceSpec>& rows) {
    // The entry's place in the file is known only after a first build has filled in the layout;
    // the patch is then applied by the second build. TOC offsets take 4 bytes each, so entry 2
    // stands at tocTable + 8.
    BookBuilder book = bookOf({"Zero", "One", "Two"}, rows);
    book.extra = {3, 0x01, 0};  // a record of only its fixed bytes, at the very end
    book.build();
    uint32_t offset = entryOffset == 0 ? book.layout.extra : entryOffset;
    book.patch(book.layout.tocTable + 8, testing::u32Bytes(offset));
    return book.build();
}

// A resource row counts only when its TOC number exists and the fixed bytes of that entry lie
// inside the file. Other rows of the same book are kept: row 10 is found in both cases, whatever
// happens to rows 11 and 12.
TEST(ResourceIndex, RowsWithoutAUsableEntryAreSkipped) {
    struct Case {
        const char* what;
        uint32_t entryOffset;  // of TOC entry 2; 0 for the last 3 bytes of the file
        unsigned long added;
        // Page expected for resource 12, or nullptr when its row has to be dropped. An entry of
        // only its fixed bytes is still usable: its page name simply ends after the level, as in
        // "002_L1_".
        const char* page12;
    } cases[] = {
        {"entry beyond the file", 0xFFFFFF00u, 1, nullptr},
        {"entry whose fixed bytes end the file", 0, 2, "002_L1_"},
    };
    for (const Case& c : cases) {
        ResourceIndex index;
        // Row 11 names entry 5 of 3.
        Bytes image = bookWithMovedEntry(c.entryOffset, {{10, 0}, {11, 5}, {12, 2}});
        EXPECT_EQ(addImage(index, image, "book"), c.added) << c.what;
        EXPECT_EQ(resource(index, 10).page, "000_L1_Zero") << c.what;
        EXPECT_FALSE(resource(index, 11).found) << c.what;
        Lookup twelve = resource(index, 12);
        EXPECT_EQ(twelve.found, c.page12 != nullptr) << c.what;
        EXPECT_EQ(twelve.page, c.page12 ? c.page12 : "untouched") << c.what;
        EXPECT_EQ(index.titleEntryCount(), 2u) << c.what;  // entry 2 has no title either way
    }
}

// Titles and resource entries are kept apart: a book that gives no resource entry answers title
// lookups but stays unknown to findBookFolder.
TEST(ResourceIndex, BookWithoutResourceTableIsStillABookWithTitles) {
    ResourceIndex index;
    EXPECT_EQ(addImage(index, bookOf({"Intro", "Details"}).build(), "plain"), 0u);
    EXPECT_EQ(index.resourceEntryCount(), 0u);
    EXPECT_EQ(index.booksWithResourcesCount(), 0);
    Lookup found = title(index, "PLAIN", "details");
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.folder, "plain");
    EXPECT_EQ(found.page, "001_L1_Details");
    // Only resource entries make a folder known.
    EXPECT_FALSE(folder(index, "plain").found);
}

TEST(ResourceIndex, OnlyFilesOfAtLeast100BytesStartingWithHSAreBooks) {
    // Apart from the two letters every byte is zero, so the book has no TOC entries and no
    // resources, and is accepted all the same. What was found in a file does not decide whether it
    // is a book.
    Bytes hundred(100, 0);
    hundred[0] = 'H';
    hundred[1] = 'S';
    Bytes short99(hundred.begin(), hundred.end() - 1);
    Bytes swapped = hundred;
    std::swap(swapped[0], swapped[1]);
    struct Case {
        const char* what;
        Bytes image;
        bool book;
    } cases[] = {
        {"100 bytes", hundred, true},
        {"99 bytes", short99, false},
        {"SH", swapped, false},
        {"empty", {}, false},
    };
    const int codePage = 0;
    for (const Case& c : cases) {
        ResourceIndex index;
        ExactImage exact(c.image);
        unsigned long added = 99;
        EXPECT_EQ(index.indexBookImage(exact.reader(), "x", codePage, &added), c.book) << c.what;
        // Expected in the refused cases too: the count is set to 0 even when the call returns
        // false, so callers may add it up without checking the result first.
        EXPECT_EQ(added, 0u) << c.what;
    }
    TempDir dir;
    ResourceIndex index;
    unsigned long added = 99;
    EXPECT_FALSE(index.indexAddBook(dir / "missing.inf", "missing", codePage, &added));
    EXPECT_EQ(added, 0u);
    // Opening a directory as if it were a book has to fail like a missing file does. The count is
    // left out here, as the parameter is optional.
    EXPECT_FALSE(index.indexAddBook(dir.path(), "dir", codePage));
    testing::writeFile(dir / "book.inf", bookOf({"A"}, {{1, 0}}).build());
    EXPECT_TRUE(index.indexAddBook(dir / "book.inf", "book", codePage, &added));
    EXPECT_EQ(added, 1u);
}

// --- titles -----------------------------------------------------------------

// In code page 932 0x83 0x41 is ア and 0x83 0x61 is ャ: a trail byte is no
// letter, so the two titles stay apart. Page names are built in the book's
// own page: one underscore per character.
TEST(ResourceIndex, TitlesOfADoubleBytePageKeepTheirTrailBytes) {
    // The bytes 0x41 and 0x61 are also the letters A and a. Lowering byte by byte would turn the
    // stored title 83 41 41 into 83 61 61, and the last lookup, which asks for exactly those
    // bytes, would wrongly succeed. The literals are split because A, B, a and b are hex digits
    // and would otherwise be read as part of the escape.
    ResourceIndex index;
    BookBuilder book =
        bookOf({"\x83\x41"
                "A",
                "\x83\x61"
                "B"});
    // No code page is given on the command line, so it is this font that makes 932 the page of the
    // book. Without it the titles would be compared byte by byte.
    book.addFont({"MINCHO", 12, 6, 932});
    addImage(index, book.build(), "japan");
    EXPECT_EQ(title(index, "japan",
                    "\x83\x41"
                    "a")
                  .page,
              "000_L1__A");
    EXPECT_EQ(title(index, "japan",
                    "\x83\x61"
                    "b")
                  .page,
              "001_L1__B");
    EXPECT_FALSE(title(index, "japan",
                       "\x83\x61"
                       "a")
                     .found);
}

TEST(ResourceIndex, TitleLookupIgnoresTheCaseOfAsciiLettersOnly) {
    ResourceIndex index;
    // 0x84 and 0x8E are a-umlaut and A-umlaut in code pages 850 and 437.
    addImage(index, bookOf({"Getting Started", "\x84hnlich", "a[b]", "Last"}).build(), "Guide");
    // Holds a title that Guide has too, so an answer has to depend on the book name and not on the
    // title alone.
    addImage(index, bookOf({"Getting Started"}).build(), "other");
    struct Case {
        const char* book;
        const char* title;
        const char* page;  // nullptr: not found
    } cases[] = {
        {"Guide", "Getting Started", "000_L1_GettingStarted"},
        {"GUIDE", "getting STARTED", "000_L1_GettingStarted"},
        {"guide", "\x84HNLICH", "001_L1_ahnlich"},
        {"guide", "\x8Ehnlich", nullptr},
        {"guide", "A[B]", "002_L1_ab"},
        {"guide", "a{b}", nullptr},  // { is [ + 32 but no letter
        {"guide", "Getting Started ", nullptr},
        {"guide", "Getting", nullptr},
        {"OTHER", "getting started", "000_L1_GettingStarted"},
        {"other", "Last", nullptr},
        {"third", "Last", nullptr},
        {"", "Last", nullptr},
        {"guide", "", nullptr},
    };
    for (const Case& c : cases) {
        Lookup found = title(index, c.book, c.title);
        EXPECT_EQ(found.found, c.page != nullptr) << c.book << "/" << c.title;
        EXPECT_EQ(found.page, c.page ? c.page : "untouched") << c.book << "/" << c.title;
        // A found folder is spelled as it was when the book was added, not as the question spells
        // it: asking for "GUIDE" gives "Guide", asking for "OTHER" gives "other".
        const char* expectedFolder = !c.page ? "untouched" : std::string(c.book) == "OTHER" ? "other" : "Guide";
        EXPECT_EQ(found.folder, expectedFolder) << c.book << "/" << c.title;
    }
}

TEST(ResourceIndex, TitleLookupMayWriteTheFolderOverTheBookName) {
    ResourceIndex index;
    addImage(index, bookOf({"Topic"}).build(), "Mixed");
    std::string name = "MIXED";
    std::string page;
    // The same string is the question and the output for the folder. The lookup must be done with
    // the book name before it writes the folder, or it would go on searching with a changed name.
    EXPECT_TRUE(index.lookupTitle(name, "topic", name, page));
    EXPECT_EQ(name, "Mixed");
    EXPECT_EQ(page, "000_L1_Topic");
}

TEST(ResourceIndex, HiddenEntriesAreIndexedAndEmptyTitlesAreNot) {
    BookBuilder book;
    book.addPanel("Shown", 1, {});
    book.addPanel("Secret", 2, {}, true);
    book.addPanel("", 1, {});
    ResourceIndex index;
    addImage(index, book.build(), "book");
    // Three panels give two titles: the hidden one counts, the empty one does not. The empty one
    // still takes up a TOC number, so skipping it must not renumber the others.
    EXPECT_EQ(index.titleEntryCount(), 2u);
    EXPECT_EQ(title(index, "book", "secret").page, "001_L2H_Secret");
}

TEST(ResourceIndex, AnEmptyIndexFindsNothing) {
    ResourceIndex index;
    Lookup byTitle = title(index, "book", "Topic");
    Lookup byNumber = resource(index, 1);
    Lookup byFolder = folder(index, "book");
    // The page is checked for the folder lookup as well, where it passes because that lookup has
    // no page output.
    for (const Lookup& found : {byTitle, byNumber, byFolder}) {
        EXPECT_FALSE(found.found);
        EXPECT_EQ(found.folder, "untouched");
        EXPECT_EQ(found.page, "untouched");
    }
    // A book with a title but an empty question.
    addImage(index, bookOf({"Topic"}).build(), "book");
    EXPECT_FALSE(title(index, "book", "").found);
}

TEST(ResourceIndex, BooksBeyondTheOld256AreFoundLikeTheFirst) {
    ResourceIndex index;
    // Each book has its own resource number, equal to its position, so an answer shows directly
    // which book it came from. A book number squeezed into 8 bits would make 256 answer as 0 and
    // 599 as 87.
    for (unsigned n = 0; n < 600; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "book%03u", n);
        addImage(index, bookOf({"Topic"}, {{static_cast<uint16_t>(n), 0}}).build(), name);
    }
    // From here the questions go to the prepared tables, while most other tests let the first
    // lookup build what it needs.
    index.prepareLookups();
    EXPECT_EQ(index.bookCount(), 600u);
    EXPECT_EQ(index.titleEntryCount(), 600u);
    EXPECT_EQ(title(index, "book255", "topic").folder, "book255");
    EXPECT_EQ(title(index, "BOOK599", "topic").folder, "book599");
    EXPECT_EQ(resource(index, 256).folder, "book256");
    EXPECT_EQ(folder(index, "BOOK599").folder, "book599");
    EXPECT_FALSE(folder(index, "book600").found);
    EXPECT_EQ(index.resourceEntryCount(), 600u);
    EXPECT_EQ(index.booksWithResourcesCount(), 600);

    // A name already in the table still gets its titles, in any case.
    addImage(index, bookOf({"Another"}).build(), "BOOK000");
    // The spelling of the first book stays: "BOOK000" adds its title to the existing "book000"
    // instead of making a second book. It also shows that a book added after prepareLookups() is
    // still found.
    EXPECT_EQ(title(index, "book000", "another").folder, "book000");
}

TEST(ResourceIndex, FolderNamesAreCutTo63Characters) {
    ResourceIndex index;
    // Seven characters over the limit. The name is cut when the entry is stored, but not when a
    // question is asked: 63 characters find the book, in either case of letters, while the full 70
    // do not.
    std::string longName(70, 'n');
    addImage(index, bookOf({"Topic"}, {{5, 0}}).build(), longName);
    EXPECT_EQ(resource(index, 5).folder, std::string(63, 'n'));
    EXPECT_EQ(title(index, std::string(63, 'N'), "topic").folder, std::string(63, 'n'));
    EXPECT_FALSE(title(index, longName, "topic").found);
}

TEST(ResourceIndex, FindBookFolderKnowsOnlyBooksWithResourceEntries) {
    ResourceIndex index;
    addImage(index, bookOf({"Topic"}, {{1, 0}}).build(), "Alpha");
    addImage(index, bookOf({"Topic"}).build(), "beta");
    // The row names entry 7 of a book with one entry, so it is dropped and the book ends up with
    // no resource entry, just like beta.
    addImage(index, bookOf({"Topic"}, {{2, 7}}).build(), "gamma");  // its only row names no entry
    struct Case {
        const char* name;
        const char* folder;
    } cases[] = {{"alpha", "Alpha"}, {"ALPHA", "Alpha"}, {"beta", nullptr}, {"gamma", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        Lookup found = folder(index, c.name);
        EXPECT_EQ(found.found, c.folder != nullptr) << c.name;
        EXPECT_EQ(found.folder, c.folder ? c.folder : "untouched") << c.name;
    }
    std::string name = "aLPHA";
    // Question and output share a string here too, so the name has to be fully used before the
    // folder is written over it.
    EXPECT_TRUE(index.findBookFolder(name, name));
    EXPECT_EQ(name, "Alpha");
    EXPECT_EQ(index.booksWithResourcesCount(), 1);
}

TEST(ResourceIndex, ReleaseEmptiesEverything) {
    ResourceIndex index;
    addImage(index, bookOf({"Topic"}, {{1, 0}}).build(), "book");
    // These two lookups also build the lookup tables. Releasing has to drop those with the data; a
    // table left behind would still point at entries that are gone.
    ASSERT_TRUE(resource(index, 1).found);
    ASSERT_TRUE(title(index, "book", "topic").found);
    index.releaseIndex();
    EXPECT_EQ(index.resourceEntryCount(), 0u);
    EXPECT_EQ(index.booksWithResourcesCount(), 0);
    EXPECT_EQ(index.bookCount(), 0u);
    EXPECT_EQ(index.titleEntryCount(), 0u);
    EXPECT_FALSE(resource(index, 1).found);
    EXPECT_FALSE(title(index, "book", "topic").found);
    EXPECT_FALSE(folder(index, "book").found);
    // The index can be filled again.
    addImage(index, bookOf({"Again"}, {{1, 0}}).build(), "next");
    EXPECT_EQ(resource(index, 1).page, "000_L1_Again");
    EXPECT_EQ(title(index, "next", "again").page, "000_L1_Again");
}

// --- damaged books ----------------------------------------------------------

struct HostileCase {
    // One way to damage a good two-panel book. The function patches the builder, added is the
    // number of resource entries that must survive, and titles the number of titles. It is a plain
    // function pointer, so the lambdas cannot capture anything.
    const char* what;
    void (*damage)(BookBuilder& book);
    unsigned long added;
    size_t titles;
};

// These write over header fields or table rows at a file offset. The ones used below are the TOC
// count at 0x08, the TOC table at 0x12, the resource count at 0x16 and the resource table at 0x18.
void patchU16(BookBuilder& book, uint32_t at, uint16_t value) { book.patch(at, testing::u16Bytes(value)); }
void patchU32(BookBuilder& book, uint32_t at, uint32_t value) { book.patch(at, testing::u32Bytes(value)); }

TEST(ResourceIndex, HostileTablesStayInsideTheFile) {
    // A table that does not fit in the file is dropped whole, not cut to the rows that do fit.
    // Losing the TOC loses everything, as resource rows need its entries; losing the resource
    // table leaves both titles in place.
    const HostileCase cases[] = {
        {"TOC count 65535", [](BookBuilder& b) { patchU16(b, 0x08, 0xFFFF); }, 0, 0},
        {"TOC table past the end", [](BookBuilder& b) { patchU32(b, 0x12, 0xFFFFFFFE); }, 0, 0},
        {"resource count 65535", [](BookBuilder& b) { patchU16(b, 0x16, 0xFFFF); }, 0, 2},
        {"resource table past the end", [](BookBuilder& b) { patchU32(b, 0x18, 0xFFFFFFFC); }, 0, 2},
        {"resource table ends one byte late",
         [](BookBuilder& b) { patchU32(b, 0x18, b.layout.resourceTable + static_cast<uint32_t>(b.extra.size()) + 1); },
         0, 2},
        {"every TOC offset at the last bytes",
         [](BookBuilder& b) {
             // Entry 0 starts one byte before the end, so its fixed bytes do not fit and its
             // resource row is dropped. Entry 1 has exactly three bytes left: it gives a page name
             // for its row but no title, hence 1 and 0.
             uint32_t end = b.layout.extra + static_cast<uint32_t>(b.extra.size());
             patchU32(b, b.layout.tocTable, end - 1);
             patchU32(b, b.layout.tocTable + 4, end - 3);
         },
         1, 0},
        {"TOC entry whose length runs past the end",
         [](BookBuilder& b) {
             // The record has four bytes left but claims 255. Its title is cut to the single byte
             // "T", so both rows and both titles survive.
             uint32_t end = b.layout.extra + static_cast<uint32_t>(b.extra.size());
             patchU32(b, b.layout.tocTable, end - 4);
             b.patch(end - 4, {0xFF, 0x01, 0x00, 'T'});
         },
         2, 2},
        {"window block that runs past the end",
         [](BookBuilder& b) {
             // The flag 0x20 announces a window block, but only one byte follows the fixed part.
             // The entry still yields a page name for its row, while its title is lost, so only
             // "One" is counted.
             uint32_t end = b.layout.extra + static_cast<uint32_t>(b.extra.size());
             patchU32(b, b.layout.tocTable, end - 4);
             b.patch(end - 4, {0xFF, 0x21, 0x00, 0x0B});
         },
         2, 1},
    };
    for (const HostileCase& c : cases) {
        BookBuilder book = bookOf({"Zero", "One"}, {{1, 0}, {2, 1}});
        // Spare bytes at the end of the file give the damage functions room to place records there
        // without touching the real ones.
        book.extra = Bytes(8, 0xFF);
        // Fills in the layout, from which the damage functions work out their offsets; it has to
        // come before them. The build below then produces the image with the patches in it.
        book.build();
        c.damage(book);
        ResourceIndex index;
        EXPECT_EQ(addImage(index, book.build(), "book"), c.added) << c.what;
        EXPECT_EQ(index.titleEntryCount(), c.titles) << c.what;
        std::string folderName, page;
        // The answers are not checked, as they differ from case to case. The calls make the index
        // build its tables from whatever the damaged book left in it.
        index.lookupResource(1, folderName, page);
        index.lookupTitle("book", "Zero", folderName, page);
    }
}

TEST(ResourceIndex, FullTablesOfGarbageAreWalkedSafely) {
    // 65535 TOC offsets and 65535 resource rows that all fit, every value 0xFF.
    BookBuilder book;
    // A table of 65535 entries at 4 bytes each takes 262140 bytes. The 16 spare bytes let the
    // resource table start 8 bytes behind the TOC table and still end inside the file, so neither
    // is refused for its size.
    book.extra = Bytes(4 * 65535 + 16, 0xFF);
    book.build();
    patchU16(book, 0x08, 0xFFFF);
    patchU32(book, 0x12, book.layout.extra);
    patchU16(book, 0x16, 0xFFFF);
    patchU32(book, 0x18, book.layout.extra + 8);
    ResourceIndex index;
    // Every row names entry 0xFFFF, one past the last valid number 65534, and every TOC offset
    // points beyond the file. So nothing is taken, yet the book itself is counted.
    EXPECT_EQ(addImage(index, book.build(), "garbage"), 0u);
    EXPECT_EQ(index.titleEntryCount(), 0u);
    EXPECT_EQ(index.bookCount(), 1u);
}

// --- directories ------------------------------------------------------------

struct CapturedConsole {
    // Declared before console, which is constructed from it: members are initialized in the order
    // of their declaration.
    std::FILE* file = std::tmpfile();
    Console console{file};
    ~CapturedConsole() { std::fclose(file); }
    std::string text() {
        // A stream open for both needs a flush or a seek between writing and reading. Rewinding
        // also makes each call return the whole output from the start.
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
        return out;
    }
};

TEST(ResourceIndex, DirectoryRunPrintsOneLinePerAcceptedBook) {
    TempDir dir;
    testing::writeFile(dir / "alpha.inf", bookOf({"A", "B"}, {{1, 0}, {2, 1}}).build());
    testing::writeFile(dir / "beta.HLP", bookOf({"C"}).build());
    testing::writeFile(dir / "junk.inf", Bytes(50, 'H'));
    // A perfectly good book under a name that is not a book's. It must not be opened as one, which
    // the failed lookup of resource 3 at the end confirms.
    testing::writeFile(dir / "notes.txt", bookOf({"D"}, {{3, 0}}).build());
    CapturedConsole out;
    ResourceIndex index;
    EXPECT_EQ(index.indexBookDirectory(dir.path(), 0, out.console), 2);
    std::string text = out.text();
    EXPECT_NE(text.find("  alpha             2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  beta              0\n"), std::string::npos) << text;
    // Both lines have the same length, so the total shows that nothing else was printed, neither a
    // line for the junk file nor a summary.
    EXPECT_EQ(text.size(), 2 * std::string("  alpha             2\n").size()) << text;
    EXPECT_EQ(index.resourceEntryCount(), 2u);
    EXPECT_EQ(index.booksWithResourcesCount(), 1);
    EXPECT_FALSE(resource(index, 3).found);
}

// Books read on several threads are added in the order one thread adds
// them: the same lines, and the same answer to every lookup, the first book
// with a resource number and a name met twice included.
TEST(ResourceIndex, DirectoryReadOnThreadsIndexesAsOneThreadDoes) {
    TempDir dir;
    const int bookCount = 24;
    for (int n = 0; n < bookCount; ++n) {
        std::vector<std::string> titles;
        std::vector<testing::ResourceSpec> rows;
        // Book n gets n % 7 + 1 panels, and the numbers overlap between books: 112 is defined by
        // book3 (9 + 3) and by book4 (12 + 0). Which of them answers depends on the order of
        // adding, so a mix-up between threads would show.
        for (int i = 0; i <= n % 7; ++i) {
            titles.push_back("Panel " + std::to_string(i) + " of " + std::to_string(n));
            rows.push_back({static_cast<uint16_t>(100 + (n * 3 + i) % 40), static_cast<uint16_t>(i)});
        }
        testing::writeFile(dir / ("book" + std::to_string(n) + ".inf"), bookOf(titles, rows).build());
    }
    // Differs from book3.inf only in case, so both files share one book name in the index. The
    // accepted count below includes both, which needs a file system that tells the two names
    // apart.
    testing::writeFile(dir / "BOOK3.INF", bookOf({"Shadow", "Panel 0 of 3"}, {{101, 1}}).build());
    testing::writeFile(dir / "junk.inf", Bytes(50, 'H'));
    auto indexWith = [&](unsigned threads, ResourceIndex& index) {
        CapturedConsole out;
        EXPECT_EQ(index.indexBookDirectory(dir.path(), 0, out.console, threads), bookCount + 1);
        return out.text();
    };
    ResourceIndex one;
    const std::string lines = indexWith(1, one);
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        ResourceIndex several;
        EXPECT_EQ(indexWith(threads, several), lines);
        EXPECT_EQ(several.resourceEntryCount(), one.resourceEntryCount());
        EXPECT_EQ(several.booksWithResourcesCount(), one.booksWithResourcesCount());
        EXPECT_EQ(several.titleEntryCount(), one.titleEntryCount());
        EXPECT_EQ(several.bookCount(), one.bookCount());
        one.prepareLookups();
        several.prepareLookups();
        // The books use numbers from 100 to 139; the range goes a little beyond on both sides so
        // that misses are compared as well.
        for (unsigned number = 95; number < 145; ++number) {
            Lookup a = resource(one, number), b = resource(several, number);
            EXPECT_EQ(b.found, a.found) << number;
            EXPECT_EQ(b.folder + "/" + b.page, a.folder + "/" + a.page) << number;
        }
        for (int n = 0; n < bookCount; ++n) {
            const std::string book = "book" + std::to_string(n);
            for (const std::string& text : {"Panel 0 of " + std::to_string(n), std::string("Shadow")}) {
                Lookup a = title(one, book, text), b = title(several, book, text);
                EXPECT_EQ(b.found, a.found) << book << " " << text;
                EXPECT_EQ(b.folder + "/" + b.page, a.folder + "/" + a.page) << book << " " << text;
            }
        }
    }
}

// Parts kept from an earlier indexing stand for their books: an index made
// from them is the one made from the books, whatever the books now hold.
TEST(ResourceIndex, KeptPartsStandForTheirBooks) {
    class Keeper : public ResourceIndex::PartKeeper {
    public:
        // Kept parts by path of the book. While serve is false the keeper only collects, so the
        // run reads every book.
        std::map<std::string, std::string> parts;
        bool serve = false;
        const std::string* keptPart(const std::string& path) const override {
            // The returned pointer leads into the map. Adding other paths does not move it, as
            // std::map keeps its nodes in place.
            auto found = parts.find(path);
            return serve && found != parts.end() ? &found->second : nullptr;
        }
        void keep(const std::string& path, std::string part) override {
            // Parts arrive on the threads that read the books, so two of them may be stored at the
            // same time when the run uses more than one.
            std::lock_guard<std::mutex> lock(mutex);
            parts[path] = std::move(part);
        }
        std::mutex mutex;
    };
    TempDir dir;
    // The comma, the colon and the bytes above 0x7F have to survive the way through the kept text
    // unchanged.
    testing::writeFile(dir / "a.inf", bookOf({"Alpha one", "Alpha, two: \xE9t\xE9"}, {{7, 1}, {8, 0}}).build());
    testing::writeFile(dir / "b.hlp", bookOf({"Beta"}, {}).build());
    testing::writeFile(dir / "junk.inf", Bytes(50, 'H'));
    for (unsigned threads : {1u, 2u}) {
        Keeper keeper;
        ResourceIndex fromBooks;
        CapturedConsole first;
        ASSERT_EQ(fromBooks.indexBookDirectory(dir.path(), 0, first.console, threads, {}, &keeper), 2);
        // Three parts for two books: that junk.inf is no book is kept as well, which spares a
        // later run from reading it again.
        EXPECT_EQ(keeper.parts.size(), 3u);
        // The books change; the kept parts are served instead.
        TempDir changed;
        // None of the new files starts with "HS", so reading any of them would refuse it. The two
        // books accepted below can therefore only come from the kept parts.
        for (const char* name : {"a.inf", "b.hlp", "junk.inf"}) testing::writeFile(changed / name, Bytes(120, 'x'));
        Keeper moved;
        // Parts are kept by full path, so the old directory is replaced by the new one and the
        // rest of the path stays as it is.
        for (const auto& [path, part] : keeper.parts)
            moved.parts[changed.path() + path.substr(dir.path().size())] = part;
        moved.serve = true;
        ResourceIndex fromParts;
        CapturedConsole second;
        ASSERT_EQ(fromParts.indexBookDirectory(changed.path(), 0, second.console, threads, {}, &moved), 2);
        EXPECT_EQ(second.text(), first.text());
        EXPECT_EQ(fromParts.contentDigest(), fromBooks.contentDigest());
        // A damaged part is read from its book instead.
        moved.parts.begin()->second += "x";
        ResourceIndex again;
        CapturedConsole third;
        EXPECT_EQ(again.indexBookDirectory(changed.path(), 0, third.console, threads, {}, &moved), 1);
    }
}

TEST(ResourceIndex, DirectoryThatCannotBeSearchedGivesMinusOne) {
    TempDir empty;
    TempDir withText;
    testing::writeFile(withText / "readme.txt", Bytes(10, 'r'));
    CapturedConsole out;
    ResourceIndex index;
    // An empty directory counts as one that cannot be searched, while one that holds only a text
    // file gives 0: a plain file was there, just no book.
    EXPECT_EQ(index.indexBookDirectory(empty.path(), 0, out.console), -1);
    EXPECT_EQ(index.indexBookDirectory(empty / "missing", 0, out.console), -1);
    EXPECT_EQ(index.indexBookDirectory("", 0, out.console), -1);
    EXPECT_EQ(index.indexBookDirectory(withText.path(), 0, out.console), 0);
    EXPECT_EQ(out.text(), "");
}

// --- links between converted books ------------------------------------------

Bytes textBytes(uint8_t first, const std::string& text) {
    // Puts one byte in front of a text, the form in which the launch link below takes its
    // argument.
    Bytes bytes{first};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// A book whose first panel refers to the sibling book three ways: by resource
// number, by a help viewer launch with a panel title, and by database name.
Bytes linkingBook(uint16_t ownResource, uint16_t siblingResource, const std::string& siblingDatabase,
                  const std::string& siblingTopic, const std::string& targetTitle) {
    BookBuilder book;
    book.addDatabase(siblingDatabase);
    // The three links are written in the order number, launch, database, and the conversion test
    // expects them on the page in that same order.
    testing::SlotWriter s = book.slot();
    s.escape(0x1D, testing::u16Bytes(siblingResource)).word("byNumber").escape(0x08);
    s.escape(0x10, textBytes(0, "view " + siblingTopic)).word("byLaunch").escape(0x08);
    s.escape(0x1F, {0, 3, 'r', 'i', 'd'}).word("byDatabase").escape(0x08);
    book.addPanel("Start", 1, {s.add()});
    // The target is entry 1, hidden and at level 2, so its page name starts with 001_L2H_. The
    // book's own resource number leads to it too, which is why the first two links of the sibling
    // end at the same page.
    book.addPanel(targetTitle, 2, {}, true);
    book.addResource(ownResource, 1);
    return book.build();
}

std::vector<std::string> externalLinks(const std::string& html) {
    std::vector<std::string> links;
    // Static, so the expression is compiled once for all calls. Its only group is the address, and
    // the matches come in the order of the page.
    static const std::regex anchor("<A CLASS=\"extlink\" HREF=\"([^\"]*)\"");
    for (std::sregex_iterator it(html.begin(), html.end(), anchor), end; it != end; ++it)
        links.push_back((*it)[1].str());
    return links;
}

TEST(ResourceIndexConversion, BooksOfOneDirectoryLinkIntoEachOther) {
    TempDir in;
    // 0x82 is e-acute in code pages 850 and 437: page names reduce it to 'e'.
    testing::writeFile(in / "alpha.inf", linkingBook(100, 500, "BETA.INF", "beta Beta Topic \x82", "Alpha Target"));
    testing::writeFile(in / "beta.inf", linkingBook(500, 100, "Alpha.inf", "alpha alpha target", "Beta Topic \x82"));
    TempDir out;
    testing::RunResult run = testing::runTolvane({in.path(), out.path()});
    ASSERT_EQ(run.exitCode, 0) << run.console;
    EXPECT_NE(run.console.find("  2 files, 2 with a resource table, 2 entries\n"), std::string::npos) << run.console;

    struct Case {
        const char* book;
        std::vector<std::string> links;
    } cases[] = {
        {"alpha", {"../beta/001_L2H_BetaTopice.html", "../beta/001_L2H_BetaTopice.html", "../beta/beta.html"}},
        {"beta", {"../alpha/001_L2H_AlphaTarget.html", "../alpha/001_L2H_AlphaTarget.html", "../alpha/alpha.html"}},
    };
    for (const Case& c : cases) {
        std::string folder = out / c.book;
        // The start page is found by its prefix, because only its number and level matter here.
        std::vector<std::string> pages = testing::listFolder(folder);
        auto start = std::find_if(pages.begin(), pages.end(),
                                  [](const std::string& name) { return name.rfind("000_L1_", 0) == 0; });
        ASSERT_NE(start, pages.end()) << c.book;
        std::vector<std::string> links = externalLinks(testing::readFile(folder + "/" + *start));
        EXPECT_EQ(links, c.links) << c.book;
        // The links are relative to the page, so they are followed from the folder of the book;
        // this proves that the names built by the index are those of files the other conversion
        // really wrote.
        for (const std::string& link : links) EXPECT_TRUE(testing::fileExists(folder + "/" + link)) << link;
    }
}

// The name an e-book gives a book that a link leads into: its header's
// title, else its first titled entry, else its file name.
TEST(ResourceIndex, KnowsTheTitleOfEveryBookWithContents) {
    TempDir dir;
    BookBuilder titled = bookOf({"Topic"});
    titled.title = "Guide & Reference";
    // The first entry has no title and is passed over in favour of the second.
    BookBuilder helpBook = bookOf({"", "Icon Editor Help"});
    helpBook.title = "";
    // A title of a single space counts as none, like the empty one, so the file name is all that
    // is left.
    BookBuilder untitled = bookOf({"", " "});
    untitled.title = "";
    testing::writeFile(dir / "guide.inf", titled.build());
    testing::writeFile(dir / "iconedit.hlp", helpBook.build());
    testing::writeFile(dir / "blank.hlp", untitled.build());
    ResourceIndex index;
    CapturedConsole out;
    ASSERT_EQ(index.indexBookDirectory(dir.path(), 0, out.console), 3);
    struct Case {
        const char* folder;
        const char* title;
    } cases[] = {{"guide", "Guide &amp; Reference"},
                 {"ICONEDIT", "Icon Editor Help"},
                 {"blank", "blank.hlp"},
                 {"other", nullptr}};
    for (const Case& c : cases) {
        std::string title = "untouched";
        EXPECT_EQ(index.bookTitle(c.folder, title), c.title != nullptr) << c.folder;
        EXPECT_EQ(title, c.title ? c.title : "untouched") << c.folder;
    }
}

}  // namespace
}  // namespace tolvane
