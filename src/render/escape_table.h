#pragma once
// Every escape code a panel's text can hold, in one table: its name in the
// conversion log, the handler that writes it, and what it does to a break
// that is still owed when it comes.

#include "render/panel_state.h"
#include "render/render_context.h"

namespace tolvane {

// What an escape does to an owed break (a line break or paragraph not yet
// written because the text that follows decides its form).
enum class OwedBreak {
    written,  // written before the escape's own markup
    kept,     // left owed: margins place the text that follows
    dropped,  // dropped: the block that starts makes its own break
};

// False when the handler did not take the escape (it is then counted as
// unhandled).
using EscapeHandler = bool (*)(RenderContext& ctx, PanelState& state, const Escape& e);

struct EscapeKind {
    const char* name;       // "" when the code has none
    EscapeHandler handler;  // nullptr for codes that are not handled
    OwedBreak owedBreak;
};

// The row of any code 0x00-0xFF; codes outside the table have no name and
// no handler and write an owed break.
const EscapeKind& escapeKind(unsigned code);
const char* escapeName(unsigned code);

}  // namespace tolvane
