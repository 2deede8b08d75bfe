#pragma once
// The png subsystem encodes pictures as PNG files, with a deflate compressor of its own.
//
// Writes 8-bit, non-interlaced PNG images: true colour or palette, all the
// image data in one IDAT chunk compressed with deflateFixed.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/byte_buffer.h"
#include "png/deflate.h"

namespace tolvane {

constexpr int kPngTrueColour = 2;  // colour type: 3 bytes per pixel, R G B
constexpr int kPngPalette = 3;     // colour type: 1 byte per pixel, palette index

// The PNG predictor of the byte to the left (a), above (b), above-left (c),
// with its tie order a, b, c.
uint8_t paethPredictor(uint8_t a, uint8_t b, uint8_t c);

// Size of the filtered image data: height rows of a filter-type byte and
// width * bytesPerPixel bytes; 0 when it does not fit in size_t.
size_t filteredPngSize(uint32_t width, uint32_t height, int bytesPerPixel);

// Hands an image to the encoder row by row, top row first, so that rows
// stored otherwise (bottom-up, packed, BGR) need no converted copy of the
// whole image.
class PngRowSource {
public:
    virtual ~PngRowSource() = default;
    // Row y, width * bytesPerPixel bytes, asked for with y = 0, 1, 2, ... in
    // turn. It must stay readable until row y + 1 has been filtered, which
    // reads it as the row above.
    virtual const uint8_t* row(uint32_t y) = 0;
};

// Rows one after another in memory, top row first.
class ContiguousPngRows : public PngRowSource {
public:
    ContiguousPngRows(const uint8_t* rows, size_t rowLength) : rows_(rows), rowLength_(rowLength) {}
    const uint8_t* row(uint32_t y) override { return rows_ + y * rowLength_; }

private:
    const uint8_t* rows_;
    size_t rowLength_;
};

// The memory encoding takes besides the image: filtered rows, match tables,
// filter scratch rows and the encoded file. A workspace kept from one
// image to the next spares allocating the same memory again, and having the
// system clear it again, for each.
struct PngWorkspace {
    // Gives back buffers larger than keepBytes.
    void trim(size_t keepBytes);

    ByteBuffer filtered;
    ByteBuffer file;
    DeflateTables tables;
    std::unique_ptr<uint8_t[]> scratch;
    size_t scratchSize = 0;
    // When set, a large image is compressed on two threads, the second
    // with these tables.
    bool helperThread = false;
    DeflateTables helperTables;
};

// Appends the filtered rows of a top-down image to `filtered`: each row
// takes the filter (None, Sub, Up, Average, Paeth) whose bytes, read as
// signed values, have the smallest sum of magnitudes; the lower filter type
// wins a tie. False when memory runs out.
bool filterPngRows(ByteBuffer& filtered, const uint8_t* rows, uint32_t width, uint32_t height, int bytesPerPixel);
bool filterPngRows(ByteBuffer& filtered, PngRowSource& rows, uint32_t width, uint32_t height, int bytesPerPixel,
                   PngWorkspace& workspace);

// Appends a chunk: data length, 4-byte type, data, CRC-32 of type and data.
void writeChunk(ByteBuffer& out, const char* type, const uint8_t* bytes, uint32_t length);

// Appends a complete PNG file. colourType kPngTrueColour takes
// bytesPerPixel 3 and no palette; kPngPalette takes bytesPerPixel 1 and
// entryCount (1-256) RGB palette entries. False, with `out` to be
// discarded, for a zero or unsupported size or format, or when memory
// runs out.
bool encodePng(ByteBuffer& out, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel, int colourType,
               const uint8_t* palette, int entryCount);
bool encodePng(ByteBuffer& out, uint32_t width, uint32_t height, PngRowSource& rows, int bytesPerPixel, int colourType,
               const uint8_t* palette, int entryCount, PngWorkspace& workspace);

// Why a write gave 0. notCreated and notWrittenCompletely mean that output
// was lost: the file could not be created at all, or it was created but the
// disk did not take all of it.
enum class PngFailure { none, notEncoded, notCreated, notWrittenCompletely };

// The reason with the system's error number (errno) for a file that could
// not be created or written, so that the caller can say why.
struct PngWriteError {
    PngFailure failure = PngFailure::none;
    int systemError = 0;
};

}  // namespace tolvane
