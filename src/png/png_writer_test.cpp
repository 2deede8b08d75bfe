/*
 * Checks the PNG encoder from its Paeth predictor and row filters up to the files it writes. A
 * small decoder here reads the output back: it checks chunk CRCs and inflates the image data with
 * zlib, then undoes the filters with a Paeth formula of its own, so the encoder is not judged by
 * its own code. Images come from generators with fixed seeds, which makes a failure repeatable.
 * The filter choice is also compared with a plain reference that tries all five filters on whole
 * rows. Tests of files work in a directory that is made before each test and removed after it.
 */
#include "png/png_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "png/checksums.h"
#include "png_file_writer.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- A small PNG reader ----------------------------------------------------------
// Enough of PNG to read back what the writer makes: chunks with their CRCs
// checked against zlib, the zlib stream inflated by zlib, the rows unfiltered.

struct Chunk {
    std::string type;
    Bytes data;
};

// What decodePng found in a file. unfilter relies on width, height and filtered being set and
// fills filterTypes and pixels; a filter test sets just those three by hand and skips the chunk
// reading.
struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    // In file order, so a test can compare the whole sequence and notice a chunk that is extra,
    // missing or misplaced.
    std::vector<std::string> chunkTypes;
    Bytes palette;
    // The data of the IDAT chunks joined in file order, because one stream may be split over
    // several of them.
    Bytes idat;      // the zlib stream
    // Each row takes one byte for its filter type and then its filtered bytes.
    Bytes filtered;  // inflated
    std::vector<int> filterTypes;
    Bytes pixels;  // unfiltered rows
};

// PNG stores numbers with the high byte first: 0, 0, 1, 44 gives 300. The bytes are widened to
// unsigned before the shift, as a promoted int would overflow for a first byte of 128 or more.
// Four bytes must be readable at p.
uint32_t readU32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Problems are recorded as test failures and not thrown, so the caller still gets the chunks read
// up to that point.
std::vector<Chunk> readChunks(const Bytes& file) {
    static const Bytes signature = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<Chunk> chunks;
    // The size is tested first, since std::equal would otherwise read past the end of a short
    // file.
    if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin())) {
        ADD_FAILURE() << "no PNG signature";
        return chunks;
    }
    size_t at = 8;
    // A chunk has 12 bytes besides its data: length, type and CRC, four each. An empty chunk such
    // as IEND is exactly that long.
    while (at + 12 <= file.size()) {
        const uint32_t length = readU32(&file[at]);
        // A chunk that claims more bytes than are left ends the loop with the position unmoved,
        // and the check after the loop then reports the leftover bytes.
        if (at + 12 + length > file.size()) break;
        const uint8_t* typeAndData = &file[at + 4];
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // from the type on.
        EXPECT_EQ(readU32(typeAndData + 4 + length), ::crc32(0, typeAndData, 4 + length)) << "chunk CRC";
        chunks.push_back({std::string(typeAndData, typeAndData + 4), Bytes(typeAndData + 4, typeAndData + 4 + length)});
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
    return chunks;
}

// The buffer has one byte more than expected, so a stream that is one byte too long shows up as a
// wrong size. A longer one makes uncompress fail, and a failure returns an empty result, which the
// size check in unfilter then rejects.
Bytes inflateZlib(const Bytes& stream, size_t expectedSize) {
    Bytes out(expectedSize + 1);
    uLongf outLength = out.size();
    int result = uncompress(out.data(), &outLength, stream.data(), stream.size());
    EXPECT_EQ(result, Z_OK) << "zlib stream";
    out.resize(result == Z_OK ? outLength : 0);
    return out;
}

