#pragma once
// Everything a run shares between its books: the settings, the selected code
// page, the console, the conversion log and the cross-book index.

#include <functional>
#include <string>
#include <vector>

#include "driver/kernel.h"
#include "driver/settings.h"
#include "log/console.h"
#include "log/conversion_log.h"
#include "resindex/resource_index.h"
#include "site/reading_site.h"
#include "text/code_page.h"

namespace tolvane {

struct RunContext {
    Settings settings;
    CodePage codePage;
    Console console;
    ConversionLog log;
    ResourceIndex index;
    std::string buildTime;
    // Set when output was lost: a file that could not be created or written
    // completely, a book of a directory run that could not be converted. The
    // run then ends with exit code 1.
    bool outputLost = false;
    // The files this run reads as books; the log is never opened on one.
    std::vector<kernel::FileIdentity> runBooks;
    // Reads a book file whole; tests put a failing reader here.
    std::function<kernel::FileImage(const std::string& path)> readBookFile = kernel::readWholeFile;
    // With -M: the books converted so far, for the library page.
    std::vector<LibraryBook> library;
};

}  // namespace tolvane
