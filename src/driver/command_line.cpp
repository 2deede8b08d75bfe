/*
 * Walks the arguments once from left to right and writes accepted options straight into the
 * caller's Settings, while the returned ParseOutcome says how the walk ended. The first refusal,
 * or a request for help or the version, ends it at once, so settings read before that point stay
 * changed. A plain argument is a path, two dashes start a long option, and one dash starts a run
 * of letters.
 */
#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

#include "text/code_page.h"

namespace tolvane {

namespace {

// Reads a decimal integer the way "%d" scanning does; false when none.
bool scanInteger(const std::string& text, int& value) { return std::sscanf(text.c_str(), "%d", &value) == 1; }

ParseOutcome refuse(std::string refusal) {
    ParseOutcome outcome;
    outcome.result = ParseResult::refused;
    outcome.refusal = std::move(refusal);
    return outcome;
}

ParseOutcome needsNumber(char option, const std::string& value) {
    return refuse(std::string("-") + option + " needs a number, got \"" + value + "\"");
}

// The long options; every other argument that starts with two dashes is
// refused whole.
ParseOutcome longOption(const char* argument) {
    ParseOutcome outcome;
    if (std::strcmp(argument, "--help") == 0) outcome.result = ParseResult::help;
    else if (std::strcmp(argument, "--version") == 0) outcome.result = ParseResult::version;
    else outcome = refuse(std::string("unknown option ") + argument);
    return outcome;
}

}  // namespace

ParseOutcome parseCommandLine(int argc, const char* const* argv, Settings& settings) {
    ParseOutcome outcome;
    // Returns true when the caller must stop and return outcome, which is then already filled in.
    // A text of exactly maxPathLength characters still passes.
    auto refuseLong = [&outcome](const std::string& text) {
        if (text.size() <= maxPathLength) return false;
        outcome.result = ParseResult::tooLong;
        outcome.tooLongText = text;
        return true;
    };
    if (argc < 2) {
        outcome.result = ParseResult::usage;
        return outcome;
    }
    for (int a = 1; a < argc; ++a) {
        const char* argument = argv[a];
        // An empty argument also lands here; as a first path it leaves inputPath empty, so the
        // next plain argument still becomes the input.
        if (argument[0] != '-') {
            if (refuseLong(argument)) return outcome;
            if (settings.inputPath.empty()) settings.inputPath = argument;
            else settings.outputDir = argument;
            continue;
        }
        if (argument[1] == '-') return longOption(argument);
        for (const char* letter = argument + 1; *letter; ++letter) {
            char option = *letter;
            // These letters take a value, the rest of the argument: "-vj3" sets verbose and three
            // jobs, while "-jv" offers "v" as the number.
            if (option == 'c' || option == 'w' || option == 'R' || option == 'L' || option == 'j') {
                std::string value = letter + 1;
                // Advancing a keeps the outer loop from reading the value again as an argument of
                // its own.
                if (value.empty() && a + 1 < argc) value = argv[++a];
                if (refuseLong(value)) return outcome;
                if (option == 'c') {
                    int number = 0;
                    // A missing value skips the scan and leaves number at 0, so a bare "-c" is
                    // decided by select, not by needsNumber.
                    if (!value.empty() && !scanInteger(value, number)) return needsNumber(option, value);
                    if (!CodePage().select(number)) {
                        outcome.result = ParseResult::unknownCodePage;
                        outcome.codePage = number;
                        return outcome;
                    }
                    settings.codePage = number;
                    settings.codePageGiven = true;
                } else if (option == 'w') {
                    // With no value the scan is skipped and lineWidth keeps what it had.
                    if (!value.empty() && !scanInteger(value, settings.lineWidth)) return needsNumber(option, value);
                } else if (option == 'j') {
                    int jobs = 0;
                    // Scanning an empty text fails too, so a bare "-j" is refused. The lower bound
                    // is checked before the cast, which would turn -1 into a huge unsigned count.
                    if (!scanInteger(value, jobs) || jobs < 1)
                        return refuse("-j needs a number of at least 1, got \"" + value + "\"");
                    settings.jobs = static_cast<unsigned>(jobs);
                } else if (option == 'R') {
                    settings.resourceDir = value;
                } else {
                    settings.logFile = value;
                }
                // The rest of the argument was the value, so its characters must not be read as
                // option letters.
                break;
            }
            switch (option) {
                case 'F': settings.frames = true; break;
                case 'T': settings.repeatTitle = true; break;
                case 'M': settings.modern = true; break;
                case 'E': settings.epub = true; break;
                case 'u': settings.update = true; break;
                case 'q': settings.quietConsole = true; break;
                case 't': settings.rebuildGrids = false; break;
                case 'v': settings.logLevel = LogLevel::verbose; break;
                case 'V': settings.logLevel = LogLevel::veryVerbose; break;
                case 'h':
                case 'H':
                case '?': outcome.result = ParseResult::help; return outcome;
                default: return refuse(std::string("unknown option -") + option);
            }
        }
    }
    return outcome;
}

}  // namespace tolvane
