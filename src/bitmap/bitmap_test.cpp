#include "bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include "captured_console.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "bitmap/bitmap_array.h"
#include "bitmap_record.h"
#include "log/fatal_exit.h"
#include "memory_folder.h"

namespace tolvane {
namespace {

using testing::BitmapSpec;
using testing::Bytes;
using testing::LzwBitWriter;
using testing::RawBitmapBlock;
using testing::RawBitmapRecord;

using testing::CapturedConsole;
using testing::MemoryFolder;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder for the log of one test.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/bitmap_test_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A book image with a bitmap data area, the context to decode from it, the
// folder in memory that takes the PNG files, and the warnings and console
// output that decoding produced.
class BitmapHarness {
public:
    static constexpr uint32_t kAreaOffset = 100;

    explicit BitmapHarness(LogLevel logLevel = LogLevel::quiet) : logLevel_(logLevel) {
        image_.resize(kAreaOffset, 0xEE);
        log_.openLog(scratch.file("conversion.log"), "test.inf", 0, "", 850);
    }

    // Places a record in the bitmap data area; returns its offset there.
    uint32_t add(const Bytes& record) {
        uint32_t offset = static_cast<uint32_t>(image_.size() - kAreaOffset);
        image_.insert(image_.end(), record.begin(), record.end());
        return offset;
    }
    void truncate(size_t size) { image_.resize(size); }

    BitmapContext context(uint32_t areaOffset = kAreaOffset) {
        return BitmapContext{
            ByteReader(image_.data(), image_.size()), areaOffset, logLevel_, log_, console_.console, folder};
    }

    std::string console() { return console_.text(); }
    uint32_t warningCount() const { return log_.stats.warnings; }
    // The warnings written to the log, one per line.
    std::vector<std::string> warnings() {
        log_.closeLog();
        std::vector<std::string> lines;
        std::string text = readFile(scratch.file("conversion.log"));
        const std::string mark = "WARNING: ";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            at += mark.size();
            size_t end = text.find_first_of("\r\n", at);
            lines.push_back(text.substr(at, end - at));
        }
        return lines;
    }

