#pragma once
// Outcome of trying to rebuild a captured monospace block as a table; the log
// counts them and the very verbose grid comment names them.

namespace tolvane {

enum GridOutcome : int {
    gridOk = 0,
    gridNoFrame = 1,
    gridFewerThanTwoColumns = 2,
    gridRulesDoNotLineUp = 3,
    gridForeignLines = 4,
    gridTooLarge = 5,
};

inline const char* gridOutcomeName(int code) {
    switch (code) {
    case gridOk: return "ok";
    case gridNoFrame: return "no frame";
    case gridFewerThanTwoColumns: return "fewer than two columns";
    case gridRulesDoNotLineUp: return "rules do not line up";
    case gridForeignLines: return "foreign lines in grid";
    case gridTooLarge: return "too large";
    default: return "?";
    }
}

}  // namespace tolvane
