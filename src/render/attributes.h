#pragma once
// Character attributes: emphasis, highlight and named colours, fonts and
// hidden text, and the closing and reopening of every open inline element
// around block markup, always in the order underline, italic, bold, link,
// style span, font span, hidden-text span.

#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

void setEmphasis(RenderContext& ctx, PanelState& state, bool bold, bool italic, bool underline);
void updateStyleSpan(RenderContext& ctx, PanelState& state);
void updateFontSpan(RenderContext& ctx, PanelState& state);
void openHideSpan(RenderContext& ctx, PanelState& state);
void closeInlineElements(RenderContext& ctx, PanelState& state);
void reopenInlineElements(RenderContext& ctx, PanelState& state);
bool anyInlineOpen(const PanelState& state);

// Escape handlers; each returns whether the escape counts as handled.
bool handleStyle(RenderContext& ctx, PanelState& state, const Escape& e);      // 0x04
bool handleHighlight(RenderContext& ctx, PanelState& state, const Escape& e);  // 0x0D
bool handleColour(RenderContext& ctx, PanelState& state, const Escape& e);     // 0x13, 0x14
bool handleFont(RenderContext& ctx, PanelState& state, const Escape& e);       // 0x19
bool handleHideStart(RenderContext& ctx, PanelState& state, const Escape& e);  // 0x17
bool handleHideEnd(RenderContext& ctx, PanelState& state, const Escape& e);    // 0x18

}  // namespace tolvane
