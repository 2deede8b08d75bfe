#pragma once
// The books a run's books refer to that the run does not hold, gathered book
// by book in book order: each by the name its references carry, with the
// number of references and of books that make them; and the references by
// resource number that stayed unresolved. The console summary, the log and
// the library page (-M) show it.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

struct BookReferences;

struct MissingBook {
    std::string name;  // as the first reference met carries it
    unsigned references = 0;
    unsigned books = 0;
};

class MissingBooks {
public:
    // The key by which references to one book are counted together: the
    // file name without folder and without an extension .inf or .hlp, with
    // A-Z lowered ("C:\BOOKS\PMREF.INF" and "pmref" are one book).
    static std::string bookKey(std::string_view name);

    // Adds a book's references; holds(key) tells whether the run holds the
    // book of that key.
    void addBook(const BookReferences& references, const std::function<bool(const std::string&)>& holds);

    // Most references first, then by name.
    std::vector<MissingBook> list() const;
    unsigned unresolvedByNumber() const { return unresolvedByNumber_; }
    // The report as lines for the console and the log, each ending in a
    // line feed.
    std::string text() const;

private:
    std::vector<MissingBook> books_;
    std::unordered_map<std::string, size_t> byKey_;
    unsigned unresolvedByNumber_ = 0;
};

}  // namespace tolvane
