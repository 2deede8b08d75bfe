// Books made to hurt: counts at their maximum, tables that name themselves or
// the same record over and over, LZW chains that loop, one picture shown
// thousands of times. Each must convert to the end, with exit code 0, and
// without its work growing beyond a small multiple of its size.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_record.h"
#include "book/work_budget.h"
#include "conversion_fixture.h"

namespace tolvane {
namespace {

using testing::BitmapSpec;
using testing::BookBuilder;
using testing::Bytes;
using testing::ConvertedBook;
using testing::LzwBitWriter;
using testing::RawBitmapBlock;
using testing::RawBitmapRecord;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void setU16(Bytes& image, size_t at, uint16_t v) {
    image[at] = static_cast<uint8_t>(v);
    image[at + 1] = static_cast<uint8_t>(v >> 8);
}

void setU32(Bytes& image, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) image[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

size_t count(const std::vector<std::string>& names, const std::string& suffix) {
    return static_cast<size_t>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

// Converts the image, also as part of a directory run (which indexes it).
struct HostileRun {
    testing::TempDir dir;
    testing::RunResult single;
    testing::RunResult batch;

    explicit HostileRun(const Bytes& image) {
        testing::writeFile(dir / "book.inf", image);
        single = testing::runTolvane({"-F", "-L", dir / "log.txt", dir / "book.inf", dir / "out"});
        std::filesystem::create_directory(dir / "books");
        testing::writeFile(dir / "books/book.inf", image);
        testing::writeFile(dir / "books/other.inf", BookBuilder().build());
        batch = testing::runTolvane({"-V", dir / "books", dir / "batch"});
    }
    std::vector<std::string> files() const { return testing::listFolder(dir / "out"); }
    std::string log() const { return testing::readFile(dir / "log.txt"); }
};

// Every count of the header at 65535, while the file holds a few entries:
// a book of a few hundred bytes must not become 65535 pages.
TEST(HostileBook, CountsAtTheirMaximumOverTablesThatEndEarly) {
    BookBuilder book;
    book.addFont({"Courier", 10, 6, 850});
    book.addDatabase("other.inf");
    book.addPanel("One", 1, {book.slot().word("one").add()});
    book.addPanel("Two", 1, {book.slot().word("two").add()});
    book.addIndexEntry({1, false, 0, "one"});
    book.addResource(1, 0);
    Bytes image = book.build();
    for (size_t field : {0x08u, 0x16u, 0x1cu, 0x22u, 0x3eu, 0x48u}) setU16(image, field, 0xFFFF);
    setU16(image, book.layout.extended, 0xFFFF);      // fonts
    setU16(image, book.layout.extended + 6, 0xFFFF);  // databases
    HostileRun run(image);
    EXPECT_EQ(run.single.exitCode, 0) << run.single.console;
    EXPECT_EQ(run.batch.exitCode, 0) << run.batch.console;
    // A page only for each offset the file holds from the TOC table on, with
    // the contents, whole-book, index and frameset pages.
    EXPECT_LE(count(run.files(), ".html"), 4 + (image.size() - book.layout.tocTable) / 4);
    EXPECT_TRUE(contains(run.single.console, "warnings               : "));
}

// 65535 real entries in the dictionary, the slot table, the index and the
// resource table, all of them naming the same few records. (Many TOC
// entries naming one record follow below; each of them is a page.)
TEST(HostileBook, SixtyFiveThousandEntriesOfEverything) {
    BookBuilder book;
    uint16_t slot = book.slot().word("all").add();
    for (size_t n = book.wordCount(); n < 0xFFFF; ++n) book.addRawDictionaryEntry(1, {});
    for (int n = 0; n < 0xFFFE; ++n) book.addIndexEntry({1, n % 7 == 0, static_cast<uint16_t>(n), "i"});
    for (int n = 0; n < 0xFFFF; ++n) book.addResource(static_cast<uint16_t>(n), 0);
    book.addPanel("Shared", 1, {slot});
    Bytes image = book.build();
    // Slot and TOC tables of 65535 entries, each naming the one record.
    uint32_t slotTable = static_cast<uint32_t>(image.size());
    for (int n = 0; n < 0xFFFF; ++n) testing::putU32(image, book.layout.slotOffsets[0]);
    setU32(image, 0x40, slotTable);
    setU16(image, 0x3e, 0xFFFF);
    HostileRun run(image);
    EXPECT_EQ(run.single.exitCode, 0) << run.single.console;
    EXPECT_EQ(run.batch.exitCode, 0) << run.batch.console;
    EXPECT_TRUE(contains(testing::readFile(run.dir / "out/book_index.html"), "<LI>i\n"));
}

// TOC entries that all name one record whose slot list names one slot of
// 60000 bytes 255 times: without a limit each page would hold 15 million
// words. Tables also name the header and themselves.
TEST(HostileBook, TablesThatNameTheSameRecordsOverAndOver) {
    BookBuilder book;
    testing::SlotWriter text = book.slot();
    for (int n = 0; n < 60000; ++n) text.word("w");
    uint16_t big = text.add();
    testing::TocSpec spec;
    spec.title = "Again";
    spec.slots.assign(255, big);
    book.addToc(spec);
    Bytes image = book.build();
    uint32_t tocTable = static_cast<uint32_t>(image.size());
    for (int n = 0; n < 1000; ++n) testing::putU32(image, book.layout.tocOffsets[0]);
    testing::putU32(image, tocTable);  // an entry naming the TOC table itself
    testing::putU32(image, 0);         // and one naming the header
    setU32(image, 0x12, tocTable);
    setU16(image, 0x08, 1002);
    HostileRun run(image);
    EXPECT_EQ(run.single.exitCode, 0) << run.single.console;
    EXPECT_EQ(run.batch.exitCode, 0) << run.batch.console;
    EXPECT_EQ(count(run.files(), ".html"), 1002u + 3);  // with the contents, whole-book and frameset pages
    EXPECT_TRUE(contains(run.log(), "text left out, the panels have named 4 times the book's size in slot text"));
    EXPECT_LT(testing::readFile(run.dir / "out/book_all.html").size(), 8u << 20);
}

// One bitmap escape after another naming a picture of 9 MB whose single
// block holds one byte: every showing would fill and encode the whole
// picture. It is decoded once; showing it again writes its PNG file again,
// which the allowance for repeated pictures bounds, far below 3000 copies.
TEST(HostileBook, OnePictureShownThousandsOfTimes) {
    RawBitmapRecord raw;
    raw.cx = 3072;
    raw.cy = 3072;
    raw.cBitCount = 8;
    raw.colourTable.assign(3 * 256, 0x40);
    raw.blocks.push_back({testing::lzwEncode({7}), 2, -1});
    BookBuilder book;
    uint32_t offset = book.addBitmapRecord(testing::makeRawBitmapRecord(raw));
    testing::SlotWriter text = book.slot();
    for (int n = 0; n < 3000; ++n) text.escape(0x0E, {0, static_cast<uint8_t>(offset), 0, 0, 0});
    book.addPanel("Pictures", 1, {text.add()});
    Bytes image = book.build();
    HostileRun run(image);
    EXPECT_EQ(run.single.exitCode, 0) << run.single.console;
    EXPECT_EQ(run.batch.exitCode, 0) << run.batch.console;
    uint64_t pngBytes = 0, onePng = 0;
    for (const std::string& name : run.files()) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
        onePng = std::filesystem::file_size(run.dir / ("out/" + name));
        pngBytes += onePng;
    }
    size_t pngs = count(run.files(), ".png");
    EXPECT_GE(pngs, 2u);
    EXPECT_LT(pngs, 3000u / 4);
    EXPECT_LE(pngBytes, onePng + WorkBudget::repeatedPngPerImageByte * image.size() + WorkBudget::repeatedPngBase);
    EXPECT_TRUE(contains(run.log(), "left out, the book's pictures shown again have written 32 times its size"));
}

// Blocks whose codes make entry 259 name 261 and 261 name 259: every
// expansion walks the loop until the stack is full. The picture is still
// written, from what the blocks gave.
TEST(HostileBook, LzwChainsThatLoop) {
    LzwBitWriter writer;
    for (uint32_t code : {65u, 261u, 66u, 259u, 67u, 259u, 68u, 259u, 259u, 259u}) writer.put(code, 9);
    RawBitmapRecord raw;
    raw.cx = 100;
    raw.cy = 100;
    raw.cBitCount = 8;
    raw.colourTable.assign(3 * 256, 0x80);
    for (int n = 0; n < 200; ++n) raw.blocks.push_back({writer.bytes(), 2, -1});
    BookBuilder book;
    uint32_t offset = book.addBitmapRecord(testing::makeRawBitmapRecord(raw));
    book.addPanel("Loops", 1, {book.slot().escape(0x0E, {0, static_cast<uint8_t>(offset), 0, 0, 0}).add()});
    HostileRun run(book.build());
    EXPECT_EQ(run.single.exitCode, 0) << run.single.console;
    EXPECT_EQ(run.batch.exitCode, 0) << run.batch.console;
    EXPECT_TRUE(contains(run.single.console, "Error during LZW code expansion.\n"));
    EXPECT_EQ(count(run.files(), ".png"), 1u);
}

}  // namespace
}  // namespace tolvane
