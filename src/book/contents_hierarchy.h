#pragma once
// Parent and effective level of every TOC entry, derived from the flat list of
// levels, with the page names and titles that the navigation bars show.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

struct Book;
class CodePage;
class ConversionLog;

constexpr uint16_t noParent = 0xFFFF;

struct ContentsHierarchy {
    std::vector<uint16_t> parentOf;
    std::vector<uint8_t> effectiveLevel;
    // Page name and escaped title of every entry, decoded once for the
    // navigation bars, which name up to 19 other entries each.
    std::vector<std::string> pageNames;
    std::vector<std::string> titles;
    bool present() const { return !parentOf.empty(); }
};

// Hidden entries at the level of the latest visible entry become its children.
void buildContentsHierarchy(const Book& book, const CodePage& codePage, ContentsHierarchy& hierarchy,
                            ConversionLog& log);
void releaseContentsHierarchy(ContentsHierarchy& hierarchy);

}  // namespace tolvane
