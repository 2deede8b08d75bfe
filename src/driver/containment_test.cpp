// Whatever a book's texts and file name hold ('..', '/', '\', quotes,
// control bytes, very long names), every file a conversion creates lies in
// the output folder of its book; nothing appears beside it or in the
// directory the run started in.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bitmap_record.h"
#include "conversion_fixture.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::BookBuilder;
using testing::Bytes;

// Texts that would lead out of a folder if a file name were made of them.
const std::vector<std::string> hostileTexts = {
    "..",
    "../../../../tmp/escaped",
    "/tmp/absolute",
    "..\\..\\windows",
    "C:\\OS2\\BOOK\\x",
    "\"quoted\" 'single' `back`",
    std::string("ctl\x01\x1b[2J\x7f\x0a\x0d\x00tail", 17),
    std::string(250, '.'),
    std::string(120, '/') + std::string(130, '.'),
};

Bytes argsOf(std::initializer_list<uint8_t> head, const std::string& text) {
    Bytes args(head);
    args.insert(args.end(), text.begin(), text.end());
    return args;
}

// A book that puts the hostile texts everywhere a text can stand: title,
// TOC titles, database names, font names, index entries, launch commands,
// link texts; with a bitmap on every panel.
Bytes hostileBook(const std::string& title) {
    BookBuilder book;
    book.title = title.substr(0, 48);
    book.addFont({hostileTexts[5], 10, 6, 850});
    testing::BitmapSpec picture;
    picture.cx = 2;
    picture.cy = 2;
    picture.palette = {0xFF0000};
    picture.pixels = {0, 1, 1, 0};
    uint32_t bitmap = book.addBitmapRecord(testing::makeBitmapRecord(picture));
    for (size_t n = 0; n < hostileTexts.size(); ++n) {
        const std::string& text = hostileTexts[n];
        book.addDatabase(text.substr(0, 200));
        testing::SlotWriter slot = book.slot();
        slot.word(text.substr(0, 200)).escape(0x0E, {0, static_cast<uint8_t>(bitmap), 0, 0, 0});
        slot.escape(0x10, argsOf({0}, "view " + text.substr(0, 100) + " " + text.substr(0, 100))).escape(0x08);
        slot.escape(0x1F, argsOf({static_cast<uint8_t>(n), 2}, "id")).word("db").escape(0x08);
        slot.escape(0x1D, testing::u16Bytes(static_cast<uint16_t>(n))).word("res").escape(0x08);
        book.addPanel(text.substr(0, 240), static_cast<uint8_t>(1 + n % 3), {slot.add()}, n % 4 == 3);
        book.addIndexEntry({1, false, static_cast<uint16_t>(n), text.substr(0, 200)});
        book.addResource(static_cast<uint16_t>(n), static_cast<uint16_t>(n));
    }
    return book.build();
}

// Every path below root, relative to it; folders end in '/'.
std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> paths;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        std::string path = entry.path().lexically_relative(root).string();
        paths.insert(entry.is_directory() && !entry.is_symlink() ? path + "/" : path);
    }
    return paths;
}

// What the run added to the tree must be the output folders named and plain
// files directly inside them.
void expectOnlyInside(const std::set<std::string>& before, const std::set<std::string>& after,
                      const std::vector<std::string>& folders) {
    size_t files = 0;
    for (const std::string& path : after) {
        if (before.count(path)) continue;
        bool inside = false;
        for (const std::string& folder : folders) {
            std::string prefix = folder + "/";
            bool isFolder = path == prefix;
            bool isFileInside = path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos;
            inside = inside || isFolder || isFileInside;
            files += isFileInside;
        }
        EXPECT_TRUE(inside) << "created outside the output folders: " << path;
    }
    EXPECT_GT(files, 0u);
}

// Runs the program with the start directory at <tmp>/start.
testing::RunResult runFrom(const fs::path& start, const std::vector<std::string>& args) {
    fs::path previous = fs::current_path();
    fs::current_path(start);
    testing::RunResult result = testing::runTolvane(args);
    fs::current_path(previous);
    EXPECT_EQ(fs::current_path(), previous);
    return result;
}

struct Sandbox {
    testing::TempDir dir;
    fs::path root{dir.path()};
    Sandbox() {
        fs::create_directory(root / "start");
        fs::create_directory(root / "books");
    }
    void addBook(const std::string& fileName, const Bytes& image) {
        testing::writeFile((root / "books" / fileName).string(), image);
    }
};

