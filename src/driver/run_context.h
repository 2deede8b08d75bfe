#pragma once
// Everything a run shares between its books: the settings, the selected code
// page, the console, the conversion log and the cross-book index.

#include <string>
#include <vector>

#include "driver/kernel.h"
#include "driver/settings.h"
#include "log/console.h"
#include "log/conversion_log.h"
#include "resindex/resource_index.h"
#include "text/code_page.h"

namespace tolvane {

struct RunContext {
    Settings settings;
    CodePage codePage;
    Console console;
    ConversionLog log;
    ResourceIndex index;
    std::string buildTime;
    // Set when an output file could not be written completely; the run then
    // ends with exit code 1.
    bool outputLost = false;
    // The files this run reads as books; the log is never opened on one.
    std::vector<kernel::FileIdentity> runBooks;
};

}  // namespace tolvane
