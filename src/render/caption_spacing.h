#pragma once
// The spacing a line of a lines block starts with after a first line that
// holds no word (a figure's picture, or nothing). Compilers disagree on the
// state they leave there, so the line's own words decide between the two
// readings when one of them plainly runs words together or spreads a name
// such as "alp.exe" apart.

#include <cstddef>

#include "render/render_context.h"
#include "render/slot_record.h"

namespace tolvane {

// The spacing for the line that starts at position `from` of the slot: on or
// off, whichever reads with fewer run-together words and split names, else
// `undecided`. Looks no further than the line's end within the slot, and
// never decides for a double-byte code page, whose words need no blanks.
bool lineStartsSpaced(const RenderContext& ctx, const SlotRecord& slot, size_t from, bool undecided);

}  // namespace tolvane
