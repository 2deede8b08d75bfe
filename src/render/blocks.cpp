#include "render/blocks.h"

#include <cstdio>
#include <cstring>

#include "grid/monospace_capture.h"
#include "render/attributes.h"
#include "render/monospace_block.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

void markup(RenderContext& ctx, PanelState& state, const char* text) { writeMarkup(ctx.out, text, &state); }

void closeLevel(RenderContext& ctx, PanelState& state) {
    bool list = state.levelKind[state.depth] == 1;
    --state.depth;
    closeInlineElements(ctx, state);
    markup(ctx, state, list ? "\n</UL>" : "\n</DIV>");
    reopenInlineElements(ctx, state);
}

void enterMonospace(RenderContext& ctx, PanelState& state, MonoKind kind) {
    state.monospace = true;
    if (ctx.out.capture) ctx.out.capture->start();
    state.monoKind = kind;
    state.pictureLine = false;
}

// What comes before a new example or lines block: the pending term, the open
// inline elements and a block still being captured are finished first.
void finishBeforeMonospace(RenderContext& ctx, PanelState& state) {
    flushTerm(ctx, state);
    closeInlineElements(ctx, state);
    if (state.monospace) endCapture(ctx);
}

}  // namespace

void flushPendingBreak(RenderContext& ctx, PanelState& state) {
    PendingBreak owed = state.pendingBreak;
    if (owed == PendingBreak::none) return;
    state.pendingBreak = PendingBreak::none;
    if (owed == PendingBreak::paragraph) {
        closeInlineElements(ctx, state);
        writeRaw(ctx.out, "\n<P>\n");
        reopenInlineElements(ctx, state);
    } else {
        writeRaw(ctx.out, "\n<BR>\n");
    }
}

void closeLevelsAbove(RenderContext& ctx, PanelState& state, unsigned margin) {
    if (margin < 2) margin = 0;
    while (state.depth > 0 && margin < state.levelMargin[state.depth]) {
        state.pendingBreak = PendingBreak::none;
        closeLevel(ctx, state);
    }
}

bool hasMarker(const char* text) { return !(text && text[0] == 0x07 && text[1] == '\0'); }

void applyLeftMargin(RenderContext& ctx, PanelState& state, unsigned margin, bool isItem, const char* marker) {
    bool realMarker = marker && marker[0] && hasMarker(marker);
    if (margin < 2) margin = 0;
    closeLevelsAbove(ctx, state, margin);
    if (isItem && state.depth > 0 && state.levelMargin[state.depth] == margin && state.levelKind[state.depth] == 0)
        closeLevel(ctx, state);
    bool opens = margin != 0 && state.depth < maxLevels &&
                 (state.depth == 0 || margin > state.levelMargin[state.depth]);
    if (!opens && !isItem) return;
    state.pendingBreak = PendingBreak::none;
    closeInlineElements(ctx, state);
    char tag[160];
    if (opens) {
        unsigned indent = margin - (state.depth > 0 ? state.levelMargin[state.depth] : 0);
        if (isItem && realMarker) std::snprintf(tag, sizeof tag, "\n<UL CLASS=\"terms\">");
        else if (isItem) std::snprintf(tag, sizeof tag, "\n<UL STYLE=\"padding-left:%luch\">", static_cast<unsigned long>(indent));
        else std::snprintf(tag, sizeof tag, "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:%luch\">", static_cast<unsigned long>(indent));
        markup(ctx, state, tag);
        ++state.depth;
        state.levelMargin[state.depth] = margin;
        state.levelIndent[state.depth] = indent;
        state.levelKind[state.depth] = isItem ? 1 : 0;
    }
    if (isItem) {
        if (realMarker) {
            std::string escaped = escapeHtmlShort(ctx.codePage, marker);
            std::string item;
            if (state.depth > 0 && state.levelIndent[state.depth] > 1) {
                char head[96];
                std::snprintf(head, sizeof head, "\n<LI CLASS=\"num\"><SPAN CLASS=\"mk\" STYLE=\"min-width:%luch\">",
                              static_cast<unsigned long>(state.levelIndent[state.depth]));
                item = head + escaped + "</SPAN>";
            } else {
                item = "\n<LI CLASS=\"num\">" + escaped + " ";
            }
            markup(ctx, state, item.c_str());
        } else {
            markup(ctx, state, "\n<LI>");
        }
    }
    reopenInlineElements(ctx, state);
}

bool extendTerm(PanelState& state, const char* word, size_t length) {
    if (anyInlineOpen(state)) return false;
    if (state.termLength == 1 && state.term[0] == 0x07) return false;
    size_t needed = state.termLength + length + (state.termPendingSpace ? 1 : 0);
    if (needed > maxTermLength) return false;
    if (state.termPendingSpace) state.term[state.termLength++] = ' ';
    std::memcpy(state.term + state.termLength, word, length);
    state.termLength += static_cast<unsigned>(length);
    state.term[state.termLength] = '\0';
    state.termPendingSpace = state.spacing;
    return true;
}

