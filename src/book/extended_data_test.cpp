/*
 * Covers reading fonts and database names, the choice of code page and the remark on it, and the
 * mapping of face names to CSS families. Books come from BookBuilder; damaged ones are made by
 * overwriting offsets or a length byte in the built image. The reading tests load the image first
 * and look at the data and the warning count, while the code page tests give the raw bytes
 * straight to chooseCodePage.
 */
#include "book/extended_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "book/byte_reader.h"
#include "loaded_book.h"

namespace tolvane {
namespace {

using testing::BookBuilder;
using testing::Bytes;
using testing::LoadedBook;

// loaded is taken by reference because warnings are counted in its log and the result holds a
// position in its file, which fontRecord reads later.
ExtendedData readFrom(LoadedBook& loaded) {
    ExtendedData data;
    // The console needs a stream, though at the quiet level readExtendedData prints nothing.
    Console quiet(std::tmpfile());
    readExtendedData(loaded.book, data, LogLevel::quiet, quiet, loaded.log);
    std::fclose(quiet.stream());
    return data;
}

TEST(FontFamily, FaceNamesMapToCssFamilies) {
    EXPECT_STREQ(fontFamilyFor("Helv Bold"), "Helvetica,Arial,sans-serif");
    EXPECT_STREQ(fontFamilyFor("Courier New"), "var(--inf-mono)");
    EXPECT_STREQ(fontFamilyFor("System VIO"), "var(--inf-mono)");
    EXPECT_STREQ(fontFamilyFor("Tms Rmn"), "\"Times New Roman\",Times,serif");
    // The match is case-sensitive, so the lower-case name counts as an unknown face.
    EXPECT_STREQ(fontFamilyFor("courier"), "sans-serif");
}

TEST(ExtendedData, FontsAndDatabases) {
    BookBuilder builder;
    builder.addFont({"Default", 0, 0, 850});
    builder.addFont({"Courier", 12, 8, 437});
    builder.addDatabase("OTHER.INF");
    builder.addDatabase("more.hlp");
    LoadedBook loaded(builder.build());
    ExtendedData data = readFrom(loaded);
    EXPECT_EQ(data.fontCount, 2);
    FontRecord font = fontRecord(loaded.book, data, 1);
    EXPECT_STREQ(font.faceName, "Courier");
    EXPECT_EQ(font.height, 12);
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.codePage, 437);
    EXPECT_EQ(data.databaseNames, (std::vector<std::string>{"OTHER.INF", "more.hlp"}));
    EXPECT_EQ(loaded.log.stats.warnings, 0u);
}

TEST(ExtendedData, AtMost64DatabaseNames) {
    BookBuilder builder;
    // The last six names pass the limit of 64 and are left out without failing the read.
    for (int n = 0; n < 70; ++n) builder.addDatabase("book" + std::to_string(n));
    LoadedBook loaded(builder.build());
    EXPECT_EQ(readFrom(loaded).databaseCount(), 64);
}

TEST(ExtendedData, SecondLengthByteZeroEndsTheNames) {
    BookBuilder builder;
    builder.addDatabase("first");
    builder.addDatabase("second");
    Bytes image = builder.build();
    // "first" takes 6 bytes, a length byte and 5 characters, so offset 6 holds the length byte of
    // "second".
    image[builder.layout.databaseTable + 6] = 0;
    LoadedBook loaded(image);
    EXPECT_EQ(readFrom(loaded).databaseNames, std::vector<std::string>{"first"});
}

TEST(ExtendedData, BlockOrFontTableOutsideTheFileIsReported) {
    BookBuilder builder;
    builder.addFont({"Helv", 10, 5, 850});
    Bytes image = builder.build();
    {
        Bytes damaged = image;
        // Only 10 bytes remain from here, but the block needs 64.
        uint32_t outside = static_cast<uint32_t>(image.size() - 10);
        for (size_t k = 0; k < 4; ++k) damaged[0x5b + k] = static_cast<uint8_t>(outside >> (8 * k));
        LoadedBook loaded(damaged);
        ExtendedData data = readFrom(loaded);
        EXPECT_EQ(data.fontCount, 0);
        EXPECT_EQ(loaded.log.stats.warnings, 1u);
    }
    {
        Bytes damaged = image;
        // 20 bytes remain and one font record needs 39. The block itself still fits, so the
        // warning comes from the font table check.
        uint32_t outside = static_cast<uint32_t>(image.size() - 20);
        for (size_t k = 0; k < 4; ++k)
            damaged[builder.layout.extended + 2 + k] = static_cast<uint8_t>(outside >> (8 * k));
        LoadedBook loaded(damaged);
        ExtendedData data = readFrom(loaded);
        EXPECT_EQ(data.fontCount, 0);
        EXPECT_EQ(loaded.log.stats.warnings, 1u);
    }
}

TEST(ExtendedData, FontTableEndingAtTheFileEndIsAccepted) {
    BookBuilder builder;
    builder.addFont({"Helv", 10, 5, 850});
    Bytes image = builder.build();
    // Append a copy of the font record at the very end and point the block at it.
    uint32_t fontAt = static_cast<uint32_t>(image.size());
    image.insert(image.end(), image.begin() + builder.layout.fontTable, image.begin() + builder.layout.fontTable + 39);
    for (size_t k = 0; k < 4; ++k) image[builder.layout.extended + 2 + k] = static_cast<uint8_t>(fontAt >> (8 * k));
    LoadedBook loaded(image);
    // The table ends at fontAt + 39, exactly the new file size and the last end that the <= test
    // in readExtendedData lets through.
    EXPECT_EQ(readFrom(loaded).fontCount, 1);
}

TEST(CodePageChoiceTest, TheBookDeclaresItsPageUnlessTheCommandLineDoes) {
    using Source = CodePageChoice::Source;
    // refused tells whether a refusal text is expected. With a command line page the fonts are not
    // read, so 866 and 852 with 850 given yield number 850, source commandLine and no refusal.
    const struct {
        const char* what;
        std::vector<uint16_t> fontPages;
        int commandLine;
        int number;
        Source source;
        bool refused;
    } cases[] = {
        {"no fonts", {}, 0, 850, Source::fallback, false},
        {"Russian", {866, 866}, 0, 866, Source::book, false},
        {"Chinese", {950}, 0, 950, Source::book, false},
        {"Western", {850, 850}, 0, 850, Source::book, false},
        {"a record without a page", {0, 862}, 0, 862, Source::book, false},
        {"disagreeing records", {866, 850}, 0, 850, Source::fallback, true},
        {"unknown page", {1258}, 0, 850, Source::fallback, true},
        {"-c wins", {866}, 437, 437, Source::commandLine, false},
        {"-c wins over a refusal", {866, 852}, 850, 850, Source::commandLine, false},
    };
    for (const auto& c : cases) {
        BookBuilder builder;
        for (uint16_t page : c.fontPages) builder.addFont({"Courier", 12, 8, page});
        Bytes image = builder.build();
        CodePageChoice choice = chooseCodePage(ByteReader(image.data(), image.size()), c.commandLine);
        EXPECT_EQ(choice.number, c.number) << c.what;
        EXPECT_EQ(choice.source, c.source) << c.what;
        EXPECT_EQ(!choice.refusal.empty(), c.refused) << c.what << ": " << choice.refusal;
    }
}

TEST(CodePageChoiceTest, AFontTableOutsideTheFileDeclaresNothing) {
    BookBuilder builder;
    builder.addFont({"Courier", 12, 8, 866});
    Bytes image = builder.build();
    // One record needs 39 bytes and 20 remain, so declaredCodePages returns nothing and the choice
    // keeps its defaults.
    const uint32_t beyond = static_cast<uint32_t>(image.size()) - 20;
    for (size_t k = 0; k < 4; ++k) image[builder.layout.extended + 2 + k] = static_cast<uint8_t>(beyond >> (8 * k));
    CodePageChoice choice = chooseCodePage(ByteReader(image.data(), image.size()), 0);
    EXPECT_EQ(choice.number, 850);
    EXPECT_EQ(choice.source, CodePageChoice::Source::fallback);
    // An empty image has no block to follow and gives the same fallback.
    EXPECT_EQ(chooseCodePage(ByteReader(nullptr, 0), 0).number, 850);
}

TEST(CodePageChoiceTest, TheConsoleRemarkNamesPagesOtherThan850) {
    EXPECT_EQ(codePageRemark({866, CodePageChoice::Source::book, ""}), ", code page 866, from the book");
    EXPECT_EQ(codePageRemark({437, CodePageChoice::Source::commandLine, ""}), ", code page 437, from the command line");
    // 850 stays unmentioned even when the book declared it: the number decides, not the source.
    EXPECT_EQ(codePageRemark({850, CodePageChoice::Source::book, ""}), "");
    EXPECT_EQ(codePageRemark({850, CodePageChoice::Source::fallback, ""}), "");
}

}  // namespace
}  // namespace tolvane
