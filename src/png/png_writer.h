#pragma once
// Writes 8-bit, non-interlaced PNG images: true colour or palette, all the
// image data in one IDAT chunk compressed with deflateFixed.

#include <cstddef>
#include <cstdint>

#include "png/byte_buffer.h"

namespace tolvane {

constexpr int kPngTrueColour = 2;  // colour type: 3 bytes per pixel, R G B
constexpr int kPngPalette = 3;     // colour type: 1 byte per pixel, palette index

// The PNG predictor of the byte to the left (a), above (b), above-left (c),
// with its tie order a, b, c.
uint8_t paethPredictor(uint8_t a, uint8_t b, uint8_t c);

// Size of the filtered image data: height rows of a filter-type byte and
// width * bytesPerPixel bytes; 0 when it does not fit in size_t.
size_t filteredPngSize(uint32_t width, uint32_t height, int bytesPerPixel);

// Appends the filtered rows of a top-down image to `filtered`: each row
// takes the filter (None, Sub, Up, Average, Paeth) whose bytes, read as
// signed values, have the smallest sum of magnitudes; the lower filter type
// wins a tie. False when memory runs out.
bool filterPngRows(ByteBuffer& filtered, const uint8_t* rows, uint32_t width, uint32_t height, int bytesPerPixel);

// Appends a chunk: data length, 4-byte type, data, CRC-32 of type and data.
void writeChunk(ByteBuffer& out, const char* type, const uint8_t* bytes, uint32_t length);

// Appends a complete PNG file. colourType kPngTrueColour takes
// bytesPerPixel 3 and no palette; kPngPalette takes bytesPerPixel 1 and
// entryCount (1-256) RGB palette entries. False, with `out` to be
// discarded, for a zero or unsupported size or format, or when memory
// runs out.
bool encodePng(ByteBuffer& out, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel,
               int colourType, const uint8_t* palette, int entryCount);

// Encodes the image in memory, then creates the file and writes it.
// 1 when the whole file was written; 0 otherwise, and then no file of the
// name is left behind (one that could not be written completely is removed).
int writePng(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel,
             int colourType, const uint8_t* palette, int entryCount);

// True-colour rows, 3 bytes R G B per pixel.
int writePngRgb(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rgbRows);

// Palette-index rows, 1 byte per pixel, with entryCount (1-256) entries of
// 3 bytes R G B; any other entryCount writes nothing and gives 0.
int writePngIndexed(const char* fileName, uint32_t width, uint32_t height, const uint8_t* indexRows,
                    const uint8_t* palette, int entryCount);

}  // namespace tolvane
