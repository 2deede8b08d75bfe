/*
 * Writes the links at the top of a panel page and, for the reading site, a second set at its foot.
 * Both functions create a BarWriter, which finds an entry's parent and writes the links to its
 * neighbours. Page names and titles come from the hierarchy's tables, or are decoded from the TOC
 * entry when the tables are not there. They go into the page as they are, so they must already be
 * fit for HTML.
 */
#include "site/navigation_bar.h"

#include <string>
#include <string_view>
#include <utility>

#include "book/book.h"
#include "book/contents_hierarchy.h"
#include "book/toc_entry.h"
#include "platform/output_file.h"
#include "site/site_words.h"

namespace tolvane {

namespace {

// Writes the links of entry i's bar; words is null for the plain site.
class BarWriter {
public:
    // Keeps references only, so the page, book, code page and hierarchy must outlive the writer.
    BarWriter(OutputFile& page, const Book& book, const CodePage& codePage, const ContentsHierarchy& hierarchy,
              const SiteWords* words)
        : page_(page), book_(book), codePage_(codePage), hierarchy_(hierarchy), words_(words) {}

    // Gives noParent when the hierarchy was not built or i is out of range, so callers need no
    // check of their own before they use the result.
    uint16_t parentOf(size_t i) const {
        return hierarchy_.present() && i < book_.tocEntries.size() ? hierarchy_.parentOf[i] : noParent;
    }

    // Back, Up and Next, each after its separator; at the foot of the page
    // the first stands without one.
    void writeSteps(size_t i, bool foot) {
        size_t count = book_.tocEntries.size();
        uint16_t parent = parentOf(i);
        bool any = false;
        // Must be called once for each link that is really written, because it also notes that a
        // link has gone before. At the foot of entry 0 there is no Back, so Next is the first and
        // gets the empty text.
        auto separator = [&](const char* text) {
            const char* chosen = foot && !any ? "" : text;
            any = true;
            return chosen;
        };
        if (i > 0) titledLink(separator(" &nbsp;|&nbsp; "), i - 1, "prev", "&#9664;", SiteWord::back, "&#9664; Back");
        if (parent != noParent)
            titledLink(separator(" &middot; "), parent, "up", "&#9650;", SiteWord::up, "&#9650; Up");
        if (i + 1 < count) titledLink(separator(" &middot; "), i + 1, "next", nullptr, SiteWord::next, "Next &#9654;");
    }

    // <A HREF="page.html">title</A>, after the separator.
    void titleLink(const char* separator, size_t n) {
        // Both views may point into decoded_, which the next call of names() can overwrite, so
        // they are used up before another entry is asked for.
        auto [pageName, title] = names(n);
        page_.write(separator);
        page_.write("<A HREF=\"");
        page_.write(pageName);
        page_.write(".html\">");
        page_.write(title);
        page_.write("</A>");
    }

private:
    // Names come from the table when it was built, else from the entry itself.
    std::pair<std::string_view, std::string_view> names(size_t n) {
        // Only the size of pageNames is tested; titles must have the same length.
        if (n < hierarchy_.pageNames.size()) return {hierarchy_.pageNames[n], hierarchy_.titles[n]};
        decodeTocEntry(book_, codePage_, n, decoded_);
        return {decoded_.pageName, decoded_.title};
    }

    // <A HREF="page.html" TITLE="title">label</A>, after the separator. The
    // reading site keeps the arrow and its word together (arrowBefore says on
    // which side the arrow stands; null: after the word).
    void titledLink(const char* separator, size_t n, const char* rel, const char* arrowBefore, SiteWord word,
                    const char* plainLabel) {
        auto [pageName, title] = names(n);
        page_.write(separator);
        page_.write("<A HREF=\"");
        page_.write(pageName);
        page_.write(".html\" TITLE=\"");
        page_.write(title);
        // The plain label already holds its arrow, while the reading site's words come without one
        // and get it added here.
        if (!words_) {
            page_.write("\">");
            page_.write(plainLabel);
        } else {
            page_.write("\" REL=\"");
            page_.write(rel);
            page_.write("\">");
            if (arrowBefore) {
                page_.write(arrowBefore);
                page_.write("&nbsp;");
            }
            page_.write((*words_)[word]);
            if (!arrowBefore) page_.write("&nbsp;&#9654;");
        }
        page_.write("</A>");
    }

