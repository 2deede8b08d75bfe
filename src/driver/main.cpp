#include "driver/run_context.h"
#include "driver/run_driver.h"

int main(int argc, char** argv) {
    tolvane::RunContext ctx;
    return tolvane::runProgram(argc, argv, ctx);
}
