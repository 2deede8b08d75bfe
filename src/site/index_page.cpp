/*
 * Turns a book's index table into an HTML page of nested, linked terms. The table is read once
 * into a list of lines, and page, list copy and search terms are all built from that list, so a
 * record that cannot be read is missing from all three. The head chooses between a reading-site
 * page with a letter bar and filter, and a plain page with an optional frame target. Bytes the
 * walk did not consume are reported after the page is closed.
 */
#include "site/index_page.h"

#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/index_record.h"
#include "book/toc_entry.h"
#include "log/book_report.h"
#include "platform/output_file.h"
#include "render/render_context.h"
#include "site/page_head.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

// Why the walk through the table stopped at record i.
void warnAboutStop(ConversionLog& log, IndexRecordRead read, unsigned long i, int count) {
    switch (read) {
        case IndexRecordRead::tableEnds: log.logWarning("Index table ends after %lu of %d entries", i, count); break;
        case IndexRecordRead::emptyText: log.logWarning("Index entry %lu has length 0", i); break;
        case IndexRecordRead::runsPastTable: log.logWarning("Index entry %lu runs past the end of the table", i); break;
        case IndexRecordRead::whole: break;
    }
}

// One index record as the page shows it.
struct IndexLine {
    int level = 0;
    // Already escaped, so later code puts it into the page as it is; escaping it again would show
    // the entities as text.
    std::string textHtml;
    std::string pageName;  // empty when the record points at no panel
    // Means something only when pageName is filled. Otherwise it stays 0, which is also the number
    // of a real panel, so test pageName first.
    size_t entry = 0;
    bool global = false;
};

// The records of the index table in file order, as far as they can be read;
// what cannot is logged.
std::vector<IndexLine> readIndexLines(BookReport& report, const CodePage& codePage, const Book& book,
                                      uint64_t& stoppedAt) {
    const InfHeader& header = book.header;
    std::vector<IndexLine> lines;
    ByteReader image = book.reader();
    uint64_t p = header.indexOffset;
    // The cast makes the addition run in 64 bits, so a large offset plus size cannot wrap round to
    // a small end.
    uint64_t end = static_cast<uint64_t>(header.indexOffset) + header.indexSize;
    TocEntry entry;
    IndexRecord record;
    for (unsigned long i = 0; i < header.indexCount; ++i) {
        IndexRecordRead read = readIndexRecord(image, p, end, record);
        if (read != IndexRecordRead::whole) {
            warnAboutStop(report.log, read, i, header.indexCount);
            break;
        }
        // Only a warning: the record is still added to the list. The length byte is cast to
        // unsigned so that 0xC8 is logged as 200 and not as a negative number.
        if (record.sortKeyOverruns)
            report.log.logWarning("Index entry %lu: sort key of %d bytes leaves no term in a text of %d bytes", i,
                                  static_cast<uint8_t>(record.text[0]), static_cast<int>(record.text.size()));
        char text[256];
        std::memcpy(text, record.term.data(), record.term.size());
        text[record.term.size()] = '\0';
        IndexLine line;
        line.level = record.level();
        line.textHtml = escapeHtmlShort(codePage, text);
        line.global = record.global();
        // Panel numbers count from 0, so with 10 panels 9 is the last valid one. A record pointing
        // beyond that keeps its text but gets no link.
        if (record.toc < book.tocEntries.size()) {
            decodeTocEntry(book, codePage, record.toc, entry);
            line.pageName = entry.pageName;
            line.entry = record.toc;
        } else {
            report.log.logWarning("Index entry %lu points at panel %d of %d", i, record.toc,
                                  static_cast<int>(book.tocEntries.size()));
        }
        lines.push_back(std::move(line));
        p += record.size;
    }
    // After an early stop this is the start of the record that failed, which lets the caller work
    // out how many bytes were left unread.
    stoppedAt = p;
    return lines;
}

// The nested list of the terms, each linking to its panel.
std::string indexListHtml(const std::vector<IndexLine>& lines, const char* target,
                          const std::vector<std::string>* anchors) {
    std::string html;
    int depth = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const IndexLine& line = lines[n];
        // Levels 1, 2, 1 give UL, item, UL, item, /UL, item, and the loop after the last line
        // closes the outer UL. Items have no end tag, which HTML allows, so a deeper UL falls
        // inside the item before it.
        for (; depth < line.level; ++depth) html += "<UL>\n";
        for (; depth > line.level; --depth) html += "</UL>\n";
        html += "<LI";
        // anchors runs parallel to lines, so it must hold one string for each line, empty where no
        // ID is wanted.
        if (anchors && !(*anchors)[n].empty()) html += " ID=\"" + (*anchors)[n] + "\"";
        html += ">";
        if (line.pageName.empty()) {
            html += line.textHtml + "\n";
            continue;
        }
        html += "<A HREF=\"" + line.pageName + ".html\"" + target + ">" + line.textHtml + "</A>";
        html += line.global ? " <!-- global -->\n" : "\n";
    }
    for (; depth > 0; --depth) html += "</UL>\n";
    return html;
}

// The letter a term is filed under: its first letter in upper case, a
// character outside ASCII as it is, "#" for digits and signs.
std::string letterOf(const std::string& textHtml) {
    size_t start = textHtml.find_first_not_of(' ');
    if (start == std::string::npos) return "#";
    unsigned char c = static_cast<unsigned char>(textHtml[start]);
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c));
    // Takes in the remaining ASCII characters, among them the ampersand that opens an escaped
    // entity, and bytes that cannot start a UTF-8 character.
    if (c < 0xC0) return "#";
    // The lead byte gives the length of the UTF-8 character: 0xC3 means 2 bytes, 0xE4 means 3 and
    // 0xF0 means 4. Cutting it shorter would put a broken character in the letter bar.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    return textHtml.substr(start, length);
}

