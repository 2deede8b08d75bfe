#include "book/contents_hierarchy.h"

#include <new>

#include "book/book.h"
#include "book/toc_entry.h"
#include "log/conversion_log.h"
#include "site/output_file.h"

namespace tolvane {

void buildContentsHierarchy(const Book& book, ContentsHierarchy& hierarchy, ConversionLog& log) {
    releaseContentsHierarchy(hierarchy);
    size_t count = book.tocEntries.size();
    if (count == 0) return;
    try {
        hierarchy.parentOf.resize(count);
        hierarchy.effectiveLevel.resize(count);
    } catch (const std::bad_alloc&) {
        log.logWarning("Out of memory for the parent table (%d entries)", static_cast<int>(count));
        releaseContentsHierarchy(hierarchy);
        return;
    }
    uint16_t lastAtLevel[17];
    for (uint16_t& last : lastAtLevel) last = noParent;
    int visibleLevel = 0;
    ByteReader image = book.reader();
    for (size_t i = 0; i < count; ++i) {
        uint32_t record = book.tocEntries[i];
        uint8_t flags = record == missingPosition ? 0 : image.u8(static_cast<uint64_t>(record) + 1);
        int level = flags & 0x0F;
        if (level == 0) level = 1;
        bool hidden = flags & 0x40;
        int effective = level;
        if (!hidden) visibleLevel = level;
        else if (level == visibleLevel && level < 15) effective = level + 1;
        hierarchy.effectiveLevel[i] = static_cast<uint8_t>(effective);
        hierarchy.parentOf[i] = effective == 1 ? noParent : lastAtLevel[effective - 1];
        lastAtLevel[effective] = static_cast<uint16_t>(i);
        for (int above = effective + 1; above <= 16; ++above) lastAtLevel[above] = noParent;
    }
}

void releaseContentsHierarchy(ContentsHierarchy& hierarchy) {
    hierarchy.parentOf.clear();
    hierarchy.parentOf.shrink_to_fit();
    hierarchy.effectiveLevel.clear();
    hierarchy.effectiveLevel.shrink_to_fit();
}

void writeNavigationBar(OutputFile& page, const Book& book, const CodePage& codePage,
                        const ContentsHierarchy& hierarchy, size_t i) {
    size_t count = book.tocEntries.size();
    uint16_t parent = hierarchy.present() && i < count ? hierarchy.parentOf[i] : noParent;
    const char* name = book.nameHref.c_str();
    TocEntry other;
    page.write("<NAV CLASS=\"nav\">\n");
    page.print("<A HREF=\"%s.html\">Contents</A>", name);
    if (book.header.indexCount != 0) page.print(" &middot; <A HREF=\"%s_index.html\">Index</A>", name);
    page.print(" &middot; <A HREF=\"%s_all.html\">Whole book</A>", name);
    if (i > 0) {
        decodeTocEntry(book, codePage, i - 1, other);
        page.print(" &nbsp;|&nbsp; <A HREF=\"%s.html\" TITLE=\"%s\">&#9664; Back</A>", other.pageName, other.title);
    }
    if (parent != noParent) {
        decodeTocEntry(book, codePage, parent, other);
        page.print(" &middot; <A HREF=\"%s.html\" TITLE=\"%s\">&#9650; Up</A>", other.pageName, other.title);
    }
    if (i + 1 < count) {
        decodeTocEntry(book, codePage, i + 1, other);
        page.print(" &middot; <A HREF=\"%s.html\" TITLE=\"%s\">Next &#9654;</A>", other.pageName, other.title);
    }
    uint16_t trail[16];
    int trailLength = 0;
    for (uint16_t at = parent; at != noParent && at < count && trailLength < 16; at = hierarchy.parentOf[at])
        trail[trailLength++] = at;
    if (trailLength > 0) {
        page.write("\n<DIV CLASS=\"crumb\">");
        for (int k = trailLength - 1; k >= 0; --k) {
            decodeTocEntry(book, codePage, trail[k], other);
            page.print("%s<A HREF=\"%s.html\">%s</A>", k == trailLength - 1 ? "" : " &rsaquo; ", other.pageName,
                       other.title);
        }
        page.write("</DIV>");
    }
    page.write("\n</NAV>\n");
}

}  // namespace tolvane
