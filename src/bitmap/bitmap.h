#pragma once
// The bitmap subsystem decodes the LZW-compressed bitmaps of a book and writes them as PNG files.
//
// Bitmaps stored in a book. A record starts with an OS/2 1.x style header
// ("bM", size, hotspot, cbFix, cx, cy, cPlanes, cBitCount), then a BGR colour
// table for up to 8 bits per pixel, then the pixel data as a list of LZW
// blocks. The decompressed rows are stored bottom-up, each padded to 32 bits,
// with the planes of a row one after another. A picture drawn for several
// displays is stored as a bitmap array; one of its forms is decoded as a
// record (bitmap_array.h says which).
//
// Decoding (record -> colour table + stored rows) and conversion (stored rows
// -> top-down RGB or palette-index rows) both work in memory; extractBitmap
// joins them with the PNG writer.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bitmap/lzw.h"
#include "bitmap/picture_queue.h"
#include "bitmap/rows_ready.h"
#include "book/byte_reader.h"
#include "book/work_budget.h"
#include "log/console.h"
#include "log/conversion_log.h"
#include "log/log_level.h"
#include "platform/byte_buffer.h"
#include "platform/output_folder.h"
#include "png/png_writer.h"

namespace tolvane {

struct BitmapContext {
    ByteReader image;           // the whole book file
    uint32_t bitmapDataOffset;  // start of the bitmap data area, from the book header
    LogLevel logLevel;
    ConversionLog& log;
    Console& console;
    OutputFolder& folder;                         // where the PNG files go
    WorkBudget* budget = nullptr;                 // the book's; nullptr decodes without a limit
    struct BitmapWorkspace* workspace = nullptr;  // the book's; nullptr uses one for this bitmap only
};

// A damaged record must not make us allocate gigabytes: bitmaps whose
// decompressed pixel data or whose converted rows would exceed this are refused.
inline constexpr uint64_t kMaxBitmapBytes = uint64_t{256} << 20;
inline constexpr size_t kBitmapStagingFirstCapacity = 32768;

// Stored rows together with what is needed to read them.
struct BitmapPixels {
    uint16_t cx = 0;
    uint16_t cy = 0;
    uint8_t cBitCount = 0;
    const uint8_t* colourTable = nullptr;  // entryCount BGR triples
    int entryCount = 0;
    const uint8_t* rows = nullptr;  // first stored row: the bottom row of the picture
    size_t rowsLength = 0;          // bytes available at `rows`
    size_t scanLineSize = 0;        // bytes from one stored row to the next
    // Set while the rows are still being decoded: a row is read only once
    // it is final.
    RowsReady* ready = nullptr;
};

// A decoded record: its header fields and the staging buffer, which holds the
// colour table followed by the decompressed pixel rows. One DecodedBitmap can
// take record after record (reset between them), keeping its buffer and LZW
// tables.
struct DecodedBitmap {
    explicit DecodedBitmap(size_t stagingLimit = size_t{1} << 31)
        : staging(kBitmapStagingFirstCapacity, stagingLimit) {}

    uint16_t cx = 0;
    uint16_t cy = 0;
    uint16_t cPlanes = 0;
    uint8_t cBitCount = 0;
    size_t colourTableSize = 0;  // bytes
    size_t scanLineSize = 0;
    size_t totalBytes = 0;  // scanLineSize * cy: the pixel data once decompressed
    ByteBuffer staging;
    std::unique_ptr<LzwTables> lzwTables;  // made by the first record that needs them
    // Set for a picture handed to the picture queue before its rows were
    // decoded; it says which rows are final.
    std::unique_ptr<RowsReady> rowsReady;

    // Empties it for the next record; the memory stays.
    void reset();
    // Trades the decoded picture (header fields and staging buffer) with
    // another; the LZW tables stay.
    void swapPicture(DecodedBitmap& other) noexcept;

    size_t pixelLength() const { return staging.length() > colourTableSize ? staging.length() - colourTableSize : 0; }
    BitmapPixels pixels() const;
};

// The PNG files of a book's bitmaps by the position of their record in the
// book, so that a picture shown on many panels is decoded and encoded once
// and each further showing only writes the kept bytes. It holds at most
// kMaxBytes, counting kEntryCost for the bookkeeping of each picture; the
// pictures shown longest ago make room for new ones.
class PngCache {
public:
    static constexpr size_t kMaxBytes = size_t{16} << 20;
    static constexpr size_t kEntryCost = 128;

