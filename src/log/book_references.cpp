/*
 * Counts references per book name, matching names byte for byte.
 */
#include "log/book_references.h"

namespace tolvane {

void BookReferences::noteNamed(std::string_view name, unsigned count) {
    if (name.empty()) return;
    // The size before the push is the new entry's index; a known name keeps its old one.
    auto [found, added] = positions_.try_emplace(std::string(name), named.size());
    if (added) named.push_back({std::string(name), 0});
    named[found->second].count += count;
}

}  // namespace tolvane
