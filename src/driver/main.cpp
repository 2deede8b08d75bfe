/*
 * Tells the console whether standard output is a terminal, then returns runProgram's exit code.
 */
#include <unistd.h>

#include "driver/run_context.h"
#include "driver/run_driver.h"

int main(int argc, char** argv) {
    tolvane::RunContext runContext;
    runContext.console.setTerminal(isatty(STDOUT_FILENO) == 1);
    return tolvane::runProgram(argc, argv, runContext);
}
