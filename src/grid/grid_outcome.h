#pragma once
// Outcome of trying to rebuild a captured monospace block as a table; the log
// counts them and the very verbose grid comment names them.

namespace tolvane {

enum class GridOutcome : int {
    ok = 0,
    noFrame = 1,
    fewerThanTwoColumns = 2,
    rulesDoNotLineUp = 3,
    foreignLines = 4,
    tooLarge = 5,
};

// By number, as the conversion log counts them.
inline const char* gridOutcomeName(int code) {
    switch (code) {
        case 0: return "ok";
        case 1: return "no frame";
        case 2: return "fewer than two columns";
        case 3: return "rules do not line up";
        case 4: return "foreign lines in grid";
        case 5: return "too large";
        default: return "?";
    }
}

inline const char* gridOutcomeName(GridOutcome outcome) { return gridOutcomeName(static_cast<int>(outcome)); }

}  // namespace tolvane
