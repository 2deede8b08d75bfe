/*
 * Writes bars for a book of four panels into a folder in memory and checks their text, first with
 * a built hierarchy and then with an empty one. No words are passed, so these are the plain site's
 * bars.
 */
#include "site/navigation_bar.h"

#include <gtest/gtest.h>

#include "book/contents_hierarchy.h"
#include "loaded_book.h"
#include "memory_folder.h"
#include "platform/output_file.h"
#include "text/code_page.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::LoadedBook;
using testing::MemoryFolder;

// The bar of entry i, written into a page in memory.
std::string barOf(const LoadedBook& loaded, const ContentsHierarchy& hierarchy, size_t i) {
    // The page must be closed before its text is fetched, and a failed create or close counts
    // against the test that called.
    MemoryFolder folder;
    OutputFile page;
    EXPECT_TRUE(page.create(folder, "page.html"));
    writeNavigationBar(page, loaded.book, CodePage(), hierarchy, i);
    EXPECT_TRUE(page.close());
    return folder.file("page.html");
}

// The levels 1, 2, 3, 1 give a chain of three and then a new top entry. The quotes in the second
// title test the escaping, and the index entry makes the Index link appear.
Bytes fourPanels() {
    BookBuilder book;
    book.addPanel("Top", 1, {});
    book.addPanel("Middle \"quoted\"", 2, {});
    book.addPanel("Leaf", 3, {});
    book.addPanel("Last", 1, {});
    book.addIndexEntry({1, false, 0, "term"});
    return book.build();
}

TEST(NavigationBar, BackUpNextAndTrail) {
    LoadedBook loaded(fourPanels());
    ContentsHierarchy hierarchy;
    buildContentsHierarchy(loaded.book, CodePage(), hierarchy, loaded.log);
    // Entry 2 is the leaf: Back and Up both lead to entry 1, and the trail runs from 0 to 1. The
    // page name drops the quotes and the space, while the title keeps them as text.
    EXPECT_EQ(barOf(loaded, hierarchy, 2),
              "<NAV CLASS=\"nav\">\n"
              "<A HREF=\"book.html\">Contents</A> &middot; <A HREF=\"book_index.html\">Index</A>"
              " &middot; <A HREF=\"book_all.html\">Whole book</A>"
              " &nbsp;|&nbsp; <A HREF=\"001_L2_Middlequoted.html\" TITLE=\"Middle &quot;quoted&quot;\">&#9664; Back</A>"
              " &middot; <A HREF=\"001_L2_Middlequoted.html\" TITLE=\"Middle &quot;quoted&quot;\">&#9650; Up</A>"
              " &middot; <A HREF=\"003_L1_Last.html\" TITLE=\"Last\">Next &#9654;</A>\n"
              "<DIV CLASS=\"crumb\"><A HREF=\"000_L1_Top.html\">Top</A> &rsaquo; "
              "<A HREF=\"001_L2_Middlequoted.html\">Middle &quot;quoted&quot;</A></DIV>\n"
              "</NAV>\n");
    // Entry 0 has nothing before or above it, so both Back and the trail are missing.
    std::string first = barOf(loaded, hierarchy, 0);
    EXPECT_EQ(first.find("Back</A>"), std::string::npos);
    EXPECT_EQ(first.find("crumb"), std::string::npos);
    std::string last = barOf(loaded, hierarchy, 3);
    EXPECT_EQ(last.find("Next &#9654;"), std::string::npos);
}

// Without the hierarchy's tables the entries name themselves, and nothing
// is known to lie above them.
TEST(NavigationBar, WithoutTheHierarchyTheEntriesNameThemselves) {
    LoadedBook loaded(fourPanels());
    // Left unbuilt, so names are decoded from the entries and parentOf gives noParent.
    ContentsHierarchy none;
    std::string bar = barOf(loaded, none, 2);
    // Back and Next need only the entry's number, so they stay; Up and the trail need the parent
    // table.
    EXPECT_NE(bar.find("<A HREF=\"001_L2_Middlequoted.html\" TITLE=\"Middle &quot;quoted&quot;\">&#9664; Back</A>"),
              std::string::npos);
    EXPECT_NE(bar.find("<A HREF=\"003_L1_Last.html\" TITLE=\"Last\">Next &#9654;</A>"), std::string::npos);
    EXPECT_EQ(bar.find("Up</A>"), std::string::npos);
    EXPECT_EQ(bar.find("crumb"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
