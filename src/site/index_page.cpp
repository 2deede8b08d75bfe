#include "site/index_page.h"

#include <cstring>
#include <string>

#include "book/book.h"
#include "book/toc_entry.h"
#include "log/book_report.h"
#include "platform/output_file.h"
#include "render/render_context.h"
#include "site/page_head.h"
#include "text/html_escape.h"

namespace tolvane {

void writeIndexPage(OutputFolder& folder, BookReport& report, const RenderOptions& options, const CodePage& codePage,
                    const Book& book, const PageHeadInfo& head, std::string* listCopy) {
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
    page.copyInto(listCopy);

    ByteReader image = book.reader();
    uint64_t p = header.indexOffset;
    uint64_t end = static_cast<uint64_t>(header.indexOffset) + header.indexSize;
    int depth = 0;
    const char* target = options.frames ? " TARGET=\"main\"" : "";
    TocEntry entry;
    for (unsigned long i = 0; i < header.indexCount; ++i) {
        if (p + 5 > end || !image.contains(p, 5)) {
            report.log.logWarning("Index table ends after %lu of %d entries", i, header.indexCount);
            break;
        }
        uint8_t textLength = image.u8(p);
        uint8_t flags = image.u8(p + 1);
        // What the values behind the text mean is not known; they are only stepped over.
        uint64_t extraBytes = 4u * uint64_t{image.u8(p + 2)};
        uint16_t toc = image.u16(p + 3);
        if (textLength == 0) {
            report.log.logWarning("Index entry %lu has length 0", i);
            break;
        }
        const uint8_t* textBytes = image.span(p + 5, textLength);
        if (p + 5 + textLength + extraBytes > end || !textBytes) {
            report.log.logWarning("Index entry %lu runs past the end of the table", i);
            break;
        }
        char text[256];
        std::memcpy(text, textBytes, textLength);
        text[textLength] = '\0';
        int level = flags & 0x0F;
        for (; depth < level; ++depth) page.write("<UL>\n");
        for (; depth > level; --depth) page.write("</UL>\n");
        std::string escaped = escapeHtmlShort(codePage, text);
        if (toc < book.tocEntries.size()) {
            decodeTocEntry(book, codePage, toc, entry);
            page.print("<LI><A HREF=\"%s.html\"%s>%s</A>%s\n", entry.pageName, target, escaped.c_str(),
                       (flags & 0x40) ? " <!-- global -->" : "");
        } else {
            report.log.logWarning("Index entry %lu points at panel %d of %d", i, toc,
                                  static_cast<int>(book.tocEntries.size()));
            page.print("<LI>%s\n", escaped.c_str());
        }
        p += 5u + textLength + extraBytes;
    }
    for (; depth > 0; --depth) page.write("</UL>\n");
    page.copyInto(nullptr);
    writePageEnd(page);
    report.closeFile(page);
    if (p != end)
        report.log.logWarning("Index table: %ld bytes left over, check the record layout", static_cast<long>(end - p));
}

}  // namespace tolvane
