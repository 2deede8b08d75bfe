#pragma once
// What one book says about other books, for the run's list of missing books:
// every reference that names a book (a launch link that opens a book with
// "view", a database link) by the file name it carries, and how many of its
// references by resource number no book of the run resolved.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvane {

struct BookReferences {
    struct Named {
        std::string name;  // as the reference carries it ("PMREF.INF", "cmdref")
        unsigned count = 0;
    };
    std::vector<Named> named;  // in the order first met
    unsigned unresolvedByNumber = 0;

    // Counts `count` references that name this book; an empty name is none.
    void noteNamed(std::string_view name, unsigned count = 1);

private:
    std::unordered_map<std::string, size_t> positions_;  // into named
};

}  // namespace tolvane
