#include "driver/book_queue.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "bitmap_record.h"
#include "conversion_fixture.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::BookBuilder;
using testing::Bytes;
using testing::RunResult;
using testing::TempDir;

Bytes pictureRecord(uint16_t size, uint8_t bitCount, uint32_t seed) {
    testing::BitmapSpec picture;
    picture.cx = size;
    picture.cy = size;
    picture.cBitCount = bitCount;
    if (bitCount <= 8) picture.palette = {0x000000, 0xFFFFFF, 0x336699, 0xCC9933};
    picture.pixels.resize(size_t{size} * size);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        picture.pixels[i] = bitCount <= 8 ? (seed >> 16) % 4 : (seed >> 8) & 0xFFFFFF;
    }
    return testing::makeBitmapRecord(picture);
}

// A book of a few panels: text, a link into another book by resource
// number, and pictures (one shown twice); `resource` marks its first panel.
Bytes linkedBook(const std::string& title, uint16_t resource, uint16_t linkTo, uint32_t seed) {
    BookBuilder book;
    book.title = title;
    uint32_t small = book.addBitmapRecord(pictureRecord(8, 4, seed));
    uint32_t large = book.addBitmapRecord(pictureRecord(40, 24, seed + 1));
    book.addPanel(title + " start", 1, {book.slot().words("The first words of " + title + ".").add()});
    book.addPanel("Pictures", 2,
                  {book.slot().words("A picture:").escape(0x0E, testing::bitmapArgs(0x04, small)).add(),
                   book.slot().escape(0x0E, testing::bitmapArgs(0x04, large)).words("and again:").add(),
                   book.slot().escape(0x0E, testing::bitmapArgs(0x02, small)).add()});
    book.addPanel("Elsewhere", 2,
                  {book.slot()
                       .words("See")
                       .escape(0x1D, {static_cast<uint8_t>(linkTo & 0xFF), static_cast<uint8_t>(linkTo >> 8)})
                       .words("the other book")
                       .escape(0x08)
                       .add()});
    book.addResource(resource, 0);
    return book.build();
}

// Several books that link to each other, pictures, a book whose output
// folder cannot be made and a file that is not a book.
void writeBookFolder(const TempDir& dir, const std::string& out) {
    fs::create_directories(dir / "books");
    const char* names[] = {"alpha", "beta", "blocked", "delta", "gamma"};
    for (uint16_t n = 0; n < 5; ++n)
        testing::writeFile(
            dir / ("books/" + std::string(names[n]) + ".inf"),
            linkedBook(names[n], static_cast<uint16_t>(300 + n), static_cast<uint16_t>(300 + (n + 1) % 5), n * 7u + 1));
    testing::writeFile(dir / "books/broken.inf", Bytes(64, 'x'));
    fs::create_directories(out);
    testing::writeFile(out + "/blocked", Bytes(1, 0));  // where a folder should go
}

void withoutFolder(std::string& text, const std::string& folder) {
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "TMP");
}

struct RunOutput {
    RunResult run;
    std::map<std::string, std::string> files;
};

using Runner = RunResult (*)(const std::vector<std::string>& args);

// Converts the folder with the options and the jobs given into a fresh "out",
// then keeps what was written.
RunOutput convertFolder(Runner runner, std::vector<std::string> options, const std::string& jobs) {
    TempDir dir;
    writeBookFolder(dir, dir / "out");
    options.push_back(jobs);
    for (std::string& option : options)
        if (option == "LOG") option = dir / "out/run.log";
    options.push_back(dir / "books");
    options.push_back(dir / "out");
    RunOutput output;
    output.run = runner(options);
    output.files = testing::readTree(dir / "out");
    // Paths differ only by the temporary folder.
    withoutFolder(output.run.console, dir.path());
    for (auto& [name, bytes] : output.files) withoutFolder(bytes, dir.path());
    return output;
}

RunResult inProcess(const std::vector<std::string>& args) { return testing::runTolvane(args); }

RunResult throughTheProgram(const std::vector<std::string>& args) {
    std::string command = TOLVANE_BINARY;
    for (const std::string& arg : args) command += " '" + arg + "'";
    RunResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.console.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void expectSameRun(const RunOutput& one, const RunOutput& many, const std::string& label) {
    EXPECT_EQ(one.run.exitCode, many.run.exitCode) << label;
    EXPECT_EQ(one.run.console, many.run.console) << label;
    ASSERT_EQ(one.files.size(), many.files.size()) << label;
    for (const auto& [name, bytes] : one.files) {
        auto found = many.files.find(name);
        ASSERT_NE(found, many.files.end()) << label << ": " << name;
        EXPECT_TRUE(found->second == bytes) << label << ": " << name << " differs";
    }
}

// Books converted at once write what books converted one after another
// write: console, log, every page and picture, the summary and exit code.
TEST(BooksAtOnce, WriteWhatOneAfterAnotherWrites) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"running totals", {}},
        {"verbose, with a log", {"-v", "-L", "LOG"}},
        {"very verbose with frames", {"-V", "-F"}},
    };
    for (const Case& c : cases) {
        RunOutput one = convertFolder(inProcess, c.options, "-j1");
        EXPECT_EQ(one.run.exitCode, 1) << c.label;  // the blocked book lost its output
        EXPECT_NE(one.run.console.find("\n4 books converted, 2 skipped.\n"), std::string::npos) << one.run.console;
        EXPECT_NE(one.files.count("beta/002_L2_Elsewhere.html"), 0u) << c.label;
        for (const char* jobs : {"-j2", "-j5"}) expectSameRun(one, convertFolder(inProcess, c.options, jobs), c.label);
    }
}

TEST(BooksAtOnce, TheProgramWritesTheSameWithEveryNumberOfJobs) {
    RunOutput one = convertFolder(throughTheProgram, {"-L", "LOG"}, "-j1");
    EXPECT_NE(one.files.count("run.log"), 0u);
    EXPECT_NE(one.files.count("alpha/001_L2_Pictures_1.png"), 0u);
    expectSameRun(one, convertFolder(throughTheProgram, {"-L", "LOG"}, "-j3"), "program");
}

// Two books whose names differ only in the case of the extension go into
// one folder; the second overwrites the first as it would one after another.
TEST(BooksAtOnce, BooksWithOneFolderDoNotConvertAtOnce) {
    auto run = [](const char* jobs) {
        TempDir dir;
        fs::create_directories(dir / "books");
        testing::writeFile(dir / "books/same.INF", linkedBook("upper", 1, 2, 3));
        testing::writeFile(dir / "books/same.inf", linkedBook("lower", 2, 1, 4));
        RunResult r = testing::runTolvane({jobs, dir / "books", dir / "out"});
        EXPECT_EQ(r.exitCode, 0) << r.console;
        return testing::readTree(dir / "out");
    };
    std::map<std::string, std::string> one = run("-j1");
    EXPECT_NE(one["same/same.html"].find("lower"), std::string::npos);
    EXPECT_EQ(one, run("-j2"));
}

}  // namespace
}  // namespace tolvane
