/*
 * Passes lookups on to the wrapped books while noting each question in a set, and turns the
 * answers to such questions into a digest. A conversion asks through RecordingLookups; queries()
 * then gives the questions, and lookupAnswersDigest can put them to the same or to other books.
 * Digests can be compared only for the same queries in the same order, since the questions are
 * part of the digested text.
 */
#include "resindex/recorded_lookups.h"

#include <charconv>
#include <string_view>

#include "platform/content_digest.h"

namespace tolvane {

bool RecordingLookups::lookupResource(unsigned resourceNumber, std::string& folder, std::string& page) const {
    // Only the low 16 bits count, so two numbers alike in them are one question.
    queries_.insert({LookupQuery::byResource, resourceNumber & 0xFFFF, {}, {}});
    return books_.lookupResource(resourceNumber, folder, page);
}

bool RecordingLookups::lookupTitle(const std::string& bookName, const std::string& title, std::string& folder,
                                   std::string& page) const {
    queries_.insert({LookupQuery::byTitle, 0, bookName, title});
    return books_.lookupTitle(bookName, title, folder, page);
}

bool RecordingLookups::findBookFolder(const std::string& name, std::string& folder) const {
    queries_.insert({LookupQuery::byFolder, 0, name, {}});
    return books_.findBookFolder(name, folder);
}

bool RecordingLookups::bookTitle(const std::string& folder, std::string& titleHtml) const {
    queries_.insert({LookupQuery::bookTitle, 0, folder, {}});
    return books_.bookTitle(folder, titleHtml);
}

std::string lookupAnswersDigest(const std::vector<LookupQuery>& queries, const OtherBooks& books) {
    std::string answers;
    auto add = [&answers](std::string_view text) { appendDigestPiece(answers, text); };
    for (const LookupQuery& query : queries) {
        // Fresh for each query: a lookup that finds nothing leaves its outputs alone, and the
        // texts of the query before would otherwise enter the digest.
        std::string folder, page;
        bool found = false;
        switch (query.kind) {
            case LookupQuery::byResource: found = books.lookupResource(query.resourceNumber, folder, page); break;
            case LookupQuery::byTitle: found = books.lookupTitle(query.name, query.title, folder, page); break;
            case LookupQuery::byFolder: found = books.findBookFolder(query.name, folder); break;
            // The title's HTML goes into page, as this kind asks for no page.
            case LookupQuery::bookTitle: found = books.bookTitle(query.name, page); break;
        }
        // The kind's letter with the number after it, as one piece: "r7" for resource 7, "t0" for
        // a title.
        char kind[24] = {static_cast<char>(query.kind)};
        add(std::string_view(kind, std::to_chars(kind + 1, kind + sizeof kind, query.resourceNumber).ptr));
        add(query.name);
        add(query.title);
        add(found ? "found" : "none");
        add(folder);
        add(page);
    }
    return contentDigest(answers);
}

}  // namespace tolvane
