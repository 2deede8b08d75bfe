#pragma once
// Writes PNG files straight to a path, so that tests can check encoded
// pictures with an independent decoder and the failures of a plain file.
// The program itself writes its pictures through an output folder.

#include <cstddef>
#include <cstdint>

#include "png/png_writer.h"

namespace tolvane {

// Creates the file and writes the bytes of an encoded PNG image into it.
// A file that could not be written completely is removed.
PngWriteError writePngFile(const char* fileName, const uint8_t* bytes, size_t length);

// Encodes the image in memory, then creates the file and writes it.
// 1 when the whole file was written; 0 otherwise, and then no file of the
// name is left behind (one that could not be written completely is removed).
// failure, when given, receives the reason for a 0 (and none for a 1).
int writePng(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel,
             int colourType, const uint8_t* palette, int entryCount, PngWriteError* failure = nullptr);
// The same from a row source, the file built in workspace.file.
int writePng(const char* fileName, uint32_t width, uint32_t height, PngRowSource& rows, int bytesPerPixel,
             int colourType, const uint8_t* palette, int entryCount, PngWorkspace& workspace,
             PngWriteError* failure = nullptr);

// True-colour rows, 3 bytes R G B per pixel.
int writePngRgb(const char* fileName, uint32_t width, uint32_t height, const uint8_t* rgbRows,
                PngWriteError* failure = nullptr);

// Palette-index rows, 1 byte per pixel, with entryCount (1-256) entries of
// 3 bytes R G B; any other entryCount writes nothing and gives 0.
int writePngIndexed(const char* fileName, uint32_t width, uint32_t height, const uint8_t* indexRows,
                    const uint8_t* palette, int entryCount, PngWriteError* failure = nullptr);

}  // namespace tolvane
