/*
 * Checks the page names, the decoding of TOC entries and the wording of window blocks, on whole
 * and on cut input. Page names and window blocks are tested by direct calls on literal data. The
 * decoding tests assemble a book with BookBuilder, load it through LoadedBook and compare the
 * resulting entry; those with a damaged record also pass in the log, to see that exactly one
 * warning is written.
 */
#include "book/toc_entry.h"

#include <gtest/gtest.h>

#include "loaded_book.h"
#include "text/code_page.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::LoadedBook;
using testing::TocSpec;

TEST(PageName, FollowsTheOneRuleForPanelFiles) {
    CodePage cp;
    // The 45 letters "a" are cut to 40; the spaced alphabet keeps 26 small letters and 14
    // capitals, up to N, because blanks are dropped before counting. Splitting the literal after
    // \x9a ends the hex escape, which would otherwise take in the "be" of the next word.
    struct Case {
        size_t entry;
        int level;
        bool hidden;
        std::string title;
        std::string expected;
    } cases[] = {
        {5, 2, false, "Getting started (part 1)!", "005_L2_Gettingstartedpart1!"},
        {12, 1, true, "Index", "012_L1H_Index"},
        {7, 3, false, ".<>?*|+=-:;,/[]()\\\"'#%&{}^~` ", "007_L3_"},
        {1, 1, false, std::string(45, 'a') + "bc", "001_L1_" + std::string(40, 'a')},
        {2, 1, false, "a b c d e f g h i j k l m n o p q r s t u v w x y z A B C D E F G H I J K L M N O P",
         "002_L1_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"},
        {1234, 4, false, "Big", "1234_L4_Big"},
        {3, 1, false,
         "\x9a"
         "bersicht \xe1",
         "003_L1_Ubersichts"},
        {4, 1, false, "under_score", "004_L1_under_score"},
    };
    for (const Case& c : cases) {
        char name[260];
        buildPageName(cp, c.entry, c.level, c.hidden, c.title.c_str(), name, sizeof name);
        EXPECT_EQ(std::string(name), c.expected) << c.title;
    }
}

// A name longer than the room given is cut, and always terminated.
TEST(PageName, IsCutToTheRoomGiven) {
    CodePage cp;
    char name[8];
    // The whole name would be "65535_L15H_Title"; eight bytes hold seven characters and the
    // terminator.
    buildPageName(cp, 65535, 15, true, "Title", name, sizeof name);
    EXPECT_EQ(std::string(name), "65535_L");
    // Starts as 'x' so that the written terminator shows.
    char one[1] = {'x'};
    buildPageName(cp, 1, 1, false, "Title", one, sizeof one);
    EXPECT_EQ(one[0], '\0');
}

TEST(TocEntryDecoding, FieldsTitleAndSlots) {
    BookBuilder builder;
    TocSpec spec;
    spec.level = 3;
    spec.hidden = true;
    spec.hasChildren = true;
    spec.slots = {builder.slot().word("x").add(), builder.slot().word("y").add()};
    spec.title = "Say \"hi\" & <go>";
    builder.addToc(spec);
    LoadedBook loaded(builder.build());
    TocEntry entry;
    CodePage cp;
    EXPECT_EQ(decodeTocEntry(loaded.book, cp, 0, entry), builder.layout.tocOffsets[0]);
    EXPECT_EQ(entry.level, 3);
    EXPECT_TRUE(entry.hidden);
    EXPECT_TRUE(entry.hasChildren);
    EXPECT_FALSE(entry.extended);
    EXPECT_EQ(entry.slotCount, 2);
    EXPECT_EQ(std::string(entry.rawTitle), spec.title);
    EXPECT_EQ(std::string(entry.title), "Say &quot;hi&quot; &amp; &lt;go&gt;");
    // The quotes, the blanks, the ampersand and the angle brackets are all dropped, and the name
    // comes from the raw title, so nothing of the entities appears in it.
    EXPECT_EQ(std::string(entry.pageName), "000_L3H_Sayhigo");
    // Slot numbers take two bytes each, so the second, slot 1, lies two bytes into the list.
    EXPECT_EQ(loaded.book.reader().u16(entry.slotList + 2), 1);
}

TEST(TocEntryDecoding, SlotsFillingTheWholeEntryLeaveAnEmptyTitle) {
    BookBuilder builder;
    // With no title the slot list ends just where the record does: nothing is left over, yet
    // nothing is missing either.
    builder.addPanel("", 2, {builder.slot().word("x").add()});
    LoadedBook loaded(builder.build());
    TocEntry entry;
    CodePage cp;
    decodeTocEntry(loaded.book, cp, 0, entry);
    EXPECT_EQ(std::string(entry.rawTitle), "");
    EXPECT_EQ(std::string(entry.pageName), "000_L2_");
}

