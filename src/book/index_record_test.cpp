/*
 * Checks how readIndexRecord splits an index record into sort key and term, and which records it
 * refuses. Two of the tests assemble small books with BookBuilder, load them through LoadedBook
 * and read the index table where the builder's layout places it. The compiled books are walked
 * from disk instead, each offset being the one before plus the size of the record just read, so a
 * single wrong size would throw off the rest of the walk.
 */
#include "book/index_record.h"

#include <gtest/gtest.h>

#include "conversion_fixture.h"
#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::IndexEntrySpec;
using testing::LoadedBook;

// The spec goes to the builder; term, sortKey and overruns are what the reader must give back.
// Level, global flag and TOC number are compared with the spec itself.
struct RecordCase {
    const char* name;
    IndexEntrySpec spec;
    std::string_view term, sortKey;
    bool overruns;
};

// The term alone, whatever is stored before it; the record's size takes in
// the key and the values behind the text, so the next record is found.
TEST(IndexRecord, TakesTheTermAloneAndStepsOverKeyAndValues) {
    // With the length overridden to 9, the stored text is the bytes 9, k, a, b, c: nine runs past
    // the four that follow, so the term is those four, "kabc". A key that fills the text leaves no
    // term and counts as an overrun too. Without the flag, 5 before "abc" cannot be a key length,
    // and 2 would make a key of 0x01 and "a", which is not printable.
    const RecordCase cases[] = {
        {"plain", {.level = 2, .global = true, .toc = 7, .text = "Exit"}, "Exit", "", false},
        {"katakana key",
         {.level = 1, .toc = 3, .text = "\x8C\xDA\x8B\x71\x96\xBC", .sortKey = "\xBA\xB7\xAC\xB8\xD2\xB2"},
         "\x8C\xDA\x8B\x71\x96\xBC",
         "\xBA\xB7\xAC\xB8\xD2\xB2",
         false},
        {"romaji key and values",
         {.level = 1, .text = "\x8A\x54\x90\xE0", .extraValues = {1, 2}, .sortKey = "gaisetsu"},
         "\x8A\x54\x90\xE0",
         "gaisetsu",
         false},
        {"key length past the text",
         {.level = 1, .text = "abc", .sortKey = "k", .keyLengthOverride = 9},
         "kabc",
         "",
         true},
        {"key filling the text", {.level = 1, .text = "", .sortKey = "key"}, "key", "", true},
        {"key flag without a key: the length byte alone",
         {.level = 1, .text = "", .keyLengthOverride = 0},
         "",
         "",
         true},
        {"key without the flag, as wipfc writes it",
         {.level = 0, .toc = 3, .text = "Sorted first", .sortKey = "aaa", .keyFlag = false},
         "Sorted first",
         "aaa",
         false},
        {"without the flag, a low byte that leaves no term is text",
         {.level = 1,
          .text = "\x05"
                  "abc"},
         "\x05"
         "abc",
         "",
         false},
        {"without the flag, a key must be printable",
         {.level = 1,
          .text = "\x02\x01"
                  "abc"},
         "\x02\x01"
         "abc",
         "",
         false},
    };
    for (const RecordCase& c : cases) {
        BookBuilder builder;
        builder.addPanel("A", 1, {});
        builder.addIndexEntry(c.spec);
        // A second record right behind the one under test: it reads as "next" only if the first
        // record's size is exact.
        builder.addIndexEntry({.level = 1, .text = "next"});
        LoadedBook loaded(builder.build());
        ByteReader image = loaded.book.reader();
        uint64_t end = uint64_t{builder.layout.indexTable} + builder.layout.indexSize;
        IndexRecord record;
        ASSERT_EQ(readIndexRecord(image, builder.layout.indexTable, end, record), IndexRecordRead::whole) << c.name;
        EXPECT_EQ(record.term, c.term) << c.name;
        EXPECT_EQ(record.sortKey, c.sortKey) << c.name;
        EXPECT_EQ(record.sortKeyOverruns, c.overruns) << c.name;
        EXPECT_EQ(record.level(), c.spec.level) << c.name;
        EXPECT_EQ(record.global(), c.spec.global) << c.name;
        EXPECT_EQ(record.toc, c.spec.toc) << c.name;

        IndexRecord next;
        ASSERT_EQ(readIndexRecord(image, builder.layout.indexTable + record.size, end, next), IndexRecordRead::whole)
            << c.name;
        EXPECT_EQ(next.term, "next") << c.name;
        // The two sizes must also add up to the end of the table, which checks the size of the
        // second record as well.
        EXPECT_EQ(builder.layout.indexTable + record.size + next.size, end) << c.name;
    }
}