TEST(Containment, SingleBooksWithHostileTextsStayInTheirFolder) {
    for (const std::string& title : hostileTexts) {
        Sandbox box;
        box.addBook("book.inf", hostileBook(title));
        std::set<std::string> before = treeOf(box.root);
        testing::RunResult r =
            runFrom(box.root / "start",
                    {"-F", "-T", "-V", (box.root / "books/book.inf").string(), (box.root / "out").string()});
        EXPECT_EQ(r.exitCode, 0) << r.console;
        expectOnlyInside(before, treeOf(box.root), {"out"});
    }
}

// Without an output folder the book's folder is made in the start directory;
// a name made only of dots must not make that folder the start directory
// itself or its parent.
TEST(Containment, WithoutAnOutputFolderTheBookFolderIsMadeInTheStartDirectory) {
    const std::pair<std::string, std::string> cases[] = {{"..inf", "_."}, {"...inf", "_.."}, {"....inf", "_..."}};
    for (const auto& [fileName, folder] : cases) {
        Sandbox box;
        box.addBook(fileName, hostileBook(hostileTexts[1]));
        std::set<std::string> before = treeOf(box.root);
        testing::RunResult r = runFrom(box.root / "start", {(box.root / "books" / fileName).string()});
        EXPECT_EQ(r.exitCode, 0) << r.console;
        expectOnlyInside(before, treeOf(box.root), {"start/" + folder});
    }
}

// File names of books are folder names: quotes, control bytes, backslashes
// and long names. With -R the index reads another folder of
// equally named books, which must stay untouched.
TEST(Containment, DirectoryRunsWithHostileFileNamesStayInTheBookFolders) {
    const std::vector<std::pair<std::string, std::string>> books = {
        {"a\"b'c`d.inf", "a\"b'c`d"},
        {std::string("ctl\x01\x1b[0m\x7f.inf"), std::string("ctl\x01\x1b[0m\x7f")},
        {"back\\..\\slash.inf", "slash"},  // a backslash separates folders, as on OS/2
        {"twin.inf", "twin"},
        {"twin.hlp", "twin_hlp"},
        {std::string(200, 'L') + ".INF", std::string(200, 'L')},
    };
    Sandbox box;
    fs::create_directory(box.root / "resources");
    std::vector<std::string> folders;
    for (size_t n = 0; n < books.size(); ++n) {
        box.addBook(books[n].first, hostileBook(hostileTexts[n % hostileTexts.size()]));
        testing::writeFile((box.root / "resources" / books[n].first).string(), hostileBook(hostileTexts[0]));
        folders.push_back("out/" + books[n].second);
    }
    folders.push_back("out");
    box.addBook("...inf", hostileBook(hostileTexts[0]));  // a hidden file: not a book of the folder
    std::set<std::string> before = treeOf(box.root);
    testing::RunResult r =
        runFrom(box.root / "start",
                {"-F", "-L", (box.root / "log.txt").string(), "-R" + (box.root / "resources").string(),
                 (box.root / "books").string(), (box.root / "out").string()});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_NE(r.console.find(std::to_string(books.size()) + " books converted, 0 skipped."), std::string::npos)
        << r.console;
    std::set<std::string> after = treeOf(box.root);
    after.erase("log.txt");
    expectOnlyInside(before, after, folders);
    for (const auto& book : books) EXPECT_TRUE(fs::is_directory(box.root / "out" / book.second)) << book.second;
}

// A book whose file name is as long as the file system allows: its folder
// is made, but its contents page does not fit a file name, so the book is
// skipped; nothing goes anywhere else.
TEST(Containment, TheLongestFileNameStaysInItsFolder) {
    Sandbox box;
    std::string name(251, 'N');
    box.addBook(name + ".inf", hostileBook("long"));
    std::set<std::string> before = treeOf(box.root);
    testing::RunResult r = runFrom(box.root / "start", {(box.root / "books").string(), (box.root / "out").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.console.find("  skipped: cannot create \"" + name + ".html\": " + std::strerror(ENAMETOOLONG) + ".\n"),
              std::string::npos)
        << r.console;
    std::set<std::string> after = treeOf(box.root);
    EXPECT_TRUE(after.count("out/" + name + "/"));
    for (const std::string& path : after)
        EXPECT_TRUE(before.count(path) || path == "out/" || path == "out/" + name + "/") << path;
}

}  // namespace
}  // namespace tolvane
