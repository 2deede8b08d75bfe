#include "site/page_writer.h"

#include "driver/run_context.h"
#include "site/output_file.h"

namespace tolvane {

void closePage(RunContext& ctx, OutputFile& file) {
    if (!file.isOpen()) return;
    if (file.close()) return;
    ctx.console.print("Warning: \"%s\" could not be written completely.\n", file.path().c_str());
    ctx.log.logWarning("\"%s\" could not be written completely", file.path().c_str());
    ctx.outputLost = true;
}

}  // namespace tolvane
