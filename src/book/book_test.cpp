/*
 * Builds small books in memory with BookBuilder, loads them through LoadedBook and checks the
 * tables that come out. Positions are compared with the offsets in the builder's layout, which is
 * read only after build(). Damage is made by patching bytes of the finished image, and the warning
 * count in the log shows whether loading noticed it. The signature test hands raw bytes to
 * hasBookSignature and loads nothing.
 */
#include "book/book.h"

#include <gtest/gtest.h>

#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::LoadedBook;

TEST(BookTables, DictionaryLengthZeroOrOneGivesAnEmptyWord) {
    BookBuilder builder;
    builder.addRawDictionaryEntry(0, {});
    builder.addRawDictionaryEntry(1, {});
    builder.addWord("next");
    LoadedBook loaded(builder.build());
    // The empty entries keep their places: dropping them would shift "next" from index 2 to 0.
    ASSERT_EQ(loaded.book.words.size(), 3u);
    EXPECT_EQ(loaded.book.words[0], "");
    EXPECT_EQ(loaded.book.words[1], "");
    EXPECT_EQ(loaded.book.words[2], "next");
    EXPECT_EQ(loaded.log.stats.warnings, 0u);
}

TEST(BookTables, HeaderFieldsAndFullTitle) {
    BookBuilder builder;
    builder.title = std::string(48, 'T');
    builder.addPanel("One", 1, {builder.slot().word("x").add()});
    LoadedBook loaded(builder.build());
    // The title is compared as a C string, so a terminator must follow the 48th character.
    EXPECT_EQ(std::string(loaded.book.title), std::string(48, 'T'));
    EXPECT_EQ(loaded.book.header.tocCount, 1);
    EXPECT_EQ(loaded.book.header.slotCount, 1);
    EXPECT_EQ(loaded.book.slots[0], builder.layout.slotOffsets[0]);
    EXPECT_EQ(loaded.book.tocEntries[0], builder.layout.tocOffsets[0]);
}

// Each table that lies partly outside the file keeps what fits, leaves the
// rest empty and is reported once; the other tables are untouched.
TEST(BookTables, TablesOutsideTheFileAreCutAndReportedOnce) {
    BookBuilder builder;
    // Each panel brings a word and a slot of its own, so all three tables should hold five
    // entries.
    for (int n = 0; n < 5; ++n) builder.addPanel("P", 1, {builder.slot().word("w" + std::to_string(n)).add()});
    Bytes image = builder.build();
    uint32_t end = static_cast<uint32_t>(image.size());
    enum Table { dictionary, slots, toc };
    struct Case {
        Table table;
        uint32_t headerOffset;
        uint32_t value;
        size_t kept;
    } cases[] = {
        {slots, 0x40, end - 8, 2},  // two offsets fit
        {toc, 0x12, end - 12, 3},   // three offsets fit
        {dictionary, 0x4a, end + 100, 0},
    };
    for (const Case& c : cases) {
        Bytes damaged = image;
        // Low byte first, the order in which ByteReader::u32 puts the value together.
        for (size_t k = 0; k < 4; ++k) damaged[c.headerOffset + k] = static_cast<uint8_t>(c.value >> (8 * k));
        LoadedBook loaded(damaged);
        EXPECT_EQ(loaded.log.stats.warnings, 1u) << c.table;
        size_t words = 0, slotCount = 0, tocCount = 0;
        for (auto w : loaded.book.words) words += !w.empty();
        for (auto s : loaded.book.slots) slotCount += s != missingPosition;
        for (auto t : loaded.book.tocEntries) tocCount += t != missingPosition;
        EXPECT_EQ(c.table == dictionary ? c.kept : 5u, words) << c.table;
        // The expected count comes first in EXPECT_GE, so it is an upper limit: with the slot
        // table moved to end - 8, at most 8 / 4 = 2 positions may be set.
        EXPECT_GE(c.table == slots ? c.kept : 5u, slotCount) << c.table;
        EXPECT_GE(c.table == toc ? c.kept : 5u, tocCount) << c.table;
        // A cut slot table keeps its full length, with missingPosition where nothing could be
        // read, so slot numbers stay valid as indexes.
        EXPECT_EQ(loaded.book.slots.size(), 5u);
        // Entries whose offsets lie outside the file are dropped: each would be a page.
        EXPECT_EQ(loaded.book.tocEntries.size(), c.table == toc ? c.kept : 5u);
    }
}

TEST(BookSignature, NeedsHsAndAWholeHeader) {
    Bytes image = BookBuilder().build();
    EXPECT_TRUE(hasBookSignature(image));
    Bytes shortImage(image.begin(), image.begin() + infHeaderSize - 1);
    EXPECT_FALSE(hasBookSignature(shortImage));
    // Only byte 0 differs from the image accepted above, so it alone decides the result.
    image[0] = 'h';
    EXPECT_FALSE(hasBookSignature(image));
}

}  // namespace
}  // namespace tolvane