// Works in int because a + b - c runs from -255 to 510. Ties go to a, then b, then c: for 60, 30,
// 50 the estimate is 40, the distances are 20, 10, 10, and b = 30 is chosen.
uint8_t paethReference(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function, so the
// caller goes on with pixels still empty and its own comparison fails too.
void unfilter(DecodedPng& png, size_t bytesPerPixel) {
    const size_t rowLength = png.width * bytesPerPixel;
    ASSERT_EQ(png.filtered.size(), png.height * (rowLength + 1));
    png.pixels.assign(png.height * rowLength, 0);
    for (size_t y = 0; y < png.height; ++y) {
        const uint8_t* in = &png.filtered[y * (rowLength + 1)];
        png.filterTypes.push_back(in[0]);
        uint8_t* row = &png.pixels[y * rowLength];
        // Rows are rebuilt from the top down, because the prediction needs the finished bytes of
        // the row above, not the filtered ones.
        const uint8_t* above = y > 0 ? row - rowLength : nullptr;
        for (size_t k = 0; k < rowLength; ++k) {
            // The left neighbour is the same channel one pixel back, so it lies bytesPerPixel
            // bytes away. Neighbours outside the image count as 0, as the PNG format requires.
            int a = k >= bytesPerPixel ? row[k - bytesPerPixel] : 0;
            int b = above ? above[k] : 0;
            int c = above && k >= bytesPerPixel ? above[k - bytesPerPixel] : 0;
            int predicted = 0;
            switch (in[0]) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                // The sum is taken in int and so keeps its ninth bit: 200 and 100 average to 150.
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = paethReference(a, b, c); break;
                default: ADD_FAILURE() << "filter type " << int{in[0]}; return;
            }
            // Addition modulo 256 undoes the subtraction made by the filter: 246 with a prediction
            // of 20 gives 266, stored as 10.
            row[k] = static_cast<uint8_t>(in[1 + k] + predicted);
        }
    }
}

// Without a usable IHDR the sizes stay 0 and the later steps work on an empty image.
DecodedPng decodePng(const Bytes& file) {
    DecodedPng png;
    for (const Chunk& chunk : readChunks(file)) {
        png.chunkTypes.push_back(chunk.type);
        // Width and height take four bytes each and the other five fields one byte each, 13 in
        // all. Checking the size here keeps the indexing below in range.
        if (chunk.type == "IHDR" && chunk.data.size() == 13) {
            png.width = readU32(&chunk.data[0]);
            png.height = readU32(&chunk.data[4]);
            png.bitDepth = chunk.data[8];
            png.colourType = chunk.data[9];
            // The three bytes joined by OR are 0 only if each of them is 0.
            EXPECT_EQ(chunk.data[10] | chunk.data[11] | chunk.data[12], 0) << "compression, filter, interlace";
        }
        if (chunk.type == "PLTE") png.palette = chunk.data;
        if (chunk.type == "IDAT") png.idat.insert(png.idat.end(), chunk.data.begin(), chunk.data.end());
        if (chunk.type == "IEND") {
            EXPECT_TRUE(chunk.data.empty());
        }
    }
    // Colour type 2 has three samples per pixel, and any other type is read as one. This holds for
    // samples of 8 bits, the depth the tests expect.
    const size_t bytesPerPixel = png.colourType == 2 ? 3 : 1;
    png.filtered = inflateZlib(png.idat, png.height * (1 + png.width * bytesPerPixel));
    unfilter(png, bytesPerPixel);
    return png;
}

// A file that cannot be opened gives an empty result, which readChunks then reports as a missing
// signature.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entry count follows from the palette's size: 6 bytes make 2 entries, and the default empty
// palette makes 0.
Bytes encode(uint32_t width, uint32_t height, const Bytes& rows, int bytesPerPixel, int colourType,
             const Bytes& palette = {}) {
    ByteBuffer out;
    EXPECT_TRUE(encodePng(out, width, height, rows.data(), bytesPerPixel, colourType, palette.data(),
                          static_cast<int>(palette.size() / 3)));
    return Bytes(out.data(), out.data() + out.length());
}

// ---- Images ------------------------------------------------------------------

Bytes noise(size_t count, uint32_t seed, unsigned range = 256) {
    // The standard fixes the sequence mt19937 gives for a seed, but not the results of its
    // distributions. Taking the remainder keeps the images the same with every library.
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random() % range);
    return bytes;
}

