#pragma once
// The bitmap escape: decodes the bitmap into a PNG file beside the page and
// writes its image tag, or a comment when it cannot be decoded or its file
// cannot be written.

#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

bool handleBitmapEscape(RenderContext& ctx, PanelState& state, const Escape& e);  // 0x0E

}  // namespace tolvane
