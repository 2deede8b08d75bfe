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
[[noreturn]] void printUsage(RunContext& ctx, int exitCode = 1);
// Prints "tolvane <version>" and ends the run with exit code 0.
[[noreturn]] void printVersion(RunContext& ctx);
// Prints the banner and "Error <context>: <reason>. Terminating." and ends
// the run with exit code 1; does nothing for code 0.
void failOnSystemError(Console& console, const std::string& buildTime, unsigned long code,
                       const std::string& context);
// Ends the run with the code.
[[noreturn]] void terminateProgram(int code);
void recordStartLocation(RunContext& ctx);
bool isDirectory(const std::string& path);

}  // namespace tolvane
