#include "log/progress_line.h"

#include <gtest/gtest.h>

#include "log/console.h"

namespace tolvane {
namespace {

// The time left follows from the bytes done so far.
TEST(ProgressLine, SaysBooksBytesAndTheTimeLeft) {
    Console console = Console::collecting(true);
    double now = 100;
    ProgressLine progress(console, 600, 63'000'000, [&] { return now; });
    EXPECT_EQ(progress.text(), "0 of 600 books, 0.0 of 63.0 MB");
    now = 112;
    progress.bookDone(6'300'000);
    EXPECT_EQ(progress.text(), "1 of 600 books, 6.3 of 63.0 MB, 1:48 left");
    now = 100 + 3600;
    progress.bookDone(0);
    EXPECT_EQ(progress.text(), "2 of 600 books, 6.3 of 63.0 MB, 9:00:00 left");
    for (int n = 2; n < 600; ++n) progress.bookDone(n == 599 ? 56'700'000 : 0);
    EXPECT_EQ(progress.text(), "600 of 600 books, 63.0 of 63.0 MB");
}

// Drawn in place on a terminal, each drawing replacing the last; taken away
// before other text.
TEST(ProgressLine, IsRedrawnInPlaceOnATerminalOnly) {
    Console terminal = Console::collecting(true);
    ProgressLine progress(terminal, 2, 2'000'000, [] { return 0.0; });
    progress.erase();
    EXPECT_EQ(terminal.takeText(), "");
    progress.bookDone(1'000'000);
    progress.draw();
    progress.erase();
    EXPECT_EQ(terminal.takeText(), "\r1 of 2 books, 1.0 of 2.0 MB, 0:00 left\x1b[K\r\x1b[K");

    Console pipe = Console::collecting(false);
    ProgressLine quiet(pipe, 2, 2'000'000, [] { return 0.0; });
    quiet.bookDone(1'000'000);
    quiet.draw();
    quiet.erase();
    EXPECT_EQ(pipe.takeText(), "");
}

}  // namespace
}  // namespace tolvane