    ScratchDir scratch;
    MemoryFolder folder;

private:
    LogLevel logLevel_;
    Bytes image_;
    ConversionLog log_;
    CapturedConsole console_;
};

// Top-down rows as the PNG writer should get them: indices, or RGB triples.
Bytes expectedRows(const BitmapSpec& spec) {
    Bytes rows;
    for (uint32_t value : spec.pixels) {
        if (spec.cBitCount == 24) {
            rows.push_back(static_cast<uint8_t>(value >> 16));
            rows.push_back(static_cast<uint8_t>(value >> 8));
            rows.push_back(static_cast<uint8_t>(value));
        } else {
            rows.push_back(static_cast<uint8_t>(value));
        }
    }
    return rows;
}

// The PNG palette: the stored colours, the two of a two-colour table in
// reverse order.
Bytes expectedPalette(const BitmapSpec& spec) {
    Bytes palette;
    if (spec.cBitCount > 8) return palette;
    size_t entries = size_t{1} << (spec.cPlanes * spec.cBitCount);
    for (size_t k = 0; k < entries; ++k) {
        size_t i = entries == 2 ? 1 - k : k;
        uint32_t rgb = i < spec.palette.size() ? spec.palette[i] : 0;
        palette.insert(palette.end(),
                       {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
    }
    return palette;
}

BitmapSpec randomSpec(uint16_t bits, uint16_t planes, uint16_t cx, uint16_t cy, uint32_t seed) {
    std::mt19937 random(seed);
    BitmapSpec spec;
    spec.cx = cx;
    spec.cy = cy;
    spec.cPlanes = planes;
    spec.cBitCount = bits;
    uint32_t valueMask = bits == 24 ? 0xFFFFFF : (1u << bits) - 1;
    for (size_t i = 0; i < size_t{cx} * cy; ++i) spec.pixels.push_back(static_cast<uint32_t>(random()) & valueMask);
    if (bits <= 8) {
        for (size_t i = 0; i < (size_t{1} << (bits * planes)); ++i) spec.palette.push_back(random() & 0xFFFFFF);
    }
    return spec;
}

struct Converted {
    Bytes rows;
    Bytes palette;
    bool trueColour = false;
};

Converted convert(const DecodedBitmap& bitmap) {
    PngRows png;
    Converted c;
    if (!convertBitmapRows(bitmap.pixels(), png)) return c;
    size_t size = size_t{bitmap.cx} * bitmap.cy * (png.trueColour ? 3 : 1);
    c.rows.assign(png.pixels.get(), png.pixels.get() + size);
    if (png.palette) c.palette.assign(png.palette.get(), png.palette.get() + 3 * png.entryCount);
    c.trueColour = png.trueColour;
    return c;
}

Bytes storedPixels(const DecodedBitmap& bitmap) {
    const uint8_t* p = bitmap.staging.data() + bitmap.colourTableSize;
    return Bytes(p, p + bitmap.pixelLength());
}

struct RoundTripCase {
    const char* name;
    uint16_t bits, planes, cx, cy;
    uint16_t blockSize;  // 0: one block
};

TEST(BitmapDecoder, RecordsBuiltWithTheEncoderComeOutPixelForPixel) {
    const RoundTripCase cases[] = {
        {"1 bit 16x16", 1, 1, 16, 16, 0},
        {"1 bit, odd width", 1, 1, 33, 5, 0},
        {"2 bits", 2, 1, 10, 3, 0},
        {"4 bits, width 3: one 4-byte row", 4, 1, 3, 4, 0},
        {"4 bits 16x16", 4, 1, 16, 16, 0},
        {"8 bits 42x30", 8, 1, 42, 30, 0},
        {"24 bits 30x20", 24, 1, 30, 20, 0},
        {"4 bits in 2 planes: 256 entries, first plane read", 4, 2, 16, 8, 0},
        {"24 bits in 2 planes", 24, 2, 5, 4, 0},
        {"8 bits, blocks across rows", 8, 1, 42, 30, 100},
        {"24 bits, many blocks", 24, 1, 30, 20, 500},
        {"8 bits, large with table clears", 8, 1, 400, 300, 30000},
    };
    uint32_t seed = 1;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapSpec spec = randomSpec(c.bits, c.planes, c.cx, c.cy, seed++);
        spec.uncompressedBlockSize = c.blockSize;
        BitmapHarness harness;
        uint32_t offset = harness.add(makeBitmapRecord(spec));
        BitmapContext ctx = harness.context();
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        EXPECT_EQ(bitmap.cx, c.cx);
        EXPECT_EQ(bitmap.cy, c.cy);
        EXPECT_EQ(storedPixels(bitmap), testing::storedPixelRows(spec));
        Converted out = convert(bitmap);
        EXPECT_EQ(out.trueColour, c.bits == 24);
        EXPECT_EQ(out.rows, expectedRows(spec));
        EXPECT_EQ(out.palette, expectedPalette(spec));
        EXPECT_EQ(harness.warningCount(), 0u);
        EXPECT_EQ(harness.console(), "");
    }
}

TEST(BitmapDecoder, SpecialRowLayouts) {
    // 4 bits, width 3: high nibble, low nibble, then the next byte's high nibble.
    BitmapSpec spec;
    spec.cx = 3;
    spec.cy = 1;
    spec.cBitCount = 4;
    spec.pixels = {0x1, 0x2, 0x3};
    EXPECT_EQ(testing::storedPixelRows(spec), (Bytes{0x12, 0x30, 0, 0}));
    // 1 bit: the leftmost pixel is bit 7.
    spec.cBitCount = 1;
    spec.pixels = {1, 0, 0};
    EXPECT_EQ(testing::storedPixelRows(spec), (Bytes{0x80, 0, 0, 0}));

    BitmapPixels p;
    const uint8_t table[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t rows[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // bottom row, then top row
    p.cx = 2;
    p.cy = 2;
    p.cBitCount = 1;
    p.colourTable = table;
    p.entryCount = 2;
    p.rows = rows;
    p.rowsLength = sizeof rows;
    p.scanLineSize = 4;
    PngRows png;
    ASSERT_TRUE(convertBitmapRows(p, png));
    EXPECT_FALSE(png.trueColour);
    EXPECT_EQ(Bytes(png.pixels.get(), png.pixels.get() + 4), (Bytes{0, 1, 1, 0}));
    EXPECT_EQ(Bytes(png.palette.get(), png.palette.get() + 6), (Bytes{6, 5, 4, 3, 2, 1}));
}

TEST(BitmapDecoder, ConversionNeverReadsPastTheRows) {
    const uint8_t rows[12] = {};
    BitmapPixels p;
    p.cx = 4;
    p.cy = 3;
    p.cBitCount = 8;
    p.rows = rows;
    p.scanLineSize = 4;
    PngRows png;
    p.rowsLength = 11;
    EXPECT_FALSE(convertBitmapRows(p, png));
    p.rowsLength = 12;
    EXPECT_TRUE(convertBitmapRows(p, png));
    p.cBitCount = 24;  // 12 bytes a row, rows 4 apart
    EXPECT_FALSE(convertBitmapRows(p, png));
    p.cx = 0;
    EXPECT_FALSE(convertBitmapRows(p, png));
}

// One block of 9-bit codes holding just the bytes the codes take up, less
// `cutBytes` at the end. The decoder reads every code whose bits lie inside
// the block, so only an end code, the stream's end or a cut stops it.
Bytes codeBlock(const std::vector<uint32_t>& codes, size_t cutBytes = 0) {
    LzwBitWriter writer;
    for (uint32_t code : codes) writer.put(code, 9);
    Bytes block = writer.bytes();
    block.resize(block.size() - cutBytes);
    return block;
}

RawBitmapRecord eightBitRecord(uint16_t cx, uint16_t cy) {
    RawBitmapRecord r;
    r.cx = cx;
    r.cy = cy;
    r.cBitCount = 8;
    r.colourTable.assign(768, 0);
    return r;
}

// A 1-bit 8x2 bitmap whose one block of 9 bytes holds 6 literal codes, an end
// code and one more literal, which must not be read: the block decodes 2
// bytes short, and the catch-up repeats the sixth byte.
TEST(BitmapDecoder, VeryVerboseDumpAndCatchUp) {
    RawBitmapRecord r;
    r.cbSize = 40;
    r.offBits = 32;
    r.cx = 8;
    r.cy = 2;
    r.cBitCount = 1;
    r.colourTable = {0, 0, 0, 255, 255, 255};
    r.uncompressedBlockSize = 8;
    r.blocks.push_back(RawBitmapBlock{codeBlock({1, 2, 3, 4, 5, 6, 257, 7})});
    ASSERT_EQ(r.blocks.back().data.size(), 9u);
    BitmapHarness harness(LogLevel::veryVerbose);
    uint32_t offset = harness.add(makeRawBitmapRecord(r));
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap;
    ASSERT_TRUE(decodeBitmapRecord(ctx, "page_3.png", offset, 3, bitmap));
    EXPECT_EQ(storedPixels(bitmap), (Bytes{1, 2, 3, 4, 5, 6, 6, 6}));
    EXPECT_EQ(harness.console(),
              "\nWriting bitmap: page_3.png"
              "\n  Bitmap header:\n    usType    = 4d62 (bM)\n"
              "    cbSize    = 40\n"
              "    xHotspot  = 0\n"
              "    yHotspot  = 0\n"
              "    offBits   = 32\n"
              "    bmp.cbFix       = 12\n"
              "    bmp.cx          = 8\n"
              "    bmp.cy          = 2\n"
              "    bmp.cPlanes     = 1\n"
              "    bmp.cBitCount   = 1\n"
              "  Calculating:\n    sRgbTableSize = 6\n"
              "    sScanLineSize = 4\n"
              "    new offBits   = 32\n"
              "    ulTotalBytesToOutput = 8\n"
              "    Length of data = 14\n"
              "    Uncompressed data block size  = 8\n"
              "    Block 1: size 10, compression type 2\n"
              "      LZW - Expanding\n"
              "    bytes_output = 6\n"
              "    Bytes written from this block: 6\n"
              "    Total so far =  6 (of 8)\n"
              "    Bytes read so far =  15 (of 14)\n"
              "    Catch up 2 bytes\n");
    // The picture is not all the book holds: a warning says so.
    EXPECT_EQ(
        harness.warnings(),
        (std::vector<std::string>{"Bitmap 3: 0 decoding error(s), 2 byte(s) made up for blocks that decoded short"}));
}

struct CatchUpBlock {
    std::vector<uint32_t> codes;  // 9 bits each
    size_t cutBytes = 0;          // bytes cut off the end of the stream
};

struct CatchUpCase {
    const char* name;
    std::vector<CatchUpBlock> blocks;
    uint16_t uncompressedBlockSize;
    Bytes expected;        // the 4x4 picture's 16 stored bytes
    unsigned long madeUp;  // bytes the catch-up added
};

// Blocks that really decode short: their stream ends early, an end code stops
// them, or the block ends inside a code.
TEST(BitmapDecoder, CatchUpFillsEachBlockButNeverPassesThePicture) {
    const CatchUpCase cases[] = {
        {"a stream 3 bytes short gets 3 copies of its last byte",
         {{{1, 2, 3, 4, 5}}, {{6, 7, 8, 9, 10, 11, 12, 13}}},
         8,
         {1, 2, 3, 4, 5, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         3},
        {"codes after an early end code are not read",
         {{{1, 2, 257, 3, 4, 5, 6, 7}}, {{9, 10, 11, 12, 13, 14, 15, 16}}},
         8,
         {1, 2, 2, 2, 2, 2, 2, 2, 9, 10, 11, 12, 13, 14, 15, 16},
         6},
        {"a code cut by the block's end is made up",
         {{{1, 2, 3, 4, 5, 6, 7, 8}, 1}, {{9, 10, 11, 12, 13, 14, 15, 16}}},
         8,
         {1, 2, 3, 4, 5, 6, 7, 7, 9, 10, 11, 12, 13, 14, 15, 16},
         1},
        {"the last block stops at the picture's end",
         {{{1, 2, 3, 4, 5, 6, 7, 8}}, {{9}}},
         12,
         {1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8, 9, 9, 9, 9},
         7},
        {"nothing decoded yet: the catch-up repeats 0",
         {{{}}, {{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}},
         4,
         {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         4},
        {"an empty block repeats the last byte before it",
         {{{1, 2, 3, 4}}, {{}}, {{9, 10, 11, 12}}, {{13, 14, 15, 16}}},
         4,
         {1, 2, 3, 4, 4, 4, 4, 4, 9, 10, 11, 12, 13, 14, 15, 16},
         4},
    };
    for (const CatchUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawBitmapRecord r = eightBitRecord(4, 4);
        r.uncompressedBlockSize = c.uncompressedBlockSize;
        for (const CatchUpBlock& block : c.blocks) {
            r.blocks.push_back(RawBitmapBlock{codeBlock(block.codes, block.cutBytes)});
        }
        BitmapHarness harness;
        uint32_t offset = harness.add(makeRawBitmapRecord(r));
        BitmapContext ctx = harness.context();
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        EXPECT_EQ(storedPixels(bitmap), c.expected);
        EXPECT_EQ(harness.warnings(),
                  (std::vector<std::string>{"Bitmap 0: 0 decoding error(s), " + std::to_string(c.madeUp) +
                                            " byte(s) made up for blocks that decoded short"}));
    }
}

// A block of compression type 0 holds its pixel bytes as they are: they are
// copied, at most the block size and what the picture still needs, and
// only other types go through the LZW decoder. A 24-bit picture of 600
// bytes in blocks of 256, the first blocks stored, the last compressed.
TEST(BitmapDecoder, StoredBlocksAreCopiedAsTheyStand) {
    BitmapSpec spec = randomSpec(24, 1, 20, 10, 99);
    const Bytes rows = testing::storedPixelRows(spec);
    ASSERT_EQ(rows.size(), 600u);
    auto part = [&](size_t from, size_t to) { return Bytes(rows.data() + from, rows.data() + to); };
    struct Case {
        const char* name;
        std::vector<RawBitmapBlock> blocks;
        Bytes expected;
        std::vector<std::string> warnings;
    } cases[] = {
        {"two stored blocks and a compressed one",
         {{part(0, 256), 0}, {part(256, 512), 0}, {testing::lzwEncode(part(512, 600)), 2}},
         rows,
         {}},
        {"a stored block never gives more than the block size or the picture",
         {{part(0, 300), 0},
          {part(300, 556), 0},
          {[&] {
               Bytes b = part(556, 600);
               b.insert(b.end(), 50, 0xEE);
               return b;
           }(),
           0}},
         [&] {
             Bytes b = part(0, 256);
             Bytes rest = part(300, 556);
             b.insert(b.end(), rest.begin(), rest.end());
             b.insert(b.end(), rows.begin() + 556, rows.end());
             b.insert(b.end(), 44, 0xEE);
             return b;
         }(),
         {}},
        {"a short stored block is made up like a short compressed one",
         {{part(0, 250), 0}, {part(256, 512), 0}, {part(512, 600), 0}},
         [&] {
             Bytes b = part(0, 250);
             b.insert(b.end(), 6, rows[249]);
             b.insert(b.end(), rows.begin() + 256, rows.end());
             return b;
         }(),
         {"Bitmap 0: 0 decoding error(s), 6 byte(s) made up for blocks that decoded short"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawBitmapRecord r;
        r.cx = spec.cx;
        r.cy = spec.cy;
        r.cBitCount = 24;
        r.uncompressedBlockSize = 256;
        r.blocks = c.blocks;
        BitmapHarness harness;
        uint32_t offset = harness.add(makeRawBitmapRecord(r));
        BitmapContext ctx = harness.context();
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        EXPECT_EQ(storedPixels(bitmap), c.expected);
        EXPECT_EQ(harness.console(), "");
        EXPECT_EQ(harness.warnings(), c.warnings);
    }
}

// Corrupt codes whose prefix chain loops are cut, reported on the console,
// and the picture counts as a warning with its number.
TEST(BitmapDecoder, APictureWithDecodingErrorsIsAWarning) {
    LzwBitWriter writer;
    for (uint32_t code : {65u, 261u, 66u, 259u, 67u, 259u, 68u}) writer.put(code, 9);
    RawBitmapRecord r = eightBitRecord(64, 64);
    r.uncompressedBlockSize = 4096;
    r.blocks.push_back(RawBitmapBlock{writer.bytes()});
    BitmapHarness harness;
    uint32_t offset = harness.add(makeRawBitmapRecord(r));
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap;
    ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 7, bitmap));
    EXPECT_EQ(harness.console(), "Error during LZW code expansion.\n");
    EXPECT_EQ(
        harness.warnings(),
        (std::vector<std::string>{"Bitmap 7: 1 decoding error(s), 87 byte(s) made up for blocks that decoded short"}));
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Blocks whose stream simply stops with the block, without an end code, lose
// no code: random pixels come out exactly, every block but the last decodes to
// its full size, and none needs a catch-up.
TEST(BitmapDecoder, BlocksWithoutAnEndCodeDecodeInFull) {
    const RoundTripCase cases[] = {
        {"1 bit, two rows a block", 1, 1, 32, 16, 8},
        {"4 bits, blocks across rows", 4, 1, 26, 16, 37},
        {"8 bits, two rows a block", 8, 1, 16, 8, 32},
        {"24 bits", 24, 1, 30, 20, 100},
        {"8 bits, large with table clears", 8, 1, 400, 300, 30000},
    };
    uint32_t seed = 40;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapSpec spec = randomSpec(c.bits, c.planes, c.cx, c.cy, seed++);
        spec.uncompressedBlockSize = c.blockSize;
        spec.lzw.writeEndCode = false;
        Bytes rows = testing::storedPixelRows(spec);
        size_t fullBlocks = rows.size() / c.blockSize;
        size_t lastBlock = rows.size() % c.blockSize;
        BitmapHarness harness(LogLevel::veryVerbose);
        uint32_t offset = harness.add(makeBitmapRecord(spec));
        BitmapContext ctx = harness.context();
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        EXPECT_EQ(storedPixels(bitmap), rows);
        std::string console = harness.console();
        EXPECT_EQ(countOf(console, "    Block "), fullBlocks + (lastBlock ? 1 : 0));
        EXPECT_EQ(countOf(console, "    bytes_output = " + std::to_string(c.blockSize) + "\n"), fullBlocks);
        if (lastBlock) {
            EXPECT_EQ(countOf(console, "    bytes_output = " + std::to_string(lastBlock) + "\n"), 1u);
        }
        EXPECT_EQ(console.find("Catch up"), std::string::npos);
        EXPECT_EQ(harness.warningCount(), 0u);
    }
}

struct PaddedBlocksCase {
    const char* name;
    uint16_t bits, cx, cy;
    uint16_t blockSize;
    size_t paddingBytes;
    uint8_t paddingByte;
};

// Blocks whose data goes on past their last code, with no end code before
// the padding: the decoder reads the padding as more codes, but no block may
// add more than the record's block size, so every later block stays in its
// place and the picture comes out exactly.
TEST(BitmapDecoder, PaddingAfterTheLastCodeAddsNothing) {
    const PaddedBlocksCase cases[] = {
        {"8 bits, blocks of 512, zero bytes after the last code", 8, 64, 32, 512, 2, 0},
        {"8 bits, blocks of 16384, three blocks", 8, 200, 200, 16384, 3, 0},
        {"4 bits, blocks across rows, 0xFF padding", 4, 40, 30, 100, 4, 0xFF},
        {"24 bits, one padding byte", 24, 30, 20, 500, 1, 0},
        {"1 bit, long padding", 1, 64, 64, 64, 40, 0x55},
    };
    uint32_t seed = 70;
    for (const PaddedBlocksCase& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapSpec spec = randomSpec(c.bits, 1, c.cx, c.cy, seed++);
        spec.uncompressedBlockSize = c.blockSize;
        spec.lzw.writeEndCode = false;
        spec.lzw.paddingBytes = c.paddingBytes;
        spec.lzw.paddingByte = c.paddingByte;
        RawBitmapRecord r = testing::rawBitmapRecord(spec);
        ASSERT_GE(r.blocks.size(), 3u);
        BitmapHarness harness;
        uint32_t offset = harness.add(makeRawBitmapRecord(r));
        BitmapContext ctx = harness.context();
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        EXPECT_EQ(storedPixels(bitmap), testing::storedPixelRows(spec));
        Converted out = convert(bitmap);
        EXPECT_EQ(out.rows, expectedRows(spec));
        EXPECT_EQ(harness.warningCount(), 0u);
    }
}

// The first block ends on an end code read from its data, with garbage after
// it: none of that may reach the second block's codes.
TEST(BitmapDecoder, EachBlockStartsWithAnEmptyBitReader) {
    RawBitmapRecord r = eightBitRecord(4, 1);
    r.uncompressedBlockSize = 2;
    LzwBitWriter first;
    for (uint32_t code : {65u, 66u, 257u}) first.put(code, 9);
    Bytes firstBlock = first.bytes();
    firstBlock.insert(firstBlock.end(), 8, 0xFF);
    r.blocks.push_back(RawBitmapBlock{firstBlock});
    r.blocks.push_back(RawBitmapBlock{testing::lzwEncode({'C', 'D'})});
    BitmapHarness harness;
    uint32_t offset = harness.add(makeRawBitmapRecord(r));
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap;
    ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
    EXPECT_EQ(storedPixels(bitmap), (Bytes{'A', 'B', 'C', 'D'}));
}

struct FailureCase {
    const char* name;
    std::function<uint32_t(BitmapHarness&)> setUp;  // builds the image, returns the bitmap offset
    std::vector<std::string> warnings;
    uint16_t width, height;  // as extractBitmap leaves them
};

RawBitmapRecord planesAndBits(uint16_t planes, uint16_t bits, size_t tableBytes, uint16_t cx = 4, uint16_t cy = 4) {
    RawBitmapRecord r;
    r.cx = cx;
    r.cy = cy;
    r.cPlanes = planes;
    r.cBitCount = bits;
    r.colourTable.assign(tableBytes, 0);
    r.uncompressedBlockSize = 0xFFFF;
    r.blocks.push_back(RawBitmapBlock{testing::lzwEncode(Bytes(200, 1))});
    return r;
}

uint32_t addRaw(BitmapHarness& h, const RawBitmapRecord& r) { return h.add(makeRawBitmapRecord(r)); }

// The record as the one form of a bitmap array.
Bytes arrayOfOne(const RawBitmapRecord& r) { return testing::makeBitmapArray({{0, 0, makeRawBitmapRecord(r)}}); }

std::vector<FailureCase> failureCases() {
    return {
        {"record outside the file",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 8, 768)) + 5000; },
         {"Bitmap at 5000 lies outside the file"},
         0,
         0},
        {"record cut within its first 25 bytes",
         [](BitmapHarness& h) {
             uint32_t at = addRaw(h, planesAndBits(1, 8, 768));
             h.truncate(BitmapHarness::kAreaOffset + 24);
             return at;
         },
         {"Bitmap at 0 lies outside the file"},
         0,
         0},
        {"start offset overflows 32 bits",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 8, 768)) + 0xFFFFFFF0u; },
         {"Bitmap at 4294967280 lies outside the file"},
         0,
         0},
        {"a plain bitmap file header",
         [](BitmapHarness& h) {
             RawBitmapRecord r = planesAndBits(1, 8, 768);
             r.type0 = 'B';
             return addRaw(h, r);
         },
         {"Bitmap at 0 has no signature"},
         0,
         0},
        {"bitmap array cut inside its bitmap header",
         [](BitmapHarness& h) {
             uint32_t at = h.add(arrayOfOne(planesAndBits(1, 8, 768)));
             h.truncate(BitmapHarness::kAreaOffset + 30);
             return at;
         },
         {"Bitmap at 0 lies outside the file"},
         0,
         0},
        {"bitmap array without a bitmap header",
         [](BitmapHarness& h) {
             RawBitmapRecord r = planesAndBits(1, 8, 768);
             r.type0 = 'X';
             return h.add(arrayOfOne(r));
         },
         {"Bitmap at 0 has no signature"},
         0,
         0},
        {"bitmap array inside a bitmap array: no warning here, as for a second byte",
         [](BitmapHarness& h) {
             RawBitmapRecord r = planesAndBits(1, 8, 768, 7, 9);
             r.type0 = 'B';
             r.type1 = 'A';
             return h.add(arrayOfOne(r));
         },
         {},
         7,
         9},
        {"bitmap array whose colour table lies outside the file",
         [](BitmapHarness& h) {
             uint32_t at = h.add(arrayOfOne(planesAndBits(1, 8, 768)));
             h.truncate(BitmapHarness::kAreaOffset + 14 + 26 + 700);
             return at;
         },
         {"Bitmap 5: colour table lies outside the file"},
         4,
         4},
        {"second signature byte wrong: no warning here",
         [](BitmapHarness& h) {
             RawBitmapRecord r = planesAndBits(1, 8, 768, 7, 9);
             r.type1 = 'X';
             return addRaw(h, r);
         },
         {},
         7,
         9},
        {"3 planes of 8 bits",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(3, 8, 0)); },
         {"Bitmap 5: cPlanes 3 * cBitCount 8 = 24 bits, unusable"},
         4,
         4},
        {"2 planes of 8 bits",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(2, 8, 0)); },
         {"Bitmap 5: colour table 196608 bytes, over 64 KB"},
         4,
         4},
        {"3 planes of 5 bits",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(3, 5, 0)); },
         {"Bitmap 5: colour table 98304 bytes, over 64 KB"},
         4,
         4},
        {"cBitCount 0",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 0, 3)); },
         {"Bitmap 5: cBitCount 0, unusable"},
         4,
         4},
        {"16 bits per pixel",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 16, 0)); },
         {"Bitmap 5: cBitCount 16, unsupported"},
         4,
         4},
        {"only the low byte of cBitCount counts",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 0x120, 0)); },
         {"Bitmap 5: cBitCount 32, unsupported"},
         4,
         4},
        {"3 bits: rows too short for their pixels",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 3, 24, 32, 2)); },
         {"Bitmap 5: 32 pixels of 3 bits need 16 bytes, a row holds 12"},
         32,
         2},
        {"no planes",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(0, 8, 3)); },
         {"Bitmap 5: 4 pixels of 8 bits need 4 bytes, a row holds 0"},
         4,
         4},
        {"pixel data over the limit",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 8, 768, 65535, 65535)); },
         {"Bitmap 5: pixel data 4294901760 bytes, over 256 MB"},
         65535,
         65535},
        {"converted rows over the limit",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 1, 6, 65535, 5000)); },
         {"Bitmap 5: converted rows 327675000 bytes, over 256 MB"},
         65535,
         5000},
        {"colour table outside the file",
         [](BitmapHarness& h) {
             uint32_t at = addRaw(h, planesAndBits(1, 8, 768));
             h.truncate(BitmapHarness::kAreaOffset + 26 + 700);
             return at;
         },
         {"Bitmap 5: colour table lies outside the file"},
         4,
         4},
        {"data record outside the file",
         [](BitmapHarness& h) {
             uint32_t at = addRaw(h, planesAndBits(1, 8, 768));
             h.truncate(BitmapHarness::kAreaOffset + 26 + 768 + 5);
             return at;
         },
         {"Bitmap 5: data record lies outside the file"},
         4,
         4},
        {"no block at all",
         [](BitmapHarness& h) {
             RawBitmapRecord r = planesAndBits(1, 8, 768);
             r.lengthOfDataOverride = 2;
             return addRaw(h, r);
         },
         {"Cannot write \"NAME\""},
         4,
         4},
        {"zero width",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(1, 8, 768, 0, 4)); },
         {"Cannot write \"NAME\""},
         0,
         4},
        // Passes every size check; the PNG writer takes at most 256 entries.
        {"4096 palette entries",
         [](BitmapHarness& h) { return addRaw(h, planesAndBits(3, 4, 3 * 4096)); },
         {"Cannot write \"NAME\""},
         4,
         4},
    };
}

