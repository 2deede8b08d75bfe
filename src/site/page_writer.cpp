/*
 * Puts every failure to write or create an output file in front of the user and into the log, and
 * marks the run through ctx.outputLost, which nothing here clears again.
 */
#include "site/page_writer.h"

#include <cstring>

#include "driver/run_context.h"
#include "platform/output_file.h"

namespace tolvane {

void closePage(RunContext& ctx, OutputFile& file) {
    // A file that is not open passes silently, so a failed creation needs its own call to
    // reportUncreatedFile.
    if (!file.isOpen()) return;
    if (file.close()) return;
    reportIncompleteFile(ctx, file.name());
}

void reportIncompleteFile(RunContext& ctx, const std::string& fileName) {
    ctx.console.print("Warning: \"%s\" could not be written completely.\n", fileName.c_str());
    ctx.log.logWarning("\"%s\" could not be written completely", fileName.c_str());
    ctx.outputLost = true;
}

void reportUncreatedFile(RunContext& ctx, const std::string& fileName, int error) {
    const char* reason = error ? std::strerror(error) : "unknown error";
    ctx.console.print("Warning: \"%s\" could not be created: %s.\n", fileName.c_str(), reason);
    ctx.log.logWarning("\"%s\" could not be created: %s", fileName.c_str(), reason);
    ctx.outputLost = true;
}

}  // namespace tolvane
