#pragma once
// Turns the command line into Settings. Options are read strictly from left
// to right; a later option overrides an earlier one.

#include <string>

#include "driver/settings.h"

namespace tolvane {

// usage: no arguments; refused: an option or value that is not accepted,
// named in ParseOutcome::refusal; help and version: asked for.
enum class ParseResult { ok, usage, refused, help, version, unknownCodePage, tooLong };

struct ParseOutcome {
    ParseResult result = ParseResult::ok;
    int codePage = 0;         // the refused code page
    std::string refusal;      // one line naming the refused option or value
    std::string tooLongText;  // the argument that was too long
};

// -c is only checked here and kept in Settings: each book selects its own
// code page when its conversion starts.
ParseOutcome parseCommandLine(int argc, const char* const* argv, Settings& settings);

}  // namespace tolvane
