/*
 * Turns a bitmap escape into a PNG file and the tag that stands for it in the page. The decoder
 * writes the file under a name made from the page name and the running bitmap counter, and its
 * outcome picks an image tag or one of two HTML comments. The counter lives in the render context,
 * so file names, tags and messages agree on one number per picture.
 */
#include "render/bitmap_escape.h"

#include <cstdio>

#include "bitmap/bitmap.h"

namespace tolvane {

// False means the escape was too short for the five argument bytes read below; nothing is written
// and the counter stays. A picture that fails to decode still counts as handled.
bool handleBitmapEscape(RenderContext& ctx, PanelState& state, const Escape& e) {
    if (e.length < 7) {
        ctx.report.log.logWarning("Slot %d: bitmap sequence too short (esclen %d)", state.slotNumber, e.length);
        return false;
    }
    uint8_t flags = e.arg(0);
    // The offset is stored low byte first: 10 02 00 00 gives 0x210. Each byte is widened before
    // its shift, since shifting a promoted int by 24 could reach the sign bit.
    uint32_t offset = static_cast<uint32_t>(e.args[1]) | (static_cast<uint32_t>(e.args[2]) << 8) |
        (static_cast<uint32_t>(e.args[3]) << 16) | (static_cast<uint32_t>(e.args[4]) << 24);
    const char* pageName = ctx.pageName;
    char pngName[300];
    std::snprintf(pngName, sizeof pngName, "%s_%u.png", pageName, ctx.bitmapCounter);
    BitmapContext bitmap{ctx.book.reader(),    ctx.book.header.bitmapOffset,
                         ctx.options.logLevel, ctx.report.log,
                         ctx.report.console,   ctx.folder,
                         &ctx.book.budget,     ctx.bitmaps};
    uint16_t width = 0, height = 0;
    PngWriteError failure;
    char tag[400];
    if (extractBitmap(bitmap, pngName, offset, ctx.bitmapCounter, width, height, &failure)) {
        // The first flag that matches wins: 0x14 gives no class, 0x06 gives artcenter, and none of
        // the three bits gives artleft.
        const char* alignment = (flags & 0x10) ? ""
            : (flags & 0x04)                   ? " CLASS=\"artcenter\""
            : (flags & 0x02)                   ? " CLASS=\"artright\""
                                               : " CLASS=\"artleft\"";
        // The reading site names every picture for those who cannot see it.
        const char* alt = ctx.options.modern ? " ALT=\"Picture\"" : "";
        std::snprintf(tag, sizeof tag, "<IMG SRC=\"%s_%u.png\" WIDTH=%d HEIGHT=%d%s%s>", pageName, ctx.bitmapCounter,
                      width, height, alignment, alt);
    } else if (failure.failure == PngFailure::notCreated || failure.failure == PngFailure::notWrittenCompletely) {
        // Decoded, but the file is lost: that is lost output, not a picture
        // the book spoils.
        if (failure.failure == PngFailure::notCreated) ctx.report.reportUncreatedFile(pngName, failure.systemError);
        else ctx.report.reportIncompleteFile(pngName);
        std::snprintf(tag, sizeof tag, "<!-- bitmap %lu could not be written to \"%s\" -->",
                      static_cast<unsigned long>(ctx.bitmapCounter), pngName);
    } else {
        ctx.report.log.logWarning("Cannot decode bitmap %lu in panel %s", static_cast<unsigned long>(ctx.bitmapCounter),
                                  pageName);
        std::snprintf(tag, sizeof tag, "<!-- bitmap %lu at %lu cannot be decoded -->",
                      static_cast<unsigned long>(ctx.bitmapCounter), static_cast<unsigned long>(offset));
    }
    writeMarkup(ctx.out, tag, &state);
    // Moves on after a failure too, so when picture 0 is lost the next one is still number 1.
    ++ctx.bitmapCounter;
    return true;
}

}  // namespace tolvane