TEST(ExtractBitmap, RefusesWhatItCannotDecode) {
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        BitmapHarness harness;
        uint32_t offset = c.setUp(harness);
        std::string pngName = "bitmap.png";
        BitmapContext ctx = harness.context();
        uint16_t width = 1, height = 1;
        EXPECT_EQ(extractBitmap(ctx, pngName.c_str(), offset, 5, width, height), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        std::vector<std::string> expected = c.warnings;
        for (std::string& w : expected) {
            size_t at = w.find("NAME");
            if (at != std::string::npos) w.replace(at, 4, pngName);
        }
        EXPECT_EQ(harness.warnings(), expected);
        EXPECT_EQ(harness.console(), "");
        EXPECT_FALSE(harness.folder.holds(pngName));
    }
}

struct ArrayForm {
    uint16_t cxDisplay, cyDisplay;
    uint16_t bits, cx, cy;
    uint8_t type0;  // 'b' as in a record of its own, 'B' as in a bitmap file
};

struct ArrayCase {
    const char* name;
    std::vector<ArrayForm> forms;
    size_t shown;  // index of the form that must come out
};

// Pictures stored as bitmap arrays come out pixel for pixel: the form for
// any display, else the one for the largest, with its bitmap header in
// either form. Every form has pixels of its own, so another one showing
// would be seen; a plain record right after the array must not be taken for
// one of its forms, and still decodes.
TEST(BitmapDecoder, BitmapArraysShowTheFormForAnyDisplay) {
    const ArrayCase cases[] = {
        {"one form, \"bM\"", {{0, 0, 4, 40, 40, 'b'}}, 0},
        {"one form, \"BM\"", {{0, 0, 8, 33, 7, 'B'}}, 0},
        {"one form of 1 bit", {{0, 0, 1, 20, 3, 'B'}}, 0},
        {"one form of 24 bits", {{0, 0, 24, 9, 5, 'b'}}, 0},
        {"three forms as the books hold them",
         {{0, 0, 4, 40, 40, 'b'}, {800, 600, 4, 32, 32, 'b'}, {640, 480, 4, 32, 28, 'b'}},
         0},
        {"the form for any display last",
         {{640, 480, 4, 16, 16, 'b'}, {800, 600, 4, 20, 18, 'B'}, {0, 0, 8, 24, 21, 'B'}},
         2},
        {"none for any display",
         {{640, 480, 4, 16, 16, 'b'}, {1024, 768, 8, 30, 20, 'b'}, {800, 600, 4, 20, 18, 'b'}},
         1},
    };
    uint32_t seed = 500;
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BitmapSpec> specs;
        std::vector<testing::BitmapArrayForm> forms;
        for (const ArrayForm& f : c.forms) {
            specs.push_back(randomSpec(f.bits, 1, f.cx, f.cy, seed++));
            RawBitmapRecord r = testing::rawBitmapRecord(specs.back());
            r.type0 = f.type0;
            forms.push_back({f.cxDisplay, f.cyDisplay, makeRawBitmapRecord(r)});
        }
        BitmapSpec after = randomSpec(8, 1, 5, 5, seed++);
        BitmapHarness harness;
        uint32_t offset = harness.add(testing::makeBitmapArray(forms));
        uint32_t afterOffset = harness.add(makeBitmapRecord(after));
        BitmapContext ctx = harness.context();
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        const BitmapSpec& spec = specs[c.shown];
        EXPECT_EQ(bitmap.cx, spec.cx);
        EXPECT_EQ(bitmap.cy, spec.cy);
        EXPECT_EQ(storedPixels(bitmap), testing::storedPixelRows(spec));
        Converted out = convert(bitmap);
        EXPECT_EQ(out.rows, expectedRows(spec));
        EXPECT_EQ(out.palette, expectedPalette(spec));
        DecodedBitmap plain;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "y.png", afterOffset, 1, plain));
        EXPECT_EQ(storedPixels(plain), testing::storedPixelRows(after));
        EXPECT_EQ(harness.warningCount(), 0u);
        EXPECT_EQ(harness.console(), "");
    }
}

