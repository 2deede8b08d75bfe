/*
 * Renders single panels of a loaded book into the memory folder and reads the pages back. The
 * constructor reads the extended data once; each render() then decodes its entry, opens the page,
 * and runs the renderer on the shared members.
 */
#include "memory_render.h"

#include "book/toc_entry.h"
#include "platform/output_file.h"
#include "render/blocks.h"

namespace tolvane::testing {

namespace {

// Has to form the same name as render(), or page() would return an empty string.
std::string pageFileName(const Book& book, const CodePage& codePage, size_t i) {
    TocEntry entry;
    decodeTocEntry(book, codePage, i, entry);
    return std::string(entry.pageName) + ".html";
}

}  // namespace

MemoryRender::MemoryRender(const Bytes& image, const RenderOptions& renderOptions)
    : loaded(image), options(renderOptions) {
    readExtendedData(loaded.book, extended, LogLevel::quiet, report.console, report.log);
}

PanelResult MemoryRender::render(size_t i) {
    TocEntry entry;
    decodeTocEntry(loaded.book, codePage, i, entry);
    OutputFile page;
    page.create(folder, std::string(entry.pageName) + ".html");
    HtmlStream out;
    out.pageFile = page.isOpen() ? &page : nullptr;
    out.capture = &capture;
    out.codePage = &codePage;
    RenderContext ctx{options,     codePage, report,        otherBooks, folder,
                      loaded.book, extended, bitmapCounter, out,        entry.pageName};
    PanelResult result = renderPanel(ctx, entry);
    // The context reaches the page through out, so the capture is ended before the file is closed.
    endCapture(ctx);
    report.closeFile(page);
    return result;
}

std::string MemoryRender::page(size_t i) const { return folder.file(pageFileName(loaded.book, codePage, i)); }

}  // namespace tolvane::testing
