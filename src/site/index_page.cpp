#include "site/index_page.h"

#include <cstring>
#include <string>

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

}  // namespace

void writeIndexPage(OutputFolder& folder, BookReport& report, const RenderOptions& options, const CodePage& codePage,
                    const Book& book, const PageHeadInfo& head) {
    const InfHeader& header = book.header;
    if (header.indexCount == 0 || header.indexOffset == 0) return;
    std::string fileName = book.name + "_index.html";
    OutputFile page;
    if (!page.create(folder, fileName)) {
        report.reportUncreatedFile(fileName, page.createError());
        return;
    }
    if (options.logLevel >= LogLevel::verbose)
        report.console.print("Writing index \"%s\" (%d entries)... \n", fileName.c_str(), header.indexCount);
    writePageHead(page, head, "Index", "", false);
    page.print("<DIV CLASS=\"nav\"><A HREF=\"%s.html\">Contents</A></DIV>\n", book.nameHref.c_str());
    page.write("<H1>Index</H1>\n");

    ByteReader image = book.reader();
    uint64_t p = header.indexOffset;
    uint64_t end = static_cast<uint64_t>(header.indexOffset) + header.indexSize;
    int depth = 0;
    const char* target = options.frames ? " TARGET=\"main\"" : "";
    TocEntry entry;
    IndexRecord record;
    for (unsigned long i = 0; i < header.indexCount; ++i) {
        IndexRecordRead read = readIndexRecord(image, p, end, record);
        if (read != IndexRecordRead::whole) {
            warnAboutStop(report.log, read, i, header.indexCount);
            break;
        }
        if (record.sortKeyOverruns)
            report.log.logWarning("Index entry %lu: sort key of %d bytes leaves no term in a text of %d bytes", i,
                                  static_cast<uint8_t>(record.text[0]), static_cast<int>(record.text.size()));
        char text[256];
        std::memcpy(text, record.term.data(), record.term.size());
        text[record.term.size()] = '\0';
        int level = record.level();
        for (; depth < level; ++depth) page.write("<UL>\n");
        for (; depth > level; --depth) page.write("</UL>\n");
        std::string escaped = escapeHtmlShort(codePage, text);
        if (record.toc < book.tocEntries.size()) {
            decodeTocEntry(book, codePage, record.toc, entry);
            page.print("<LI><A HREF=\"%s.html\"%s>%s</A>%s\n", entry.pageName, target, escaped.c_str(),
                       record.global() ? " <!-- global -->" : "");
        } else {
            report.log.logWarning("Index entry %lu points at panel %d of %d", i, record.toc,
                                  static_cast<int>(book.tocEntries.size()));
            page.print("<LI>%s\n", escaped.c_str());
        }
        p += record.size;
    }
    for (; depth > 0; --depth) page.write("</UL>\n");
    writePageEnd(page);
    report.closeFile(page);
    if (p != end)
        report.log.logWarning("Index table: %ld bytes left over, check the record layout", static_cast<long>(end - p));
}

}  // namespace tolvane