// offNext is not a place in the book: one that points past the end of the
// file changes nothing, and the last form's 0 ends the chain.
TEST(BitmapDecoder, ABitmapArrayIsReadWhereverItsOffNextPoints) {
    BitmapSpec first = randomSpec(4, 1, 12, 6, 601);
    BitmapSpec second = randomSpec(4, 1, 8, 4, 602);
    Bytes array = testing::makeBitmapArray({{640, 480, makeBitmapRecord(first)}, {0, 0, makeBitmapRecord(second)}});
    for (uint32_t offNext : {0xFFFFFFF0u, 1u, 88u}) {
        SCOPED_TRACE(offNext);
        Bytes image = array;
        for (unsigned i = 0; i < 4; ++i) image[6 + i] = static_cast<uint8_t>(offNext >> (8 * i));
        BitmapHarness harness;
        uint32_t offset = harness.add(image);
        BitmapContext ctx = harness.context();
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        EXPECT_EQ(storedPixels(bitmap), testing::storedPixelRows(second));
        EXPECT_EQ(harness.warningCount(), 0u);
    }
}

// With -V the dump names the form shown before its bitmap header.
TEST(BitmapDecoder, VeryVerboseDumpNamesTheFormShown) {
    BitmapSpec spec = randomSpec(4, 1, 8, 2, 603);
    RawBitmapRecord r = testing::rawBitmapRecord(spec);
    r.type0 = 'B';
    Bytes array = testing::makeBitmapArray(
        {{800, 600, makeBitmapRecord(randomSpec(4, 1, 4, 2, 604))}, {1024, 768, makeRawBitmapRecord(r)}});
    BitmapHarness harness(LogLevel::veryVerbose);
    uint32_t offset = harness.add(array);
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap;
    ASSERT_TRUE(decodeBitmapRecord(ctx, "page_2.png", offset, 2, bitmap));
    EXPECT_EQ(storedPixels(bitmap), testing::storedPixelRows(spec));
    const std::string start =
        "\nWriting bitmap: page_2.png"
        "\n  Bitmap array: element 2 of 2, for display 1024x768"
        "\n  Bitmap header:\n    usType    = 4d42 (BM)\n";
    EXPECT_EQ(harness.console().substr(0, start.size()), start);
}