// Smooth gradients with noise, 3 bytes per pixel.
Bytes photo(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes rgb;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The cast wraps, so the ramp also has hard edges: this channel drops back to about 0
            // when x * 2 passes 255.
            rgb.push_back(static_cast<uint8_t>(x * 2 + random() % 7));
            rgb.push_back(static_cast<uint8_t>(y * 3 + x + random() % 3));
            // This channel takes no random number and stays between 128 and 143.
            rgb.push_back(static_cast<uint8_t>(128 + (x ^ y) % 16));
        }
    return rgb;
}

// ---- Test directory -----------------------------------------------------------

class PngFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        // Whatever an earlier process with the same id left behind is removed first.
        directory_ = fs::temp_directory_path() / ("tolvane_png_test_" + std::to_string(getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }
    // Only forms the name; the file itself is not created.
    std::string path(const std::string& name) const { return (directory_ / name).string(); }

    fs::path directory_;
};

// ---- Predictor and filters -------------------------------------------------------

TEST(PaethPredictorTest, PicksNearestWithTieOrderABC) {
    struct Case {
        uint8_t a, b, c, expected;
    };
    // The last case fails if the estimate is kept in a byte: 300 would wrap to 44, the distances
    // would be 156, 56 and 44, and c = 0 would win over a = 200.
    const Case cases[] = {
        {20, 10, 10, 20},    // p = a
        {10, 20, 10, 20},    // p = b
        {10, 10, 20, 10},    // pa = pb: a wins
        {0, 10, 5, 5},       // pc smallest
        {60, 30, 50, 30},    // pb = pc: b wins
        {7, 7, 7, 7},        // all equal
        {255, 0, 255, 0},    // p = 0
        {0, 255, 0, 255},    // p = 255
        {200, 100, 0, 200},  // p = 300, beyond a byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paethPredictor(c.a, c.b, c.c), c.expected) << int{c.a} << " " << int{c.b} << " " << int{c.c};
        // Also ties the reference formula to the table's cases, since unfilter and the filter
        // tests depend on it.
        EXPECT_EQ(paethPredictor(c.a, c.b, c.c), paethReference(c.a, c.b, c.c));
    }
}

Bytes filterRows(const Bytes& rows, uint32_t width, uint32_t height, int bytesPerPixel) {
    ByteBuffer out;
    EXPECT_TRUE(filterPngRows(out, rows.data(), width, height, bytesPerPixel));
    return Bytes(out.data(), out.data() + out.length());
}

// The type bytes stand rowLength + 1 apart, starting with the very first byte.
std::vector<int> filterTypesOf(const Bytes& filtered, size_t rowLength) {
    std::vector<int> types;
    for (size_t at = 0; at < filtered.size(); at += rowLength + 1) types.push_back(filtered[at]);
    return types;
}

// A filter's cost is the sum of its output bytes read as signed sizes. In the last case Paeth
// costs 40 for the second row, against 120 for Up and 156 for Sub. In the case of the mean, each
// byte of the second row equals its prediction, (0 + 100) / 2 = 50 and then (50 + 100) / 2 = 75,
// so Average costs 0.
TEST(FilterPngRowsTest, ChoosesTheCheapestFilterAndTheLowerTypeOnTies) {
    struct Case {
        const char* what;
        uint32_t width;
        int bytesPerPixel;
        Bytes rows;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"a first row of zeros keeps None", 4, 1, {0, 0, 0, 0}, {0}},
        {"a first row of equal non-zero pixels: Sub ties with Paeth and wins", 3, 3, {9, 8, 7, 9, 8, 7, 9, 8, 7}, {1}},
        {"small values alone are cheapest unfiltered", 4, 1, {0, 100, 0, 100}, {0}},
        {"a repeated row: Up ties with Paeth and wins", 4, 1, {5, 9, 200, 3, 5, 9, 200, 3}, {0, 2}},
        {"the mean of left and above", 5, 1, {100, 100, 100, 100, 100, 50, 75, 87, 93, 96}, {1, 3}},
        {"a flat row below an edge: Paeth follows left or above",
         6,
         1,
         {10, 10, 10, 200, 200, 200, 50, 50, 50, 200, 200, 200},
         {1, 4}},
    };
    for (const Case& c : cases) {
        const size_t rowLength = c.width * static_cast<size_t>(c.bytesPerPixel);
        // The height follows from the data: 10 bytes at a width of 5 and one byte per pixel are
        // two rows.
        const uint32_t height = static_cast<uint32_t>(c.rows.size() / rowLength);
        EXPECT_EQ(filterTypesOf(filterRows(c.rows, c.width, height, c.bytesPerPixel), rowLength), c.expected) << c.what;
    }
}

