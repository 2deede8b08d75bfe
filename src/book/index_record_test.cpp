#include "book/index_record.h"

#include <gtest/gtest.h>

#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::IndexEntrySpec;
using testing::LoadedBook;

struct RecordCase {
    const char* name;
    IndexEntrySpec spec;
    std::string_view term, sortKey;
    bool overruns;
};

// The term alone, whatever is stored before it; the record's size takes in
// the key and the values behind the text, so the next record is found.
TEST(IndexRecord, TakesTheTermAloneAndStepsOverKeyAndValues) {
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
        {"a low first byte without the key flag is text",
         {.level = 1,
          .text = "\x03"
                  "abcdef"},
         "\x03"
         "abcdef",
         "",
         false},
    };
    for (const RecordCase& c : cases) {
        BookBuilder builder;
        builder.addPanel("A", 1, {});
        builder.addIndexEntry(c.spec);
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
    EXPECT_EQ(readIndexRecord(image, start, start + 4, record), IndexRecordRead::tableEnds);
    EXPECT_EQ(readIndexRecord(image, start, start + size - 1, record), IndexRecordRead::runsPastTable);
    EXPECT_EQ(readIndexRecord(image, start, start + 6, record), IndexRecordRead::runsPastTable);
    EXPECT_EQ(readIndexRecord(image, image.size() - 3, image.size() + 100, record), IndexRecordRead::tableEnds);
    ByteReader cut(image.data(), start + 7);  // a file that ends inside the text
    EXPECT_EQ(readIndexRecord(cut, start, start + size, record), IndexRecordRead::runsPastTable);
    loaded.book.image[start] = 0;
    EXPECT_EQ(readIndexRecord(loaded.book.reader(), start, start + size, record), IndexRecordRead::emptyText);
}

}  // namespace
}  // namespace tolvane