// A file cut inside the second block: the first converts, the rest is zeros.
TEST(BitmapDecoder, BlockOutsideTheFileEndsTheBitmap) {
    BitmapSpec spec = randomSpec(8, 1, 8, 8, 99);
    spec.uncompressedBlockSize = 32;
    RawBitmapRecord r = testing::rawBitmapRecord(spec);
    BitmapHarness harness;
    uint32_t offset = harness.add(makeRawBitmapRecord(r));
    size_t secondBlockEnd =
        BitmapHarness::kAreaOffset + 32 + 768 + r.blocks[0].data.size() + 3 + r.blocks[1].data.size() + 3;
    harness.truncate(secondBlockEnd - 1);
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap;
    ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 2, bitmap));
    Bytes expected = testing::storedPixelRows(spec);
    std::fill(expected.begin() + 32, expected.end(), 0);
    EXPECT_EQ(storedPixels(bitmap), expected);
    EXPECT_EQ(harness.warnings(),
              (std::vector<std::string>{"Bitmap 2: block 2 lies outside the file",
                                        "Bitmap 2: 32 of 64 pixel bytes decoded, the rest "
                                        "filled with zeros"}));
}

// lengthOfData far beyond the file: the loop ends at the file's end, with the
// picture complete.
TEST(BitmapDecoder, LengthOfDataPastTheFileStopsAtItsEnd) {
    BitmapSpec spec = randomSpec(4, 1, 16, 16, 5);
    spec.uncompressedBlockSize = 40;
    RawBitmapRecord r = testing::rawBitmapRecord(spec);
    r.lengthOfDataOverride = 0xFFFFFFFF;
    BitmapHarness harness;
    uint32_t offset = harness.add(makeRawBitmapRecord(r));
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap;
    ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 1, bitmap));
    EXPECT_EQ(storedPixels(bitmap), testing::storedPixelRows(spec));
    EXPECT_EQ(harness.warnings(), (std::vector<std::string>{"Bitmap 1: block 5 lies outside the file"}));
}

