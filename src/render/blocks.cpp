/*
 * Writes the block structure of a panel: nested indentation and lists, the right-margin DIV,
 * example and lines blocks, and breaks that are owed until text follows. Open levels form a stack
 * in the panel state; entry 0 is no level but holds the margin last asked for, which is applied
 * later. Words that may turn out to be a list marker are held back as a term until a margin escape
 * or a flush decides. Block markup goes between closing and reopening the inline elements, so that
 * tags nest properly.
 */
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

// Writes the end of the innermost level; inline elements must be closed.
void writeLevelEnd(RenderContext& ctx, PanelState& state) {
    // The kind is read before the depth drops, because it picks the closing tag. At least one
    // level must be open.
    bool list = state.levels.kind[state.levels.depth] == LevelKind::list;
    --state.levels.depth;
    markup(ctx, state, list ? "\n</UL>" : "\n</DIV>");
}

void writeRightMarginStart(RenderContext& ctx, PanelState& state) {
    char tag[80];
    std::snprintf(tag, sizeof tag, "\n<DIV CLASS=\"rm\" STYLE=\"margin-right:%luch\">",
                  static_cast<unsigned long>(state.blocks.rightMargin));
    markup(ctx, state, tag);
    state.blocks.rightMarginBlockOpen = true;
    // Remembers how many levels surround the DIV, so that its end can tell which levels opened
    // inside it.
    state.blocks.rightMarginDepth = state.levels.depth;
}

// Ends the right-margin DIV, and first the levels that opened inside it;
// those open again at the next word. Inline elements must be closed.
void writeRightMarginEnd(RenderContext& ctx, PanelState& state) {
    // With the DIV opened at depth 1 and the depth now 3, two levels end before the DIV does.
    while (state.levels.depth > state.blocks.rightMarginDepth) {
        writeLevelEnd(ctx, state);
        state.levels.reopen = true;
    }
    markup(ctx, state, "</DIV>");
    state.blocks.rightMarginBlockOpen = false;
}

// Ends the innermost level. A right-margin DIV that opened inside it ends
// first and opens again around what follows.
void closeLevel(RenderContext& ctx, PanelState& state) {
    closeInlineElements(ctx, state);
    // A DIV opened at depth 2 lies inside level 2, so closing that level must end it first; one
    // opened at depth 1 surrounds level 2 and stays open.
    bool marginInside = state.blocks.rightMarginBlockOpen && state.blocks.rightMarginDepth >= state.levels.depth;
    if (marginInside) writeRightMarginEnd(ctx, state);
    writeLevelEnd(ctx, state);
    if (marginInside) writeRightMarginStart(ctx, state);
    reopenInlineElements(ctx, state);
}

void enterMonospace(RenderContext& ctx, PanelState& state, MonoKind kind) {
    state.blocks.monospace = true;
    if (ctx.out.capture) ctx.out.capture->start();
    state.blocks.monoKind = kind;
    // Cleared here, so a caller that wants it set must do so after this call, as handleLinesStart
    // does.
    state.blocks.openingLine = false;
}

// What comes before a new example or lines block: the pending term, the open
// inline elements and a block still being captured are finished first.
void finishBeforeMonospace(RenderContext& ctx, PanelState& state) {
    // The term goes first: flushing it can reopen inline elements, which the next line then
    // closes.
    flushTerm(ctx, state);
    closeInlineElements(ctx, state);
    if (state.blocks.monospace) endCapture(ctx);
}

// A deeper margin right before a line break or paragraph does not make the
// words held back a list marker: they were the whole text of their line (an
// item's text, before the margin of a list nested in it).
bool endsTheLine(const Escape& e) {
    // The first byte that is no spacing toggle decides: FC FD gives true, FC 05 gives false.
    // Running out of bytes also gives false.
    for (size_t k = 0; k < e.followingLength; ++k) {
        if (e.following[k] == 0xFC) continue;  // a spacing toggle shows nothing
        return e.following[k] == 0xFA || e.following[k] == 0xFD;
    }
    return false;
}

}  // namespace

