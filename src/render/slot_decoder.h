#pragma once
// Decodes the slots of a panel into HTML: words through the slot's local
// dictionary, the spacing switch, blanks, breaks and paragraphs, and escape
// sequences dispatched to their handlers.

#include "book/toc_entry.h"
#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

void renderPanel(RenderContext& ctx, const TocEntry& entry);
void decodeSlot(RenderContext& ctx, PanelState& state, uint16_t slotNumber);

}  // namespace tolvane