// A record is read only where it lies whole inside the table and the file.
TEST(IndexRecord, RefusesRecordsThatDoNotFit) {
    BookBuilder builder;
    builder.addPanel("A", 1, {});
    builder.addIndexEntry({.level = 1, .text = "abc", .extraValues = {5}});
    LoadedBook loaded(builder.build());
    ByteReader image = loaded.book.reader();
    const uint64_t start = builder.layout.indexTable;
    const uint64_t size = builder.layout.indexSize;  // 5 + 3 + 4
    IndexRecord record;
    // One byte short of the five-byte header.
    EXPECT_EQ(readIndexRecord(image, start, start + 4, record), IndexRecordRead::tableEnds);
    // Eleven of the twelve bytes: the text fits, but the last byte of the value behind it does
    // not.
    EXPECT_EQ(readIndexRecord(image, start, start + size - 1, record), IndexRecordRead::runsPastTable);
    // The header and one of the three text characters.
    EXPECT_EQ(readIndexRecord(image, start, start + 6, record), IndexRecordRead::runsPastTable);
    // The table claims to go on 100 bytes past the file, yet only three bytes are there, so the
    // file's end has to count as well.
    EXPECT_EQ(readIndexRecord(image, image.size() - 3, image.size() + 100, record), IndexRecordRead::tableEnds);
    ByteReader cut(image.data(), start + 7);  // a file that ends inside the text
    EXPECT_EQ(readIndexRecord(cut, start, start + size, record), IndexRecordRead::runsPastTable);
    // Overwrites the length byte in the loaded image, so it has to come after the reads above,
    // which need the length 3.
    loaded.book.image[start] = 0;
    EXPECT_EQ(readIndexRecord(loaded.book.reader(), start, start + size, record), IndexRecordRead::emptyText);
}

// Two compiled books store sort keys: alpref.inf (IBM's compiler, flag 0x80:
// ".8086 assembler directive" under the key "086") and ipfindex.inf (wipfc,
// from ":i1 sortkey='aaa'.", without the flag). No term keeps its key.
TEST(IndexRecord, CompiledBooksKeepTheirKeysApart) {
    const struct {
        const char* path;
        size_t records, keyed;
        std::string_view key, term;
    } books[] = {
        {"os2tk45-book/alpref.inf", 342, 146, "086", ".8086 assembler directive"},
        {"ipf-compiled/ipfindex.inf", 23, 3, "aaa", "Sorted first (sort key aaa)"},
    };
    for (const auto& b : books) {
#ifdef TOLVANE_SOURCE_DIR
        std::string file = testing::readFile(std::string(TOLVANE_SOURCE_DIR) + "/../shared/books/" + b.path);
#else
        std::string file;
#endif
        // The size check comes before the header fields are read. GTEST_SKIP returns from the
        // whole test, so the first book not found also ends the loop.
        if (file.size() < infHeaderSize) GTEST_SKIP() << b.path << " not found";
        ByteReader image(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        uint64_t offset = image.u32(0x24);
        const uint64_t end = offset + image.u32(0x28);
        size_t records = 0, keyed = 0;
        bool found = false;
        IndexRecord record;
        // Stops at the first result other than whole, be it the regular end of the table or a
        // record that does not fit; the comparison of offset with end below tells the two apart.
        for (; readIndexRecord(image, offset, end, record) == IndexRecordRead::whole; offset += record.size) {
            ++records;
            EXPECT_FALSE(record.sortKeyOverruns) << b.path << " " << records;
            ASSERT_FALSE(record.term.empty()) << b.path << " " << records;
            // A control byte in front would be a key length left in the term. The cast keeps bytes
            // from 0x80 up from comparing as negative where char is signed.
            EXPECT_GE(static_cast<uint8_t>(record.term[0]), 0x20) << b.path << " " << records;
            if (record.sortKey.empty()) continue;
            ++keyed;
            // Key and term must match in the same record.
            found = found || (record.sortKey == b.key && record.term == b.term);
        }
        EXPECT_EQ(offset, end) << b.path;
        EXPECT_EQ(records, b.records) << b.path;
        EXPECT_EQ(keyed, b.keyed) << b.path;
        EXPECT_TRUE(found) << b.path;
    }
}

}  // namespace
}  // namespace tolvane
