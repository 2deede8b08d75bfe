#include "log/console.h"

#include <gtest/gtest.h>

#include <string>

#include "captured_console.h"

namespace tolvane {
namespace {

// A book's lines kept back for later: everything a console prints, cursor
// control included, in order and of any length, handed over once.
TEST(Console, ACollectingConsoleKeepsItsTextUntilItIsTaken) {
    Console console = Console::collecting(true);
    std::string longText(3000, 'x');
    console.print("%s %d\n", "book", 1);
    console.write("plain ");
    console.cursorUp(2);
    console.print("<%s>", longText.c_str());
    console.flush();
    EXPECT_EQ(console.takeText(), "book 1\nplain \x1b[2A<" + longText + ">");
    EXPECT_EQ(console.takeText(), "");
    console.print("again");
    EXPECT_EQ(console.takeText(), "again");
}

TEST(Console, AConsoleOnAStreamWritesAtOnceAndKeepsNothing) {
    testing::CapturedConsole captured;
    Console copy = captured.console;
    copy.print("%d lines", 2);
    copy.write(" and more");
    EXPECT_EQ(captured.text(), "2 lines and more");
    EXPECT_EQ(copy.takeText(), "");
}

// -q: the progress goes, warnings and errors stay, also in the copies that
// collect a book's lines.
TEST(Console, AQuietConsoleShowsOnlyNotices) {
    Console console = Console::collecting(true);
    console.setQuiet(true);
    console.print("Writing file %d\n", 1);
    console.write("more progress\n");
    console.cursorUp(1);
    console.notice("Warning: %s\n", "lost");
    console.writeNotice("  skipped: x.\n");
    EXPECT_EQ(console.takeText(), "Warning: lost\n  skipped: x.\n");
    Console copy = console.collectingCopy();
    EXPECT_TRUE(copy.isQuiet());
    EXPECT_TRUE(copy.isTerminal());
    copy.print("dropped");
    copy.notice("kept");
    EXPECT_EQ(copy.takeText(), "kept");
}

}  // namespace
}  // namespace tolvane