// Costs computed naively here must lead to the same choice on every row.
TEST(FilterPngRowsTest, EveryRowTakesTheNaivelyCheapestFilter) {
    const uint32_t width = 50, height = 60;
    const Bytes rgb = photo(width, height, 3);
    const Bytes filtered = filterRows(rgb, width, height, 3);
    DecodedPng png;
    png.width = width;
    png.height = height;
    png.filtered = filtered;
    unfilter(png, 3);
    // The choice of filter is only worth judging once the rows decode to the input, so a mismatch
    // stops the test here.
    ASSERT_EQ(png.pixels, rgb);
    const size_t rowLength = width * 3;
    for (size_t y = 0; y < height; ++y) {
        uint64_t costs[5] = {};
        const uint8_t* row = &rgb[y * rowLength];
        const uint8_t* above = y > 0 ? row - rowLength : nullptr;
        for (size_t k = 0; k < rowLength; ++k) {
            int x = row[k], a = k >= 3 ? row[k - 3] : 0, b = above ? above[k] : 0;
            int c = above && k >= 3 ? above[k - 3] : 0;
            int predictions[5] = {0, a, b, (a + b) / 2, paethReference(a, b, c)};
            for (int t = 0; t < 5; ++t) {
                unsigned v = static_cast<uint8_t>(x - predictions[t]);
                // The byte counts by its distance from 0 as a signed value: 250 stands for -6 and
                // costs 6, while 128 costs the most, 128.
                costs[t] += v < 128 ? v : 256 - v;
            }
        }
        // The strict comparison below keeps the lower type when costs are equal.
        int best = 0;
        for (int t = 1; t < 5; ++t)
            if (costs[t] < costs[best]) best = t;
        EXPECT_EQ(png.filterTypes[y], best) << "row " << y;
    }
}

// The filtered rows as first written: every filter applied to the whole
// row in plain code, its cost summed, the cheapest kept, the lower type on
// equal costs. The encoder must agree with it byte for byte.
Bytes referenceFilterRows(const Bytes& rows, size_t width, size_t height, size_t bpp) {
    const size_t rowLength = width * bpp;
    Bytes out;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = &rows[y * rowLength];
        const uint8_t* above = y > 0 ? row - rowLength : nullptr;
        // Declared inside the loop, so the five candidates start empty for each row.
        Bytes candidates[5];
        uint64_t costs[5] = {};
        for (int t = 0; t < 5; ++t) {
            for (size_t k = 0; k < rowLength; ++k) {
                // Predictions come from the original bytes, which a decoder has already rebuilt
                // when it reaches this position.
                const int x = row[k], a = k >= bpp ? row[k - bpp] : 0, b = above ? above[k] : 0;
                const int c = above && k >= bpp ? above[k - bpp] : 0;
                const int predictions[5] = {0, a, b, (a + b) / 2, paethReference(a, b, c)};
                const unsigned v = static_cast<uint8_t>(x - predictions[t]);
                candidates[t].push_back(static_cast<uint8_t>(v));
                costs[t] += v < 128 ? v : 256 - v;
            }
        }
        int best = 0;
        for (int t = 1; t < 5; ++t)
            if (costs[t] < costs[best]) best = t;
        out.push_back(static_cast<uint8_t>(best));
        out.insert(out.end(), candidates[best].begin(), candidates[best].end());
    }
    return out;
}

