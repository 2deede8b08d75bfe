/*
 * Checks parents and effective levels for short contents lists written as level and hidden flag.
 * hierarchyOf turns each list into a whole book, loads it and runs buildContentsHierarchy, so the
 * levels pass through the book's stored form. Expected parents are entry indexes, with noParent
 * for none.
 */
#include "book/contents_hierarchy.h"

#include <gtest/gtest.h>

#include "loaded_book.h"
#include "text/code_page.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::LoadedBook;

struct Entry {
    uint8_t level;
    bool hidden;
};

// The book is gone when this returns; the result stays usable because its vectors and strings own
// their data.
ContentsHierarchy hierarchyOf(const std::vector<Entry>& entries) {
    BookBuilder builder;
    for (const Entry& e : entries) builder.addPanel("T", e.level, {}, e.hidden);
    LoadedBook loaded(builder.build());
    ContentsHierarchy hierarchy;
    buildContentsHierarchy(loaded.book, CodePage(), hierarchy, loaded.log);
    return hierarchy;
}

TEST(ContentsHierarchy, ParentsAndEffectiveLevels) {
    // In the 1, 2, 3, 2, 3 case the last entry gets parent 3, the nearer entry at level 2, and not
    // entry 1.
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::vector<uint16_t> parents;
        std::vector<uint8_t> levels;
    } cases[] = {
        {"siblings", {{1, false}, {2, false}, {2, false}}, {noParent, 0, 0}, {1, 2, 2}},
        {"hidden at the visible level becomes a child", {{1, false}, {1, true}}, {noParent, 0}, {1, 2}},
        {"hidden above the visible level keeps its level",
         {{2, false}, {2, false}, {1, true}},
         {noParent, noParent, noParent},
         {2, 2, 1}},
        {"jump from 1 to 3 has no parent", {{1, false}, {3, false}}, {noParent, noParent}, {1, 3}},
        {"level 0 counts as 1", {{0, false}, {2, false}}, {noParent, 0}, {1, 2}},
        {"deeper levels are forgotten",
         {{1, false}, {2, false}, {3, false}, {2, false}, {3, false}},
         {noParent, 0, 1, 0, 3},
         {1, 2, 3, 2, 3}},
        {"hidden at 15 stays at 15", {{15, false}, {15, true}}, {noParent, noParent}, {15, 15}},
    };
    for (const Case& c : cases) {
        ContentsHierarchy h = hierarchyOf(c.entries);
        EXPECT_EQ(h.parentOf, c.parents) << c.name;
        EXPECT_EQ(h.effectiveLevel, c.levels) << c.name;
    }
}

// With no entries the build returns before sizing a table, which is what present() tests.
TEST(ContentsHierarchy, BookWithoutEntriesHasNoTables) { EXPECT_FALSE(hierarchyOf({}).present()); }

}  // namespace
}  // namespace tolvane
