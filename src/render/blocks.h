#pragma once
// Block structure rebuilt from a compiled panel: owed breaks, indentation
// levels from left margins, list items from short terms at a line start, the
// right-margin block, and example and lines blocks.

#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

void flushPendingBreak(RenderContext& ctx, PanelState& state);
void closeLevelsAbove(RenderContext& ctx, PanelState& state, unsigned margin);
void applyLeftMargin(RenderContext& ctx, PanelState& state, unsigned margin, bool isItem, const char* marker);
void flushTerm(RenderContext& ctx, PanelState& state);
// Writes a term still held back, with the blank it owes, before markup that
// follows it in the text: a link or span opening after the word.
void writeHeldTerm(RenderContext& ctx, PanelState& state);
// False only for the bullet, the single byte 0x07.
bool hasMarker(const char* text);
void setRightMargin(RenderContext& ctx, PanelState& state);
// At the end of a panel: ends the lines block and the right-margin DIV
// before the levels they stand in (the lines block is always the innermost
// block; levels that opened inside the right-margin DIV end with it).
void closeLinesAndRightMargin(RenderContext& ctx, PanelState& state);
// Offers a word to the term being collected; true when the term took it.
bool extendTerm(PanelState& state, const char* word, size_t length);

// Ends a running monospace capture and writes the block.
void endCapture(RenderContext& ctx);

bool handleLeftMargin(RenderContext& ctx, PanelState& state, const Escape& e);    // 0x02, 0x11, 0x12
bool handleRightMargin(RenderContext& ctx, PanelState& state, const Escape& e);   // 0x03
bool handleExampleStart(RenderContext& ctx, PanelState& state, const Escape& e);  // 0x0B
bool handleExampleEnd(RenderContext& ctx, PanelState& state, const Escape& e);    // 0x0C
bool handleLinesStart(RenderContext& ctx, PanelState& state, const Escape& e);    // 0x1A
bool handleLinesEnd(RenderContext& ctx, PanelState& state, const Escape& e);      // 0x1B

}  // namespace tolvane