// Rows of few distinct values, whose filters often cost the same.
Bytes fewValues(size_t count, uint32_t seed) {
    Bytes bytes = noise(count, seed, 3);
    // The values 0, 1 and 2 become 0, 127 and 254, whose costs as filtered bytes are 0, 127 and 2.
    for (auto& b : bytes) b = static_cast<uint8_t>(b * 127);
    return bytes;
}

// Flat areas with edges, as drawings have.
Bytes flatAreas(size_t width, size_t height, size_t bpp, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(width * height * bpp, 255);
    for (int box = 0; box < 6; ++box) {
        // A box starts inside the image and has at least one pixel each way. It may reach past the
        // right or lower edge, where the loops below cut it off. Later boxes cover earlier ones.
        const size_t x0 = random() % width, y0 = random() % height, w = 1 + random() % width, h = 1 + random() % height;
        // Channels lie 40 apart and wrap: a value of 250 gives 250, 34 and 74 with three bytes per
        // pixel.
        const uint8_t value = static_cast<uint8_t>(random());
        for (size_t y = y0; y < std::min(height, y0 + h); ++y)
            for (size_t x = x0; x < std::min(width, x0 + w); ++x)
                for (size_t i = 0; i < bpp; ++i)
                    bytes[(y * width + x) * bpp + i] = static_cast<uint8_t>(value + i * 40);
    }
    return bytes;
}

TEST(FilterPngRowsTest, AgreesWithTheReferenceFilterByteForByte) {
    struct Kind {
        const char* what;
        std::function<Bytes(size_t width, size_t height, size_t bpp, uint32_t seed)> make;
    };
    const Kind kinds[] = {
        {"noise", [](size_t w, size_t h, size_t bpp, uint32_t seed) { return noise(w * h * bpp, seed); }},
        {"few values", [](size_t w, size_t h, size_t bpp, uint32_t seed) { return fewValues(w * h * bpp, seed); }},
        {"small noise", [](size_t w, size_t h, size_t bpp, uint32_t seed) { return noise(w * h * bpp, seed, 4); }},
        {"flat areas", flatAreas},
        {"photo",
         [](size_t w, size_t h, size_t bpp, uint32_t seed) {
             Bytes rgb = photo(static_cast<uint32_t>(w), static_cast<uint32_t>(h), seed);
             rgb.resize(w * h * bpp);  // for one byte per pixel, the start of the colour image
             return rgb;
         }},
    };
    std::vector<size_t> widths;
    for (size_t w = 1; w <= 40; ++w) widths.push_back(w);
    // At three bytes per pixel, widths 85 and 86 make rows of 255 and 258 bytes. Together with 255
    // to 257 at one byte per pixel, both formats are tested just below and just above 256 bytes.
    for (size_t w : {85u, 86u, 87u, 255u, 256u, 257u, 300u, 700u, 1031u}) widths.push_back(w);
    for (const Kind& kind : kinds)
        for (size_t bpp : {1u, 3u})
            for (size_t width : widths) {
                // Even three rows include the first, which has nothing above it, and rows that do.
                const size_t height = width < 100 ? 7 : 3;
                // Each pair of width and pixel size has its own seed, width 40 with 3 bytes giving
                // 403, so the failure message is enough to rebuild the image.
                const uint32_t seed = static_cast<uint32_t>(width * 10 + bpp);
                const Bytes rows = kind.make(width, height, bpp, seed);
                const Bytes ours = filterRows(rows, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                              static_cast<int>(bpp));
                // Comparing inside ASSERT_TRUE makes a failure name the kind and the size of the
                // image instead of printing the buffers.
                ASSERT_TRUE(ours == referenceFilterRows(rows, width, height, bpp))
                    << kind.what << ", " << bpp << " bytes per pixel, width " << width;
            }
}

// ---- Encoded files -----------------------------------------------------------

