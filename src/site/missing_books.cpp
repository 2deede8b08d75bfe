#include "site/missing_books.h"

#include "log/missing_books.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

// Names are UTF-8 already: only the markup characters are replaced.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        const char* entity = htmlEntity(static_cast<uint8_t>(c), true);
        if (entity) out += entity;
        else out += c;
    }
    return out;
}

}  // namespace

// Its own class: the library's filter and search go over the rows of the
// books' table only.
std::string missingBooksHtml(const MissingBooks& missing) {
    std::string out = "<H2 ID=\"missing\">Missing books</H2>\n";
    const std::vector<MissingBook> books = missing.list();
    if (books.empty()) {
        out += "<P>Every book that these books name is in the library.</P>\n";
    } else {
        out +=
            "<P>Books that these books name but the library does not hold.</P>\n"
            "<TABLE CLASS=\"missing\">\n<THEAD><TR><TH>Book</TH><TH>References</TH><TH>From books</TH></TR></THEAD>\n"
            "<TBODY>\n";
        for (const MissingBook& book : books)
            out += "<TR><TD>" + escaped(book.name) + "</TD><TD CLASS=\"n\">" + std::to_string(book.references) +
                "</TD><TD CLASS=\"n\">" + std::to_string(book.books) + "</TD></TR>\n";
        out += "</TBODY>\n</TABLE>\n";
    }
    out += "<P>References by resource number that no book of the library resolves: " +
        std::to_string(missing.unresolvedByNumber()) + ".</P>\n";
    return out;
}

}  // namespace tolvane
