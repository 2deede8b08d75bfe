/*
 * Checks the file services against a real temporary directory with files, folders, links and a
 * pipe in it. Each test builds what it needs in a TempDir of its own. Two tests change the current
 * directory, which belongs to the whole process, so they go back to the start before they check
 * their results.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::TempDir;

// Plain files, and links that lead to one; no folders, no hidden files, no
// links that lead nowhere or to a folder.
TEST(ListPlainFiles, NamesThePlainFilesAndTheLinksToThem) {
    TempDir dir;
    testing::writeFile(dir / "book.inf", Bytes(3, 'x'));
    testing::writeFile(dir / ".hidden.inf", Bytes(3, 'x'));
    ASSERT_EQ(mkdir((dir / "folder.inf").c_str(), 0777), 0);
    // A relative link target is resolved from the folder that holds the link, so these links work
    // whatever the current directory is.
    ASSERT_EQ(symlink("book.inf", (dir / "link.inf").c_str()), 0);
    ASSERT_EQ(symlink("folder.inf", (dir / "folderlink.inf").c_str()), 0);
    ASSERT_EQ(symlink("missing.inf", (dir / "dangling.inf").c_str()), 0);
    // Starts empty because listPlainFiles adds to it, and its result depends on whether names
    // holds anything.
    std::vector<std::string> names;
    ASSERT_TRUE(files::listPlainFiles(dir.path(), names));
    // The file system returns entries in no fixed order, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"book.inf", "link.inf"}));
}

TEST(CreateDirectories, MakesEveryMissingParentOrSaysWhyNot) {
    struct Case {
        const char* path;  // inside the temporary folder, which holds the file "file"
        int error;
        const char* madeFolder;  // a folder that exists afterwards
    };
    // The cases run in order in one folder, so "a" from the second is already there for the third
    // and fourth. "a/./b3/../b4" needs b3 to be made on the way, or the step through ".." would
    // fail. For "file/below" the parent "file" already stops the walk with ENOTDIR.
    const Case cases[] = {
        {"one", 0, "one"},
        {"a/b/c", 0, "a/b/c"},
        {"a//b2/", 0, "a/b2"},
        {"a/./b3/../b4", 0, "a/b4"},
        {"existing", 0, "existing"},
        {"file", ENOTDIR, nullptr},
        {"file/below", ENOTDIR, nullptr},
        {"file/below/deeper", ENOTDIR, nullptr},
    };
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "existing").c_str(), 0777), 0);
    testing::writeFile(dir / "file", Bytes(3, 'x'));
    for (const Case& c : cases) {
        // Adds the path of the case to a failure message, since the checks below are the same
        // lines for each case.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files::createDirectories(dir / c.path), c.error);
        if (c.madeFolder) {
            EXPECT_TRUE(files::isDirectory(dir / c.madeFolder));
        }
    }
    // The three failing cases went through this file; its contents must be untouched.
    EXPECT_EQ(testing::readFile(dir / "file"), "xxx");
    EXPECT_NE(files::createDirectories(""), 0);
}

TEST(CreateDirectories, MakesARelativePathFromTheCurrentDirectory) {
    TempDir dir;
    std::string start = files::currentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    int error = files::createDirectories("x/y");
    // Goes back before looking at error: a failed check would otherwise leave the tests that
    // follow in this folder.
    ASSERT_EQ(chdir(start.c_str()), 0);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(files::isDirectory(dir / "x/y"));
}

// x.inf and y.inf have the same size and bytes, so nothing but device and inode can tell them
// apart.
TEST(FileIdentity, OneFileHasOneIdentityHoweverItsPathIsWritten) {
    TempDir dir;
    testing::writeFile(dir / "x.inf", Bytes(4, 1));
    testing::writeFile(dir / "y.inf", Bytes(4, 1));
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink((dir / "x.inf").c_str(), (dir / "link.inf").c_str()), 0);
    std::string start = files::currentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    files::FileIdentity plain, dotted, upAndBack, absolute, linked, other;
    // The results are gathered in a bool rather than asserted one by one, because a failed ASSERT
    // leaves the test at once and would skip the way back to the start directory.
    bool all = files::fileIdentity("x.inf", plain) && files::fileIdentity("./x.inf", dotted) &&
        files::fileIdentity("sub/../x.inf", upAndBack) && files::fileIdentity(dir / "x.inf", absolute) &&
        files::fileIdentity("link.inf", linked) && files::fileIdentity("y.inf", other);
    files::FileIdentity missing;
    bool found = files::fileIdentity("missing.inf", missing);
    ASSERT_EQ(chdir(start.c_str()), 0);
    ASSERT_TRUE(all);
    EXPECT_FALSE(found);
    EXPECT_EQ(plain, dotted);
    EXPECT_EQ(plain, upAndBack);
    EXPECT_EQ(plain, absolute);
    EXPECT_EQ(plain, linked);
    // Written with == because EXPECT_NE would need operator!= in the same way; what matters is
    // that equal contents do not make equal identities.
    EXPECT_FALSE(plain == other);
}

TEST(ReadFileStart, ReadsTheFirstBytesOfAPlainFileOnly) {
    TempDir dir;
    testing::writeFile(dir / "file", Bytes{'H', 'S', 1, 2, 3});
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0777), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0666), 0);  // opening it to read must not wait for a writer
    EXPECT_EQ(files::readFileStart(dir / "file", 3), (std::vector<uint8_t>{'H', 'S', 1}));
    // Asking for more than the file holds is no error: the five bytes there are come back.
    EXPECT_EQ(files::readFileStart(dir / "file", 100).size(), 5u);
    // A folder opens without error for reading, so it is the check for a regular file that leaves
    // this empty.
    EXPECT_TRUE(files::readFileStart(dir / "folder", 3).empty());
    EXPECT_TRUE(files::readFileStart(dir / "pipe", 3).empty());
    EXPECT_TRUE(files::readFileStart(dir / "missing", 3).empty());
}

TEST(ReadWholeFile, AFailureCarriesTheSystemsReason) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0777), 0);
    // A missing file fails in open itself: errorCode is the fixed code, and systemError keeps the
    // errno value.
    files::FileImage missing = files::readWholeFile(dir / "missing");
    EXPECT_EQ(missing.status, files::ReadStatus::openFailed);
    EXPECT_EQ(missing.errorCode, files::openFailedCode);
    EXPECT_EQ(missing.systemError, ENOENT);
    // Here open succeeds and fstat finds the folder, yet the status is the same as for a failed
    // open; only systemError tells the two apart.
    files::FileImage folder = files::readWholeFile(dir / "folder");
    EXPECT_EQ(folder.status, files::ReadStatus::openFailed);
    EXPECT_EQ(folder.systemError, EISDIR);
    testing::writeFile(dir / "book", Bytes(10, 7));
    files::FileImage book = files::readWholeFile(dir / "book");
    EXPECT_EQ(book.status, files::ReadStatus::ok);
    EXPECT_EQ(book.systemError, 0);
    EXPECT_EQ(book.bytes, Bytes(10, 7));
}

// Files read one after another into the memory of the last: each image
// holds exactly its file, whatever the memory held before.
TEST(ReadWholeFile, ReusesTheMemoryItIsGiven) {
    TempDir dir;
    testing::writeFile(dir / "large", Bytes(5000, 'L'));
    testing::writeFile(dir / "small", Bytes(30, 's'));
    testing::writeFile(dir / "empty", Bytes());
    files::FileImage large = files::readWholeFile(dir / "large");
    // Moving a vector hands over its buffer, so an equal address later shows that no new memory
    // was taken.
    const uint8_t* memory = large.bytes.data();
    files::FileImage small = files::readWholeFile(dir / "small", std::move(large.bytes));
    EXPECT_EQ(small.bytes, Bytes(30, 's'));
    EXPECT_EQ(small.bytes.data(), memory);
    // Resizing to 0 keeps the capacity, so the room for 5000 bytes survives the empty file and the
    // large one fits again without a new allocation.
    files::FileImage empty = files::readWholeFile(dir / "empty", std::move(small.bytes));
    EXPECT_TRUE(empty.bytes.empty());
    files::FileImage again = files::readWholeFile(dir / "large", std::move(empty.bytes));
    EXPECT_EQ(again.bytes, Bytes(5000, 'L'));
    // Still the first buffer, after three further reads of 30, 0 and 5000 bytes.
    EXPECT_EQ(again.bytes.data(), memory);
}

}  // namespace
}  // namespace tolvane
