#include "book/contents_hierarchy.h"

#include <new>

#include "book/book.h"
#include "book/toc_entry.h"
#include "log/conversion_log.h"
#include "platform/output_file.h"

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

void releaseContentsHierarchy(ContentsHierarchy& hierarchy) { hierarchy = ContentsHierarchy{}; }

void writeNavigationBar(OutputFile& page, const Book& book, const CodePage& codePage,
                        const ContentsHierarchy& hierarchy, size_t i) {
    size_t count = book.tocEntries.size();
    uint16_t parent = hierarchy.present() && i < count ? hierarchy.parentOf[i] : noParent;
    const std::string& name = book.nameHref;
    TocEntry decoded;
    // Names come from the table when it was built, else from the entry itself.
    auto names = [&](size_t n) -> std::pair<std::string_view, std::string_view> {
        if (n < hierarchy.pageNames.size()) return {hierarchy.pageNames[n], hierarchy.titles[n]};
        decodeTocEntry(book, codePage, n, decoded);
        return {decoded.pageName, decoded.title};
    };
    // <A HREF="page.html" TITLE="title">label</A>, after the separator.
    auto titledLink = [&](const char* separator, size_t n, const char* label) {
        auto [pageName, title] = names(n);
        page.write(separator);
        page.write("<A HREF=\"");
        page.write(pageName);
        page.write(".html\" TITLE=\"");
        page.write(title);
        page.write("\">");
        page.write(label);
        page.write("</A>");
    };
    // <A HREF="page.html">title</A>, after the separator.
    auto titleLink = [&](const char* separator, size_t n) {
        auto [pageName, title] = names(n);
        page.write(separator);
        page.write("<A HREF=\"");
        page.write(pageName);
        page.write(".html\">");
        page.write(title);
        page.write("</A>");
    };
    page.write("<NAV CLASS=\"nav\">\n<A HREF=\"");
    page.write(name);
    page.write(".html\">Contents</A>");
    if (book.header.indexCount != 0) {
        page.write(" &middot; <A HREF=\"");
        page.write(name);
        page.write("_index.html\">Index</A>");
    }
    page.write(" &middot; <A HREF=\"");
    page.write(name);
    page.write("_all.html\">Whole book</A>");
    if (i > 0) titledLink(" &nbsp;|&nbsp; ", i - 1, "&#9664; Back");
    if (parent != noParent) titledLink(" &middot; ", parent, "&#9650; Up");
    if (i + 1 < count) titledLink(" &middot; ", i + 1, "Next &#9654;");
    uint16_t trail[16];
    int trailLength = 0;
    for (uint16_t at = parent; at != noParent && at < count && trailLength < 16; at = hierarchy.parentOf[at])
        trail[trailLength++] = at;
    if (trailLength > 0) {
        page.write("\n<DIV CLASS=\"crumb\">");
        for (int k = trailLength - 1; k >= 0; --k) titleLink(k == trailLength - 1 ? "" : " &rsaquo; ", trail[k]);
        page.write("</DIV>");
    }
    page.write("\n</NAV>\n");
}

}  // namespace tolvane
