#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "text/code_page.h"

namespace tolvane {
namespace {

ParseOutcome parse(std::vector<const char*> args, Settings& settings, CodePage& codePage) {
    args.insert(args.begin(), "tolvane");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), settings, codePage);
}

TEST(CommandLine, FlagsShareOneDashAndLaterLettersWin) {
    Settings s;
    CodePage cp;
    ASSERT_EQ(parse({"-vFT", "-t"}, s, cp).result, ParseResult::ok);
    EXPECT_EQ(s.logLevel, 1);
    EXPECT_TRUE(s.frames);
    EXPECT_TRUE(s.repeatTitle);
    EXPECT_FALSE(s.rebuildGrids);
    Settings a, b;
    parse({"-vV"}, a, cp);
    parse({"-Vv"}, b, cp);
    EXPECT_EQ(a.logLevel, 2);
    EXPECT_EQ(b.logLevel, 1);
}

TEST(CommandLine, ValuesAttachedOrInTheNextArgument) {
    Settings attached, separate;
    CodePage cp1, cp2;
    ASSERT_EQ(parse({"-c437", "-Llog.txt", "-w50", "-Rres"}, attached, cp1).result, ParseResult::ok);
    ASSERT_EQ(parse({"-c", "437", "-L", "log.txt", "-w", "50", "-R", "res"}, separate, cp2).result, ParseResult::ok);
    for (const Settings* s : {&attached, &separate}) {
        EXPECT_EQ(s->codePage, 437);
        EXPECT_EQ(s->logFile, "log.txt");
        EXPECT_EQ(s->lineWidth, 50);
        EXPECT_EQ(s->resourceDir, "res");
    }
    EXPECT_EQ(cp1.number(), 437);
}

TEST(CommandLine, JobsAreLeftToTheRunUnlessGiven) {
    Settings none, attached, separate;
    CodePage cp;
    ASSERT_EQ(parse({"dir"}, none, cp).result, ParseResult::ok);
    ASSERT_EQ(parse({"-j3", "dir"}, attached, cp).result, ParseResult::ok);
    ASSERT_EQ(parse({"-vj", "1", "dir"}, separate, cp).result, ParseResult::ok);
    EXPECT_EQ(none.jobs, 0u);
    EXPECT_EQ(attached.jobs, 3u);
    EXPECT_EQ(separate.jobs, 1u);
    EXPECT_EQ(separate.logLevel, 1);
}

TEST(CommandLine, AValueIsTakenWhateverItLooksLike) {
    Settings s;
    CodePage cp;
    ASSERT_EQ(parse({"-L", "-v"}, s, cp).result, ParseResult::ok);
    EXPECT_EQ(s.logFile, "-v");
    EXPECT_EQ(s.logLevel, 0);
}

TEST(CommandLine, PlainArgumentsAreInputThenOutputWithTheLastWinning) {
    Settings s;
    CodePage cp;
    ASSERT_EQ(parse({"a", "b", "c"}, s, cp).result, ParseResult::ok);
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
        {{"-c1252"}, ParseResult::unknownCodePage, 1252, ""},
    };
    for (const Case& c : cases) {
        Settings s;
        CodePage cp;
        ParseOutcome outcome = parse(c.args, s, cp);
        std::string label = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(outcome.result, c.result) << label;
        EXPECT_EQ(outcome.refusal, c.refusal) << label;
        if (c.result == ParseResult::unknownCodePage) {
            EXPECT_EQ(outcome.codePage, c.codePage);
        }
        EXPECT_EQ(cp.number(), 850);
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
    for (const Case& c : cases) {
        Settings s;
        CodePage cp;
        EXPECT_EQ(parse(c.args, s, cp).result, c.result) << c.args.front();
    }
}

TEST(CommandLine, EmptyWidthKeepsTheDefault) {
    Settings s;
    CodePage cp;
    ASSERT_EQ(parse({"-w"}, s, cp).result, ParseResult::ok);
    EXPECT_EQ(s.lineWidth, 70);
}

TEST(CommandLine, OverlongArgumentsAreRefusedNotCut) {
    std::string longPath(260, 'x');
    std::string longOption = "-L" + longPath;
    for (std::vector<const char*> args : {std::vector<const char*>{longPath.c_str()},
                                          std::vector<const char*>{longOption.c_str()},
                                          std::vector<const char*>{"-R", longPath.c_str()}}) {
        Settings s;
        CodePage cp;
        EXPECT_EQ(parse(args, s, cp).result, ParseResult::tooLong);
    }
    std::string fits(259, 'x');
    Settings s;
    CodePage cp;
    EXPECT_EQ(parse({fits.c_str()}, s, cp).result, ParseResult::ok);
}

}  // namespace
}  // namespace tolvane
