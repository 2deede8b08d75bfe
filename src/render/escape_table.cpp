#include "render/escape_table.h"

#include <cstdio>

#include "render/attributes.h"
#include "render/bitmap_escape.h"
#include "render/blocks.h"
#include "render/links.h"

namespace tolvane {

namespace {

constexpr OwedBreak W = OwedBreak::written;

// 0x1C sets the left margin at the current column; the text keeps its flow,
// so only the very verbose level notes where it happened.
bool handleMarginAtColumn(RenderContext& ctx, PanelState& state, const Escape&) {
    if (ctx.options.logLevel == LogLevel::veryVerbose) {
        char comment[48];
        std::snprintf(comment, sizeof comment, "<!-- lm = column %lu -->",
                      static_cast<unsigned long>(state.columns.line));
        writeMarkup(ctx.out, comment, &state);
    }
    return true;
}

const EscapeKind kEscapes[] = {
    /* 0x00 */ {"", nullptr, W},
    /* 0x01 */ {"unknown", nullptr, W},
    /* 0x02 */ {":lm. left margin", handleLeftMargin, OwedBreak::kept},
    /* 0x03 */ {":rm. right margin", handleRightMargin, W},
    /* 0x04 */ {":hp1-3,5-7. style", handleStyle, W},
    /* 0x05 */ {":link. cross reference", handleCrossReference, W},
    /* 0x06 */ {"figure reference", handleFigureReference, W},
    /* 0x07 */ {":fn. footnote", handleCrossReference, W},
    /* 0x08 */ {"end of cross reference", handleLinkEnd, W},
    /* 0x09 */ {"unknown", nullptr, W},
    /* 0x0A */ {"unknown", nullptr, W},
    /* 0x0B */ {":xmp. begin monospace", handleExampleStart, OwedBreak::dropped},
    /* 0x0C */ {":exmp. end monospace", handleExampleEnd, W},
    /* 0x0D */ {":hp4,8,9. text colour", handleHighlight, W},
    /* 0x0E */ {"bitmap", handleBitmapEscape, W},
    /* 0x0F */ {"inline cross reference", handleInlineReference, W},
    /* 0x10 */ {":link. reftype=launch", handleLaunchLink, W},
    /* 0x11 */ {":lm. left margin, new line", handleLeftMargin, OwedBreak::kept},
    /* 0x12 */ {":lm. left margin", handleLeftMargin, OwedBreak::kept},
    /* 0x13 */ {":color. fc=", handleColour, W},
    /* 0x14 */ {":color. bc=", handleColour, W},
    /* 0x15 */ {"unknown", nullptr, W},
    /* 0x16 */ {":link. reftype=inform", handleInformLink, W},
    /* 0x17 */ {":hide.", handleHideStart, W},
    /* 0x18 */ {":ehide.", handleHideEnd, W},
    /* 0x19 */ {":font.", handleFont, W},
    /* 0x1A */ {":lines. begin", handleLinesStart, OwedBreak::dropped},
    /* 0x1B */ {":elines. end", handleLinesEnd, W},
    /* 0x1C */ {"left margin = current column", handleMarginAtColumn, OwedBreak::kept},
    /* 0x1D */ {"external reference", handleExternalReference, W},
    /* 0x1E */ {"", nullptr, W},
    /* 0x1F */ {":link. reftype=hd database=", handleDatabaseLink, W},
    /* 0x20 */ {":ddf.", handleDdfPlaceholder, W},
    /* 0x21 */ {"", handleViewportPlaceholder, W},
};

constexpr EscapeKind kUnknownEscape = {"", nullptr, W};

}  // namespace

const EscapeKind& escapeKind(unsigned code) {
    return code < sizeof kEscapes / sizeof kEscapes[0] ? kEscapes[code] : kUnknownEscape;
}

const char* escapeName(unsigned code) { return escapeKind(code).name; }

}  // namespace tolvane
