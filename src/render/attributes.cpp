#include "render/attributes.h"

#include <cstdio>
#include <cstring>

#include "render/blocks.h"
#include "render/colours.h"
#include "text/html_escape.h"

namespace tolvane {

namespace {

void markup(RenderContext& ctx, PanelState& state, const char* text) { writeMarkup(ctx.out, text, &state); }

void copyTag(char* to, size_t capacity, const char* from) {
    std::snprintf(to, capacity, "%s", from);
}

// The spans around the text nest in one fixed order, outermost first: hidden
// text, font, style, link, bold, italic, underline. Before a span changes,
// what lies inside it is closed, and afterwards opened again, so that no
// tags ever cross, whatever order the book switches its attributes in.
enum class SpanLevel { style, font, hide };

struct InsideSpan {
    bool bold = false, italic = false, underline = false;
    LinkKind link = LinkKind::none;
    bool style = false, font = false;
};

bool anythingInside(const PanelState& state, SpanLevel level) {
    return state.bold || state.italic || state.underline || state.linkKind != LinkKind::none ||
           (level != SpanLevel::style && state.styleSpanOpen) || (level == SpanLevel::hide && state.fontSpanOpen);
}

InsideSpan closeInside(RenderContext& ctx, PanelState& state, SpanLevel level) {
    InsideSpan inside{state.bold, state.italic, state.underline, state.linkKind, false, false};
    if (state.underline) markup(ctx, state, "</U>");
    if (state.italic) markup(ctx, state, "</I>");
    if (state.bold) markup(ctx, state, "</B>");
    if (state.linkKind != LinkKind::none) {
        markup(ctx, state, state.linkKind == LinkKind::anchor ? "</A>" : "</SPAN>");
        state.linkKind = LinkKind::none;
    }
    if (level != SpanLevel::style && state.styleSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.styleSpanOpen = false;
        inside.style = true;
    }
    if (level == SpanLevel::hide && state.fontSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.fontSpanOpen = false;
        inside.font = true;
    }
    return inside;
}

void reopenInside(RenderContext& ctx, PanelState& state, const InsideSpan& inside) {
    if (inside.font) updateFontSpan(ctx, state);
    if (inside.style) updateStyleSpan(ctx, state);
    if (inside.link != LinkKind::none) {
        markup(ctx, state, state.linkTag);
        state.linkKind = inside.link;
    }
    if (inside.bold) markup(ctx, state, "<B>");
    if (inside.italic) markup(ctx, state, "<I>");
    if (inside.underline) markup(ctx, state, "<U>");
}

// Runs a change of the span at the given level with what lies inside it
// closed around the change, when the change writes anything at all.
template <typename Change>
void changeSpan(RenderContext& ctx, PanelState& state, SpanLevel level, bool writes, Change change) {
    if (!writes || !anythingInside(state, level)) {
        change();
        return;
    }
    InsideSpan inside = closeInside(ctx, state, level);
    change();
    reopenInside(ctx, state, inside);
}

size_t buildStyleTag(const PanelState& state, char* tag, size_t capacity) {
    tag[0] = '\0';
    if (!state.highlight && !state.foreColour && !state.backColour) return 0;
    size_t length = static_cast<size_t>(std::snprintf(tag, capacity, "<SPAN CLASS=\""));
    static const int highlightClasses[4] = {0, 4, 8, 9};
    if (state.highlight >= 1 && state.highlight <= 3)
        length += static_cast<size_t>(std::snprintf(tag + length, capacity - length, "hp%d ", highlightClasses[state.highlight]));
    if (state.foreColour >= 1 && state.foreColour < colourCount)
        length += static_cast<size_t>(std::snprintf(tag + length, capacity - length, "fc-%s ", colourNames[state.foreColour]));
    if (state.backColour >= 1 && state.backColour < colourCount)
        length += static_cast<size_t>(std::snprintf(tag + length, capacity - length, "bc-%s ", colourNames[state.backColour]));
    std::snprintf(tag + length - 1, capacity - (length - 1), "\">");
    return std::strlen(tag);
}

// Whether updateStyleSpan would write anything for the current colours.
bool styleSpanChanges(const PanelState& state) {
    char tag[80];
    buildStyleTag(state, tag, sizeof tag);
    if (state.styleSpanOpen) return !(tag[0] && std::strcmp(tag, state.styleTag) == 0);
    return tag[0] != '\0';
}

}  // namespace

void setEmphasis(RenderContext& ctx, PanelState& state, bool bold, bool italic, bool underline) {
    if (bold == state.bold && italic == state.italic && underline == state.underline) return;
    if (state.underline) markup(ctx, state, "</U>");
    if (state.italic) markup(ctx, state, "</I>");
    if (state.bold) markup(ctx, state, "</B>");
    state.bold = bold;
    state.italic = italic;
    state.underline = underline;
    if (state.bold) markup(ctx, state, "<B>");
    if (state.italic) markup(ctx, state, "<I>");
    if (state.underline) markup(ctx, state, "<U>");
}

void updateStyleSpan(RenderContext& ctx, PanelState& state) {
    char tag[80];
    buildStyleTag(state, tag, sizeof tag);
    if (state.styleSpanOpen && tag[0] && std::strcmp(tag, state.styleTag) == 0) return;
    if (state.styleSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.styleSpanOpen = false;
    }
    if (!tag[0]) return;
    copyTag(state.styleTag, sizeof state.styleTag, tag);
    markup(ctx, state, state.styleTag);
    state.styleSpanOpen = true;
}

void updateFontSpan(RenderContext& ctx, PanelState& state) {
    if (state.fontSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.fontSpanOpen = false;
    }
    if (state.fontIndex != 0) {
        char tag[40];
        std::snprintf(tag, sizeof tag, "<SPAN CLASS=\"font%d\">", state.fontIndex);
        markup(ctx, state, tag);
        state.fontSpanOpen = true;
    }
}

void openHideSpan(RenderContext& ctx, PanelState& state) {
    char key[escapedSize(44)];
    escapeHtmlString(ctx.codePage, state.hideKey, key, sizeof key, true);
    char tag[sizeof key + 64];
    std::snprintf(tag, sizeof tag, "<SPAN CLASS=\"hidetext\" TITLE=\"hide key=%s\">", key);
    markup(ctx, state, tag);
    state.hideSpanOpen = true;
}

void closeInlineElements(RenderContext& ctx, PanelState& state) {
    state.reopenFont = false;
    state.reopenHide = false;
    state.reopenLinkKind = LinkKind::none;
    if (state.underline) markup(ctx, state, "</U>");
    if (state.italic) markup(ctx, state, "</I>");
    if (state.bold) markup(ctx, state, "</B>");
    if (state.linkKind != LinkKind::none) {
        markup(ctx, state, state.linkKind == LinkKind::anchor ? "</A>" : "</SPAN>");
        state.reopenLinkKind = state.linkKind;
        state.linkKind = LinkKind::none;
    }
    if (state.styleSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.styleSpanOpen = false;
    }
    if (state.fontSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.fontSpanOpen = false;
        state.reopenFont = true;
    }
    if (state.hideSpanOpen) {
        markup(ctx, state, "</SPAN>");
        state.hideSpanOpen = false;
        state.reopenHide = true;
    }
}

void reopenInlineElements(RenderContext& ctx, PanelState& state) {
    if (state.reopenHide) {
        openHideSpan(ctx, state);
        state.reopenHide = false;
    }
    if (state.reopenFont) {
        updateFontSpan(ctx, state);
        state.reopenFont = false;
    }
    updateStyleSpan(ctx, state);
    if (state.reopenLinkKind != LinkKind::none) {
        markup(ctx, state, state.linkTag);
        state.linkKind = state.reopenLinkKind;
        state.reopenLinkKind = LinkKind::none;
    }
    if (state.bold) markup(ctx, state, "<B>");
    if (state.italic) markup(ctx, state, "<I>");
    if (state.underline) markup(ctx, state, "<U>");
}

bool anyInlineOpen(const PanelState& state) {
    return state.linkKind != LinkKind::none || state.bold || state.italic || state.underline || state.fontSpanOpen ||
           state.styleSpanOpen || state.hideSpanOpen || state.webAddressActive;
}

bool handleStyle(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t v = e.arg(0);
    ctx.report.log.countEscapeArgument(0x04, v);
    static const bool styles[8][3] = {{false, false, false}, {false, true, false}, {true, false, false},
                                      {true, true, false},   {false, false, true}, {false, true, true},
                                      {true, false, true},   {true, false, true}};
    if (v >= 8) return true;
    // A word still held back as a possible list marker stands before the
    // element: it is written first (so too for the spans below).
    if (styles[v][0] != state.bold || styles[v][1] != state.italic || styles[v][2] != state.underline)
        writeHeldTerm(ctx, state);
    setEmphasis(ctx, state, styles[v][0], styles[v][1], styles[v][2]);
    return true;
}

bool handleHighlight(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t v = e.arg(0);
    ctx.report.log.countEscapeArgument(0x0D, v);
    uint8_t highlight = (v >= 1 && v <= 3) ? v : 0;
    if (highlight != 0 || state.styleSpanOpen) writeHeldTerm(ctx, state);
    state.highlight = highlight;
    changeSpan(ctx, state, SpanLevel::style, styleSpanChanges(state), [&] { updateStyleSpan(ctx, state); });
    return true;
}

bool handleColour(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t v = e.arg(0);
    ctx.report.log.countEscapeArgument(e.code, v);
    if (v >= colourCount) {
        ctx.report.log.logWarning("Slot %d: colour value %d above the table (%d)", state.slotNumber, v, colourCount);
        v = 0;
    }
    if (v != 0 || state.styleSpanOpen) writeHeldTerm(ctx, state);
    (e.code == 0x13 ? state.foreColour : state.backColour) = v;
    changeSpan(ctx, state, SpanLevel::style, styleSpanChanges(state), [&] { updateStyleSpan(ctx, state); });
    return true;
}

bool handleFont(RenderContext& ctx, PanelState& state, const Escape& e) {
    uint8_t i = e.arg(0);
    ctx.report.log.countEscapeArgument(0x19, i);
    if (i >= ctx.extended.fontCount) {
        if (i != 0)
            ctx.report.log.logWarning("Slot %d: font index %d above the table (%d entries)", state.slotNumber, i,
                                      ctx.extended.fontCount);
        i = 0;
    }
    if (i != 0 || state.fontSpanOpen) writeHeldTerm(ctx, state);
    state.fontIndex = i;
    changeSpan(ctx, state, SpanLevel::font, state.fontSpanOpen || i != 0, [&] { updateFontSpan(ctx, state); });
    return true;
}

bool handleHideStart(RenderContext& ctx, PanelState& state, const Escape& e) {
    char key[41];
    size_t length = 0;
    for (size_t k = 0; k < e.argCount && length < 40; ++k)
        if (e.args[k] >= 0x20 && e.args[k] <= 0x7E) key[length++] = static_cast<char>(e.args[k]);
    key[length] = '\0';
    if (!state.hideSpanOpen) {
        writeHeldTerm(ctx, state);
        std::memcpy(state.hideKey, key, length + 1);
        changeSpan(ctx, state, SpanLevel::hide, true, [&] { openHideSpan(ctx, state); });
    }
    return true;
}

bool handleHideEnd(RenderContext& ctx, PanelState& state, const Escape&) {
    changeSpan(ctx, state, SpanLevel::hide, state.hideSpanOpen, [&] {
        if (!state.hideSpanOpen) return;
        markup(ctx, state, "</SPAN>");
        state.hideSpanOpen = false;
    });
    state.reopenHide = false;
    return true;
}

}  // namespace tolvane
