#pragma once
// Web and mail addresses in panel text: a word that begins like an address
// starts a capture, words joined to it without a blank continue it, and when
// it ends the text becomes a link, with sentence punctuation kept outside.

#include <string_view>

#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

bool startsWithWebPrefix(std::string_view word);
bool isWebAddressWord(std::string_view word);
// False when the word does not fit; the caller then ends the capture and
// writes the word as ordinary text.
bool appendToWebAddress(PanelState& state, std::string_view word);
void flushWebAddress(RenderContext& ctx, PanelState& state);

}  // namespace tolvane
