/*
 * Checks that RecordingLookups answers like the books it wraps while keeping repeated questions
 * once, and that lookupAnswersDigest follows the answers. TableBooks plays the other books with
 * three maps that a test fills directly. The first test asks through the recorder and looks at the
 * recorded questions; the second builds its queries by hand and puts them to altered copies of one
 * table.
 */
#include "resindex/recorded_lookups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tolvane {
namespace {

// Other books given as a table: resource numbers, titles of named books
// and the folders of books.
class TableBooks : public OtherBooks {
public:
    std::map<unsigned, std::string> resources;  // number -> "folder/page"
    std::map<std::string, std::string> titles;  // "book|title" -> page
    std::map<std::string, std::string> folders;

    // Masks the number as the interface asks, then splits the entry at its first slash:
    // "other/007_L1_Seven" gives folder "other" and page "007_L1_Seven".
    bool lookupResource(unsigned number, std::string& folder, std::string& page) const override {
        auto found = resources.find(number & 0xFFFF);
        if (found == resources.end()) return false;
        folder = found->second.substr(0, found->second.find('/'));
        page = found->second.substr(found->second.find('/') + 1);
        return true;
    }
    bool lookupTitle(const std::string& book, const std::string& title, std::string& folder,
                     std::string& page) const override {
        auto found = titles.find(book + "|" + title);
        if (found == titles.end()) return false;
        folder = book;
        page = found->second;
        return true;
    }
    bool findBookFolder(const std::string& name, std::string& folder) const override {
        auto found = folders.find(name);
        if (found == folders.end()) return false;
        folder = found->second;
        return true;
    }
};

TEST(RecordedLookups, AnswersAsTheBooksDoAndKeepsEachQuestionOnce) {
    TableBooks books;
    books.resources[7] = "other/007_L1_Seven";
    books.titles["other|Intro"] = "000_L1_Intro";
    RecordingLookups recording(books);
    std::string folder, page;
    EXPECT_TRUE(recording.lookupResource(7, folder, page));
    EXPECT_EQ(folder + "/" + page, "other/007_L1_Seven");
    EXPECT_TRUE(recording.lookupResource(0x10007, folder, page));  // the same number in 16 bits
    EXPECT_FALSE(recording.lookupResource(8, folder, page));
    EXPECT_TRUE(recording.lookupTitle("other", "Intro", folder, page));
    EXPECT_TRUE(recording.lookupTitle("other", "Intro", folder, page));
    EXPECT_FALSE(recording.findBookFolder("nowhere", folder));
    std::vector<LookupQuery> queries = recording.queries();
    // Six questions leave four entries: 0x10007 is masked to 7, and the title is asked twice.
    // Questions that find nothing count too. The set sorts by kind first, by the letter's value,
    // so 'f' comes before 'r' and 'r' before 't'; the two resource questions follow by number.
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[0].kind, LookupQuery::byFolder);
    EXPECT_EQ(queries[1].kind, LookupQuery::byResource);
    EXPECT_EQ(queries[1].resourceNumber, 7u);
    EXPECT_EQ(queries[2].resourceNumber, 8u);
    EXPECT_EQ(queries[3].title, "Intro");
}

// The digest changes with any answer: found or not, folder, page.
TEST(RecordedLookups, AnswersDigestFollowsEveryAnswer) {
    TableBooks books;
    books.resources[7] = "other/007_L1_Seven";
    books.titles["other|Intro"] = "000_L1_Intro";
    books.folders["OTHER"] = "other";
    const std::vector<LookupQuery> queries = {{LookupQuery::byResource, 7, {}, {}},
                                              {LookupQuery::byResource, 9, {}, {}},
                                              {LookupQuery::byTitle, 0, "other", "Intro"},
                                              {LookupQuery::byFolder, 0, "OTHER", {}}};
    const std::string digest = lookupAnswersDigest(queries, books);
    EXPECT_EQ(lookupAnswersDigest(queries, books), digest);
    // Five copies, each with one change that one query sees: another page, another folder, a
    // number found that was not, a title gone, and a folder spelled in another case.
    std::vector<TableBooks> changed(5, books);
    changed[0].resources[7] = "other/007_L1_Renamed";
    changed[1].resources[7] = "moved/007_L1_Seven";
    changed[2].resources[9] = "late/000_L1_Late";
    changed[3].titles.clear();
    changed[4].folders["OTHER"] = "Other";
    for (size_t i = 0; i < changed.size(); ++i) EXPECT_NE(lookupAnswersDigest(queries, changed[i]), digest) << i;
}

}  // namespace
}  // namespace tolvane