// A block that expands far beyond the picture adds nothing past it.
TEST(BitmapDecoder, OverlongBlocksStopAtThePicturesEnd) {
    RawBitmapRecord r = eightBitRecord(4, 1);
    r.uncompressedBlockSize = 4;
    Bytes flood(1 << 20, 'z');
    r.blocks.push_back(RawBitmapBlock{testing::lzwEncode(flood)});
    r.blocks.push_back(RawBitmapBlock{testing::lzwEncode(flood)});
    BitmapHarness harness;
    uint32_t offset = harness.add(makeRawBitmapRecord(r));
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap;
    ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
    EXPECT_EQ(storedPixels(bitmap), (Bytes{'z', 'z', 'z', 'z'}));
    EXPECT_LT(bitmap.staging.capacity(), size_t{1} << 16);
}

TEST(BitmapDecoder, StagingBufferExhaustedEndsTheRun) {
    BitmapSpec spec = randomSpec(8, 1, 256, 200, 3);
    BitmapHarness harness;
    uint32_t offset = harness.add(makeBitmapRecord(spec));
    BitmapContext ctx = harness.context();
    DecodedBitmap bitmap(32000);  // the buffer cannot grow beyond its first 32 KB
    try {
        decodeBitmapRecord(ctx, "big.png", offset, 0, bitmap);
        FAIL() << "no FatalExit";
    } catch (const FatalExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(harness.console(), "\nOut of memory while decoding big.png\n");
    EXPECT_EQ(bitmap.staging.data(), nullptr);
}

// Reads back a PNG file: size, colour type, palette and unfiltered rows.
struct PngImage {
    uint32_t width = 0, height = 0;
    int colourType = -1;
    Bytes palette, rows;
};

uint32_t be32(const std::string& s, size_t at) {
    const auto byte = [&](size_t i) { return uint32_t{static_cast<uint8_t>(s[at + i])}; };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool readPng(const std::string& file, PngImage& png) {
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    std::string idat;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = be32(file, at);
        std::string type = file.substr(at + 4, 4);
        std::string data = file.substr(at + 8, length);
        if (type == "IHDR") {
            png.width = be32(data, 0);
            png.height = be32(data, 4);
            png.colourType = static_cast<uint8_t>(data[9]);
        } else if (type == "PLTE") {
            png.palette.assign(data.begin(), data.end());
        } else if (type == "IDAT") {
            idat += data;
        }
        at += 12 + length;
    }
    size_t bpp = png.colourType == 2 ? 3 : 1;
    size_t stride = png.width * bpp;
    Bytes filtered(png.height * (stride + 1));
    uLongf size = filtered.size();
    if (uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        size != filtered.size())
        return false;
    png.rows.assign(png.height * stride, 0);
    for (size_t y = 0; y < png.height; ++y) {
        const uint8_t* in = &filtered[y * (stride + 1)];
        uint8_t* out = &png.rows[y * stride];
        const uint8_t* up = y ? out - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            int a = i >= bpp ? out[i - bpp] : 0, b = up ? up[i] : 0, c = up && i >= bpp ? up[i - bpp] : 0;
            int predictor[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            if (in[0] > 4) return false;
            out[i] = static_cast<uint8_t>(in[1 + i] + predictor[in[0]]);
        }
    }
    return true;
}

TEST(ExtractBitmap, WritesThePngFile) {
    for (uint16_t bits : std::initializer_list<uint16_t>{4, 24}) {
        SCOPED_TRACE(bits);
        BitmapSpec spec = randomSpec(bits, 1, 26, 16, bits);
        BitmapHarness harness(LogLevel::verbose);
        harness.add(Bytes(10, 0));
        uint32_t offset = harness.add(makeBitmapRecord(spec));
        std::string pngName = "page_1.png";
        BitmapContext ctx = harness.context();
        uint16_t width = 0, height = 0;
        ASSERT_EQ(extractBitmap(ctx, pngName.c_str(), offset, 1, width, height), 1);
        EXPECT_EQ(width, 26);
        EXPECT_EQ(height, 16);
        EXPECT_EQ(harness.console(), "\nWriting bitmap: " + pngName);
        EXPECT_EQ(harness.warningCount(), 0u);
        PngImage png;
        ASSERT_TRUE(readPng(harness.folder.file(pngName), png));
        EXPECT_EQ(png.width, 26u);
        EXPECT_EQ(png.height, 16u);
        EXPECT_EQ(png.colourType, bits == 24 ? 2 : 3);
        EXPECT_EQ(png.rows, expectedRows(spec));
        EXPECT_EQ(png.palette, expectedPalette(spec));
    }
}

// The two-colour pictures of the books read as negatives with their colour
// table in stored order; their PNG palette holds the two colours the other
// way round, the pixel indices as stored. Tables of more colours keep their
// order.
// A picture stored as a bitmap array is written as the form shown, with its size.
TEST(ExtractBitmap, WritesTheFormOfABitmapArray) {
    BitmapSpec small = randomSpec(4, 1, 20, 10, 701);
    BitmapSpec shown = randomSpec(4, 1, 26, 16, 702);
    BitmapHarness harness;
    uint32_t offset =
        harness.add(testing::makeBitmapArray({{0, 0, makeBitmapRecord(shown)}, {640, 480, makeBitmapRecord(small)}}));
    BitmapContext ctx = harness.context();
    uint16_t width = 0, height = 0;
    ASSERT_EQ(extractBitmap(ctx, "page_0.png", offset, 0, width, height), 1);
    EXPECT_EQ(width, 26);
    EXPECT_EQ(height, 16);
    PngImage png;
    ASSERT_TRUE(readPng(harness.folder.file("page_0.png"), png));
    EXPECT_EQ(png.width, 26u);
    EXPECT_EQ(png.height, 16u);
    EXPECT_EQ(png.rows, expectedRows(shown));
    EXPECT_EQ(png.palette, expectedPalette(shown));
    EXPECT_EQ(harness.warningCount(), 0u);
}

TEST(ExtractBitmap, TwoColourPicturesShowTheirStoredColoursInReverseOrder) {
    struct Case {
        uint16_t bits, planes;
        Bytes palette;  // of the PNG file, RGB
    } cases[] = {
        {1, 1, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {1, 2, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}},
        {2, 1, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits * c.planes);
        BitmapSpec spec;
        spec.cx = 4;
        spec.cy = 2;
        spec.cBitCount = c.bits;
        spec.cPlanes = c.planes;
        spec.palette = {0x000000, 0xFFFFFF, 0x123456, 0xABCDEF};  // stored black, then white
        spec.palette.resize(size_t{1} << (c.bits * c.planes));
        spec.pixels = {0, 1, 1, 0, 1, 0, 0, 1};
        BitmapHarness harness;
        uint32_t offset = harness.add(makeBitmapRecord(spec));
        std::string pngName = "page_0.png";
        BitmapContext ctx = harness.context();
        uint16_t width = 0, height = 0;
        ASSERT_EQ(extractBitmap(ctx, pngName.c_str(), offset, 0, width, height), 1);
        PngImage png;
        ASSERT_TRUE(readPng(harness.folder.file(pngName), png));
        EXPECT_EQ(png.palette, c.palette);
        EXPECT_EQ(png.rows, (Bytes{0, 1, 1, 0, 1, 0, 0, 1}));
    }
}

// A harness whose bitmaps share a workspace and a budget, as a book's do.
struct BookBitmaps {
    BitmapHarness harness{LogLevel::verbose};
    BitmapWorkspace workspace;
    WorkBudget budget{1000};

    // Extracts the bitmap as page_<counter>.png; the file's bytes, or "" for a 0.
    std::string show(uint32_t offset, unsigned counter) {
        BitmapContext ctx = harness.context();
        ctx.budget = &budget;
        ctx.workspace = &workspace;
        std::string name = pngName(counter);
        uint16_t width = 0, height = 0;
        if (!extractBitmap(ctx, name.c_str(), offset, counter, width, height)) return "";
        EXPECT_EQ(width, 40);
        EXPECT_EQ(height, 30);
        return harness.folder.file(name);
    }
    std::string pngName(unsigned counter) { return "page_" + std::to_string(counter) + ".png"; }
};

// Takes all that is left of one of the budget's allowances.
void drain(const std::function<bool(uint64_t)>& take) {
    for (uint64_t step = uint64_t{1} << 40; step; step >>= 1)
        while (take(step)) {}
}

// A picture shown again is written from its kept PNG file: it is not decoded
// again, so a budget without bitmap work left still gets it, byte for byte
// the file of its first showing. A picture not shown before still needs
// bitmap work.
TEST(ExtractBitmap, APictureShownAgainIsNotDecodedAgain) {
    BookBitmaps book;
    uint32_t picture = book.harness.add(makeBitmapRecord(randomSpec(8, 1, 40, 30, 21)));
    uint32_t other = book.harness.add(makeBitmapRecord(randomSpec(4, 1, 40, 30, 22)));
    std::string png = book.show(picture, 0);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(book.workspace.pngCache.pictureCount(), 1u);
    drain([&](uint64_t n) { return book.budget.takeBitmapWork(n); });
    EXPECT_EQ(book.show(picture, 1), png);
    EXPECT_EQ(book.show(other, 2), "");
    EXPECT_EQ(
        book.harness.warnings(),
        (std::vector<std::string>{"Bitmap 2: left out, the book's bitmaps have taken 256 times its size in work"}));
}

// Showings after the first are paid for by the bytes they write, from the
// budget's allowance for repeated pictures.
TEST(ExtractBitmap, PicturesShownAgainWriteNoMoreThanTheirAllowance) {
    BookBitmaps book;
    uint32_t picture = book.harness.add(makeBitmapRecord(randomSpec(8, 1, 40, 30, 21)));
    std::string png = book.show(picture, 0);
    ASSERT_FALSE(png.empty());
    const uint64_t allowance = WorkBudget::repeatedPngBase + WorkBudget::repeatedPngPerImageByte * 1000;
    ASSERT_TRUE(book.budget.takeRepeatedPng(allowance - 2 * png.size()));
    EXPECT_EQ(book.show(picture, 1), png);
    EXPECT_EQ(book.show(picture, 2), png);
    EXPECT_EQ(book.show(picture, 3), "");
    EXPECT_FALSE(book.harness.folder.holds(book.pngName(3)));
    EXPECT_EQ(book.harness.console(),
              "\nWriting bitmap: " + book.pngName(0) + "\nWriting bitmap: " + book.pngName(1) +
                  "\nWriting bitmap: " + book.pngName(2) + "\nWriting bitmap: " + book.pngName(3));
    EXPECT_EQ(book.harness.warnings(),
              (std::vector<std::string>{"Bitmap 3: left out, the book's pictures shown again have written 32 times "
                                        "its size"}));
}

// The cache never holds more than its limit, counting the bookkeeping of
// each picture, and lets the picture shown longest ago go first.
TEST(PngCache, HoldsAtMostItsLimitAndLetsTheLeastRecentlyShownGo) {
    PngCache cache;
    const Bytes quarter(PngCache::kMaxBytes / 4 - PngCache::kEntryCost, 1);
    for (uint64_t position = 0; position < 4; ++position) cache.keep(position, 1, 2, quarter.data(), quarter.size());
    EXPECT_EQ(cache.pictureCount(), 4u);
    EXPECT_EQ(cache.bytesHeld(), PngCache::kMaxBytes);
    const PngCache::Picture* shown = cache.find(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->cy, 2);
    EXPECT_EQ(Bytes(shown->png.data(), shown->png.data() + shown->png.length()), quarter);
    cache.keep(4, 1, 1, quarter.data(), quarter.size());
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_NE(cache.find(0), nullptr);
    EXPECT_NE(cache.find(4), nullptr);
    EXPECT_EQ(cache.bytesHeld(), PngCache::kMaxBytes);

    const Bytes whole(PngCache::kMaxBytes, 2);
    cache.keep(9, 1, 1, whole.data(), whole.size());
    EXPECT_EQ(cache.find(9), nullptr);
    EXPECT_EQ(cache.pictureCount(), 4u);

    PngCache tiny;
    const Bytes ten(10, 3);
    for (uint64_t position = 0; position < 200000; ++position) tiny.keep(position, 1, 1, ten.data(), ten.size());
    EXPECT_EQ(tiny.pictureCount(), PngCache::kMaxBytes / (10 + PngCache::kEntryCost));
    EXPECT_LE(tiny.bytesHeld(), PngCache::kMaxBytes);
    EXPECT_NE(tiny.find(199999), nullptr);
    EXPECT_EQ(tiny.find(0), nullptr);
}

// A book of ../shared/books, its bitmaps decoded with the -V dump into memory.
struct SharedBookBitmaps {
    explicit SharedBookBitmaps(const std::string& path) : image(readBook(path)) {}
    static Bytes readBook(const std::string& path) {
#ifdef TOLVANE_SOURCE_DIR
        std::string file = readFile(std::string(TOLVANE_SOURCE_DIR) + "/../shared/books/" + path);
        return Bytes(file.begin(), file.end());
#else
        return Bytes();
#endif
    }
    bool found() const { return image.size() >= 0x52; }

    Bytes image;
    ByteReader reader{image.data(), image.size()};
    CapturedConsole console;
    ConversionLog log;
    MemoryFolder folder;
    BitmapContext ctx{reader, reader.u32(0x4E), LogLevel::veryVerbose, log, console.console, folder};
};

// A bitmap of the test book compiled from IPF source, as its source describes
// it: size, palette (0xRRGGBB by index) and every pixel (x, y from the top
// left; a palette index, or 0xRRGGBB for true colour).
struct BookBitmap {
    uint16_t bits, cx, cy;
    std::function<uint32_t(uint32_t)> paletteRgb;
    std::function<uint32_t(uint32_t, uint32_t)> pixel;
};

// The book's records sit one after another at the start of the area. Every
// block decodes to its full size, so every pixel comes out exact with no
// catch-up, pixels 24 and 25 of the 4-bit bitmap's top row included: they
// come from the last codes of their block.
TEST(BitmapDecoder, DecodesTheBitmapsOfACompiledBook) {
    SharedBookBitmaps book("ipf-compiled/ipfart.inf");
    if (!book.found()) GTEST_SKIP() << "ipfart.inf not found";
    const ByteReader& reader = book.reader;
    BitmapContext& ctx = book.ctx;
    ConversionLog& log = book.log;
    CapturedConsole& console = book.console;

    static const uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    const BookBitmap bitmaps[] = {
        // Stored black, then white, as in the BMP file: the PNG shows them the other way round.
        {1, 32, 16, [](uint32_t i) { return i ? 0u : 0xFFFFFFu; },
         [](uint32_t x, uint32_t y) { return (x / 4 + y / 4) % 2; }},
        {24, 30, 20, nullptr, [](uint32_t x, uint32_t y) { return x * 8 << 16 | y * 12 << 8 | 128; }},
        {4, 26, 16, [](uint32_t i) { return kVga[i]; },
         [](uint32_t x, uint32_t y) { return y < 8 ? x / 2 % 16 : 15 - x / 2 % 16; }},
        {8, 42, 30, [](uint32_t i) { return i << 16 | (255 - i) << 8 | (i * 4 % 256); },
         [](uint32_t x, uint32_t y) { return (x * 6 + y * 8) % 256; }},
    };

    uint32_t offset = 0;
    for (const BookBitmap& b : bitmaps) {
        SCOPED_TRACE(b.bits);
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        ASSERT_EQ(bitmap.cBitCount, b.bits);
        ASSERT_EQ(bitmap.cx, b.cx);
        ASSERT_EQ(bitmap.cy, b.cy);
        EXPECT_EQ(bitmap.pixelLength(), bitmap.totalBytes);
        Converted c = convert(bitmap);
        ASSERT_EQ(c.trueColour, b.bits == 24);
        size_t bytesPerPixel = b.bits == 24 ? 3 : 1;
        ASSERT_EQ(c.rows.size(), size_t{b.cx} * b.cy * bytesPerPixel);
        if (b.paletteRgb) {
            ASSERT_EQ(c.palette.size(), 3 * (size_t{1} << b.bits));
            for (uint32_t i = 0; i < (1u << b.bits); ++i) {
                const uint8_t* p = &c.palette[3 * i];
                ASSERT_EQ(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], b.paletteRgb(i)) << "entry " << i;
            }
        } else {
            EXPECT_TRUE(c.palette.empty());
        }
        for (uint32_t y = 0; y < b.cy; ++y) {
            for (uint32_t x = 0; x < b.cx; ++x) {
                const uint8_t* p = &c.rows[bytesPerPixel * (y * b.cx + x)];
                uint32_t value = b.bits == 24 ? uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2] : p[0];
                ASSERT_EQ(value, b.pixel(x, y)) << "x " << x << " y " << y;
            }
        }
        uint64_t start = ctx.bitmapDataOffset + uint64_t{offset};
        offset += static_cast<uint32_t>(30 + bitmap.colourTableSize + reader.u32(start + 26 + bitmap.colourTableSize));
    }
    std::string dump = console.text();
    EXPECT_EQ(countOf(dump, "    Block "), 4u);
    EXPECT_EQ(dump.find("Catch up"), std::string::npos);
    EXPECT_EQ(log.stats.warnings, 0u);
}

