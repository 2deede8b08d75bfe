// Fuzz target: grid recognition of one captured monospace block. The input is
// the block's plain text as the capture holds it: code page bytes, line
// feeds, and markup pieces between the bytes 0x01 and 0x02.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grid/grid_outcome.h"
#include "grid/grid_table.h"
#include "grid/monospace_capture.h"
#include "text/code_page.h"

namespace {

size_t countOf(const std::string& text, const char* part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tolvane::CodePage codePage;
    std::string html;
    tolvane::GridOutcome outcome = tolvane::buildGridTable(codePage, data, size, html);
    if (outcome < tolvane::GridOutcome::ok || outcome > tolvane::GridOutcome::tooLarge) std::abort();
    // Markup only for a grid, and then one table of whole rows; markup pieces
    // of the block are copied into the cells as they are, so the count holds
    // for blocks without them.
    if (outcome != tolvane::GridOutcome::ok && !html.empty()) std::abort();
    bool hasMarkup = size > 0 && std::memchr(data, tolvane::spanStart, size) != nullptr;
    if (outcome == tolvane::GridOutcome::ok && !hasMarkup &&
        (countOf(html, "<TABLE") != 1 || countOf(html, "</TABLE>") != 1 ||
         countOf(html, "<TR>") != countOf(html, "</TR>")))
        std::abort();
    return 0;
}