    struct Picture {
        uint64_t position = 0;
        uint16_t cx = 0;
        uint16_t cy = 0;
        ByteBuffer png;
    };

    // The picture kept for the record at position, now the one shown last;
    // nullptr when none is kept.
    const Picture* find(uint64_t position);
    // Keeps a copy of a PNG file. One larger than the whole cache, or one
    // that finds no memory, is not kept.
    void keep(uint64_t position, uint16_t cx, uint16_t cy, const uint8_t* png, size_t length);
    // The same, taking the file's bytes instead of copying them.
    void keep(uint64_t position, uint16_t cx, uint16_t cy, ByteBuffer&& png);
    // Memory charged against kMaxBytes: the PNG bytes and kEntryCost each.
    size_t bytesHeld() const { return bytesHeld_; }
    size_t pictureCount() const { return pictures_.size(); }

private:
    static size_t cost(size_t length) { return length + kEntryCost; }
    void dropLeastRecent();

    std::list<Picture> pictures_;  // the one shown last first
    std::unordered_map<uint64_t, std::list<Picture>::iterator> byPosition_;
    size_t bytesHeld_ = 0;
};

// Memory kept from one bitmap to the next: books hold hundreds of pictures,
// and buffers given afresh to each have the system find and clear the same
// memory again for every one. The book pipeline keeps one per book.
struct BitmapWorkspace {
    DecodedBitmap bitmap;
    PngWorkspace png;
    std::unique_ptr<uint8_t[]> rowBuffers;
    size_t rowBuffersSize = 0;
    PngCache pngCache;  // kept whole; it bounds itself
    // When set, pictures are encoded and written on a thread of their own.
    std::unique_ptr<PictureQueue> queue;

    // Buffers larger than this go back after their bitmap, so that one huge
    // picture does not hold its memory for the rest of the run.
    static constexpr size_t kKeptBytes = size_t{16} << 20;

    void trim();
};

// Rows ready for the PNG writer, top row first: RGB triples for true colour,
// else one palette index per pixel and entryCount RGB palette entries.
struct PngRows {
    bool trueColour = false;
    std::unique_ptr<uint8_t[]> pixels;
    std::unique_ptr<uint8_t[]> palette;
    int entryCount = 0;
};

// Reads the record at bitmapOffset inside the bitmap data area and decompresses
// its blocks into `out`. False when the record is refused; every refusal has
// been reported by then. True when the conversion may go on, even with no
// pixel byte decoded. Pixel data that the blocks leave short is filled up with
// zero bytes, so a true result always holds totalBytes pixel bytes or none.
// Throws FatalExit when the staging buffer runs out of memory.
bool decodeBitmapRecord(BitmapContext& ctx, const char* pngName, uint32_t bitmapOffset, unsigned bitmapCounter,
                        DecodedBitmap& out);

// True when the PNG writer takes the picture: rows that hold its pixels,
// and 1 to 256 colours unless it is true colour.
bool encodableBitmap(const BitmapPixels& pixels);
// Encodes the picture into workspace.png.file; false when it cannot be
// written as a PNG image or memory runs out.
bool encodeBitmapPng(const BitmapPixels& pixels, BitmapWorkspace& workspace);
// Creates the file in the folder and writes the bytes of an encoded PNG
// image into it; a file that could not be written completely is removed.
PngWriteError writePngFile(OutputFolder& folder, const char* pngName, const uint8_t* png, size_t length);

// Turns stored rows into PNG rows. False for zero width or height, for rows
// that cannot hold the pixels they should, and when memory runs out; it never
// reads outside pixels.rows .. rows + rowsLength.
bool convertBitmapRows(const BitmapPixels& pixels, PngRows& out);

// Decodes the bitmap and writes it as pngName into the context's folder. 1
// when the file was written; then
// width and height hold the picture's size. failure, when given, receives the
// PNG writer's reason for a 0 (none when the bitmap was not decoded). With the
// book's workspace, a bitmap shown before is not decoded again: its kept PNG
// file is written under the new name, paid for from the budget's allowance
// for repeated pictures.
int extractBitmap(BitmapContext& ctx, const char* pngName, uint32_t bitmapOffset, unsigned bitmapCounter,
                  uint16_t& width, uint16_t& height, PngWriteError* failure = nullptr);

}  // namespace tolvane
