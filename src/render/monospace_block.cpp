#include "render/monospace_block.h"

#include <cstdio>
#include <string>

#include "grid/grid_outcome.h"
#include "grid/grid_table.h"
#include "grid/monospace_capture.h"
#include "platform/output_file.h"
#include "render/render_context.h"
#include "text/code_page.h"

namespace tolvane {

namespace {

void writePre(HtmlStream& out, const MonospaceCapture& capture) {
    writeRaw(out, "\n<PRE>");
    writeRaw(out, std::string_view(reinterpret_cast<const char*>(capture.html().data()), capture.html().length()));
    writeRaw(out, "</PRE>\n");
}

// A block without text writes nothing, unless it holds a picture: a lines
// block that only shows a bitmap must not lose it.
void writeMarkupOnlyBlock(HtmlStream& out, const MonospaceCapture& capture) {
    std::string_view html(reinterpret_cast<const char*>(capture.html().data()), capture.html().length());
    if (html.find("<IMG ") == std::string_view::npos) return;
    writeRaw(out, html);
}

}  // namespace

void writeMonospaceBlock(RenderContext& ctx, MonospaceCapture& capture) {
    if (!capture.active()) return;
    HtmlStream& out = ctx.out;
    capture.stop();
    if (!capture.hasText()) {
        writeMarkupOnlyBlock(out, capture);
        return;
    }
    const RenderOptions& options = ctx.options;
    ConversionLog& log = ctx.report.log;
    GridOutcome outcome = GridOutcome::noFrame;
    // Grids are drawn with the box characters at 0xB3..0xDA; in a code page
    // with other characters there (DBCS, Arabic, Thai, Windows) a block is
    // text and stays preformatted.
    const bool recognise = options.rebuildGrids && ctx.codePage.hasBoxDrawing();
    if (recognise && !capture.lineMarkupSeen()) {
        std::string table;
        outcome = buildGridTable(ctx.codePage, capture.plain().data(), capture.plain().length(), table);
        log.countGridOutcome(static_cast<int>(outcome));
        if (outcome == GridOutcome::ok) {
            // The whole-book copy keeps its links to the panel pages.
            writeRawKeepingLinks(out, table);
            return;
        }
    } else {
        log.countGridOutcome(
            static_cast<int>(capture.lineMarkupSeen() ? GridOutcome::foreignLines : GridOutcome::noFrame));
    }
    if (options.logLevel == LogLevel::veryVerbose && out.pageFile) {
        GridOutcome shown = !recognise ? GridOutcome::noFrame
            : capture.lineMarkupSeen() ? GridOutcome::foreignLines
                                       : outcome;
        out.pageFile->print("<!-- grid: %s [%.40s] -->\n", gridOutcomeName(shown), capture.firstLineMarkup().c_str());
    }
    writePre(out, capture);
}

}  // namespace tolvane
