/*
 * Feeds hand-made BookReferences to MissingBooks and checks the keys, the merged counts, the order
 * of the list and the exact report text. Whether the run holds a book is decided by small lambdas
 * that receive the key, not the name as written.
 */
#include "log/missing_books.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "log/book_references.h"

namespace tolvane {
namespace {

// The cases cover both kinds of slash, extensions in any case, other extensions that must stay,
// and the two edges: a name that is nothing but an extension, and an empty one.
TEST(MissingBooks, KeyIsTheFileNameWithoutFolderAndBookExtension) {
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"PMREF.INF", "pmref"},
        {"cmdref", "cmdref"},
        {"C:\\OS2\\BOOK\\Guide.Hlp", "guide"},
        {"../a/b.inf", "b"},
        {"guide.part2", "guide.part2"},
        {"notes.txt", "notes.txt"},
        {".inf", ".inf"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MissingBooks::bookKey(c.name), c.key) << c.name;
}

// References are counted per book they name, however the name is written;
// a book counts once per missing book; books the run holds are left out.
TEST(MissingBooks, CountsReferencesAndTheBooksThatMakeThem) {
    // Held books are given by key, so "PMWIN.INF" is matched as "pmwin" and its 9 references
    // appear nowhere.
    const std::set<std::string> held = {"pmwin"};
    auto holds = [&](const std::string& key) { return held.count(key) > 0; };
    MissingBooks missing;
    BookReferences first;
    first.noteNamed("PMREF.INF", 3);
    // Same key as the line before: this book adds 3 + 1 = 4 references to the entry but counts as
    // one book. The second book's "pmref.inf" brings it to 5 references from 2 books, under the
    // name met first.
    first.noteNamed("pmref");
    first.noteNamed("PMWIN.INF", 9);
    first.unresolvedByNumber = 5;
    missing.addBook(first, holds);
    BookReferences second;
    second.noteNamed("cmdref", 4);
    second.noteNamed("pmref.inf");
    second.unresolvedByNumber = 2;
    missing.addBook(second, holds);
    // A book without references changes no count.
    missing.addBook(BookReferences(), holds);

    std::vector<MissingBook> list = missing.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "PMREF.INF");
    EXPECT_EQ(list[0].references, 5u);
    EXPECT_EQ(list[0].books, 2u);
    EXPECT_EQ(list[1].name, "cmdref");
    EXPECT_EQ(list[1].references, 4u);
    EXPECT_EQ(list[1].books, 1u);
    EXPECT_EQ(missing.unresolvedByNumber(), 7u);
    EXPECT_EQ(missing.text(),
              "\nBooks referred to that are not in this run: 2\n"
              "  PMREF.INF            5 references from 2 books\n"
              "  cmdref               4 references from 1 book\n"
              "References by resource number that no book of this run resolves: 7\n");
}

TEST(MissingBooks, EqualCountsAreListedByName) {
    MissingBooks missing;
    BookReferences refs;
    // One reference each, noted out of order, so the names alone decide. They compare by lowered
    // key: "alpha", "beta", "zeta".
    for (const char* name : {"zeta", "Alpha", "beta"}) refs.noteNamed(name);
    missing.addBook(refs, [](const std::string&) { return false; });
    std::vector<MissingBook> list = missing.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Alpha");
    EXPECT_EQ(list[1].name, "beta");
    EXPECT_EQ(list[2].name, "zeta");
}

TEST(MissingBooks, SaysNoneWhenEveryBookIsThere) {
    MissingBooks missing;
    EXPECT_EQ(missing.text(),
              "\nBooks referred to that are not in this run: none\n"
              "References by resource number that no book of this run resolves: 0\n");
}

}  // namespace
}  // namespace tolvane