TEST(EncodePngTest, OnePixelTrueColour) {
    const Bytes file = encode(1, 1, {10, 20, 30}, 3, kPngTrueColour);
    const DecodedPng png = decodePng(file);
    EXPECT_EQ(png.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(png.width, 1u);
    EXPECT_EQ(png.height, 1u);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, 2);
    // One byte for the filter type and three for the colour.
    EXPECT_EQ(png.filtered.size(), 4u);
    EXPECT_EQ(png.pixels, (Bytes{10, 20, 30}));
}

TEST(EncodePngTest, ZlibStreamHasFixedHeaderAndAdlerOfFilteredRows) {
    const uint32_t width = 30, height = 20;
    const Bytes rgb = photo(width, height, 9);
    const DecodedPng png = decodePng(encode(width, height, rgb, 3, kPngTrueColour));
    // The header takes two bytes and the checksum at the end four, so a shorter stream could not
    // be indexed as below.
    ASSERT_GE(png.idat.size(), 6u);
    EXPECT_EQ(png.idat[0], 0x78);
    // Read as one number, the two header bytes 0x789C are 30876 = 31 * 996; the zlib format
    // demands a multiple of 31.
    EXPECT_EQ(png.idat[1], 0x9C);
    const uint32_t trailer = readU32(&png.idat[png.idat.size() - 4]);
    EXPECT_EQ(trailer, ::adler32(1, png.filtered.data(), static_cast<uInt>(png.filtered.size())));
    // Shows that the checksum covers the filter type bytes and filtered values, and not the pixels
    // as they were passed in.
    EXPECT_NE(trailer, ::adler32(1, rgb.data(), static_cast<uInt>(rgb.size())));
}

TEST(EncodePngTest, PaletteImageCarriesItsPalette) {
    const Bytes palette = {255, 255, 255, 0, 0, 0};
    const Bytes indices = {0, 1, 1, 0, 1, 0};
    const DecodedPng png = decodePng(encode(3, 2, indices, 1, kPngPalette, palette));
    // The palette has to come before the image data that refers to it.
    EXPECT_EQ(png.chunkTypes, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, 3);
    EXPECT_EQ(png.palette, palette);
    EXPECT_EQ(png.pixels, indices);
}