    OutputFile& page_;
    const Book& book_;
    const CodePage& codePage_;
    const ContentsHierarchy& hierarchy_;
    const SiteWords* words_;
    // Scratch space for names(), reused from link to link; the views it returns can point in here.
    TocEntry decoded_;
};

}  // namespace

void writeNavigationBar(OutputFile& page, const Book& book, const CodePage& codePage,
                        const ContentsHierarchy& hierarchy, size_t i, const SiteWords* words,
                        std::string_view ebookHref) {
    size_t count = book.tocEntries.size();
    BarWriter bar(page, book, codePage, hierarchy, words);
    uint16_t parent = bar.parentOf(i);
    const std::string& name = book.nameHref;
    // Picks the word in the book's language when there are words, else the plain English label.
    auto label = [&](SiteWord word, const char* plain) {
        if (words) page.write((*words)[word]);
        else page.write(plain);
    };
    if (words) {
        page.write("<NAV CLASS=\"nav\" ARIA-LABEL=\"");
        page.write((*words)[SiteWord::pageBar]);
        page.write("\">\n<A HREF=\"");
    } else {
        page.write("<NAV CLASS=\"nav\">\n<A HREF=\"");
    }
    page.write(name);
    page.write(".html\">");
    label(SiteWord::contents, "Contents");
    page.write("</A>");
    // The index page is written only for a book with an index, so the link depends on the header's
    // count.
    if (book.header.indexCount != 0) {
        page.write(" &middot; <A HREF=\"");
        page.write(name);
        page.write("_index.html\">");
        label(SiteWord::index, "Index");
        page.write("</A>");
    }
    page.write(" &middot; <A HREF=\"");
    page.write(name);
    page.write("_all.html\">");
    label(SiteWord::wholeBook, "Whole book");
    page.write("</A>");
    if (!ebookHref.empty()) {
        page.write(" &middot; <A HREF=\"");
        page.write(ebookHref);
        page.write("\">");
        label(SiteWord::ebook, "E-book");
        page.write("</A>");
    }
    bar.writeSteps(i, false);
    // Holds the entries above i, nearest first. For entry 2 with parent 1, whose parent is 0, it
    // becomes {1, 0}.
    uint16_t trail[16];
    int trailLength = 0;
    // The range check comes before at is used as an index. The limit of 16 keeps the array from
    // overflowing and ends the walk in any case; in a deeper book the outermost entries are left
    // out. Without a hierarchy parent is noParent, so its table is not touched.
    for (uint16_t at = parent; at != noParent && at < count && trailLength < 16; at = hierarchy.parentOf[at])
        trail[trailLength++] = at;
    if (trailLength > 0) {
        page.write("\n<DIV CLASS=\"crumb\">");
        // Runs backwards to put the outermost entry first; that one gets no separator.
        for (int k = trailLength - 1; k >= 0; --k) bar.titleLink(k == trailLength - 1 ? "" : " &rsaquo; ", trail[k]);
        page.write("</DIV>");
    }
    page.write("\n</NAV>\n");
}

void writePageFootBar(OutputFile& page, const Book& book, const CodePage& codePage, const ContentsHierarchy& hierarchy,
                      size_t i, const SiteWords& words) {
    // A single entry has no neighbours, so the bar would be empty. From two entries on, each has
    // at least a Back or a Next.
    if (book.tocEntries.size() < 2) return;
    BarWriter bar(page, book, codePage, hierarchy, &words);
    page.write("<NAV CLASS=\"nav foot\" ARIA-LABEL=\"");
    page.write(words[SiteWord::pageFoot]);
    page.write("\">\n");
    bar.writeSteps(i, true);
    page.write("\n</NAV>\n");
}

}  // namespace tolvane