TEST(TocEntryDecoding, EntryShorterThanItsSlotListIsCutAndReported) {
    BookBuilder builder;
    TocSpec spec;
    spec.slots = {builder.slot().word("a").add(), builder.slot().word("b").add(), builder.slot().word("c").add()};
    spec.title = "T";
    spec.lengthOverride = 3 + 2 * 2;  // room for two of the three slot numbers
    builder.addToc(spec);
    LoadedBook loaded(builder.build());
    TocEntry entry;
    CodePage cp;
    TocDecodeOptions options;
    options.log = &loaded.log;
    decodeTocEntry(loaded.book, cp, 0, entry, options);
    // Seven bytes less the three of the header leave four, room for two slot numbers. The stored
    // count of three already runs past the end, so the title stays empty although the spec has
    // one.
    EXPECT_EQ(entry.slotCount, 2);
    EXPECT_EQ(std::string(entry.rawTitle), "");
    EXPECT_EQ(loaded.log.stats.warnings, 1u);
}

TEST(TocEntryDecoding, EntryAtTheEndOfTheFileReadsNothingBeyondIt) {
    BookBuilder builder;
    builder.addPanel("Title at the end", 1, {});
    Bytes image = builder.build();
    // Move the TOC entry's record to the last two bytes of the file.
    uint32_t at = static_cast<uint32_t>(image.size() - 2);
    // Overwrites the first position in the TOC table, four bytes with the lowest first.
    for (size_t k = 0; k < 4; ++k) image[builder.layout.tocTable + k] = static_cast<uint8_t>(at >> (8 * k));
    LoadedBook loaded(image);
    TocEntry entry;
    CodePage cp;
    TocDecodeOptions options;
    options.log = &loaded.log;
    decodeTocEntry(loaded.book, cp, 0, entry, options);
    // Two bytes cannot hold the three-byte record header, so the record is refused as a whole and
    // the entry keeps its defaults.
    EXPECT_EQ(entry.slotCount, 0);
    EXPECT_EQ(loaded.log.stats.warnings, 1u);
}

TEST(WindowDescription, PositionSizeAndGroup) {
    std::string text, comment;
    // 0x43 is AUTO (0x40) with a position (0x01) and a size (0x02). The position's units 0x11 make
    // both values percentages; the size's units 0x44 make both named places, and 0x10 is CENTER on
    // either axis.
    const Bytes block = {0x43, 0x00, 0x11, 50, 0, 25, 0, 0x44, 0x10, 0, 0x10, 0};
    EXPECT_TRUE(describeWindow(text, block.data(), block.size(), comment));
    EXPECT_EQ(text, " AUTO XPOS=50% YPOS=25% WIDTH=CENTER HEIGHT=CENTER");
    EXPECT_EQ(comment, "<!-- extra bytes: 43 00 11 32 00 19 00 44 10 00 10 00 -->");

    std::string flags, unused;
    // 0x84 is SPLIT and VIEWPORT, 0x06 DEPENDENT and a group. With no position or size the group
    // number follows the flags directly: 0x1234 is 4660.
    const Bytes keywords = {0x84, 0x06, 0x34, 0x12};
    EXPECT_FALSE(describeWindow(flags, keywords.data(), keywords.size(), unused));
    EXPECT_EQ(flags, " SPLIT VIEWPORT DEPENDENT GROUP=4660");

    // Without bytes the comment must keep its old content, not become an empty dump.
    std::string none, untouched = "keep";
    EXPECT_FALSE(describeWindow(none, nullptr, 0, untouched));
    EXPECT_EQ(none, "");
    EXPECT_EQ(untouched, "keep");

    std::string placements, c3;
    const Bytes places = {0x01, 0x00, 0x00, 0x13, 0, 0x1C, 0};  // unit flags 0: neither placement nor percentage
    describeWindow(placements, places.data(), places.size(), c3);
    EXPECT_EQ(placements, "");
}

TEST(WindowDescription, ShortBlockReadsOnlyWhatIsThere) {
    std::string text, comment;
    const Bytes block = {0x03, 0x04};  // announces position, size and group without their bytes
    describeWindow(text, block.data(), block.size(), comment);
    // Each announced part fails its own length check, so neither a percentage of 0 nor GROUP=0
    // appears.
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace tolvane