// Where the record that begins at `record` ends: after its last element
// when it is a bitmap array (offNext 0), each element ending with its data
// record.
uint64_t bitmapArrayEnd(const ByteReader& reader, uint64_t record) {
    uint64_t element = record;
    for (;;) {
        uint64_t header = element + 14;
        uint64_t dataRecord = header + 26 + (uint64_t{3} << (reader.u16(header + 22) * reader.u16(header + 24)));
        uint64_t end = dataRecord + 4 + reader.u32(dataRecord);
        if (reader.u32(element + 6) == 0) return end;
        element = end;
    }
}

// cdplayer.inf stores each of its 17 pictures as a bitmap array of three
// 4-bit forms (for any display, 800 x 600 and 640 x 480), one after
// another; the form for any display comes out whole, every block decoding
// to its full size.
TEST(BitmapDecoder, DecodesThePicturesOfABookStoredAsBitmapArrays) {
    SharedBookBitmaps book("cdplayer/cdplayer.inf");
    if (!book.found()) GTEST_SKIP() << "cdplayer.inf not found";
    const ByteReader& reader = book.reader;
    BitmapContext& ctx = book.ctx;
    ConversionLog& log = book.log;
    CapturedConsole& console = book.console;
    const std::pair<uint16_t, uint16_t> sizes[] = {{40, 40}, {241, 131}, {229, 131}, {225, 131}, {100, 36}, {720, 43},
                                                   {76, 38}, {76, 38},   {20, 103},  {100, 36},  {76, 38},  {76, 38},
                                                   {76, 38}, {76, 38},   {76, 38},   {76, 38},   {40, 40}};
    uint32_t offset = 0;
    for (const auto& [cx, cy] : sizes) {
        SCOPED_TRACE(offset);
        uint64_t start = ctx.bitmapDataOffset + uint64_t{offset};
        ASSERT_TRUE(isBitmapArray(reader, start));
        DecodedBitmap bitmap;
        ASSERT_TRUE(decodeBitmapRecord(ctx, "x.png", offset, 0, bitmap));
        EXPECT_EQ(bitmap.cx, cx);
        EXPECT_EQ(bitmap.cy, cy);
        EXPECT_EQ(bitmap.cBitCount, 4);
        EXPECT_EQ(bitmap.pixelLength(), bitmap.totalBytes);
        offset = static_cast<uint32_t>(bitmapArrayEnd(reader, start) - ctx.bitmapDataOffset);
    }
    EXPECT_FALSE(isBitmapArray(reader, ctx.bitmapDataOffset + uint64_t{offset}));
    std::string dump = console.text();
    EXPECT_EQ(countOf(dump, "\n  Bitmap array: element 1 of 3, for display 0x0\n"), 17u);
    EXPECT_EQ(dump.find("Catch up"), std::string::npos);
    EXPECT_EQ(log.stats.warnings, 0u);
}

}  // namespace
}  // namespace tolvane
