#pragma once
// Links: cross references and footnotes within the book, inline and automatic
// links, launch links to other books, external references by resource number,
// database links, and the placeholders for references without an HTML meaning.

#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

void openLinkElement(RenderContext& ctx, PanelState& state, const char* tag, LinkKind kind);

bool handleCrossReference(RenderContext& ctx, PanelState& state, const Escape& e);       // 0x05, 0x07
bool handleFigureReference(RenderContext& ctx, PanelState& state, const Escape& e);      // 0x06
bool handleLinkEnd(RenderContext& ctx, PanelState& state, const Escape& e);              // 0x08
bool handleInlineReference(RenderContext& ctx, PanelState& state, const Escape& e);      // 0x0F
bool handleLaunchLink(RenderContext& ctx, PanelState& state, const Escape& e);           // 0x10
bool handleInformLink(RenderContext& ctx, PanelState& state, const Escape& e);           // 0x16
bool handleExternalReference(RenderContext& ctx, PanelState& state, const Escape& e);    // 0x1D
bool handleDatabaseLink(RenderContext& ctx, PanelState& state, const Escape& e);         // 0x1F
bool handleDdfPlaceholder(RenderContext& ctx, PanelState& state, const Escape& e);       // 0x20
bool handleViewportPlaceholder(RenderContext& ctx, PanelState& state, const Escape& e);  // 0x21

}  // namespace tolvane
