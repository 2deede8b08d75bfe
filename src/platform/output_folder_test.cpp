/*
 * Checks the disk folder and the in-memory folder mostly through OutputFile, as writers use them.
 * The disk tests work in a temporary directory, and two of them change the working directory to
 * show which folder a relative path means. The failure tests look at both places an error can
 * appear: create() with its error number, and close() for bytes that were lost.
 */
#include "platform/output_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "conversion_fixture.h"
#include "memory_folder.h"
#include "platform/output_file.h"

namespace tolvane {
namespace {

using testing::MemoryFolder;
using testing::TempDir;

// What one output file gets: small pieces that stay in the buffer, a piece
// larger than the buffer that goes through, and formatted text longer than
// the formatting buffer.
std::string writeSample(OutputFile& file) {
    // The 5000 bytes of words stay buffered. The 200000 bytes do not fit behind them, so the words
    // are flushed and the large piece goes straight to the sink. The 3002 bytes of formatted text
    // exceed print's 1024 and are formatted a second time. Together that makes 208002 bytes.
    std::string expected;
    for (int n = 0; n < 1000; ++n) {
        file.write("word ");
        expected += "word ";
    }
    std::string big(200000, 'b');
    file.write(big);
    expected += big;
    std::string longText(3000, 'l');
    file.print("<%s>", longText.c_str());
    expected += "<" + longText + ">";
    return expected;
}

TEST(DiskFolder, CreatesItsFilesInsideItsPathWhereverTheProcessStands) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "book").c_str(), 0777), 0);
    std::string start = testing::currentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    DiskFolder relative("book");
    OutputFile file;
    bool created = file.create(relative, "page.html");
    std::string expected = created ? writeSample(file) : "";
    bool closed = file.close();
    // Goes back before the checks on the results: a failed ASSERT leaves the test at once, and
    // later tests would then run in the wrong directory.
    ASSERT_EQ(chdir(start.c_str()), 0);
    ASSERT_TRUE(created);
    EXPECT_TRUE(closed);
    EXPECT_EQ(file.name(), "page.html");
    EXPECT_EQ(testing::readFile(dir / "book/page.html"), expected);
    // Only the folder is listed, so no page was created beside it in the working directory.
    EXPECT_EQ(testing::listFolder(dir.path()), std::vector<std::string>{"book"});
}

// The folder is the one its path named when the object was made, even once
// the process stands elsewhere; files and removals go there.
TEST(DiskFolder, StaysWithTheFolderItOpened) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "a").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir / "a/book").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir / "b").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir / "b/book").c_str(), 0777), 0);
    std::string start = testing::currentDirectory();
    ASSERT_EQ(chdir((dir / "a").c_str()), 0);
    DiskFolder folder("book");
    // From here on the relative path "book" would mean b/book; only the descriptor opened before
    // still leads to a/book.
    ASSERT_EQ(chdir((dir / "b").c_str()), 0);
    OutputFile file;
    bool created = file.create(folder, "page.html");
    if (created) file.write("text");
    bool closed = file.close();
    testing::writeFile(dir / "a/book/old.html", testing::Bytes(3, 'x'));
    folder.removeFile("old.html");
    ASSERT_EQ(chdir(start.c_str()), 0);
    ASSERT_TRUE(created);
    EXPECT_TRUE(closed);
    EXPECT_EQ(testing::readFile(dir / "a/book/page.html"), "text");
    EXPECT_TRUE(testing::listFolder(dir / "b/book").empty());
    EXPECT_FALSE(testing::fileExists(dir / "a/book/old.html"));
}

TEST(DiskFolder, AFileThatCannotBeCreatedSaysWhy) {
    TempDir dir;
    // The constructor does not report that its folder is missing. The error shows at the first
    // create(), which goes through the path and gets ENOENT.
    DiskFolder missing(dir / "missing");
    OutputFile file;
    EXPECT_FALSE(file.create(missing, "page.html"));
    EXPECT_EQ(file.createError(), ENOENT);
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.close());
}

TEST(DiskFolder, RemovesAPlainFileButNeverWhatALinkLeadsTo) {
    TempDir dir;
    testing::writeFile(dir / "cut.png", testing::Bytes(3, 'x'));
    testing::writeFile(dir / "target", testing::Bytes(3, 'y'));
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link.png").c_str()), 0);
    DiskFolder folder(dir.path());
    folder.removeFile("cut.png");
    // Neither the link nor its target may go, and the missing name after it must do no harm.
    folder.removeFile("link.png");
    folder.removeFile("missing.png");
    EXPECT_FALSE(testing::fileExists(dir / "cut.png"));
    EXPECT_TRUE(testing::fileExists(dir / "link.png"));
    EXPECT_EQ(testing::readFile(dir / "target"), "yyy");
}

TEST(DiskFolder, AFullDiskMakesTheFileIncomplete) {
    TempDir dir;
    // Linux's /dev/full accepts an open but fails each write with ENOSPC. createFile follows the
    // link, so the disk sink meets a full disk.
    ASSERT_EQ(symlink("/dev/full", (dir / "full.html").c_str()), 0);
    DiskFolder folder(dir.path());
    OutputFile file;
    ASSERT_TRUE(file.create(folder, "full.html"));
    // Four bytes stay in the buffer, so the failure appears only when close() flushes them.
    file.write("text");
    EXPECT_FALSE(file.close());
}

TEST(MemoryFolder, KeepsEveryFileWholeAndReplacesOneCreatedAgain) {
    MemoryFolder folder;
    OutputFile file;
    ASSERT_TRUE(file.create(folder, "a.html"));
    std::string expected = writeSample(file);
    ASSERT_TRUE(file.close());
    // The same OutputFile is used again, so the name, the buffer's fill and the failure flag must
    // start afresh.
    ASSERT_TRUE(file.create(folder, "b.html"));
    file.write("first");
    ASSERT_TRUE(file.close());
    ASSERT_TRUE(file.create(folder, "b.html"));
    file.write("second");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(folder.file("a.html"), expected);
    EXPECT_EQ(folder.file("b.html"), "second");
    EXPECT_EQ(folder.files().size(), 2u);
    EXPECT_FALSE(folder.holds("c.html"));
}

TEST(MemoryFolder, FailsAFileAsAFullOrLockedDiskWould) {
    MemoryFolder folder;
    folder.refuseFile("locked.html", EACCES);
    folder.limitFile("full.html", 10);
    OutputFile file;
    EXPECT_FALSE(file.create(folder, "locked.html"));
    EXPECT_EQ(file.createError(), EACCES);
    EXPECT_FALSE(folder.holds("locked.html"));
    ASSERT_TRUE(file.create(folder, "full.html"));
    file.write("more than ten bytes");
    EXPECT_FALSE(file.close());
    // The first ten bytes, the space included, are kept; the cut file stays in the folder until it
    // is removed.
    EXPECT_EQ(folder.file("full.html"), "more than ");
    folder.removeFile("full.html");
    EXPECT_FALSE(folder.holds("full.html"));
}

}  // namespace
}  // namespace tolvane
