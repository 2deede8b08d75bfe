#pragma once
// What one book asks about the other books while it converts, recorded, so
// that an update run (-u) can ask the same again of the books of that run
// and see whether any answer, and so any link of the book, would differ.

#include <set>
#include <string>
#include <vector>

#include "resindex/other_books.h"

namespace tolvane {

struct LookupQuery {
    enum Kind : char { byResource = 'r', byTitle = 't', byFolder = 'f', bookTitle = 'b' };
    Kind kind = byResource;
    unsigned resourceNumber = 0;  // byResource
    std::string name;             // byTitle: the book's name; byFolder, bookTitle: the name asked for
    std::string title;            // byTitle

    auto operator<=>(const LookupQuery&) const = default;
};

// Answers as the books it wraps do, and remembers every distinct question.
// One book's conversion uses it on one thread.
class RecordingLookups : public OtherBooks {
public:
    explicit RecordingLookups(const OtherBooks& books) : books_(books) {}

    bool lookupResource(unsigned resourceNumber, std::string& folder, std::string& page) const override;
    bool lookupTitle(const std::string& bookName, const std::string& title, std::string& folder,
                     std::string& page) const override;
    bool findBookFolder(const std::string& name, std::string& folder) const override;
    bool bookTitle(const std::string& folder, std::string& titleHtml) const override;

    // Every question asked, each once, in a fixed order.
    std::vector<LookupQuery> queries() const { return {queries_.begin(), queries_.end()}; }

private:
    const OtherBooks& books_;
    mutable std::set<LookupQuery> queries_;
};

// A digest of the answers books give to the queries, in their order: equal
// digests mean the same answers.
std::string lookupAnswersDigest(const std::vector<LookupQuery>& queries, const OtherBooks& books);

}  // namespace tolvane
