#pragma once
// The grid subsystem captures monospace blocks and recognises the box-drawn grids in them as tables.
//
// Recognises a framed box-drawn character grid in the plain text of a captured
// monospace block and writes it as an HTML table.

#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/grid_outcome.h"

namespace tolvane {

class CodePage;

// Only for GridOutcome::ok is the table
// markup appended to html.
GridOutcome buildGridTable(const CodePage& codePage, const uint8_t* plain, size_t length, std::string& html);

}  // namespace tolvane
