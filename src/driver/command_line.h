#pragma once
// Turns the command line into Settings. Options are read strictly from left
// to right; a later option overrides an earlier one.

#include <string>

#include "driver/settings.h"

namespace tolvane {

class CodePage;

// usage: no arguments; refused: an option or value that is not accepted,
// named in ParseOutcome::refusal; help and version: asked for.
enum class ParseResult { ok, usage, refused, help, version, unknownCodePage, tooLong };

struct ParseOutcome {
    ParseResult result = ParseResult::ok;
    int codePage = 0;        // the refused code page
    std::string refusal;     // one line naming the refused option or value
    std::string tooLongText; // the argument that was too long
};

ParseOutcome parseCommandLine(int argc, const char* const* argv, Settings& settings, CodePage& codePage);

}  // namespace tolvane
