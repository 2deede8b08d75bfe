#include "site/word_index.h"

#include <gtest/gtest.h>

#include "site/reading_site.h"

namespace tolvane {
namespace {

ReadingBook bookOf(const std::vector<std::pair<std::string, std::string>>& titledBodies) {
    ReadingBook book;
    for (size_t i = 0; i < titledBodies.size(); ++i) {
        book.entries.push_back({"00" + std::to_string(i) + "_L1_x", titledBodies[i].first, 1, -1, true});
        book.addBody(titledBodies[i].second);
    }
    return book;
}

std::string itemsOf(const BookWordIndex& index, const std::string& word) {
    for (const auto& [w, items] : index.words)
        if (w == word) return items;
    return "(none)";
}

// Entries in rising order, each as the step from the one before in base 36;
// ".code" unless the word stands once in the text only: its count, plus 64
// in the title, 128 in an index term, 256 for a title of this word alone.
TEST(WordIndex, WordsCarryTheirEntriesCountsAndWhereTheyStand) {
    std::vector<std::pair<std::string, std::string>> panels(40, {"Filler", "nothing"});
    panels[0] = {"WM_COMMAND", "<P>The WM_COMMAND message. wm_command again."};
    panels[1] = {"Window &amp; more", "A window, a <B>Window</B>."};
    panels[39] = {"Last", "window"};
    ReadingBook book = bookOf(panels);
    book.terms = {{1, "windows"}, {39, "command line"}};
    std::vector<std::string> chunks;
    BookWordIndex index = bookWordIndex(book, "pm&3", chunks);
    EXPECT_EQ(itemsOf(index, "wm_command"), "0.8y");  // 2 + 64 + 256 = 322
    EXPECT_EQ(itemsOf(index, "window"), "1.1u,12");   // 2 + 64; then 38 entries on, once
    EXPECT_EQ(itemsOf(index, "windows"), "1.3k");     // 128
    EXPECT_EQ(itemsOf(index, "command"), "13.3k");
    EXPECT_EQ(itemsOf(index, "filler").substr(0, 9), "2.8w,1.8w");  // a title of one word, not in the text
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(index.chunkStarts.front(), 0u);
    EXPECT_EQ(chunks.size(), index.chunkStarts.size());
    EXPECT_EQ(chunks[0].rfind("tolvaneChunk(\"pm&3\",0,[\n[\"000_L1_x\",\"WM_COMMAND\",\"The WM_COMMAND message.", 0),
              0u);
}

TEST(WordIndex, ShardsSplitByPrefixUntilSmallAndEveryWordLandsOnce) {
    BookWordIndex a, b;
    for (int k = 0; k < 300; ++k) a.words.emplace_back("wa" + std::to_string(1000 + k), "1,2,3");
    a.words.emplace_back("w", "5");
    a.words.emplace_back("zebra", "0.1o");
    b.words.emplace_back("zebra", "4");
    std::sort(a.words.begin(), a.words.end());
    std::vector<IndexShard> shards = libraryIndexShards({&a, &b}, 2048);
    size_t words = 0;
    std::vector<std::string> keys;
    for (const IndexShard& shard : shards) {
        keys.push_back(shard.key);
        EXPECT_LE(shard.text.size(), 2048u + 200) << shard.key;
        words += static_cast<size_t>(std::count(shard.text.begin(), shard.text.end(), '\n')) - 2;
        EXPECT_EQ(shard.text.rfind("tolvaneShard(\"" + shard.key + "\",{", 0), 0u);
    }
    EXPECT_EQ(words, 302u);
    // "w" keeps its own shard when "wa..." is split; "z" is small enough whole.
    EXPECT_NE(std::find(keys.begin(), keys.end(), "w"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "z"), keys.end());
    const IndexShard& z = shards.back();
    EXPECT_EQ(z.fileName, "w7a.js");
    EXPECT_NE(z.text.find("\"zebra\":\"0:0.1o;1:4\""), std::string::npos);
}

}  // namespace
}  // namespace tolvane
