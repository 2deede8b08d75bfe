#include "png/png_writer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include "png/checksums.h"
#include "png/deflate.h"

namespace tolvane {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr size_t kStreamFirstCapacity = 65536;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr int kFilterCount = 5;

using FilterCosts = std::array<uint64_t, kFilterCount>;

void appendU32(ByteBuffer& out, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    out.append(bytes, 4);
}

// A filtered byte read as a signed value: its distance from zero.
uint32_t magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

uint8_t averageOf(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) >> 1); }

void addCosts(FilterCosts& costs, uint8_t x, uint8_t a, uint8_t b, uint8_t c) {
    costs[0] += magnitude(x);
    costs[1] += magnitude(static_cast<uint8_t>(x - a));
    costs[2] += magnitude(static_cast<uint8_t>(x - b));
    costs[3] += magnitude(static_cast<uint8_t>(x - averageOf(a, b)));
    costs[4] += magnitude(static_cast<uint8_t>(x - paethPredictor(a, b, c)));
}

// The first bytesPerPixel bytes of a row have no left neighbour: a and c are 0.
FilterCosts rowCosts(const uint8_t* row, const uint8_t* above, size_t length, size_t bytesPerPixel) {
    FilterCosts costs{};
    const size_t lead = bytesPerPixel < length ? bytesPerPixel : length;
    for (size_t k = 0; k < lead; ++k) addCosts(costs, row[k], 0, above[k], 0);
    for (size_t k = lead; k < length; ++k)
        addCosts(costs, row[k], row[k - bytesPerPixel], above[k], above[k - bytesPerPixel]);
    return costs;
}

int cheapestFilter(const FilterCosts& costs) {
    int best = 0;
    for (int type = 1; type < kFilterCount; ++type)
        if (costs[type] < costs[best]) best = type;
    return best;
}

template <typename Predictor>
void filterRow(Predictor predict, const uint8_t* row, const uint8_t* above, size_t length, size_t bytesPerPixel,
               uint8_t* out) {
    const size_t lead = bytesPerPixel < length ? bytesPerPixel : length;
    for (size_t k = 0; k < lead; ++k) out[k] = static_cast<uint8_t>(row[k] - predict(0, above[k], 0));
    for (size_t k = lead; k < length; ++k)
        out[k] = static_cast<uint8_t>(row[k] - predict(row[k - bytesPerPixel], above[k], above[k - bytesPerPixel]));
}

void applyFilter(int type, const uint8_t* row, const uint8_t* above, size_t length, size_t bytesPerPixel,
                 uint8_t* out) {
    switch (type) {
    case 0: filterRow([](uint8_t, uint8_t, uint8_t) { return uint8_t{0}; }, row, above, length, bytesPerPixel, out); break;
    case 1: filterRow([](uint8_t a, uint8_t, uint8_t) { return a; }, row, above, length, bytesPerPixel, out); break;
    case 2: filterRow([](uint8_t, uint8_t b, uint8_t) { return b; }, row, above, length, bytesPerPixel, out); break;
    case 3: filterRow([](uint8_t a, uint8_t b, uint8_t) { return averageOf(a, b); }, row, above, length, bytesPerPixel, out); break;
    default: filterRow(paethPredictor, row, above, length, bytesPerPixel, out); break;
    }
}

bool validFormat(int bytesPerPixel, int colourType, const uint8_t* palette, int entryCount) {
    if (colourType == kPngTrueColour) return bytesPerPixel == 3;
    if (colourType == kPngPalette) return bytesPerPixel == 1 && palette && entryCount >= 1 && entryCount <= 256;
    return false;
}

void writeHeaderChunk(ByteBuffer& out, uint32_t width, uint32_t height, int colourType) {
    uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    header[8] = 8;  // bits per sample
    header[9] = static_cast<uint8_t>(colourType);
    // compression, filter and interlace methods stay 0
    writeChunk(out, "IHDR", header, sizeof header);
}

// The zlib stream of the filtered rows: header, deflate data, Adler-32.
bool compressImageData(ByteBuffer& stream, const uint8_t* rows, uint32_t width, uint32_t height,
                       int bytesPerPixel) {
    const size_t size = filteredPngSize(width, height, bytesPerPixel);
    if (size == 0) return false;
    ByteBuffer filtered(size);
    if (!filterPngRows(filtered, rows, width, height, bytesPerPixel)) return false;
    stream.appendByte(0x78);  // deflate, 32 KB window
    stream.appendByte(0x9C);  // default level, no preset dictionary
    deflateFixed(stream, filtered.data(), filtered.length());
    appendU32(stream, adler32(filtered.data(), filtered.length()));
    return !stream.failed();
}