TEST(EncodePngTest, RefusesWhatItCannotWrite) {
    // Enough for the largest image in the table, 10 * 10 * 3 bytes, as the palette below is for
    // 257 entries. Each case therefore passes buffers that fit its numbers and must be refused for
    // the numbers alone.
    const Bytes rows(300, 1);
    const Bytes palette(3 * 257, 0);
    struct Case {
        const char* what;
        uint32_t width, height;
        int bytesPerPixel, colourType, entryCount;
    };
    const Case cases[] = {
        {"zero width", 0, 10, 3, kPngTrueColour, 0},
        {"zero height", 10, 0, 3, kPngTrueColour, 0},
        {"no palette entries", 10, 10, 1, kPngPalette, 0},
        {"257 palette entries", 10, 10, 1, kPngPalette, 257},
        {"true colour with 1 byte per pixel", 10, 10, 1, kPngTrueColour, 0},
        {"grey", 10, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ByteBuffer out;
        EXPECT_FALSE(
            encodePng(out, c.width, c.height, rows.data(), c.bytesPerPixel, c.colourType, palette.data(), c.entryCount))
            << c.what;
    }
}

TEST(EncodePngTest, FailsWhenTheOutputCannotGrow) {
    // Random bytes do not compress, so the 30000 bytes of this image cannot be encoded in as few
    // as 1000.
    const Bytes rgb = noise(100 * 100 * 3, 5);
    ByteBuffer out(64, 1000);
    EXPECT_FALSE(encodePng(out, 100, 100, rgb.data(), 3, kPngTrueColour, nullptr, 0));
}

// ---- Files -------------------------------------------------------------------------

TEST_F(PngFileTest, TrueColourFilesDecodeToTheirPixels) {
    struct Case {
        const char* what;
        uint32_t width, height;
        Bytes rgb;
    };
    const Case cases[] = {
        {"one column", 1, 40, noise(40 * 3, 1)},        {"one row", 70, 1, noise(70 * 3, 2)},
        {"noise", 37, 23, noise(37 * 23 * 3, 3)},       {"photo", 200, 150, photo(200, 150, 4)},
        {"flat", 300, 200, Bytes(300 * 200 * 3, 0xC0)}, {"large photo", 1200, 900, photo(1200, 900, 5)},
    };
    std::set<int> filtersSeen;
    for (const Case& c : cases) {
        // The same name serves every case, so all but the first also replace an existing file.
        const std::string name = path("rgb.png");
        ASSERT_EQ(writePngRgb(name.c_str(), c.width, c.height, c.rgb.data()), 1) << c.what;
        const DecodedPng png = decodePng(readFile(name));
        EXPECT_EQ(png.colourType, 2) << c.what;
        EXPECT_EQ(png.width, c.width) << c.what;
        EXPECT_EQ(png.height, c.height) << c.what;
        EXPECT_TRUE(png.pixels == c.rgb) << c.what;
        filtersSeen.insert(png.filterTypes.begin(), png.filterTypes.end());
    }
    // Gathered over all cases, because a single image need not use all five types. Changing the
    // images can fail this check even while every file decodes correctly.
    EXPECT_EQ(filtersSeen, (std::set<int>{0, 1, 2, 3, 4})) << "every filter should be exercised";
}

TEST_F(PngFileTest, PaletteFilesDecodeToTheirIndices) {
    struct Case {
        const char* what;
        uint32_t width, height;
        Bytes indices;
        int entryCount;
    };
    Bytes scan(640 * 480, 1);
    // Visits every seventh pixel and sets it to 0 in the first three of each nine rows. As 640 is
    // not a multiple of 7, the dots shift from row to row.
    for (size_t i = 0; i < scan.size(); i += 7) scan[i] = (i / 640) % 9 < 3 ? 0 : 1;
    // The indices stay below the entry count: a range of 2 gives 0 and 1 for two entries, and the
    // full byte range goes with 256.
    const Case cases[] = {
        {"one pixel, one entry", 1, 1, {0}, 1},
        {"two colours", 64, 48, noise(64 * 48, 6, 2), 2},
        {"a scan", 640, 480, scan, 2},
        {"256 colours", 99, 101, noise(99 * 101, 7), 256},
    };
    for (const Case& c : cases) {
        const Bytes palette = noise(3 * static_cast<size_t>(c.entryCount), 8);
        const std::string name = path("indexed.png");
        ASSERT_EQ(writePngIndexed(name.c_str(), c.width, c.height, c.indices.data(), palette.data(), c.entryCount), 1)
            << c.what;
        const DecodedPng png = decodePng(readFile(name));
        EXPECT_EQ(png.colourType, 3) << c.what;
        EXPECT_EQ(png.palette, palette) << c.what;
        EXPECT_TRUE(png.pixels == c.indices) << c.what;
    }
}

TEST_F(PngFileTest, NothingIsWrittenForARefusedImage) {
    const Bytes indices(16, 0);
    const Bytes palette(3 * 257, 0);
    const std::string name = path("refused.png");
    EXPECT_EQ(writePngIndexed(name.c_str(), 4, 4, indices.data(), palette.data(), 0), 0);
    EXPECT_EQ(writePngIndexed(name.c_str(), 4, 4, indices.data(), palette.data(), 257), 0);
    EXPECT_EQ(writePngRgb(name.c_str(), 0, 4, indices.data()), 0);
    // One check serves all three calls, since they use the same name.
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(PngFileTest, MissingDirectoryGivesZeroAndNoFile) {
    const Bytes rgb(3 * 4, 7);
    const std::string name = path("no/such/dir/image.png");
    PngWriteError error;
    EXPECT_EQ(writePngRgb(name.c_str(), 2, 2, rgb.data(), &error), 0);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(error.failure, PngFailure::notCreated);
    // The parent folders are missing, and the reason must be the system's own code and not just a
    // general failure.
    EXPECT_EQ(error.systemError, ENOENT);
}

// A folder of the file's name is in the way: the file is not created, and
// the writer says why in the system's words.
TEST_F(PngFileTest, AFolderInTheWayIsNotCreatedWithTheSystemsReason) {
    const Bytes rgb(3 * 4, 7);
    const std::string name = path("taken.png");
    fs::create_directory(name);
    PngWriteError error;
    EXPECT_EQ(writePngRgb(name.c_str(), 2, 2, rgb.data(), &error), 0);
    EXPECT_EQ(error.failure, PngFailure::notCreated);
    EXPECT_EQ(error.systemError, EISDIR);
    EXPECT_TRUE(fs::is_directory(name));
    // The error object still holds the failure from above, so this also checks that a success
    // resets both fields.
    ASSERT_EQ(writePngRgb(path("free.png").c_str(), 2, 2, rgb.data(), &error), 1);
    EXPECT_EQ(error.failure, PngFailure::none);
    EXPECT_EQ(error.systemError, 0);
}

// A small file fails only when it is flushed on closing, a large one
// already while it is written.
struct ImageSize {
    uint32_t width, height;
};
constexpr ImageSize kSmallAndLarge[] = {{1, 1}, {200, 200}};

TEST_F(PngFileTest, FullDeviceGivesZeroAndLeavesTheDeviceAlone) {
    // On Linux every write to this device fails with ENOSPC, which stands in for a full disk.
    if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (ImageSize size : kSmallAndLarge) {
        const Bytes rgb = noise(size.width * size.height * 3, 9);
        PngWriteError error;
        EXPECT_EQ(writePngRgb("/dev/full", size.width, size.height, rgb.data(), &error), 0) << size.width;
        EXPECT_EQ(error.failure, PngFailure::notWrittenCompletely) << size.width;
        EXPECT_EQ(error.systemError, ENOSPC) << size.width;
        // A regular file that could not be finished is removed, as the next test checks; a device
        // node must not be.
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

// The file-size limit makes writing fail part way; the child process
// reports whether the writer noticed and removed what it had written.
TEST_F(PngFileTest, FileSizeLimitGivesZeroAndNoPartialFile) {
    for (ImageSize size : kSmallAndLarge) {
        const Bytes rgb = noise(size.width * size.height * 3, 10);
        const std::string name = path("limited.png");
        // The limit and the ignored signal belong to the process that sets them, so a child keeps
        // them away from the remaining tests.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process. When it is ignored, the write fails with an
            // error that the writer can handle.
            signal(SIGXFSZ, SIG_IGN);
            // Even one pixel needs more than 40 bytes: the signature, IHDR and IEND alone take 8 +
            // 25 + 12 = 45.
            rlimit limit{40, 40};
            setrlimit(RLIMIT_FSIZE, &limit);
            int result = writePngRgb(name.c_str(), size.width, size.height, rgb.data());
            // _exit skips the exit handlers and does not flush output buffers copied from the
            // parent, which could otherwise print twice. The exit code carries the result back.
            _exit(result == 0 && !fs::exists(name) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code to read, so that case has to stop here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << size.width;
        EXPECT_FALSE(fs::exists(name));
    }
}

TEST_F(PngFileTest, ReplacesAnExistingFile) {
    const std::string name = path("again.png");
    // The large image goes first: if its tail survived the second write, readChunks would report
    // bytes after the last chunk.
    const Bytes big = noise(50 * 50 * 3, 11);
    const Bytes small = {1, 2, 3};
    ASSERT_EQ(writePngRgb(name.c_str(), 50, 50, big.data()), 1);
    ASSERT_EQ(writePngRgb(name.c_str(), 1, 1, small.data()), 1);
    EXPECT_EQ(decodePng(readFile(name)).pixels, small);
}

}  // namespace
}  // namespace tolvane
