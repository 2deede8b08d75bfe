/*
 * Turns the book's escapes for emphasis, highlight, colour, font and hidden text into nested
 * inline HTML elements. A handler stores the new value in state.inlines and lets changeSpan close
 * the elements further in, rewrite its own span and open the others again. Emphasis is innermost
 * and is switched directly by setEmphasis. closeInlineElements and reopenInlineElements work as a
 * pair that takes down all inline elements and later restores them from what the state has kept.
 */
#include "render/attributes.h"

#include <cstdio>
#include <cstring>

#include "render/blocks.h"
#include "render/colours.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

void markup(RenderContext& ctx, PanelState& state, const char* text) { writeMarkup(ctx.out, text, &state); }

// Text that does not fit is cut off, and the result still ends in a zero.
void copyTag(char* to, size_t capacity, const char* from) { std::snprintf(to, capacity, "%s", from); }

// The spans around the text nest in one fixed order, outermost first: hidden
// text, font, style, link, bold, italic, underline. Before a span changes,
// what lies inside it is closed, and afterwards opened again, so that no
// tags ever cross, whatever order the book switches its attributes in.
enum class SpanLevel { style, font, hide };

// What closeInside took down, for reopenInside to put back. The tags themselves are not kept here:
// the link's is in the state, and those for font and style are built anew.
struct InsideSpan {
    bool bold = false, italic = false, underline = false;
    LinkKind link = LinkKind::none;
    bool style = false, font = false;
};

// Emphasis and links lie inside every level. The font level adds the style span, and the hide
// level adds the font span as well.
bool anythingInside(const PanelState& state, SpanLevel level) {
    return state.inlines.bold || state.inlines.italic || state.inlines.underline ||
        state.inlines.linkKind != LinkKind::none || (level != SpanLevel::style && state.inlines.styleSpanOpen) ||
        (level == SpanLevel::hide && state.inlines.fontSpanOpen);
}

// Closes from the innermost outwards. The emphasis flags in the state stay set, because they are
// opened again as they were. The link, style and font marks are cleared; otherwise updateStyleSpan
// and updateFontSpan would write a second closing tag on reopening.
InsideSpan closeInside(RenderContext& ctx, PanelState& state, SpanLevel level) {
    InsideSpan inside{
        state.inlines.bold, state.inlines.italic, state.inlines.underline, state.inlines.linkKind, false, false};
    if (state.inlines.underline) markup(ctx, state, "</U>");
    if (state.inlines.italic) markup(ctx, state, "</I>");
    if (state.inlines.bold) markup(ctx, state, "</B>");
    if (state.inlines.linkKind != LinkKind::none) {
        markup(ctx, state, state.inlines.linkKind == LinkKind::anchor ? "</A>" : "</SPAN>");
        state.inlines.linkKind = LinkKind::none;
    }
    if (level != SpanLevel::style && state.inlines.styleSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.inlines.styleSpanOpen = false;
        inside.style = true;
    }
    if (level == SpanLevel::hide && state.inlines.fontSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.inlines.fontSpanOpen = false;
        inside.font = true;
    }
    return inside;
}

// Opens from the outermost inwards, the reverse of closeInside. Font and style take the values the
// state holds now, while the link repeats its saved tag.
void reopenInside(RenderContext& ctx, PanelState& state, const InsideSpan& inside) {
    if (inside.font) updateFontSpan(ctx, state);
    if (inside.style) updateStyleSpan(ctx, state);
    if (inside.link != LinkKind::none) {
        markup(ctx, state, state.inlines.linkTag);
        state.inlines.linkKind = inside.link;
    }
    if (inside.bold) markup(ctx, state, "<B>");
    if (inside.italic) markup(ctx, state, "<I>");
    if (inside.underline) markup(ctx, state, "<U>");
}

// Runs a change of the span at the given level with what lies inside it
// closed around the change, when the change writes anything at all.
template <typename Change>
void changeSpan(RenderContext& ctx, PanelState& state, SpanLevel level, bool writes, Change change) {
    // The change runs in either case, as it may still have state to update. The caller must work
    // out writes after storing the new value and before this call.
    if (!writes || !anythingInside(state, level)) {
        change();
        return;
    }
    InsideSpan inside = closeInside(ctx, state, level);
    change();
    reopenInside(ctx, state, inside);
}