void flushPendingBreak(RenderContext& ctx, PanelState& state) {
    PendingBreak owed = state.flow.pendingBreak;
    if (owed == PendingBreak::none) return;
    // Cleared before writing, so a second call writes nothing. Just the paragraph needs the inline
    // elements closed around it; a line break may stand inside them.
    state.flow.pendingBreak = PendingBreak::none;
    if (owed == PendingBreak::paragraph) {
        closeInlineElements(ctx, state);
        writeRaw(ctx.out, "\n<P>\n");
        reopenInlineElements(ctx, state);
    } else {
        writeRaw(ctx.out, "\n<BR>\n");
    }
}

// Margins 0 and 1 both mean no indentation and end all levels. With levels at 5 and 9, margin 5
// ends the second and keeps the first, as the comparison is strict. Ending a level drops an owed
// break, because the end of the block already starts a new line.
void closeLevelsAbove(RenderContext& ctx, PanelState& state, unsigned margin) {
    if (margin < 2) margin = 0;
    while (state.levels.depth > 0 && margin < state.levels.margin[state.levels.depth]) {
        state.flow.pendingBreak = PendingBreak::none;
        closeLevel(ctx, state);
    }
}

// A lone 0x07 stands for an item without a marker. Null and empty text yield true here, so
// applyLeftMargin tests for those itself.
bool hasMarker(const char* text) { return !(text && text[0] == 0x07 && text[1] == '\0'); }

