#include "log/book_report.h"

#include <cstring>

#include "platform/output_file.h"

namespace tolvane {

void BookReport::reportIncompleteFile(const std::string& fileName) {
    console.print("Warning: \"%s\" could not be written completely.\n", fileName.c_str());
    log.logWarning("\"%s\" could not be written completely", fileName.c_str());
    outputLost = true;
}

void BookReport::reportUncreatedFile(const std::string& fileName, int error) {
    const char* reason = error ? std::strerror(error) : "unknown error";
    console.print("Warning: \"%s\" could not be created: %s.\n", fileName.c_str(), reason);
    log.logWarning("\"%s\" could not be created: %s", fileName.c_str(), reason);
    outputLost = true;
}

void BookReport::closeFile(OutputFile& file) {
    if (!file.isOpen()) return;
    if (file.close()) return;
    reportIncompleteFile(file.name());
}

}  // namespace tolvane