// Leaves the tag empty when highlight and both colours are 0, which the callers take to mean that
// no span is needed.
size_t buildStyleTag(const PanelState& state, char* tag, size_t capacity) {
    tag[0] = '\0';
    if (!state.inlines.highlight && !state.inlines.foreColour && !state.inlines.backColour) return 0;
    size_t length = static_cast<size_t>(std::snprintf(tag, capacity, "<SPAN CLASS=\""));
    // Indexed by the highlight value: 2 gives the class hp8. The test below keeps entry 0 from
    // being used.
    static const int highlightClasses[4] = {0, 4, 8, 9};
    if (state.inlines.highlight >= 1 && state.inlines.highlight <= 3)
        length += static_cast<size_t>(
            std::snprintf(tag + length, capacity - length, "hp%d ", highlightClasses[state.inlines.highlight]));
    if (state.inlines.foreColour >= 1 && state.inlines.foreColour < colourCount)
        length += static_cast<size_t>(
            std::snprintf(tag + length, capacity - length, "fc-%s ", colourNames[state.inlines.foreColour]));
    if (state.inlines.backColour >= 1 && state.inlines.backColour < colourCount)
        length += static_cast<size_t>(
            std::snprintf(tag + length, capacity - length, "bc-%s ", colourNames[state.inlines.backColour]));
    // Each class is written with a blank after it, and the closing quote goes over the last one:
    // "hp8 fc-red " would end right after "red".
    std::snprintf(tag + length - 1, capacity - (length - 1), "\">");
    return std::strlen(tag);
}

// Whether updateStyleSpan would write anything for the current colours.
bool styleSpanChanges(const PanelState& state) {
    // Follows the same conditions as updateStyleSpan, and the two must be kept in step. If this
    // returned false while that function wrote a tag, the elements inside would stay open across
    // it and the tags would cross.
    char tag[80];
    buildStyleTag(state, tag, sizeof tag);
    if (state.inlines.styleSpanOpen) return !(tag[0] && std::strcmp(tag, state.inlines.styleTag) == 0);
    return tag[0] != '\0';
}

}  // namespace

// All three are taken down and set up again whichever one changes, which keeps their order fixed.
// Going from bold and italic to italic alone closes both and opens italic again. Nothing nests
// inside them, so changeSpan is not needed.
void setEmphasis(RenderContext& ctx, PanelState& state, bool bold, bool italic, bool underline) {
    if (bold == state.inlines.bold && italic == state.inlines.italic && underline == state.inlines.underline) return;
    if (state.inlines.underline) markup(ctx, state, "</U>");
    if (state.inlines.italic) markup(ctx, state, "</I>");
    if (state.inlines.bold) markup(ctx, state, "</B>");
    state.inlines.bold = bold;
    state.inlines.italic = italic;
    state.inlines.underline = underline;
    if (state.inlines.bold) markup(ctx, state, "<B>");
    if (state.inlines.italic) markup(ctx, state, "<I>");
    if (state.inlines.underline) markup(ctx, state, "<U>");
}

void updateStyleSpan(RenderContext& ctx, PanelState& state) {
    char tag[80];
    buildStyleTag(state, tag, sizeof tag);
    // The same classes as in the open span, so nothing is written.
    if (state.inlines.styleSpanOpen && tag[0] && std::strcmp(tag, state.inlines.styleTag) == 0) return;
    if (state.inlines.styleSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.inlines.styleSpanOpen = false;
    }
    // Without highlight or colours the old span has been closed and no new one follows.
    if (!tag[0]) return;
    // Kept to be compared with the next tag built.
    copyTag(state.inlines.styleTag, sizeof state.inlines.styleTag, tag);
    markup(ctx, state, state.inlines.styleTag);
    state.inlines.styleSpanOpen = true;
}

// Unlike updateStyleSpan, this closes and reopens an open span even when the index is the same.
// Index 0 stands for no span.
void updateFontSpan(RenderContext& ctx, PanelState& state) {
    if (state.inlines.fontSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.inlines.fontSpanOpen = false;
    }
    if (state.inlines.fontIndex != 0) {
        char tag[40];
        std::snprintf(tag, sizeof tag, "<SPAN CLASS=\"font%d\">", state.inlines.fontIndex);
        markup(ctx, state, tag);
        state.inlines.fontSpanOpen = true;
    }
}

