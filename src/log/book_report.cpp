/*
 * Turns failed file output into a notice, a counted warning and the outputLost flag, which stays
 * set until startOver(). The notice appears on a quiet console too.
 */
#include "log/book_report.h"

#include "platform/files.h"
#include "platform/output_file.h"

namespace tolvane {

void BookReport::reportIncompleteFile(const std::string& fileName) {
    console.notice("Warning: \"%s\" could not be written completely.\n", fileName.c_str());
    log.logWarning("\"%s\" could not be written completely", fileName.c_str());
    outputLost = true;
}

void BookReport::reportUncreatedFile(const std::string& fileName, int error) {
    const std::string reason = files::errorText(error);
    console.notice("Warning: \"%s\" could not be created: %s.\n", fileName.c_str(), reason.c_str());
    log.logWarning("\"%s\" could not be created: %s", fileName.c_str(), reason.c_str());
    outputLost = true;
}

void BookReport::closeFile(OutputFile& file) {
    // A file that is not open is skipped, so closing it again reports nothing twice.
    if (!file.isOpen()) return;
    if (file.close()) return;
    reportIncompleteFile(file.name());
}

void BookReport::startOver(const Console& bookConsole) {
    console = bookConsole;
    // Collected log lines are dropped here, not appended; label and quietLine keep their values.
    log.startOver();
    outputLost = false;
    summaryDue = false;
    references = BookReferences();
    upToDate = false;
    pictures = 0;
}

}  // namespace tolvane
