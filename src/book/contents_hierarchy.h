#pragma once
// Parent and effective level of every TOC entry, derived from the flat list of
// levels, and the navigation bar that every panel page starts with.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane {

struct Book;
class CodePage;
class ConversionLog;
class OutputFile;

constexpr uint16_t noParent = 0xFFFF;

struct ContentsHierarchy {
    std::vector<uint16_t> parentOf;
    std::vector<uint8_t> effectiveLevel;
    bool present() const { return !parentOf.empty(); }
};

// Hidden entries at the level of the latest visible entry become its children.
void buildContentsHierarchy(const Book& book, ContentsHierarchy& hierarchy, ConversionLog& log);
void releaseContentsHierarchy(ContentsHierarchy& hierarchy);

void writeNavigationBar(OutputFile& page, const Book& book, const CodePage& codePage,
                        const ContentsHierarchy& hierarchy, size_t i);

}  // namespace tolvane
