#pragma once
// Process-level services of the run: banner, usage text, fatal errors and
// the start location.

#include <string>

namespace tolvane {

class Console;
struct RunContext;

void printBanner(Console& console, const std::string& buildTime);
// Prints the usage text and ends the run with the exit code: 0 when it was
// asked for, 1 after a usage error.
[[noreturn]] void printUsage(RunContext& runContext, int exitCode = 1);
// Prints "tolvane <version>" and ends the run with exit code 0.
[[noreturn]] void printVersion(RunContext& runContext);
// Prints the banner and "Error <context>: <reason>. Terminating." and ends
// the run with exit code 1; does nothing for code 0.
void failOnSystemError(Console& console, const std::string& buildTime, unsigned long code, const std::string& context);
// The one way a run ends on an error: the banner, the printf-style message
// and exit code 1.
[[noreturn]] void endRun(Console& console, const std::string& buildTime, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Ends the run with the code.
[[noreturn]] void terminateProgram(int code);
void recordStartLocation(RunContext& runContext);
bool isDirectory(const std::string& path);

}  // namespace tolvane
