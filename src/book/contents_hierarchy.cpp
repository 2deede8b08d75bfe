/*
 * Turns the flat list of contents levels into a parent and an effective level for every entry, in
 * one pass that remembers the last entry seen at each level. Names and titles are decoded before
 * that pass, and running out of memory there leaves the whole hierarchy empty instead of half
 * filled.
 */
#include "book/contents_hierarchy.h"

#include <new>

#include "book/book.h"
#include "book/toc_entry.h"
#include "log/conversion_log.h"

namespace tolvane {

namespace {

void decodeNames(const Book& book, const CodePage& codePage, ContentsHierarchy& hierarchy) {
    size_t count = book.tocEntries.size();
    hierarchy.pageNames.resize(count);
    hierarchy.titles.resize(count);
    TocEntry entry;
    for (size_t i = 0; i < count; ++i) {
        decodeTocEntry(book, codePage, i, entry);
        hierarchy.pageNames[i] = entry.pageName;
        hierarchy.titles[i] = entry.title;
    }
}

}  // namespace

void buildContentsHierarchy(const Book& book, const CodePage& codePage, ContentsHierarchy& hierarchy,
                            ConversionLog& log) {
    releaseContentsHierarchy(hierarchy);
    size_t count = book.tocEntries.size();
    if (count == 0) return;
    try {
        hierarchy.parentOf.resize(count);
        hierarchy.effectiveLevel.resize(count);
        decodeNames(book, codePage, hierarchy);
    } catch (const std::bad_alloc&) {
        log.logWarning("Out of memory for the parent table (%d entries)", static_cast<int>(count));
        releaseContentsHierarchy(hierarchy);
        return;
    }
    uint16_t lastAtLevel[17];
    for (uint16_t& last : lastAtLevel) last = noParent;
    // Zero matches no level, so a hidden entry before the first visible one keeps its own level.
    int visibleLevel = 0;
    ByteReader image = book.reader();
    for (size_t i = 0; i < count; ++i) {
        uint32_t record = book.tocEntries[i];
        uint8_t flags = record == missingPosition ? 0 : image.u8(static_cast<uint64_t>(record) + 1);
        int level = flags & 0x0F;
        if (level == 0) level = 1;
        bool hidden = flags & 0x40;
        int effective = level;
        // Hidden entries leave visibleLevel alone, so levels 1, hidden 1, hidden 1 become 1, 2, 2
        // and both hidden ones get entry 0 as parent.
        if (!hidden) visibleLevel = level;
        else if (level == visibleLevel && level < 15) effective = level + 1;
        hierarchy.effectiveLevel[i] = static_cast<uint8_t>(effective);
        hierarchy.parentOf[i] = effective == 1 ? noParent : lastAtLevel[effective - 1];
        lastAtLevel[effective] = static_cast<uint16_t>(i);
        // Ends the deeper branches: in levels 1, 2, 1, 3 the last entry gets no parent instead of
        // entry 1 from the earlier branch.
        for (int above = effective + 1; above <= 16; ++above) lastAtLevel[above] = noParent;
    }
}

void releaseContentsHierarchy(ContentsHierarchy& hierarchy) { hierarchy = ContentsHierarchy{}; }

}  // namespace tolvane