// The reading site's index page: letters that jump to where each begins
// among the top-level terms, and a filter (shown by the script).
void writeReadingIndexBody(OutputFile& page, const Book& book, const PageHeadInfo& head,
                           const std::vector<IndexLine>& lines) {
    const SiteWords& words = head.words;
    std::vector<std::string> anchors(lines.size());
    std::vector<std::pair<std::string, std::string>> letters;  // letter, anchor
    for (size_t n = 0; n < lines.size(); ++n) {
        // Sub-terms get no letter, as their first letter need not follow the order of the main
        // terms.
        if (lines[n].level > 1) continue;
        std::string letter = letterOf(lines[n].textHtml);
        bool seen = false;
        for (const auto& known : letters) seen = seen || known.first == letter;
        if (seen) continue;
        // Numbered by letter and not by line, so the first letter found gets ix1 and the second
        // ix2, whatever characters the letters are.
        anchors[n] = "ix" + std::to_string(letters.size() + 1);
        letters.emplace_back(letter, anchors[n]);
    }
    page.print("<NAV CLASS=\"nav\" ARIA-LABEL=\"%s\"><A HREF=\"%s.html\">%s</A></NAV>\n",
               std::string(words[SiteWord::pageBar]).c_str(), book.nameHref.c_str(),
               std::string(words[SiteWord::contents]).c_str());
    writeMainStart(page, head);
    page.print("<H1>%s</H1>\n", std::string(words[SiteWord::index]).c_str());
    // Many letters (a Chinese index) would be no quicker than scrolling.
    if (letters.size() > 1 && letters.size() <= 40) {
        page.print("<NAV CLASS=\"letters\" ARIA-LABEL=\"%s\">", std::string(words[SiteWord::letters]).c_str());
        for (const auto& [letter, anchor] : letters)
            page.print("<A HREF=\"#%s\">%s</A>", anchor.c_str(), letter.c_str());
        page.write("</NAV>\n");
    } else {
        // Without the bar nothing links to the anchors, so they are blanked. The size has to stay
        // that of lines because indexListHtml looks up every position.
        anchors.assign(lines.size(), std::string());
    }
    page.print(
        "<INPUT ID=\"ixfilter\" CLASS=\"filter\" TYPE=\"search\" PLACEHOLDER=\"%s\" ARIA-LABEL=\"%s\" HIDDEN>\n"
        "<P ID=\"ixnone\" CLASS=\"searchnote\" HIDDEN>%s</P>\n<DIV CLASS=\"ix\">\n",
        std::string(words[SiteWord::filterIndex]).c_str(), std::string(words[SiteWord::filterIndex]).c_str(),
        std::string(words[SiteWord::noEntry]).c_str());
    page.write(indexListHtml(lines, "", &anchors));
    page.write("</DIV>");
    writeMainEnd(page, head);
}

}  // namespace

void writeIndexPage(OutputFolder& folder, BookReport& report, const RenderOptions& options, const CodePage& codePage,
                    const Book& book, const PageHeadInfo& head, std::vector<IndexTerm>* terms, std::string* listCopy) {
    const InfHeader& header = book.header;
    // Leaves before a file is created, and terms and listCopy stay as the caller passed them. The
    // same holds when the file cannot be created.
    if (header.indexCount == 0 || header.indexOffset == 0) return;
    std::string fileName = book.name + "_index.html";
    OutputFile page;
    if (!page.create(folder, fileName)) {
        report.reportUncreatedFile(fileName, page.createError());
        return;
    }
    if (options.logLevel >= LogLevel::verbose)
        report.console.print("Writing index \"%s\" (%d entries)... \n", fileName.c_str(), header.indexCount);
    uint64_t p = 0;
    std::vector<IndexLine> lines = readIndexLines(report, codePage, book, p);
    if (head.modern) {
        std::string title = std::string(head.words[SiteWord::index]) + " \xE2\x80\x94 " + head.bookTitleHtml;
        writePageHead(page, head, title.c_str(), "", false);
        writeReadingIndexBody(page, book, head, lines);
    } else {
        writePageHead(page, head, "Index", "", false);
        page.print("<DIV CLASS=\"nav\"><A HREF=\"%s.html\">Contents</A></DIV>\n", book.nameHref.c_str());
        page.write("<H1>Index</H1>\n");
        page.write(indexListHtml(lines, options.frames ? " TARGET=\"main\"" : "", nullptr));
    }
    // Built afresh without anchors or a frame target, so the copy carries neither, whichever kind
    // of page was written.
    if (listCopy) *listCopy = indexListHtml(lines, "", nullptr);
    writePageEnd(page);
    report.closeFile(page);
    uint64_t end = static_cast<uint64_t>(header.indexOffset) + header.indexSize;
    // An early stop also ends up here, after its own warning. With a table from 1000 to 1200 and a
    // stop at 1150, 50 bytes are reported.
    if (p != end)
        report.log.logWarning("Index table: %ld bytes left over, check the record layout", static_cast<long>(end - p));
    if (terms) {
        // A sub-term is found with the term above it ("line, straight").
        std::string parent;
        for (const IndexLine& line : lines) {
            // Set before the check for a page, so a main term without a link still names its
            // sub-terms. Level 3 is joined to the level 1 term too, not to the level 2 term
            // between them.
            if (line.level <= 1) parent = line.textHtml;
            if (line.pageName.empty()) continue;
            terms->push_back(IndexTerm{line.entry, line.level > 1 ? parent + ", " + line.textHtml : line.textHtml});
        }
    }
}

}  // namespace tolvane