// Removes what a failed write left, but only a plain file: a device such
// as /dev/null or a symbolic link is not ours to delete.
void removePartialFile(const char* fileName) {
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(fileName, error))) std::remove(fileName);
}

bool writeWholeFile(const char* fileName, const uint8_t* bytes, size_t length) {
    std::FILE* file = std::fopen(fileName, "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes, 1, length, file) == length;
    written = std::fclose(file) == 0 && written;
    if (!written) removePartialFile(fileName);
    return written;
}

}  // namespace

uint8_t paethPredictor(uint8_t a, uint8_t b, uint8_t c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

size_t filteredPngSize(uint32_t width, uint32_t height, int bytesPerPixel) {
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    if (width == 0 || height == 0 || bytesPerPixel <= 0) return 0;
    const size_t pixelBytes = static_cast<size_t>(bytesPerPixel);
    if (width > (kMax - 1) / pixelBytes) return 0;
    const size_t rowSize = 1 + width * pixelBytes;
    if (height > kMax / rowSize) return 0;
    return rowSize * height;
}

bool filterPngRows(ByteBuffer& filtered, const uint8_t* rows, uint32_t width, uint32_t height, int bytesPerPixel) {
    const size_t size = filteredPngSize(width, height, bytesPerPixel);
    if (size == 0 || !filtered.reserve(size)) return false;
    const size_t length = size / height - 1;
    const size_t pixelBytes = static_cast<size_t>(bytesPerPixel);
    // One block: the filtered row with its type byte, then the zeros that
    // stand above the first row.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[2 * length + 1]());
    if (!scratch) return false;
    uint8_t* out = scratch.get();
    const uint8_t* above = out + 1 + length;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + y * length;
        const int type = cheapestFilter(rowCosts(row, above, length, pixelBytes));
        out[0] = static_cast<uint8_t>(type);
        applyFilter(type, row, above, length, pixelBytes, out + 1);
        filtered.append(out, 1 + length);
        above = row;
    }
    return !filtered.failed();
}

void writeChunk(ByteBuffer& out, const char* type, const uint8_t* bytes, uint32_t length) {
    const uint8_t* typeBytes = reinterpret_cast<const uint8_t*>(type);
    appendU32(out, length);
    out.append(typeBytes, 4);
    if (length != 0) out.append(bytes, length);
    appendU32(out, crc32Update(crc32(typeBytes, 4), bytes, length));
}

bool encodePng(ByteBuffer& out, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel,
               int colourType, const uint8_t* palette, int entryCount) {
    if (!rows || !validFormat(bytesPerPixel, colourType, palette, entryCount)) return false;
    ByteBuffer stream(kStreamFirstCapacity);
    if (!compressImageData(stream, rows, width, height, bytesPerPixel)) return false;
    if (stream.length() > kMaxChunkLength) return false;
    out.append(kPngSignature.data(), kPngSignature.size());
    writeHeaderChunk(out, width, height, colourType);
    if (colourType == kPngPalette) writeChunk(out, "PLTE", palette, static_cast<uint32_t>(entryCount) * 3);
    writeChunk(out, "IDAT", stream.data(), static_cast<uint32_t>(stream.length()));
    writeChunk(out, "IEND", nullptr, 0);
    return !out.failed();
}

int writePng(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel,
             int colourType, const uint8_t* palette, int entryCount) {
    if (!fileName) return 0;
    ByteBuffer file(kStreamFirstCapacity);
    if (!encodePng(file, width, height, rows, bytesPerPixel, colourType, palette, entryCount)) return 0;
    return writeWholeFile(fileName, file.data(), file.length()) ? 1 : 0;
}

int writePngRgb(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rgbRows) {
    return writePng(fileName, width, height, rgbRows, 3, kPngTrueColour, nullptr, 0);
}

int writePngIndexed(const char* fileName, uint32_t width, uint32_t height, const uint8_t* indexRows,
                    const uint8_t* palette, int entryCount) {
    if (entryCount < 1 || entryCount > 256) return 0;
    return writePng(fileName, width, height, indexRows, 1, kPngPalette, palette, entryCount);
}

}  // namespace tolvane