void openHideSpan(RenderContext& ctx, PanelState& state) {
    char key[escapedSize(44)];
    escapeHtmlString(ctx.codePage, state.inlines.hideKey, key, sizeof key, true);
    // The fixed text has 41 characters, so the 64 added to the size of the key leave room for the
    // closing quote and bracket.
    char tag[sizeof key + 64];
    std::snprintf(tag, sizeof tag, "<SPAN CLASS=\"hidetext\" TITLE=\"hide key=%s\">", key);
    markup(ctx, state, tag);
    state.inlines.hideSpanOpen = true;
}

// Each call needs its reopenInlineElements before the next one. A second call would clear the
// marks set by the first, losing font, hidden text and link, and would close the emphasis again,
// because its flags stay set.
void closeInlineElements(RenderContext& ctx, PanelState& state) {
    state.inlines.reopenFont = false;
    state.inlines.reopenHide = false;
    state.inlines.reopenLinkKind = LinkKind::none;
    if (state.inlines.underline) markup(ctx, state, "</U>");
    if (state.inlines.italic) markup(ctx, state, "</I>");
    if (state.inlines.bold) markup(ctx, state, "</B>");
    if (state.inlines.linkKind != LinkKind::none) {
        markup(ctx, state, state.inlines.linkKind == LinkKind::anchor ? "</A>" : "</SPAN>");
        state.inlines.reopenLinkKind = state.inlines.linkKind;
        state.inlines.linkKind = LinkKind::none;
    }
    // No mark is needed for this span: reopening builds it anew from the highlight and colours in
    // the state.
    if (state.inlines.styleSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.inlines.styleSpanOpen = false;
    }
    if (state.inlines.fontSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.inlines.fontSpanOpen = false;
        state.inlines.reopenFont = true;
    }
    if (state.inlines.hideSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.inlines.hideSpanOpen = false;
        state.inlines.reopenHide = true;
    }
}

// Opens from the outermost inwards, clearing each mark once it is used. The style span and
// emphasis have no marks and follow the current values, so a change made while everything was
// closed takes effect here.
void reopenInlineElements(RenderContext& ctx, PanelState& state) {
    if (state.inlines.reopenHide) {
        openHideSpan(ctx, state);
        state.inlines.reopenHide = false;
    }
    if (state.inlines.reopenFont) {
        updateFontSpan(ctx, state);
        state.inlines.reopenFont = false;
    }
    updateStyleSpan(ctx, state);
    if (state.inlines.reopenLinkKind != LinkKind::none) {
        markup(ctx, state, state.inlines.linkTag);
        state.inlines.linkKind = state.inlines.reopenLinkKind;
        state.inlines.reopenLinkKind = LinkKind::none;
    }
    if (state.inlines.bold) markup(ctx, state, "<B>");
    if (state.inlines.italic) markup(ctx, state, "<I>");
    if (state.inlines.underline) markup(ctx, state, "<U>");
}

// A web address in progress counts as open too, although it is not kept among the inlines.
bool anyInlineOpen(const PanelState& state) {
    return state.inlines.linkKind != LinkKind::none || state.inlines.bold || state.inlines.italic ||
        state.inlines.underline || state.inlines.fontSpanOpen || state.inlines.styleSpanOpen ||
        state.inlines.hideSpanOpen || state.webAddress.active;
}

bool handleStyle(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t v = e.arg(0);
    ctx.report.log.countEscapeArgument(0x04, v);
    // One row for each value, with bold, italic and underline as columns: 3 is bold and italic.
    // Values 6 and 7 give the same result.
    static const bool styles[8][3] = {{false, false, false}, {false, true, false}, {true, false, false},
                                      {true, true, false},   {false, false, true}, {false, true, true},
                                      {true, false, true},   {true, false, true}};
    // A larger value has been counted but leaves the current emphasis as it is.
    if (v >= 8) return true;
    // A word still held back as a possible list marker stands before the
    // element: it is written first (so too for the spans below).
    if (styles[v][0] != state.inlines.bold || styles[v][1] != state.inlines.italic ||
        styles[v][2] != state.inlines.underline)
        writeHeldTerm(ctx, state);
    setEmphasis(ctx, state, styles[v][0], styles[v][1], styles[v][2]);
    return true;
}