// Brings the open levels in line with the margin: deeper ones end, at most one new level opens,
// and an item then gets its LI. The marker may be null.
void applyLeftMargin(RenderContext& ctx, PanelState& state, unsigned margin, bool isItem, const char* marker) {
    bool realMarker = marker && marker[0] && hasMarker(marker);
    state.levels.reopen = false;
    if (margin < 2) margin = 0;
    closeLevelsAbove(ctx, state, margin);
    // An item needs a list around it, so an indentation DIV at the same margin ends and a UL takes
    // its place. A list already at that margin stays and just gains another LI.
    if (isItem && state.levels.depth > 0 && state.levels.margin[state.levels.depth] == margin &&
        state.levels.kind[state.levels.depth] == LevelKind::indentation)
        closeLevel(ctx, state);
    // At maxLevels no further level opens, which bounds the depth; an item is still written, in
    // the level already there.
    bool opens = margin != 0 && state.levels.depth < maxLevels &&
        (state.levels.depth == 0 || margin > state.levels.margin[state.levels.depth]);
    // Returning here leaves an owed break in place for the text that follows.
    if (!opens && !isItem) return;
    state.flow.pendingBreak = PendingBreak::none;
    closeInlineElements(ctx, state);
    char tag[160];
    if (opens) {
        // Relative to the enclosing level, since nested margins add up: margin 9 inside a level at
        // 5 gives 4. The subtraction cannot wrap, because a level opens just for a greater margin.
        unsigned indent = margin - (state.levels.depth > 0 ? state.levels.margin[state.levels.depth] : 0);
        if (isItem && realMarker) std::snprintf(tag, sizeof tag, "\n<UL CLASS=\"terms\">");
        else if (isItem)
            std::snprintf(tag, sizeof tag, "\n<UL STYLE=\"padding-left:%luch\">", static_cast<unsigned long>(indent));
        else
            std::snprintf(tag, sizeof tag, "\n<DIV CLASS=\"ind\" STYLE=\"margin-left:%luch\">",
                          static_cast<unsigned long>(indent));
        markup(ctx, state, tag);
        ++state.levels.depth;
        state.levels.margin[state.levels.depth] = margin;
        state.levels.indent[state.levels.depth] = indent;
        state.levels.kind[state.levels.depth] = isItem ? LevelKind::list : LevelKind::indentation;
    }
    if (isItem) {
        if (realMarker) {
            std::string escaped = escapeHtmlShort(ctx.codePage, marker);
            std::string item;
            // The marker gets a box as wide as the indentation, so item texts line up: indent 4
            // gives min-width:4ch. Without that room a single space parts marker and text.
            if (state.levels.depth > 0 && state.levels.indent[state.levels.depth] > 1) {
                char head[96];
                std::snprintf(head, sizeof head, "\n<LI CLASS=\"num\"><SPAN CLASS=\"mk\" STYLE=\"min-width:%luch\">",
                              static_cast<unsigned long>(state.levels.indent[state.levels.depth]));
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

// Adds a word to the held term, or returns false and leaves the term unchanged when an inline
// element is open, the term is the lone 0x07, or the result would be too long. Holding "a" with a
// space due, the word "bc" needs 1 + 2 + 1 = 4 characters.
bool extendTerm(PanelState& state, const char* word, size_t length) {
    if (anyInlineOpen(state)) return false;
    if (state.term.length == 1 && state.term.text[0] == 0x07) return false;
    size_t needed = state.term.length + length + (state.term.pendingSpace ? 1 : 0);
    if (needed > maxTermLength) return false;
    if (state.term.pendingSpace) state.term.text[state.term.length++] = ' ';
    std::memcpy(state.term.text + state.term.length, word, length);
    state.term.length += static_cast<unsigned>(length);
    // The closing zero can land at index maxTermLength, so the buffer must be one byte longer than
    // that.
    state.term.text[state.term.length] = '\0';
    state.term.pendingSpace = state.flow.spacing;
    return true;
}

// Writes the held words as ordinary text. The recorded margin is applied before the owed break,
// because opening or ending a level cancels that break. The term's pending space is left for
// writeHeldTerm to read.
void flushTerm(RenderContext& ctx, PanelState& state) {
    if (!state.term.active) return;
    state.term.active = false;
    applyLeftMargin(ctx, state, state.levels.margin[0], false, nullptr);
    flushPendingBreak(ctx, state);
    if (state.term.length) writeText(ctx.out, state.term.text, state.term.length, &state);
    state.term.text[0] = '\0';
    state.term.length = 0;
}

void writeHeldTerm(RenderContext& ctx, PanelState& state) {
    // Tested here as well as in flushTerm; otherwise the space of a term long gone would be
    // carried over to the next word.
    if (!state.term.active) return;
    flushTerm(ctx, state);
    state.flow.pendingSpace = state.term.pendingSpace;
}

void setRightMargin(RenderContext& ctx, PanelState& state) {
    if (state.blocks.monospace) {
        // The DIV cannot change in the middle of a monospace block. The ends of example and lines
        // blocks call this method again once they have written theirs.
        state.blocks.rightMarginPending = true;
        return;
    }
    state.blocks.rightMarginPending = false;
    closeInlineElements(ctx, state);
    if (state.blocks.rightMarginBlockOpen) writeRightMarginEnd(ctx, state);
    if (state.blocks.rightMargin >= 2) writeRightMarginStart(ctx, state);
    reopenInlineElements(ctx, state);
}

void closeLinesAndRightMargin(RenderContext& ctx, PanelState& state) {
    if (!state.blocks.linesBlockOpen && !state.blocks.rightMarginBlockOpen) return;
    closeInlineElements(ctx, state);
    if (state.blocks.linesBlockOpen) markup(ctx, state, "</DIV>");
    state.blocks.linesBlockOpen = false;
    if (state.blocks.rightMarginBlockOpen) writeRightMarginEnd(ctx, state);
    // Ending the right margin may have asked for levels to open again at the next word; that
    // request is withdrawn here.
    state.levels.reopen = false;
    reopenInlineElements(ctx, state);
}

// Leaves the panel state alone, so callers must reset the monospace flag themselves. Without a
// capture it does nothing.
void endCapture(RenderContext& ctx) {
    if (ctx.out.capture) writeMonospaceBlock(ctx, *ctx.out.capture);
}

// Usually just records the margin for later. With a term held and a deeper margin, the term
// becomes a marker: after margin 1 and the term "1.", margin 4 with no level open writes a UL and
// an LI whose marker box is 4ch wide.
bool handleLeftMargin(RenderContext& ctx, PanelState& state, const Escape& e) {
    unsigned margin = e.arg(0);
    if (ctx.options.logLevel == LogLevel::veryVerbose) {
        char trace[48];
        std::snprintf(trace, sizeof trace, "<!-- lm: 0x%lX %d -->", static_cast<unsigned long>(e.code), margin);
        markup(ctx, state, trace);
    }
    if (state.term.active) {
        if (margin > state.levels.margin[0] && !endsTheLine(e)) {
            state.term.active = false;
            state.flow.marginJustSet = true;
            state.levels.margin[0] = margin;
            applyLeftMargin(ctx, state, margin, true, state.term.text);
            state.term.text[0] = '\0';
            state.term.length = 0;
            state.flow.pendingSpace = false;
            return true;
        }
        // Must run before entry 0 changes, since the held words belong to the old margin.
        flushTerm(ctx, state);
    }
    state.flow.marginJustSet = true;
    state.levels.margin[0] = margin;
    return true;
}

bool handleRightMargin(RenderContext& ctx, PanelState& state, const Escape& e) {
    // Stored even while a monospace block puts the change off, so the last of several margins is
    // the one that takes effect.
    state.blocks.rightMargin = e.arg(0, 1);
    setRightMargin(ctx, state);
    return true;
}

// An escape of another length is ignored, yet counts as handled.
bool handleExampleStart(RenderContext& ctx, PanelState& state, const Escape& e) {
    if (e.length != 2) return true;
    finishBeforeMonospace(ctx, state);
    state.flow.spacing = false;
    enterMonospace(ctx, state, MonoKind::example);
    reopenInlineElements(ctx, state);
    state.columns.column = 0;
    state.flow.pendingSpace = false;
    return true;
}

bool handleExampleEnd(RenderContext& ctx, PanelState& state, const Escape& e) {
    if (e.length != 2) return true;
    closeInlineElements(ctx, state);
    // An end without an open block neither turns spacing on nor owes a paragraph.
    if (state.blocks.monospace) {
        state.flow.spacing = true;
        state.flow.pendingBreak = PendingBreak::paragraph;
    }
    state.blocks.monospace = false;
    endCapture(ctx);
    state.blocks.monoKind = MonoKind::none;
    // The example stood inside a lines DIV that is still open, so capturing starts again for the
    // remaining lines. A pending right margin then stays pending until those end.
    if (state.blocks.linesBlockOpen) enterMonospace(ctx, state, MonoKind::lines);
    reopenInlineElements(ctx, state);
    if (state.blocks.rightMarginPending) setRightMargin(ctx, state);
    state.columns.column = 0;
    state.flow.pendingSpace = false;
    return true;
}

bool handleLinesStart(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t flags = e.arg(0, 1);
    // Right wins over center when both bits are set: 0x06 gives right, and neither bit gives left.
    const char* alignment = (flags & 0x02) ? "right" : (flags & 0x04) ? "center" : "left";
    // Lines inside an example keep the example's spacing: the compiler
    // leaves the state alone at their start and at their line breaks, and
    // switches spacing itself where it needs to.
    state.blocks.linesInExample = state.blocks.monoKind == MonoKind::example;
    finishBeforeMonospace(ctx, state);
    // A lines block that starts before the last one ended closes it first, so these DIVs do not
    // nest.
    if (state.blocks.linesBlockOpen) markup(ctx, state, "</DIV>");
    char tag[64];
    std::snprintf(tag, sizeof tag, "\n<DIV CLASS=\"lines\" STYLE=\"text-align:%s\">", alignment);
    markup(ctx, state, tag);
    state.blocks.linesBlockOpen = true;
    state.blocks.spacingBeforeBlock = state.flow.spacing;
    if (!state.blocks.linesInExample) state.flow.spacing = false;
    state.flow.pendingSpace = false;
    enterMonospace(ctx, state, MonoKind::lines);
    state.blocks.openingLine = true;
    reopenInlineElements(ctx, state);
    state.columns.column = 0;
    return true;
}

bool handleLinesEnd(RenderContext& ctx, PanelState& state, const Escape&) {
    closeInlineElements(ctx, state);
    if (state.blocks.monospace || state.blocks.linesBlockOpen) state.flow.spacing = true;
    if (state.blocks.monospace) {
        // The captured text is written out before the closing tag, which keeps it inside the DIV.
        endCapture(ctx);
        state.blocks.monospace = false;
        state.blocks.monoKind = MonoKind::none;
    }
    state.blocks.openingLine = false;
    if (state.blocks.linesBlockOpen) {
        markup(ctx, state, "</DIV>\n");
        state.blocks.linesBlockOpen = false;
        state.blocks.linesInExample = false;
    }
    reopenInlineElements(ctx, state);
    // Comes after the monospace flag is cleared; with the flag set, setRightMargin would just put
    // the change off again.
    if (state.blocks.rightMarginPending) setRightMargin(ctx, state);
    state.flow.pendingSpace = false;
    // Owed even when no block was open, unlike at the end of an example.
    state.flow.pendingBreak = PendingBreak::paragraph;
    return true;
}

}  // namespace tolvane
