#pragma once
// Writes a finished monospace block into the page: as a table when grid
// recognition finds a clean box-drawn grid in it, else as a PRE element
// exactly as captured.

namespace tolvane {

class MonospaceCapture;
struct RenderContext;

// Ends the capture (when one is running) and writes the block into the page
// and, while the mirror is on, into the whole-book page.
void writeMonospaceBlock(RenderContext& ctx, MonospaceCapture& capture);

}  // namespace tolvane
