#include "site/navigation_bar.h"

#include <string>
#include <string_view>
#include <utility>

#include "book/book.h"
#include "book/contents_hierarchy.h"
#include "book/toc_entry.h"
#include "platform/output_file.h"

namespace tolvane {

void writeNavigationBar(OutputFile& page, const Book& book, const CodePage& codePage,
                        const ContentsHierarchy& hierarchy, size_t i, std::string_view ebookHref) {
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
    if (!ebookHref.empty()) {
        page.write(" &middot; <A HREF=\"");
        page.write(ebookHref);
        page.write("\">E-book</A>");
    }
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
