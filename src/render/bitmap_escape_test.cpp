#include "render/bitmap_escape.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bitmap_record.h"
#include "conversion_fixture.h"
#include "memory_render.h"

namespace tolvane {
namespace {

using testing::BitmapSpec;
using testing::BookBuilder;
using testing::ConvertedBook;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A flat picture of one colour.
BitmapSpec flatPicture(uint16_t side) {
    BitmapSpec spec;
    spec.cx = side;
    spec.cy = side;
    spec.cBitCount = 8;
    spec.palette = {0x000000, 0x3366CC};
    spec.pixels.assign(size_t{side} * side, 1);
    return spec;
}

// One panel, "Picture", that shows one 16 x 16 picture twice.
void showPictureTwice(BookBuilder& book) {
    uint32_t picture = book.addBitmapRecord(testing::makeBitmapRecord(flatPicture(16)));
    testing::SlotWriter slot = book.slot();
    slot.escape(0x0E, testing::bitmapArgs(0x04, picture)).escape(0x0E, testing::bitmapArgs(0x04, picture));
    book.addPanel("Picture", 1, {slot.add()});
}

// A folder named like the first PNG file is in the way: the picture decoded,
// but its file cannot be created. That is lost output, reported with the
// system's reason, and the page says so instead of "cannot be decoded".
TEST(BitmapEscape, APngThatCannotBeCreatedIsLostOutput) {
    BookBuilder book;
    showPictureTwice(book);
    ConvertedBook converted;
    std::filesystem::create_directories(converted.dir / "out/000_L1_Picture_0.png");
    std::string log = converted.dir / "log.txt";
    testing::convert(converted, book, {"-L", log});

    EXPECT_EQ(converted.run.exitCode, 1) << converted.run.console;
    EXPECT_TRUE(
        contains(converted.run.console, "Warning: \"000_L1_Picture_0.png\" could not be created: Is a directory.\n"))
        << converted.run.console;
    std::string comment = "<!-- bitmap 0 could not be written to \"000_L1_Picture_0.png\" -->";
    std::string image = "<IMG SRC=\"000_L1_Picture_1.png\" WIDTH=16 HEIGHT=16 CLASS=\"artcenter\">";
    EXPECT_EQ(converted.panelBody(0), comment + image);
    EXPECT_TRUE(contains(converted.file("book_all.html"), comment + image));
    EXPECT_TRUE(std::filesystem::is_regular_file(converted.folder + "/000_L1_Picture_1.png"));
    std::string warnings = testing::readFile(log);
    EXPECT_TRUE(contains(warnings, "WARNING: \"000_L1_Picture_0.png\" could not be created: Is a directory\n"))
        << warnings;
    EXPECT_FALSE(contains(warnings, "Cannot decode bitmap")) << warnings;
}

// The same, rendered straight into a folder in memory that refuses the first
// file: the panel, the PNG files and the report are all the renderer's own.
TEST(BitmapEscape, APngThatCannotBeCreatedIsLostOutputInMemoryToo) {
    BookBuilder book;
    showPictureTwice(book);
    testing::MemoryRender memory(book.build());
    memory.folder.refuseFile("000_L1_Picture_0.png", EACCES);
    memory.render(0);

    EXPECT_TRUE(memory.report.outputLost);
    EXPECT_EQ(memory.report.console.takeText(),
              "Warning: \"000_L1_Picture_0.png\" could not be created: Permission denied.\n");
    EXPECT_EQ(memory.page(0),
              "<!-- bitmap 0 could not be written to \"000_L1_Picture_0.png\" -->"
              "<IMG SRC=\"000_L1_Picture_1.png\" WIDTH=16 HEIGHT=16 CLASS=\"artcenter\">");
    EXPECT_FALSE(memory.folder.holds("000_L1_Picture_0.png"));
    EXPECT_EQ(memory.folder.file("000_L1_Picture_1.png").substr(1, 3), "PNG");
    EXPECT_EQ(memory.report.log.stats.warnings, 2u);  // "Cannot write" and "could not be created"
    EXPECT_EQ(memory.bitmapCounter, 2u);
}

// One flat 512 x 512 picture shown on each of 40 panels, as books show a
// banner or an icon: every panel gets it, each in its own file. Decoding
// every showing anew would take the book's bitmap budget long before the
// last panel.
TEST(BitmapEscape, APictureShownOnManyPanelsIsShownOnAllOfThem) {
    BookBuilder book;
    uint32_t banner = book.addBitmapRecord(testing::makeBitmapRecord(flatPicture(512)));
    const int panels = 40;
    for (int n = 0; n < panels; ++n) {
        testing::SlotWriter slot = book.slot();
        slot.escape(0x0E, testing::bitmapArgs(0x04, banner)).words("Panel number " + std::to_string(n));
        book.addPanel("Panel " + std::to_string(n), 1, {slot.add()});
    }
    ConvertedBook converted;
    testing::convert(converted, book);
    ASSERT_EQ(converted.run.exitCode, 0) << converted.run.console;
    std::string first = converted.file("000_L1_Panel0_0.png");
    ASSERT_GT(first.size(), 8u);
    for (int n = 0; n < panels; ++n) {
        SCOPED_TRACE(n);
        char png[64];
        std::snprintf(png, sizeof png, "%03d_L1_Panel%d_%d.png", n, n, n);
        EXPECT_TRUE(contains(converted.panelBody(static_cast<size_t>(n)),
                             "<IMG SRC=\"" + std::string(png) + "\" WIDTH=512 HEIGHT=512 CLASS=\"artcenter\">"));
        EXPECT_EQ(converted.file(png), first);
    }
    EXPECT_FALSE(contains(converted.file("book_all.html"), "cannot be decoded"));
}

// A picture whose block decodes short is still shown, made up with the
// catch-up, and counts as a warning: the log names it by its number and the
// summary counts it.
TEST(BitmapEscape, APictureThatNeededRepairCountsAsAWarning) {
    BookBuilder book;
    testing::RawBitmapRecord record = testing::rawBitmapRecord(flatPicture(16));
    record.blocks.front().data.resize(record.blocks.front().data.size() / 2);
    book.addBitmapRecord(testing::makeBitmapRecord(flatPicture(4)));
    uint32_t damaged = book.addBitmapRecord(testing::makeRawBitmapRecord(record));
    testing::SlotWriter slot = book.slot();
    slot.escape(0x0E, testing::bitmapArgs(0x04, 0)).escape(0x0E, testing::bitmapArgs(0x04, damaged));
    book.addPanel("Pictures", 1, {slot.add()});
    ConvertedBook converted;
    std::string log = converted.dir / "log.txt";
    testing::convert(converted, book, {"-L", log});
    ASSERT_EQ(converted.run.exitCode, 0) << converted.run.console;
    EXPECT_TRUE(contains(converted.panelBody(0), "<IMG SRC=\"000_L1_Pictures_1.png\" WIDTH=16 HEIGHT=16"));
    std::string written = testing::readFile(log);
    EXPECT_TRUE(contains(written, "WARNING: Bitmap 1: 0 decoding error(s), ")) << written;
    EXPECT_TRUE(contains(written, "warnings               : 1\n")) << written;
}

}  // namespace
}  // namespace tolvane