bool handleHighlight(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t v = e.arg(0);
    ctx.report.log.countEscapeArgument(0x0D, v);
    // Any value outside 1 to 3 ends the highlight.
    uint8_t highlight = (v >= 1 && v <= 3) ? v : 0;
    // Comes before the new value is stored, so the held word is written while the state still has
    // the old highlight.
    if (highlight != 0 || state.inlines.styleSpanOpen) writeHeldTerm(ctx, state);
    state.inlines.highlight = highlight;
    changeSpan(ctx, state, SpanLevel::style, styleSpanChanges(state), [&] { updateStyleSpan(ctx, state); });
    return true;
}

bool handleColour(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t v = e.arg(0);
    ctx.report.log.countEscapeArgument(e.code, v);
    if (v >= colourCount) {
        ctx.report.log.logWarning("Slot %d: colour value %d above the table (%d)", state.slotNumber, v, colourCount);
        // Colour 0 means none, so a value above the table also removes the colour set before.
        v = 0;
    }
    // Noted only if the caller has supplied a place to record it.
    if (v == colourBlack && ctx.coloursUsed) ctx.coloursUsed->black = true;
    if (v != 0 || state.inlines.styleSpanOpen) writeHeldTerm(ctx, state);
    (e.code == 0x13 ? state.inlines.foreColour : state.inlines.backColour) = v;
    changeSpan(ctx, state, SpanLevel::style, styleSpanChanges(state), [&] { updateStyleSpan(ctx, state); });
    return true;
}

bool handleFont(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t i = e.arg(0);
    ctx.report.log.countEscapeArgument(0x19, i);
    if (i >= ctx.extended.fontCount) {
        // Index 0 is the ordinary way to leave a font, so it gives no warning even when the table
        // is empty.
        if (i != 0)
            ctx.report.log.logWarning("Slot %d: font index %d above the table (%d entries)", state.slotNumber, i,
                                      ctx.extended.fontCount);
        i = 0;
    }
    if (i != 0 || state.inlines.fontSpanOpen) writeHeldTerm(ctx, state);
    state.inlines.fontIndex = i;
    // An open span counts as a change even with the same index, because updateFontSpan rewrites
    // it.
    changeSpan(ctx, state, SpanLevel::font, state.inlines.fontSpanOpen || i != 0, [&] { updateFontSpan(ctx, state); });
    return true;
}

bool handleHideStart(RenderContext& ctx, PanelState& state, const Escape& e) {
    char key[41];
    size_t length = 0;
    // Keeps printable ASCII and drops the rest. Dropped bytes do not count towards the 40
    // characters, which leaves room for the final zero.
    for (size_t k = 0; k < e.argCount && length < 40; ++k)
        if (e.args[k] >= 0x20 && e.args[k] <= 0x7E) key[length++] = static_cast<char>(e.args[k]);
    key[length] = '\0';
    // A second start inside an open span is ignored, and the first key stays in force.
    if (!state.inlines.hideSpanOpen) {
        writeHeldTerm(ctx, state);
        // Stored before the span is opened, since openHideSpan reads the key from the state. It
        // also stays there for reopenInlineElements.
        std::memcpy(state.inlines.hideKey, key, length + 1);
        changeSpan(ctx, state, SpanLevel::hide, true, [&] { openHideSpan(ctx, state); });
    }
    return true;
}

bool handleHideEnd(RenderContext& ctx, PanelState& state, const Escape&) {
    changeSpan(ctx, state, SpanLevel::hide, state.inlines.hideSpanOpen, [&] {
        if (!state.inlines.hideSpanOpen) return;
        markup(ctx, state, "</SPAN>");
        state.inlines.hideSpanOpen = false;
    });
    // The end may arrive while closeInlineElements has the span down. Clearing the mark keeps
    // reopenInlineElements from opening hidden text that is already over.
    state.inlines.reopenHide = false;
    return true;
}

}  // namespace tolvane