void flushTerm(RenderContext& ctx, PanelState& state) {
    if (!state.termActive) return;
    state.termActive = false;
    applyLeftMargin(ctx, state, state.levelMargin[0], false, nullptr);
    flushPendingBreak(ctx, state);
    if (state.termLength) writeText(ctx.out, state.term, state.termLength, &state);
    state.term[0] = '\0';
    state.termLength = 0;
}

void writeHeldTerm(RenderContext& ctx, PanelState& state) {
    if (!state.termActive) return;
    flushTerm(ctx, state);
    state.pendingSpace = state.termPendingSpace;
}

void setRightMargin(RenderContext& ctx, PanelState& state) {
    if (state.rightMarginBlockOpen) {
        markup(ctx, state, "</DIV>");
        state.rightMarginBlockOpen = false;
    }
    if (state.rightMargin >= 2) {
        char tag[80];
        std::snprintf(tag, sizeof tag, "\n<DIV CLASS=\"rm\" STYLE=\"margin-right:%luch\">",
                      static_cast<unsigned long>(state.rightMargin));
        markup(ctx, state, tag);
        state.rightMarginBlockOpen = true;
    }
}

void endCapture(RenderContext& ctx) {
    if (ctx.out.capture) writeMonospaceBlock(ctx, *ctx.out.capture);
}

bool handleLeftMargin(RenderContext& ctx, PanelState& state, const Escape& e) {
    unsigned margin = e.arg(0);
    if (ctx.options.logLevel == 2) {
        char trace[48];
        std::snprintf(trace, sizeof trace, "<!-- lm: 0x%lX %d -->", static_cast<unsigned long>(e.code), margin);
        markup(ctx, state, trace);
    }
    if (state.termActive) {
        if (margin > state.levelMargin[0]) {
            state.termActive = false;
            state.marginJustSet = true;
            state.levelMargin[0] = margin;
            applyLeftMargin(ctx, state, margin, true, state.term);
            state.term[0] = '\0';
            state.termLength = 0;
            state.pendingSpace = false;
            return true;
        }
        flushTerm(ctx, state);
    }
    state.marginJustSet = true;
    state.levelMargin[0] = margin;
    return true;
}

bool handleRightMargin(RenderContext& ctx, PanelState& state, const Escape& e) {
    state.rightMargin = e.arg(0, 1);
    setRightMargin(ctx, state);
    return true;
}

bool handleExampleStart(RenderContext& ctx, PanelState& state, const Escape& e) {
    if (e.length != 2) return true;
    finishBeforeMonospace(ctx, state);
    state.spacing = false;
    enterMonospace(ctx, state, MonoKind::example);
    reopenInlineElements(ctx, state);
    state.column = 0;
    state.pendingSpace = false;
    return true;
}

bool handleExampleEnd(RenderContext& ctx, PanelState& state, const Escape& e) {
    if (e.length != 2) return true;
    closeInlineElements(ctx, state);
    if (state.monospace) {
        state.spacing = true;
        state.pendingBreak = PendingBreak::paragraph;
    }
    state.monospace = false;
    endCapture(ctx);
    state.monoKind = MonoKind::none;
    if (state.linesBlockOpen) enterMonospace(ctx, state, MonoKind::lines);
    reopenInlineElements(ctx, state);
    state.column = 0;
    state.pendingSpace = false;
    return true;
}

bool handleLinesStart(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t flags = e.arg(0, 1);
    const char* alignment = (flags & 0x02) ? "right" : (flags & 0x04) ? "center" : "left";
    // Lines inside an example keep the example's spacing: the compiler
    // leaves the state alone at their start and at their line breaks, and
    // switches spacing itself where it needs to.
    state.linesInExample = state.monoKind == MonoKind::example;
    finishBeforeMonospace(ctx, state);
    if (state.linesBlockOpen) markup(ctx, state, "</DIV>");
    char tag[64];
    std::snprintf(tag, sizeof tag, "\n<DIV CLASS=\"lines\" STYLE=\"text-align:%s\">", alignment);
    markup(ctx, state, tag);
    state.linesBlockOpen = true;
    if (!state.linesInExample) state.spacing = false;
    state.pendingSpace = false;
    enterMonospace(ctx, state, MonoKind::lines);
    reopenInlineElements(ctx, state);
    state.column = 0;
    return true;
}

bool handleLinesEnd(RenderContext& ctx, PanelState& state, const Escape&) {
    closeInlineElements(ctx, state);
    if (state.monospace || state.linesBlockOpen) state.spacing = true;
    if (state.monospace) {
        endCapture(ctx);
        state.monospace = false;
        state.monoKind = MonoKind::none;
    }
    state.pictureLine = false;
    if (state.linesBlockOpen) {
        markup(ctx, state, "</DIV>\n");
        state.linesBlockOpen = false;
        state.linesInExample = false;
    }
    reopenInlineElements(ctx, state);
    state.pendingSpace = false;
    state.pendingBreak = PendingBreak::paragraph;
    return true;
}

}  // namespace tolvane
