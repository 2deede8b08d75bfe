/*
 * Writes the texts that introduce or end a run and turns such an ending into a thrown FatalExit.
 * The usage, version and error functions write to the console first and then go through
 * terminateProgram. runProgram catches the exception, flushes the console and returns the code, so
 * nothing here flushes or exits the process itself.
 */
#include "driver/process.h"

#include <cstdarg>

#include "driver/run_context.h"
#include "log/fatal_exit.h"
#include "platform/files.h"
#include "tolvane_version.h"

namespace tolvane {

// The banner precedes an error, so a quiet console shows it too.
void printBanner(Console& c, const std::string& buildTime) {
    c.notice("\n");
    c.notice("tolvane V" TOLVANE_VERSION " - OS/2 INF/HLP books to HTML. Copyright (c) 2026 the tolvane developers.\n");
    c.notice("  built %s\n", buildTime.c_str());
    c.notice("  Thanks to everyone who kept the OS/2 help formats alive.\n");
    c.notice("  Free software under the MIT licence: see the file LICENSE.\n");
}

void printUsage(RunContext& runContext, int exitCode) {
    Console& c = runContext.console;
    c.print("\n");
    // The version is pasted into the format string at compile time, so it must be a string literal
    // without a percent sign.
    c.print("tolvane V" TOLVANE_VERSION
            " - OS/2 INF/HLP books to HTML. Copyright (c) 2026 the tolvane developers; MIT licence.\n");
    c.print("built %s\n", runContext.buildTime.c_str());
    // Each line is printed through "%s\n", so percent signs here need no escaping and an empty
    // string gives a blank line. The text is fixed: a changed option or default has to be changed
    // here as well.
    static const char* const lines[] = {
        "",
        "Usage: tolvane [options] [<input>] [<outdir>]",
        "       <input>   INF/HLP file or a directory; default: current dir",
        "       <outdir>  output directory; default: current dir",
        "",
        "Input    -c<num>   code page of every book; default: the page each",
        "                   book's font records declare, else 850. Accepted:",
        "                   437 850 852 855 857 860-866 869 874 1004 1250-1257",
        "                   932 942 943 949 950 1381 1386",
        "Output   -w<num>   max. characters per HTML line (def: 70)",
        "         -F        frames version (index.html)",
        "         -T        repeat the panel title on every page",
        "         -t        do NOT rebuild character grids as tables",
        "         -M        reading site: contents sidebar, search, library,",
        "                   phone and dark layout, in the book's language",
        "         -E        also write each book as <book>.epub (EPUB 3)",
        "Links    -R<dir>   index INF/HLP in <dir> to resolve references",
        "                   between books; default: the input directory",
        "Speed    -j<num>   books and pictures at once (def: number of cores)",
        "         -u        update: convert only books whose output would change",
        "Log      -v -V     verbose, very verbose",
        "         -q        quiet: a line per book, the summary, warnings",
        "         -L<file>  append conversion log with escape code counts",
        "Help     -h -?     this text (also --help); --version: the version",
        "",
        "A directory as <input> converts every INF/HLP in it, one folder per book.",
        "Bitmaps are always written as PNG. A book folder also gets",
        "tolvane.css and <book>_all.html, the whole book in one page.",
    };
    for (const char* line : lines) c.print("%s\n", line);
    // Callers rely on this not returning: the switch in applyCommandLine has no break after its
    // calls.
    terminateProgram(exitCode);
}

void printVersion(RunContext& runContext) {
    runContext.console.print("tolvane " TOLVANE_VERSION "\n");
    terminateProgram(0);
}

// Code 0 returns at once, so a result can be passed in unchecked. A code such as EIO with the
// context "reading contents" gives "Error reading contents: unknown. Terminating."
void failOnSystemError(Console& console, const std::string& buildTime, unsigned long code, const std::string& context) {
    if (code == 0) return;
    endRun(console, buildTime, "\nError %s: %s. Terminating.\n", context.c_str(),
           code == files::openFailedCode ? "Open failed" : "unknown");
}

void endRun(Console& console, const std::string& buildTime, const char* format, ...) {
    printBanner(console, buildTime);
    std::string message;
    va_list args;
    va_start(args, format);
    appendFormatted(message, format, args);
    // Has to come before terminateProgram, which leaves the function by an exception.
    va_end(args);
    // The finished message goes through "%s", so a percent sign in a path it contains is not read
    // as a format again.
    console.notice("%s", message.c_str());
    terminateProgram(1);
}

// Throwing instead of calling exit lets destructors run on the way out. It must not escape from a
// thread's own function, where it would end the whole process.
void terminateProgram(int code) { throw FatalExit{code}; }

// Must run before chooseMode, which uses the location as the default input and to make a relative
// log path absolute.
void recordStartLocation(RunContext& runContext) { runContext.startLocation = files::currentDirectory(); }

bool isDirectory(const std::string& path) { return files::isDirectory(path); }

}  // namespace tolvane
