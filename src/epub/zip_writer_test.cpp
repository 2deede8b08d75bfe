/*
 * Builds small archives with ZipWriter and reads them back through testing::readZip, comparing
 * names, data, methods and times. An archive is made by adding entries in order and then calling
 * finish; only after that do the tests look at its bytes. They also pin the byte layout at the
 * front, the clamping of dates and the size of an archive without entries.
 */
#include "epub/zip_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "zip_reader.h"

namespace tolvane {
namespace {

std::string archiveText(const ZipWriter& zip) {
    return std::string(reinterpret_cast<const char*>(zip.archive().data()), zip.archive().length());
}

TEST(ZipWriter, EveryEntryReadsBackWithItsCrcAndSizes) {
    // The sequence of mt19937 is fixed by the standard, so seed 7 gives the same noise in each
    // run.
    std::mt19937 random(7);
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    // Only 17 different lines repeat, so deflate gets this far below the fifth checked at the end.
    for (int i = 0; i < 3000; ++i) text += "<p>Line " + std::to_string(i % 17) + " of the book</p>\n";
    struct {
        const char* name;
        std::string data;
        ZipWriter::Method method;
        uint16_t expectedMethod;
    } files[] = {
        {"mimetype", "application/epub+zip", ZipWriter::Method::stored, 0},
        {"META-INF/container.xml", text, ZipWriter::Method::deflated, 8},
        {"EPUB/empty.txt", "", ZipWriter::Method::deflated, 0},
        {"EPUB/noise.png", noise, ZipWriter::Method::deflated, 0},  // would not shrink: stored
        {"EPUB/picture.png", noise, ZipWriter::Method::stored, 0},
        {"EPUB/one.xhtml", "x", ZipWriter::Method::deflated, 0},
    };
    ZipWriter zip(ZipTime::of(2023, 11, 14, 22, 13, 21));
    for (const auto& f : files) zip.add(f.name, f.data, f.method);
    zip.finish();
    ASSERT_TRUE(zip.ok());
    testing::ZipArchive read = testing::readZip(archiveText(zip));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.entries.size(), std::size(files));
    for (size_t i = 0; i < std::size(files); ++i) {
        const testing::ZipEntry& e = read.entries[i];
        EXPECT_EQ(e.name, files[i].name);
        EXPECT_EQ(e.data, files[i].data) << e.name;
        EXPECT_EQ(e.method, files[i].expectedMethod) << e.name;
        EXPECT_EQ(e.localExtraLength, 0) << e.name;
        EXPECT_EQ(e.date, ((2023 - 1980) << 9) | (11 << 5) | 14);
        // ZIP counts seconds in steps of two, so 21 is held as 10.
        EXPECT_EQ(e.time, (22 << 11) | (13 << 5) | 10);
    }
    // mimetype first, its bytes at offset 38 as readers look for them.
    EXPECT_EQ(read.entries[0].localOffset, 0u);
    // The local header takes 30 bytes and the name 8, which puts the 20 data bytes at 38.
    EXPECT_EQ(archiveText(zip).substr(30, 28), "mimetypeapplication/epub+zip");
    EXPECT_LT(read.entries[1].compressedSize * 5, read.entries[1].size);
}

TEST(ZipWriter, TheSameEntriesGiveTheSameBytes) {
    auto build = [] {
        ZipWriter zip;
        zip.add("a", "alpha alpha alpha alpha", ZipWriter::Method::deflated);
        zip.add("b/c", "beta", ZipWriter::Method::stored);
        zip.finish();
        return archiveText(zip);
    };
    EXPECT_EQ(build(), build());
}

TEST(ZipWriter, TimesOutsideWhatZipHoldsAreClamped) {
    EXPECT_EQ(ZipTime::of(1970, 1, 1, 0, 0, 0).date, (1 << 5) | 1);
    // The year field has seven bits, so 1980 + 127 = 2107 is the last year; a later date becomes
    // 31 December 2107 and loses its own month and day.
    EXPECT_EQ(ZipTime::of(2200, 5, 5, 5, 5, 5).date, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(ZipTime::of(2000, 2, 29, 23, 59, 59).time, (23 << 11) | (59 << 5) | 29);
}

TEST(ZipWriter, AnEmptyArchiveIsOnlyItsEndRecord) {
    ZipWriter zip;
    zip.finish();
    EXPECT_EQ(zip.archive().length(), 22u);
    EXPECT_TRUE(testing::readZip(archiveText(zip)).ok);
}

}  // namespace
}  // namespace tolvane
