#pragma once
// Writes a finished monospace block: as a table when it is a clean box-drawn
// grid, else as a PRE element exactly as captured.

namespace tolvane {

struct HtmlStream;
class MonospaceCapture;
struct RunContext;

// Ends the capture (when one is running) and writes the block into the page
// and, while the mirror is on, into the whole-book page.
void writeMonospaceBlock(HtmlStream& out, MonospaceCapture& capture, RunContext& run);

}  // namespace tolvane
