/*
 * Checks the directory, identity and read functions of the kernel namespace against real files in
 * temporary folders. Each test sets up its own folder, calls the functions and compares results
 * and error numbers with what POSIX gives for that case. Tests that enter their folder return to
 * the start directory before checking, because the current directory is shared by the whole
 * process.
 */
#include "platform/kernel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::Bytes;
using testing::TempDir;

TEST(CreateDirectories, MakesEveryMissingParentOrSaysWhyNot) {
    struct Case {
        const char* path;  // inside the temporary folder, which holds the file "file"
        int error;
        const char* madeFolder;  // a folder that exists afterwards
    };
    // One folder serves all the cases in turn, so later paths meet what earlier ones made:
    // "a//b2/" finds "a" in place. A null madeFolder marks the cases that must fail, where there
    // is no folder to look for.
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
    // "existing" and "file" must be there before the loop: one shows that a present folder is
    // success, the other that a plain file in the way is ENOTDIR.
    ASSERT_EQ(mkdir((dir / "existing").c_str(), 0777), 0);
    testing::writeFile(dir / "file", Bytes(3, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kernel::createDirectories(dir / c.path), c.error);
        if (c.madeFolder) {
            EXPECT_TRUE(kernel::isDirectory(dir / c.madeFolder));
        }
    }
    // A failed attempt must not replace or empty the file that stood in the way.
    EXPECT_EQ(testing::readFile(dir / "file"), "xxx");
    // Only failure is asked for here, not a particular error number.
    EXPECT_NE(kernel::createDirectories(""), 0);
}

TEST(CreateDirectories, MakesARelativePathFromTheCurrentDirectory) {
    TempDir dir;
    std::string start = kernel::currentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    int error = kernel::createDirectories("x/y");
    // Comes before the check of error, so that a failure does not leave later tests in the
    // temporary folder.
    ASSERT_EQ(chdir(start.c_str()), 0);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(kernel::isDirectory(dir / "x/y"));
}

TEST(FileIdentity, OneFileHasOneIdentityHoweverItsPathIsWritten) {
    TempDir dir;
    // Both files get the same four bytes, so an identity drawn from size or contents would wrongly
    // make them equal.
    testing::writeFile(dir / "x.inf", Bytes(4, 1));
    testing::writeFile(dir / "y.inf", Bytes(4, 1));
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink((dir / "x.inf").c_str(), (dir / "link.inf").c_str()), 0);
    std::string start = kernel::currentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    kernel::FileIdentity plain, dotted, upAndBack, absolute, linked, other;
    // && stops at the first path that fails, and the identities after it keep their defaults; that
    // is why all is asserted before they are compared.
    bool all = kernel::fileIdentity("x.inf", plain) && kernel::fileIdentity("./x.inf", dotted) &&
               kernel::fileIdentity("sub/../x.inf", upAndBack) && kernel::fileIdentity(dir / "x.inf", absolute) &&
               kernel::fileIdentity("link.inf", linked) && kernel::fileIdentity("y.inf", other);
    kernel::FileIdentity missing;
    // Looked up while still inside the folder, since the name is relative.
    bool found = kernel::fileIdentity("missing.inf", missing);
    ASSERT_EQ(chdir(start.c_str()), 0);
    ASSERT_TRUE(all);
    EXPECT_FALSE(found);
    EXPECT_EQ(plain, dotted);
    EXPECT_EQ(plain, upAndBack);
    EXPECT_EQ(plain, absolute);
    EXPECT_EQ(plain, linked);
    EXPECT_FALSE(plain == other);
}

TEST(ReadFileStart, ReadsTheFirstBytesOfAPlainFileOnly) {
    TempDir dir;
    testing::writeFile(dir / "file", Bytes{'H', 'S', 1, 2, 3});
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0777), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0666), 0);  // opening it to read must not wait for a writer
    EXPECT_EQ(kernel::readFileStart(dir / "file", 3), (std::vector<uint8_t>{'H', 'S', 1}));
    // The count is an upper limit: a five-byte file gives five bytes, not 100.
    EXPECT_EQ(kernel::readFileStart(dir / "file", 100).size(), 5u);
    EXPECT_TRUE(kernel::readFileStart(dir / "folder", 3).empty());
    EXPECT_TRUE(kernel::readFileStart(dir / "pipe", 3).empty());
    EXPECT_TRUE(kernel::readFileStart(dir / "missing", 3).empty());
}

TEST(ReadWholeFile, AFailureCarriesTheSystemsReason) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0777), 0);
    kernel::FileImage missing = kernel::readWholeFile(dir / "missing");
    EXPECT_EQ(missing.status, kernel::ReadStatus::openFailed);
    EXPECT_EQ(missing.errorCode, kernel::openFailedCode);
    EXPECT_EQ(missing.systemError, ENOENT);
    // The folder exists, so the reason must be EISDIR and not ENOENT, though the status is
    // openFailed in both cases.
    kernel::FileImage folder = kernel::readWholeFile(dir / "folder");
    EXPECT_EQ(folder.status, kernel::ReadStatus::openFailed);
    EXPECT_EQ(folder.systemError, EISDIR);
    // The successful read shows that status and systemError stay at ok and 0 when nothing fails.
    testing::writeFile(dir / "book", Bytes(10, 7));
    kernel::FileImage book = kernel::readWholeFile(dir / "book");
    EXPECT_EQ(book.status, kernel::ReadStatus::ok);
    EXPECT_EQ(book.systemError, 0);
    EXPECT_EQ(book.bytes, Bytes(10, 7));
}

}  // namespace
}  // namespace tolvane
