/*
 * Checks the missing-books part of the library page as one whole string, once with a missing book
 * and once with an empty collection.
 */
#include "site/missing_books.h"

#include <gtest/gtest.h>

#include "log/book_references.h"
#include "log/missing_books.h"

namespace tolvane {
namespace {

// The name holds &, < and >, which must all come out as entities. The 3 references come from a
// single book, so the two number columns differ and cannot be swapped unnoticed.
TEST(MissingBooksHtml, ListsEachBookWithItsNameEscaped) {
    MissingBooks missing;
    BookReferences references;
    references.noteNamed("A&B<1>.INF", 3);
    references.unresolvedByNumber = 4;
    // The function answers whether the library holds a name; answering false for every name makes
    // the book count as missing.
    missing.addBook(references, [](const std::string&) { return false; });
    EXPECT_EQ(missingBooksHtml(missing),
              "<H2 ID=\"missing\">Missing books</H2>\n"
              "<P>Books that these books name but the library does not hold.</P>\n"
              "<TABLE CLASS=\"missing\">\n<THEAD><TR><TH>Book</TH><TH>References</TH><TH>From books</TH></TR></THEAD>\n"
              "<TBODY>\n<TR><TD>A&amp;B&lt;1&gt;.INF</TD><TD CLASS=\"n\">3</TD><TD CLASS=\"n\">1</TD></TR>\n"
              "</TBODY>\n</TABLE>\n"
              "<P>References by resource number that no book of the library resolves: 4.</P>\n");
}

TEST(MissingBooksHtml, SaysSoWhenNoBookIsMissing) {
    EXPECT_EQ(missingBooksHtml(MissingBooks()),
              "<H2 ID=\"missing\">Missing books</H2>\n"
              "<P>Every book that these books name is in the library.</P>\n"
              "<P>References by resource number that no book of the library resolves: 0.</P>\n");
}

}  // namespace
}  // namespace tolvane
