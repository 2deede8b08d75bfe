/*
 * Merges the references of each book into one entry per missing book and prints the result.
 * addBook reduces every name to its bookKey, which finds the entry's index in books_ through
 * byKey_, so the vector keeps the order of first mention and entries must not be moved or removed.
 * list sorts a copy for that reason, and text prints that copy.
 */
#include "log/missing_books.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "log/book_references.h"

namespace tolvane {

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string plural(unsigned count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::string MissingBooks::bookKey(std::string_view name) {
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string key;
    for (char c : name) key += lowered(c);
    // The key is lowered by now, so .INF matches too. The size check keeps a bare ".inf" from
    // becoming an empty key, and just one extension goes: "a.inf.hlp" gives "a.inf".
    if (key.size() > 4 && (key.ends_with(".inf") || key.ends_with(".hlp"))) key.resize(key.size() - 4);
    return key;
}

void MissingBooks::addBook(const BookReferences& references, const std::function<bool(const std::string&)>& holds) {
    unresolvedByNumber_ += references.unresolvedByNumber;
    std::unordered_set<size_t> counted;  // each book counts once per missing book
    for (const BookReferences::Named& named : references.named) {
        std::string key = bookKey(named.name);
        // A name that ends in a slash has an empty key and names no book.
        if (key.empty() || holds(key)) continue;
        // A new key gets the index its entry is about to have, so the push_back must follow
        // directly. An index stays right when the vector reallocates, where a pointer would not.
        auto [found, added] = byKey_.try_emplace(key, books_.size());
        if (added) books_.push_back({named.name, 0, 0});
        MissingBook& book = books_[found->second];
        book.references += named.count;
        if (counted.insert(found->second).second) ++book.books;
    }
}

std::vector<MissingBook> MissingBooks::list() const {
    std::vector<MissingBook> sorted = books_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const MissingBook& a, const MissingBook& b) {
        if (a.references != b.references) return a.references > b.references;
        // Two entries never share a key, so this settles every tie.
        return bookKey(a.name) < bookKey(b.name);
    });
    return sorted;
}

std::string MissingBooks::text() const {
    std::vector<MissingBook> books = list();
    std::string out = "\nBooks referred to that are not in this run: ";
    out += books.empty() ? "none" : std::to_string(books.size());
    out += "\n";
    for (const MissingBook& book : books) {
        char line[400];
        std::snprintf(line, sizeof line, "  %-20s %s from %s\n", book.name.c_str(),
                      plural(book.references, "reference").c_str(), plural(book.books, "book").c_str());
        out += line;
    }
    out += "References by resource number that no book of this run resolves: " + std::to_string(unresolvedByNumber_) +
        "\n";
    return out;
}

}  // namespace tolvane
