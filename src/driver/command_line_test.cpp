/*
 * Runs parseCommandLine on short argument lists and checks both the outcome it returns and what it
 * leaves in Settings. The larger groups are tables that pair arguments with the expected result.
 * Each table case gets fresh Settings, because the parser changes the object it is given and never
 * resets it.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane {
namespace {

// Puts the program name in front, since parsing starts at index 1; an empty list therefore gives
// argc 1 and the usage result. The vector is a copy, so the caller's list stays as it was.
ParseOutcome parse(std::vector<const char*> args, Settings& settings) {
    args.insert(args.begin(), "tolvane");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), settings);
}

TEST(CommandLine, FlagsShareOneDashAndLaterLettersWin) {
    Settings s;
    // The first argument sets three options from one dash, and the second clears rebuildGrids, the
    // one flag here that turns something off.
    ASSERT_EQ(parse({"-vFT", "-t"}, s).result, ParseResult::ok);
    EXPECT_EQ(s.logLevel, LogLevel::verbose);
    EXPECT_FALSE(s.modern);
    EXPECT_FALSE(s.epub);
    EXPECT_TRUE(s.frames);
    EXPECT_TRUE(s.repeatTitle);
    EXPECT_FALSE(s.rebuildGrids);
    Settings reading;
    ASSERT_EQ(parse({"-TME"}, reading).result, ParseResult::ok);
    EXPECT_TRUE(reading.modern);
    EXPECT_TRUE(reading.epub);
    Settings a, b;
    // Both letters write the same logLevel field, so the order within one argument decides.
    parse({"-vV"}, a);
    parse({"-Vv"}, b);
    EXPECT_EQ(a.logLevel, LogLevel::veryVerbose);
    EXPECT_EQ(b.logLevel, LogLevel::verbose);
}

TEST(CommandLine, UpdateAndQuietAreFlags) {
    Settings s;
    ASSERT_EQ(parse({"-uq", "dir"}, s).result, ParseResult::ok);
    EXPECT_TRUE(s.update);
    EXPECT_TRUE(s.quietConsole);
    Settings none;
    ASSERT_EQ(parse({"dir"}, none).result, ParseResult::ok);
    EXPECT_FALSE(none.update);
    EXPECT_FALSE(none.quietConsole);
}

// An update run converts a book again when the options that change its
// output differ from those its folder was written with; the others must not
// make it convert again.
TEST(CommandLine, OutputOptionsNameWhatChangesTheOutput) {
    Settings defaults;
    // The text of untouched Settings is the baseline that the cases are compared with. That is why
    // "-w70" counts as no change: 70 is already the default width.
    const std::string plain = defaults.outputOptionsText();
    struct Case {
        std::vector<const char*> args;
        bool changesOutput;
    } cases[] = {
        {{"-F"}, true},   {{"-T"}, true},     {{"-t"}, true},     {{"-M"}, true},    {{"-V"}, true},  {{"-E"}, true},
        {{"-w40"}, true}, {{"-c850"}, true},  {{"-c437"}, true},  {{"-v"}, false},   {{"-q"}, false}, {{"-u"}, false},
        {{"-j1"}, false}, {{"-Llog"}, false}, {{"-Rdir"}, false}, {{"-w70"}, false},
    };
    // Differing from the defaults is not enough. Two options with the same text, say -F and -T,
    // could not be told apart, so each new text must also be unlike those seen before.
    std::vector<std::string> seen;
    for (const Case& c : cases) {
        Settings s;
        ASSERT_EQ(parse(c.args, s).result, ParseResult::ok) << c.args.front();
        const std::string text = s.outputOptionsText();
        EXPECT_EQ(text != plain, c.changesOutput) << c.args.front() << ": " << text;
        // Texts equal to the baseline repeat from case to case and would fail the uniqueness check
        // below.
        if (!c.changesOutput) continue;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << c.args.front() << ": " << text;
        seen.push_back(text);
    }
}

TEST(CommandLine, ValuesAttachedOrInTheNextArgument) {
    Settings attached, separate;
    ASSERT_EQ(parse({"-c437", "-Llog.txt", "-w50", "-Rres"}, attached).result, ParseResult::ok);
    ASSERT_EQ(parse({"-c", "437", "-L", "log.txt", "-w", "50", "-R", "res"}, separate).result, ParseResult::ok);
    // Both spellings must fill the same fields with the same values, so one set of checks serves
    // both objects.
    for (const Settings* s : {&attached, &separate}) {
        EXPECT_EQ(s->codePage, 437);
        EXPECT_TRUE(s->codePageGiven);
        EXPECT_EQ(s->logFile, "log.txt");
        EXPECT_EQ(s->lineWidth, 50);
        EXPECT_EQ(s->resourceDir, "res");
    }
}

TEST(CommandLine, JobsAreLeftToTheRunUnlessGiven) {
    Settings none, attached, separate;
    ASSERT_EQ(parse({"dir"}, none).result, ParseResult::ok);
    ASSERT_EQ(parse({"-j3", "dir"}, attached).result, ParseResult::ok);
    // The v is read as a flag first; then j ends its argument and takes "1" from the next one,
    // leaving "dir" as the input path.
    ASSERT_EQ(parse({"-vj", "1", "dir"}, separate).result, ParseResult::ok);
    // Zero marks that no number was given; -j itself cannot produce it, as "-j0" is refused.
    EXPECT_EQ(none.jobs, 0u);
    EXPECT_EQ(attached.jobs, 3u);
    EXPECT_EQ(separate.jobs, 1u);
    EXPECT_EQ(separate.logLevel, LogLevel::verbose);
}

TEST(CommandLine, AValueIsTakenWhateverItLooksLike) {
    Settings s;
    // The "-v" is used up as the log file name, so logLevel must stay at quiet.
    ASSERT_EQ(parse({"-L", "-v"}, s).result, ParseResult::ok);
    EXPECT_EQ(s.logFile, "-v");
    EXPECT_EQ(s.logLevel, LogLevel::quiet);
}

TEST(CommandLine, PlainArgumentsAreInputThenOutputWithTheLastWinning) {
    Settings s;
    // "a" fills the empty inputPath; "b" and then "c" both go to outputDir, where the later one
    // replaces the earlier.
    ASSERT_EQ(parse({"a", "b", "c"}, s).result, ParseResult::ok);
    EXPECT_EQ(s.inputPath, "a");
    EXPECT_EQ(s.outputDir, "c");
}

TEST(CommandLine, Refusals) {
    struct Case {
        std::vector<const char*> args;
        ParseResult result;
        int codePage;
        const char* refusal;
    } cases[] = {
        {{}, ParseResult::usage, 0, ""},
        {{"-Fx"}, ParseResult::refused, 0, "unknown option -x"},
        {{"-vF", "-T!"}, ParseResult::refused, 0, "unknown option -!"},
        {{"--frames"}, ParseResult::refused, 0, "unknown option --frames"},
        {{"--"}, ParseResult::refused, 0, "unknown option --"},
        {{"-cabc"}, ParseResult::refused, 0, "-c needs a number, got \"abc\""},
        {{"-w", "wide"}, ParseResult::refused, 0, "-w needs a number, got \"wide\""},
        {{"-wxyz"}, ParseResult::refused, 0, "-w needs a number, got \"xyz\""},
        {{"-j0"}, ParseResult::refused, 0, "-j needs a number of at least 1, got \"0\""},
        {{"-j", "many"}, ParseResult::refused, 0, "-j needs a number of at least 1, got \"many\""},
        {{"-j"}, ParseResult::refused, 0, "-j needs a number of at least 1, got \"\""},
        {{"-c"}, ParseResult::unknownCodePage, 0, ""},
        {{"-c1258"}, ParseResult::unknownCodePage, 1258, ""},
    };
    for (const Case& c : cases) {
        Settings s;
        ParseOutcome outcome = parse(c.args, s);
        std::string label = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(outcome.result, c.result) << label;
        EXPECT_EQ(outcome.refusal, c.refusal) << label;
        // The code page is compared only for this result; the 0 in the other rows is just filler.
        // For a bare "-c" the 0 is real, being the number tried when no value follows.
        if (c.result == ParseResult::unknownCodePage) {
            EXPECT_EQ(outcome.codePage, c.codePage);
        }
        // The flag is set only after a code page has been accepted, so it must still be false in
        // every row, also in those where -c was given.
        EXPECT_FALSE(s.codePageGiven) << label;
    }
}

TEST(CommandLine, HelpAndVersionAreAskedFor) {
    struct Case {
        std::vector<const char*> args;
        ParseResult result;
    } cases[] = {
        {{"--help"}, ParseResult::help},
        {{"-h"}, ParseResult::help},
        {{"-?"}, ParseResult::help},
        {{"-H"}, ParseResult::help},
        {{"-vh", "book.inf"}, ParseResult::help},
        {{"--version"}, ParseResult::version},
        {{"book.inf", "--version", "-x"}, ParseResult::version},
        {{"--help=all"}, ParseResult::refused},
        {{"--versions"}, ParseResult::refused},
    };
    // Parsing stops at the request itself, so the "-x" after "--version" is never reached and not
    // refused. Long options must match whole, which is why "--help=all" is refused.
    for (const Case& c : cases) {
        Settings s;
        EXPECT_EQ(parse(c.args, s).result, c.result) << c.args.front();
    }
}

TEST(CommandLine, EmptyWidthKeepsTheDefault) {
    Settings s;
    ASSERT_EQ(parse({"-w"}, s).result, ParseResult::ok);
    // The width is left alone, not set to 0, because an empty value is never scanned.
    EXPECT_EQ(s.lineWidth, 70);
}

TEST(CommandLine, OverlongArgumentsAreRefusedNotCut) {
    std::string longPath(260, 'x');
    // Only the value after the letter is measured. The strings are named variables because the
    // argument lists hold bare pointers into them, which must stay valid during the parse.
    std::string longOption = "-L" + longPath;
    for (std::vector<const char*> args :
         {std::vector<const char*>{longPath.c_str()}, std::vector<const char*>{longOption.c_str()},
          std::vector<const char*>{"-R", longPath.c_str()}}) {
        Settings s;
        EXPECT_EQ(parse(args, s).result, ParseResult::tooLong);
    }
    // One character fewer than the refused length is accepted, which pins the limit at exactly
    // 259.
    std::string fits(259, 'x');
    Settings s;
    EXPECT_EQ(parse({fits.c_str()}, s).result, ParseResult::ok);
}

}  // namespace
}  // namespace tolvane
