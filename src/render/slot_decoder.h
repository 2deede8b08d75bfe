#pragma once
// The render subsystem turns the compressed text of a panel into HTML.
//
// Decodes the slots of a panel into HTML: words through the slot's local
// dictionary, the spacing switch, blanks, breaks and paragraphs, and escape
// sequences dispatched to their handlers.

#include "book/toc_entry.h"
#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

// What the conversion reads of a rendered panel: its visible characters
// (a panel without any is marked empty on the contents page) and the escapes
// that no handler took.
struct PanelResult {
    uint32_t textCharacters = 0;
    uint32_t unhandledEscapes = 0;
};

PanelResult renderPanel(RenderContext& ctx, const TocEntry& entry);
void decodeSlot(RenderContext& ctx, PanelState& state, uint16_t slotNumber);

}  // namespace tolvane
