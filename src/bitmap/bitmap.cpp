#include "bitmap/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap_array.h"
#include "bitmap/bitmap_record_layout.h"
#include "bitmap/lzw.h"
#include "log/fatal_exit.h"
#include "png/png_writer.h"

namespace tolvane {

namespace {

constexpr uint8_t kStoredBlock = 0;  // compressionType of a block that holds its bytes as they are
constexpr size_t kMaxColourTableBytes = 65536;
// Pictures with at least this many pixel bytes are handed to the picture
// queue before their rows are decoded, so that encoding them starts at once;
// smaller ones overlap with the pictures and pages around them anyway.
constexpr uint64_t kEarlySubmissionBytes = 256 * 1024;
// Decoding backwards keeps a note per block; tiny blocks, which only a
// damaged or hostile record states, would make that many notes.
constexpr uint16_t kEarlyBlockBytes = 4096;

// Bytes of a stored row that the conversion reads for cx pixels (bitCount 1-8 or 24).
uint64_t rowBytesRead(uint16_t cx, uint8_t bitCount) {
    if (bitCount > 8) return uint64_t{3} * cx;
    unsigned pixelsPerByte = 8u / bitCount;
    return (uint64_t{cx} + pixelsPerByte - 1) / pixelsPerByte;
}

uint64_t convertedRowsBytes(uint16_t cx, uint16_t cy, uint8_t bitCount) {
    return uint64_t{cx} * cy * (bitCount > 8 ? 3 : 1);
}

// Where a large picture goes before its rows are decoded: the queue encodes
// the top rows while the page thread still decodes the ones below.
struct EarlySubmission {
    PictureQueue& queue;
    OutputFolder& folder;
    const char* pngName;
    uint64_t position;
    PngCache& cache;
    // Set once the queue has the picture; it writes the file.
    bool submitted = false;
    uint16_t cx = 0;
    uint16_t cy = 0;
};

// A block of pixel data found by walking the block headers.
struct BlockSpan {
    const uint8_t* data;
    size_t dataLength;
    uint8_t compressionType;
};

// Steps through one record, reporting as it goes. The staging buffer lives in
// `out` and is released by its owner on every path, the fatal one included.
class RecordDecoder {
public:
    RecordDecoder(BitmapContext& ctx, const char* pngName, uint32_t bitmapOffset, unsigned bitmapCounter,
                  DecodedBitmap& out, EarlySubmission* early = nullptr)
        : ctx_(ctx),
          image_(ctx.image),
          pngName_(pngName),
          bitmapOffset_(bitmapOffset),
          counter_(bitmapCounter),
          out_(out),
          early_(early) {}

    bool decode() {
        out_.staging.release();
        if (!locateRecord()) return false;
        readPictureSize();
        announce();
        if (image_.u8(start_ + 1) != 'M') return false;
        dumpHeader();
        if (!checkBitCount()) return false;
        computeRowSizes();
        if (!checkSizes()) return false;
        if (!chargeBudget()) return false;
        if (!copyColourTable()) return false;
        if (!readDataRecord()) return false;
        if (submitEarly()) {
            decodeBlocksBackwards();
            reportRepairs();
            reportZeroFill();
            return true;
        }
        decodeBlocks();
        reportRepairs();
        fillMissingBytes();
        return true;
    }

private:
    bool veryVerbose() const { return ctx_.logLevel == LogLevel::veryVerbose; }
    unsigned long counter() const { return counter_; }

    bool locateRecord() {
        start_ = uint64_t{ctx_.bitmapDataOffset} + bitmapOffset_;
        if (start_ > UINT32_MAX || !image_.contains(start_, kHeaderBytesChecked)) return outsideFile();
        if (isBitmapArray(image_, start_)) return locateArrayElement();
        if (image_.u8(start_) != 'b') return noSignature();
        return true;
    }

    // A bitmap array: the element to show stands in for the record, its
    // bitmap header in the plain bitmap file form ("BM") as well.
    bool locateArrayElement() {
        array_ = chooseBitmapArrayElement(image_, start_);
        start_ = array_.header;
        if (!image_.contains(start_, kHeaderBytesChecked)) return outsideFile();
        const uint8_t first = image_.u8(start_);
        if (first != 'b' && first != 'B') return noSignature();
        return true;
    }

    bool outsideFile() {
        ctx_.log.logWarning("Bitmap at %lu lies outside the file", static_cast<unsigned long>(bitmapOffset_));
        return false;
    }

    bool noSignature() {
        ctx_.log.logWarning("Bitmap at %lu has no signature", static_cast<unsigned long>(bitmapOffset_));
        return false;
    }

    void readPictureSize() {
        out_.cx = image_.u16(start_ + kCxField);
        out_.cy = image_.u16(start_ + kCyField);
        out_.cPlanes = image_.u16(start_ + kPlanesField);
        out_.cBitCount = image_.u8(start_ + kBitCountField);
    }

    void announce() {
        if (ctx_.logLevel >= LogLevel::verbose) {
            ctx_.console.print("\nWriting bitmap: %s", pngName_);
            ctx_.console.flush();
        }
        if (veryVerbose() && array_.count > 0) {
            ctx_.console.print("\n  Bitmap array: element %u of %u, for display %ux%u", array_.number, array_.count,
                               unsigned{array_.cxDisplay}, unsigned{array_.cyDisplay});
        }
        if (veryVerbose()) {
            ctx_.console.print("\n  Bitmap header:\n    usType    = %x (%c%c)\n", unsigned{image_.u16(start_)},
                               image_.u8(start_), image_.u8(start_ + 1));
        }
    }

    // What the header's offBits should say; the stored one is not trusted.
    unsigned long computedOffBits() const {
        unsigned long offBits = image_.u32(start_ + kCbFixField) + 14ul;
        if (out_.cBitCount < 24) offBits += 3ul << out_.cBitCount;
        return offBits;
    }

    void dumpHeader() {
        if (!veryVerbose()) return;
        Console& c = ctx_.console;
        c.print("    cbSize    = %d\n", static_cast<int>(image_.u32(start_ + kCbSizeField)));
        c.print("    xHotspot  = %d\n", image_.u16(start_ + kXHotspotField));
        c.print("    yHotspot  = %d\n", image_.u16(start_ + kYHotspotField));
        c.print("    offBits   = %lu\n", computedOffBits());
        c.print("    bmp.cbFix       = %d\n", static_cast<int>(image_.u32(start_ + kCbFixField)));
        c.print("    bmp.cx          = %d\n", out_.cx);
        c.print("    bmp.cy          = %d\n", out_.cy);
        c.print("    bmp.cPlanes     = %d\n", out_.cPlanes);
        c.print("    bmp.cBitCount   = %d\n", out_.cBitCount);
    }

    bool checkBitCount() {
        if (out_.cBitCount <= 8) {
            unsigned long bits = static_cast<unsigned long>(out_.cPlanes) * out_.cBitCount;
            if (bits > kMaxPlaneBits) {
                ctx_.log.logWarning("Bitmap %lu: cPlanes %d * cBitCount %d = %lu bits, unusable", counter(),
                                    out_.cPlanes, out_.cBitCount, bits);
                return false;
            }
            out_.colourTableSize = size_t{3} << bits;
            if (out_.colourTableSize > kMaxColourTableBytes) {
                ctx_.log.logWarning("Bitmap %lu: colour table %lu bytes, over 64 KB", counter(),
                                    static_cast<unsigned long>(out_.colourTableSize));
                return false;
            }
        }
        // No pixel layout is defined for these: 0 bits would divide by zero,
        // and 3 bytes per pixel would overrun rows of 9 to 23 or 25+ bits.
        if (out_.cBitCount == 0) {
            ctx_.log.logWarning("Bitmap %lu: cBitCount 0, unusable", counter());
            return false;
        }
        if (out_.cBitCount > 8 && out_.cBitCount != 24) {
            ctx_.log.logWarning("Bitmap %lu: cBitCount %d, unsupported", counter(), out_.cBitCount);
            return false;
        }
        return true;
    }

    void computeRowSizes() {
        scanLineSize_ = (uint64_t{out_.cBitCount} * out_.cx + 31) / 32 * 4 * out_.cPlanes;
        totalBytes_ = scanLineSize_ * out_.cy;
        if (!veryVerbose()) return;
        ctx_.console.print("  Calculating:\n    sRgbTableSize = %lu\n",
                           static_cast<unsigned long>(out_.colourTableSize));
        ctx_.console.print("    sScanLineSize = %lu\n", static_cast<unsigned long>(scanLineSize_));
        ctx_.console.print("    new offBits   = %lu\n", computedOffBits());
    }

    bool checkSizes() {
        if (totalBytes_ > kMaxBitmapBytes) {
            ctx_.log.logWarning("Bitmap %lu: pixel data %lu bytes, over 256 MB", counter(),
                                static_cast<unsigned long>(totalBytes_));
            return false;
        }
        uint64_t converted = convertedRowsBytes(out_.cx, out_.cy, out_.cBitCount);
        if (converted > kMaxBitmapBytes) {
            ctx_.log.logWarning("Bitmap %lu: converted rows %lu bytes, over 256 MB", counter(),
                                static_cast<unsigned long>(converted));
            return false;
        }
        // Rows too short for their pixels: odd bit counts, or no planes at all.
        uint64_t needed = rowBytesRead(out_.cx, out_.cBitCount);
        if (needed > scanLineSize_) {
            ctx_.log.logWarning("Bitmap %lu: %d pixels of %d bits need %lu bytes, a row holds %lu", counter(), out_.cx,
                                out_.cBitCount, static_cast<unsigned long>(needed),
                                static_cast<unsigned long>(scanLineSize_));
            return false;
        }
        out_.scanLineSize = static_cast<size_t>(scanLineSize_);
        out_.totalBytes = static_cast<size_t>(totalBytes_);
        return true;
    }

    // Charges all that decoding the record can cost, before any of it is
    // done: the colour table, the record bytes the block loop may walk and
    // the larger of the stored and the converted pixel bytes. A picture
    // shown again is not decoded again while the book's PngCache keeps its
    // file; one decoded again, after the cache let it go, pays again.
    bool chargeBudget() {
        if (!ctx_.budget) return true;
        uint64_t dataRecord = start_ + kColourTableField + out_.colourTableSize;
        uint64_t blocks = std::min<uint64_t>(image_.u32(dataRecord), image_.available(dataRecord));
        uint64_t pixels = std::max(totalBytes_, convertedRowsBytes(out_.cx, out_.cy, out_.cBitCount));
        if (ctx_.budget->takeBitmapWork(out_.colourTableSize + blocks + pixels)) return true;
        ctx_.log.logWarning("Bitmap %lu: left out, the book's bitmaps have taken %lu times its size in work", counter(),
                            static_cast<unsigned long>(WorkBudget::bitmapWorkPerImageByte));
        return false;
    }

    bool copyColourTable() {
        const uint8_t* table = image_.span(start_ + kColourTableField, out_.colourTableSize);
        if (!table) {
            ctx_.log.logWarning("Bitmap %lu: colour table lies outside the file", counter());
            return false;
        }
        out_.staging.append(table, out_.colourTableSize);
        if (out_.staging.failed()) outOfMemory();
        if (veryVerbose()) ctx_.console.print("    ulTotalBytesToOutput = %ld\n", static_cast<long>(totalBytes_));
        return true;
    }

    bool readDataRecord() {
        uint64_t dataRecord = start_ + kColourTableField + out_.colourTableSize;
        if (!image_.contains(dataRecord, kDataRecordSize)) {
            ctx_.log.logWarning("Bitmap %lu: data record lies outside the file", counter());
            return false;
        }
        lengthOfData_ = image_.u32(dataRecord);
        uncompressedBlockSize_ = image_.u16(dataRecord + 4);
        firstBlock_ = dataRecord + kDataRecordSize;
        if (veryVerbose()) {
            ctx_.console.print("    Length of data = %d\n", static_cast<int>(lengthOfData_));
            ctx_.console.print("    Uncompressed data block size  = %d\n", uncompressedBlockSize_);
        }
        return true;
    }

    // The loop counts blockSize + 3 per block against lengthOfData, one more
    // than a block takes; it still reaches the last block unless that block
    // is smaller than the number of blocks before it.
    void decodeBlocks() {
        if (!out_.lzwTables) out_.lzwTables = newLzwTables();
        LzwTables* tables = out_.lzwTables.get();
        LzwReporting reporting{ctx_.console, ctx_.log, ctx_.logLevel, &decodingErrors_};
        uint64_t consumed = 2;
        uint64_t total = 0;
        int blockNumber = 0;
        uint64_t position = firstBlock_;
        uint8_t lastByte = 0;  // what a catch-up repeats before any byte was decoded
        while (consumed < lengthOfData_) {
            ++blockNumber;
            if (!image_.contains(position, kBlockHeaderSize)) {
                blockOutsideFile(blockNumber);
                return;
            }
            uint16_t blockSize = image_.u16(position);
            size_t dataLength = blockSize ? blockSize - 1u : 0u;
            uint8_t compressionType = image_.u8(position + 2);
            if (veryVerbose()) {
                ctx_.console.print("    Block %d: size %d, compression type %d\n", blockNumber, blockSize,
                                   compressionType);
            }
            const uint8_t* data = image_.span(position + kBlockHeaderSize, dataLength);
            if (!data) {
                blockOutsideFile(blockNumber);
                return;
            }

            uint32_t bytesOutput = 0;
            if (compressionType == kStoredBlock) {
                bytesOutput = copyStoredBlock(data, dataLength, total, lastByte);
            } else if (!decodeLzwBlock(tables, data, dataLength, out_.staging, blockOutputLimit(total), bytesOutput,
                                       lastByte, reporting)) {
                ctx_.console.notice("\nError: LZWDecompression failed -\n");
                ++decodingErrors_;
            }
            if (veryVerbose()) ctx_.console.print("    bytes_output = %d\n", static_cast<int>(bytesOutput));
            if (out_.staging.failed()) outOfMemory();

            total += bytesOutput;
            consumed += blockSize + 3u;
            if (veryVerbose()) dumpProgress(bytesOutput, total, consumed);
            catchUp(bytesOutput, total, lastByte);
            position += blockSize + 2u;
        }
    }

    // Hands the picture to the queue before its rows are decoded, when it is
    // large, and when decoding its blocks from the last to the first gives
    // what decoding them in order gives: every block lies in the file and
    // fills a block size of 4 KB or more, the trace is off and the code
    // tables exist.
    bool submitEarly() {
        if (!early_ || veryVerbose() || uncompressedBlockSize_ < kEarlyBlockBytes ||
            totalBytes_ < kEarlySubmissionBytes)
            return false;
        if (!walkBlocks()) return false;
        if (!out_.lzwTables) out_.lzwTables = newLzwTables();
        if (!out_.lzwTables) return false;
        const size_t tableBytes = out_.colourTableSize;
        const size_t pixelBytes = static_cast<size_t>(totalBytes_);
        // A failed buffer is left to the usual way, which reports it.
        if (!out_.staging.reserveInHugePages(pixelBytes)) return false;
        // The rows past the last block are zeros, final from the start.
        uint8_t* pixels = out_.staging.writableTail(pixelBytes);
        std::memset(pixels + covered_, 0, pixelBytes - covered_);
        out_.staging.commit(pixelBytes);
        out_.rowsReady = std::make_unique<RowsReady>(covered_);
        DecodedBitmap* picture = nullptr;
        if (encodableBitmap(out_.pixels()))
            picture = early_->queue.submit(early_->folder, early_->pngName, early_->position, out_, early_->cache);
        if (!picture) {
            out_.rowsReady.reset();
            out_.staging.truncate(tableBytes);
            return false;
        }
        early_->submitted = true;
        early_->cx = picture->cx;
        early_->cy = picture->cy;
        target_ = picture;
        return true;
    }

    // Finds the blocks the loop of decodeBlocks would decode; false when
    // one lies outside the file. Blocks that start past the pixel data add
    // nothing and are only counted.
    bool walkBlocks() {
        blocks_.clear();
        uint64_t consumed = 2;
        uint64_t position = firstBlock_;
        uint64_t count = 0;
        while (consumed < lengthOfData_) {
            if (!image_.contains(position, kBlockHeaderSize)) return false;
            const uint16_t blockSize = image_.u16(position);
            const size_t dataLength = blockSize ? blockSize - 1u : 0u;
            const uint8_t* data = image_.span(position + kBlockHeaderSize, dataLength);
            if (!data) return false;
            if (count * uncompressedBlockSize_ < totalBytes_)
                blocks_.push_back({data, dataLength, image_.u8(position + 2)});
            ++count;
            consumed += blockSize + 3u;
            position += blockSize + 2u;
        }
        covered_ = static_cast<size_t>(std::min<uint64_t>(count * uncompressedBlockSize_, totalBytes_));
        return !blocks_.empty();
    }

    // Decodes the blocks from the last to the first into their places, each
    // the block size long once made up, and says after each which rows are
    // final. Console lines of the decoder are collected per block and
    // written in block order at the end, as decoding in order writes them.
    void decodeBlocksBackwards() {
        RowsReady& ready = *target_->rowsReady;
        uint8_t* const pixels = target_->staging.data() + target_->colourTableSize;
        struct GiveUpUnlessFinished {
            RowsReady& ready;
            bool finished = false;
            ~GiveUpUnlessFinished() {
                if (!finished) ready.abandon();
            }
        } guard{ready};
        const size_t blockBytes = uncompressedBlockSize_;
        ByteBuffer block(blockBytes, blockBytes);
        std::vector<std::string> lines(blocks_.size());
        std::vector<size_t> madeUpLater;  // blocks that decoded to nothing
        bool publishing = true;
        for (size_t k = blocks_.size(); k-- > 0;) {
            const size_t start = k * blockBytes;
            const size_t limit = blockLength(start);
            Console console = Console::collecting(ctx_.console.isTerminal());
            const size_t produced = decodeBlockInto(blocks_[k], limit, block, console);
            lines[k] = console.takeText();
            if (produced > 0) std::memcpy(pixels + start, block.data(), produced);
            if (produced < limit) {
                caughtUp_ += limit - produced;
                if (produced > 0) {
                    std::memset(pixels + start + produced, pixels[start + produced - 1], limit - produced);
                } else {
                    // Made up from the last byte before it, not decoded yet.
                    madeUpLater.push_back(k);
                    publishing = false;
                }
            }
            if (publishing) ready.publish(start);
        }
        for (size_t i = madeUpLater.size(); i-- > 0;) {
            const size_t start = madeUpLater[i] * blockBytes;
            std::memset(pixels + start, start > 0 ? pixels[start - 1] : 0, blockLength(start));
        }
        ready.publish(0);
        guard.finished = true;
        for (const std::string& text : lines)
            if (!text.empty()) ctx_.console.write(text);
    }

    // The pixel bytes of the block that starts at `start`: the block size,
    // or what is left of the picture.
    size_t blockLength(size_t start) const {
        return std::min<size_t>(uncompressedBlockSize_, static_cast<size_t>(totalBytes_) - start);
    }

    // One block into `block`, at most `limit` bytes; gives how many.
    size_t decodeBlockInto(const BlockSpan& span, size_t limit, ByteBuffer& block, Console& console) {
        block.clear();
        if (span.compressionType == kStoredBlock) {
            const size_t count = std::min(span.dataLength, limit);
            block.append(span.data, count);
            return count;
        }
        LzwReporting reporting{console, ctx_.log, ctx_.logLevel, &decodingErrors_};
        uint32_t bytesOutput = 0;
        uint8_t lastByte = 0;
        decodeLzwBlock(out_.lzwTables.get(), span.data, span.dataLength, block, limit, bytesOutput, lastByte,
                       reporting);
        return block.length();
    }

    // The warning fillMissingBytes gives, for rows that were zeros from the
    // start.
    void reportZeroFill() {
        if (covered_ >= totalBytes_) return;
        ctx_.log.logWarning("Bitmap %lu: %lu of %lu pixel bytes decoded, the rest filled with zeros", counter(),
                            static_cast<unsigned long>(covered_), static_cast<unsigned long>(totalBytes_));
    }

    // What one block may add: what the picture still needs and, unless the
    // record leaves it 0, the block size it states. The data of a block may
    // go on past its last code (zero bits, for instance, which read as more
    // codes); bytes beyond the block size would push every later block out
    // of place.
    uint64_t blockOutputLimit(uint64_t total) const {
        uint64_t stillNeeded = totalBytes_ - total;
        if (uncompressedBlockSize_ == 0) return stillNeeded;
        return std::min<uint64_t>(stillNeeded, uncompressedBlockSize_);
    }

    // A block stored without compression holds the pixel bytes as they are.
    uint32_t copyStoredBlock(const uint8_t* data, size_t dataLength, uint64_t total, uint8_t& lastByte) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(dataLength, blockOutputLimit(total)));
        if (count == 0) return 0;
        out_.staging.append(data, count);
        lastByte = data[count - 1];
        return static_cast<uint32_t>(count);
    }

    // A picture that had to be repaired is not quite the one the book holds:
    // it counts as a warning, so that the log and the summary show it.
    void reportRepairs() {
        if (decodingErrors_ == 0 && caughtUp_ == 0) return;
        ctx_.log.logWarning("Bitmap %lu: %u decoding error(s), %lu byte(s) made up for blocks that decoded short",
                            counter(), decodingErrors_, static_cast<unsigned long>(caughtUp_));
    }

    void blockOutsideFile(int blockNumber) {
        ctx_.log.logWarning("Bitmap %lu: block %d lies outside the file", counter(), blockNumber);
    }

    void dumpProgress(uint32_t bytesOutput, uint64_t total, uint64_t consumed) {
        Console& c = ctx_.console;
        c.print("    Bytes written from this block: %ld\n", static_cast<long>(bytesOutput));
        c.print("    Total so far =  %ld (of %ld)\n", static_cast<long>(total), static_cast<long>(totalBytes_));
        c.print("    Bytes read so far =  %ld (of %ld)\n", static_cast<long>(consumed),
                static_cast<long>(lengthOfData_));
    }

    // A block that decodes to fewer bytes than it should (a stream cut short
    // or ended early) is made up by repeating its last byte, so that the rows
    // after it stay in their places.
    void catchUp(uint32_t bytesOutput, uint64_t& total, uint8_t lastByte) {
        if (bytesOutput >= uncompressedBlockSize_ || total >= totalBytes_) return;
        uint64_t n = std::min<uint64_t>(uncompressedBlockSize_ - bytesOutput, totalBytes_ - total);
        if (veryVerbose()) ctx_.console.print("    Catch up %d bytes\n", static_cast<int>(n));
        total += n;
        caughtUp_ += n;
        out_.staging.appendRepeated(lastByte, static_cast<size_t>(n));
    }

    // The conversion reads whole rows, so a short picture gets zero bytes;
    // one with no pixel byte at all is left for the caller to turn down.
    void fillMissingBytes() {
        if (out_.staging.failed()) outOfMemory();
        size_t decoded = out_.pixelLength();
        if (decoded == 0 || decoded >= out_.totalBytes) return;
        ctx_.log.logWarning("Bitmap %lu: %lu of %lu pixel bytes decoded, the rest filled with zeros", counter(),
                            static_cast<unsigned long>(decoded), static_cast<unsigned long>(out_.totalBytes));
        out_.staging.appendRepeated(0, out_.totalBytes - decoded);
        if (out_.staging.failed()) outOfMemory();
    }

    [[noreturn]] void outOfMemory() {
        out_.staging.release();
        ctx_.console.print("\nOut of memory while decoding %s\n", pngName_);
        throw FatalExit{1};
    }

    BitmapContext& ctx_;
    const ByteReader& image_;
    const char* pngName_;
    uint32_t bitmapOffset_;
    unsigned counter_;
    DecodedBitmap& out_;
    uint64_t start_ = 0;        // the bitmap header
    BitmapArrayElement array_;  // the element shown, when the record is a bitmap array
    uint64_t scanLineSize_ = 0;
    uint64_t totalBytes_ = 0;
    uint32_t lengthOfData_ = 0;
    uint16_t uncompressedBlockSize_ = 0;
    uint64_t firstBlock_ = 0;
    unsigned decodingErrors_ = 0;  // corrupt chains and blocks left undecoded
    uint64_t caughtUp_ = 0;        // bytes repeated to make up for short blocks
    EarlySubmission* early_;
    std::vector<BlockSpan> blocks_;    // for decoding backwards
    size_t covered_ = 0;               // pixel bytes the blocks fill
    DecodedBitmap* target_ = nullptr;  // where the queue holds the picture
};

// True when rows of scanLineSize bytes, cy of them, each read for rowBytes,
// lie inside rowsLength bytes.
bool rowsFit(const BitmapPixels& p, uint64_t rowBytes) {
    if (rowBytes > p.scanLineSize || rowBytes > p.rowsLength) return false;
    return (p.cy - 1u) <= (p.rowsLength - rowBytes) / p.scanLineSize;
}

void convertTrueColourRow(const uint8_t* bgr, size_t cx, uint8_t* rgb) {
    for (size_t x = 0; x < cx; ++x, bgr += 3, rgb += 3) {
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
    }
}

// The indices of every byte value at 1, 2 and 4 bits per pixel, leftmost
// pixel (most significant bits) first, so that a row unpacks a byte per
// table look-up instead of a shift per pixel.
template <unsigned Bits>
struct UnpackTable {
    static constexpr unsigned kPixels = 8 / Bits;
    std::array<std::array<uint8_t, kPixels>, 256> entries{};
    constexpr UnpackTable() {
        for (unsigned value = 0; value < 256; ++value)
            for (unsigned k = 0; k < kPixels; ++k)
                entries[value][k] = static_cast<uint8_t>((value >> (8 - Bits * (k + 1))) & ((1u << Bits) - 1));
    }
};

template <unsigned Bits>
void unpackIndexRow(const uint8_t* stored, size_t cx, uint8_t* indices) {
    static constexpr UnpackTable<Bits> table;
    constexpr unsigned kPixels = UnpackTable<Bits>::kPixels;
    const size_t wholeBytes = cx / kPixels;
    for (size_t byte = 0; byte < wholeBytes; ++byte, indices += kPixels)
        std::memcpy(indices, table.entries[stored[byte]].data(), kPixels);
    if (const size_t rest = cx % kPixels) std::memcpy(indices, table.entries[stored[wholeBytes]].data(), rest);
}

// The leftmost pixel of a byte sits in its most significant bits; widths
// that do not divide 8 (3, 5, 6, 7) leave unused bits at the end of a byte.
void unpackAnyIndexRow(const uint8_t* stored, size_t cx, unsigned bits, uint8_t* indices) {
    const unsigned pixelsPerByte = 8u / bits;
    const unsigned mask = (1u << bits) - 1;
    size_t x = 0;
    for (size_t byte = 0; x < cx; ++byte) {
        unsigned value = stored[byte];
        for (unsigned k = 1; k <= pixelsPerByte && x < cx; ++k, ++x) {
            *indices++ = static_cast<uint8_t>((value >> (8 - bits * k)) & mask);
        }
    }
}

// Stored row -> PNG row: RGB triples or one palette index per pixel.
void convertRow(const BitmapPixels& p, const uint8_t* stored, uint8_t* out) {
    switch (p.cBitCount) {
        case 24: return convertTrueColourRow(stored, p.cx, out);
        case 8: std::memcpy(out, stored, p.cx); return;
        case 4: return unpackIndexRow<4>(stored, p.cx, out);
        case 2: return unpackIndexRow<2>(stored, p.cx, out);
        case 1: return unpackIndexRow<1>(stored, p.cx, out);
        default: return unpackAnyIndexRow(stored, p.cx, p.cBitCount, out);
    }
}

const uint8_t* storedRow(const BitmapPixels& p, size_t topDownRow) {
    return p.rows + (p.cy - 1 - topDownRow) * p.scanLineSize;
}

size_t convertedRowBytes(const BitmapPixels& p) { return p.cBitCount > 8 ? size_t{3} * p.cx : p.cx; }

// What convertBitmapRows and the PNG encoding turn down.
bool convertible(const BitmapPixels& p) {
    if (p.cx == 0 || p.cy == 0 || p.cBitCount == 0 || !p.rows) return false;
    if (!rowsFit(p, rowBytesRead(p.cx, p.cBitCount))) return false;
    if (convertedRowsBytes(p.cx, p.cy, p.cBitCount) > kMaxBitmapBytes) return false;
    return p.cBitCount > 8 || p.entryCount == 0 || p.colourTable;
}

// The stored rows handed to the PNG encoder top row first: 8-bit indices as
// they are stored, other formats converted into two row buffers in turn.
class StoredRows : public PngRowSource {
public:
    StoredRows(const BitmapPixels& p, uint8_t* rowBuffers) : p_(p), rowBuffers_(rowBuffers) {}

    const uint8_t* row(uint32_t y) override {
        if (p_.ready) p_.ready->waitFor((p_.cy - 1 - y) * p_.scanLineSize);
        const uint8_t* stored = storedRow(p_, y);
        if (p_.cBitCount == 8) return stored;
        uint8_t* out = rowBuffers_ + (y & 1) * convertedRowBytes(p_);
        convertRow(p_, stored, out);
        return out;
    }

private:
    const BitmapPixels& p_;
    uint8_t* rowBuffers_;
};

int failWith(PngWriteError* failure, PngFailure reason) {
    if (failure) *failure = PngWriteError{reason, 0};
    return reason == PngFailure::none ? 1 : 0;
}

// The stored BGR colour table as a PNG palette. The two colours of a
// two-colour picture are written in reverse order, the pixel indices left as
// stored: the books store these tables the other way round from what their
// pictures mean, and in stored order every one of them shows as a negative.
void convertPalette(const uint8_t* bgr, int entryCount, uint8_t* rgb) {
    const bool twoColours = entryCount == 2;
    for (int i = 0; i < entryCount; ++i, bgr += 3) {
        uint8_t* entry = rgb + 3 * (twoColours ? 1 - i : i);
        entry[0] = bgr[2];
        entry[1] = bgr[1];
        entry[2] = bgr[0];
    }
}

}  // namespace

BitmapPixels DecodedBitmap::pixels() const {
    BitmapPixels p;
    p.cx = cx;
    p.cy = cy;
    p.cBitCount = cBitCount;
    p.scanLineSize = scanLineSize;
    if (!staging.data()) return p;
    p.colourTable = staging.data();
    p.entryCount = static_cast<int>(colourTableSize / 3);
    p.rows = staging.data() + colourTableSize;
    p.rowsLength = pixelLength();
    p.ready = rowsReady.get();
    return p;
}

bool decodeBitmapRecord(BitmapContext& ctx, const char* pngName, uint32_t bitmapOffset, unsigned bitmapCounter,
                        DecodedBitmap& out) {
    RecordDecoder decoder(ctx, pngName, bitmapOffset, bitmapCounter, out);
    return decoder.decode();
}

bool convertBitmapRows(const BitmapPixels& p, PngRows& out) {
    if (!convertible(p)) return false;
    const size_t rowBytes = convertedRowBytes(p);
    out.pixels.reset(new (std::nothrow) uint8_t[rowBytes * p.cy]);
    if (!out.pixels) return false;
    out.trueColour = p.cBitCount > 8;
    if (!out.trueColour && p.entryCount > 0) {
        out.palette.reset(new (std::nothrow) uint8_t[size_t{3} * static_cast<size_t>(p.entryCount)]);
        if (!out.palette) return false;
        convertPalette(p.colourTable, p.entryCount, out.palette.get());
    }
    if (!out.trueColour) out.entryCount = p.entryCount;
    for (size_t r = 0; r < p.cy; ++r) convertRow(p, storedRow(p, r), out.pixels.get() + r * rowBytes);
    return true;
}

bool encodableBitmap(const BitmapPixels& p) {
    return convertible(p) && (p.cBitCount > 8 || (p.entryCount >= 1 && p.entryCount <= 256));
}

bool encodeBitmapPng(const BitmapPixels& p, BitmapWorkspace& workspace) {
    if (!encodableBitmap(p)) return false;
    const bool trueColour = p.cBitCount > 8;
    uint8_t palette[3 * 256];
    if (!trueColour) convertPalette(p.colourTable, p.entryCount, palette);
    if (p.cBitCount != 8) {
        const size_t size = 2 * convertedRowBytes(p);
        if (workspace.rowBuffersSize < size) {
            workspace.rowBuffers.reset(new (std::nothrow) uint8_t[size]);
            workspace.rowBuffersSize = workspace.rowBuffers ? size : 0;
            if (!workspace.rowBuffers) return false;
        }
    }
    ByteBuffer& file = workspace.png.file;
    if (file.failed()) file.release();
    file.clear();
    StoredRows rows(p, workspace.rowBuffers.get());
    if (trueColour) return encodePng(file, p.cx, p.cy, rows, 3, kPngTrueColour, nullptr, 0, workspace.png);
    return encodePng(file, p.cx, p.cy, rows, 1, kPngPalette, palette, p.entryCount, workspace.png);
}

PngWriteError writePngFile(OutputFolder& folder, const char* pngName, const uint8_t* png, size_t length) {
    int error = 0;
    std::unique_ptr<FileSink> file = folder.createFile(pngName, error);
    if (!file) return {PngFailure::notCreated, error};
    bool written = file->write(reinterpret_cast<const char*>(png), length);
    written = file->finish() && written;
    if (written) return {};
    file.reset();
    folder.removeFile(pngName);
    return {PngFailure::notWrittenCompletely, 0};
}

namespace {

int writeEncodedPng(OutputFolder& folder, const char* pngName, const uint8_t* png, size_t length,
                    PngWriteError* failure) {
    PngWriteError error = writePngFile(folder, pngName, png, length);
    if (failure) *failure = error;
    return error.failure == PngFailure::none ? 1 : 0;
}

// A picture shown again: its kept PNG file under the new name, paid for
// from the allowance for repeated pictures instead of decoding it again.
int writeKeptPicture(BitmapContext& ctx, const char* pngName, unsigned bitmapCounter, const PngCache::Picture& kept,
                     uint16_t& width, uint16_t& height, PngWriteError* failure) {
    width = kept.cx;
    height = kept.cy;
    if (ctx.logLevel >= LogLevel::verbose) {
        ctx.console.print("\nWriting bitmap: %s", pngName);
        ctx.console.flush();
    }
    if (ctx.budget && !ctx.budget->takeRepeatedPng(kept.png.length())) {
        ctx.log.logWarning("Bitmap %lu: left out, the book's pictures shown again have written %lu times its size",
                           static_cast<unsigned long>(bitmapCounter),
                           static_cast<unsigned long>(WorkBudget::repeatedPngPerImageByte));
        return 0;
    }
    int result = writeEncodedPng(ctx.folder, pngName, kept.png.data(), kept.png.length(), failure);
    if (!result) ctx.log.logWarning("Cannot write \"%s\"", pngName);
    return result;
}

}  // namespace

const PngCache::Picture* PngCache::find(uint64_t position) {
    auto found = byPosition_.find(position);
    if (found == byPosition_.end()) return nullptr;
    pictures_.splice(pictures_.begin(), pictures_, found->second);
    return &pictures_.front();
}

void PngCache::keep(uint64_t position, uint16_t cx, uint16_t cy, const uint8_t* png, size_t length) {
    if (cost(length) > kMaxBytes || byPosition_.count(position)) return;
    ByteBuffer copy(length);
    if (copy.append(png, length) != length) return;
    keep(position, cx, cy, std::move(copy));
}

void PngCache::keep(uint64_t position, uint16_t cx, uint16_t cy, ByteBuffer&& png) {
    const size_t length = png.length();
    if (cost(length) > kMaxBytes || byPosition_.count(position)) return;
    while (bytesHeld_ + cost(length) > kMaxBytes) dropLeastRecent();
    try {
        pictures_.push_front(Picture{position, cx, cy, std::move(png)});
        try {
            byPosition_.emplace(position, pictures_.begin());
        } catch (const std::bad_alloc&) {
            pictures_.pop_front();
            return;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    bytesHeld_ += cost(length);
}

void PngCache::dropLeastRecent() {
    const Picture& oldest = pictures_.back();
    bytesHeld_ -= cost(oldest.png.length());
    byPosition_.erase(oldest.position);
    pictures_.pop_back();
}

void BitmapWorkspace::trim() {
    if (bitmap.staging.capacity() > kKeptBytes) bitmap.staging.release();
    png.trim(kKeptBytes);
}

void DecodedBitmap::reset() {
    cx = 0;
    cy = 0;
    cPlanes = 0;
    cBitCount = 0;
    colourTableSize = 0;
    scanLineSize = 0;
    totalBytes = 0;
    rowsReady.reset();
    if (staging.failed()) staging.release();
    staging.clear();
}

void DecodedBitmap::swapPicture(DecodedBitmap& other) noexcept {
    std::swap(cx, other.cx);
    std::swap(cy, other.cy);
    std::swap(cPlanes, other.cPlanes);
    std::swap(cBitCount, other.cBitCount);
    std::swap(colourTableSize, other.colourTableSize);
    std::swap(scanLineSize, other.scanLineSize);
    std::swap(totalBytes, other.totalBytes);
    rowsReady.swap(other.rowsReady);
    staging.swap(other.staging);
}

int extractBitmap(BitmapContext& ctx, const char* pngName, uint32_t bitmapOffset, unsigned bitmapCounter,
                  uint16_t& width, uint16_t& height, PngWriteError* failure) {
    width = 0;
    height = 0;
    if (failure) *failure = PngWriteError{};
    BitmapWorkspace ownWorkspace;
    BitmapWorkspace& workspace = ctx.workspace ? *ctx.workspace : ownWorkspace;
    PictureQueue* queue = workspace.queue.get();
    const uint64_t position = uint64_t{ctx.bitmapDataOffset} + bitmapOffset;
    // With a queue the cache is filled late; only a picture shown before can
    // be in it, and for one the cache is first brought up to date.
    if (queue && queue->shownBefore(position)) queue->takeBack(true, workspace.pngCache);
    if (!queue || queue->shownBefore(position))
        if (const PngCache::Picture* kept = workspace.pngCache.find(position))
            return writeKeptPicture(ctx, pngName, bitmapCounter, *kept, width, height, failure);
    if (queue) queue->noteShown(position);
    DecodedBitmap& bitmap = workspace.bitmap;
    bitmap.reset();
    std::optional<EarlySubmission> early;
    if (queue) early.emplace(EarlySubmission{*queue, ctx.folder, pngName, position, workspace.pngCache});
    bool decoded = RecordDecoder(ctx, pngName, bitmapOffset, bitmapCounter, bitmap, early ? &*early : nullptr).decode();
    if (early && early->submitted) {
        width = early->cx;
        height = early->cy;
        workspace.trim();
        return 1;
    }
    width = bitmap.cx;
    height = bitmap.cy;
    int result = 0;
    if (queue && decoded && bitmap.pixelLength() > 0) {
        // The queue writes it, or the cache takes what the queue holds
        // before this picture, in the order they were shown.
        if (encodableBitmap(bitmap.pixels()) &&
            queue->submit(ctx.folder, pngName, position, bitmap, workspace.pngCache)) {
            workspace.trim();
            return 1;
        }
        queue->takeBack(true, workspace.pngCache);
    }
    if (decoded && bitmap.pixelLength() > 0) {
        if (encodeBitmapPng(bitmap.pixels(), workspace)) {
            const ByteBuffer& png = workspace.png.file;
            workspace.pngCache.keep(position, bitmap.cx, bitmap.cy, png.data(), png.length());
            result = writeEncodedPng(ctx.folder, pngName, png.data(), png.length(), failure);
        } else {
            failWith(failure, PngFailure::notEncoded);
        }
    }
    workspace.trim();
    if (decoded && !result) ctx.log.logWarning("Cannot write \"%s\"", pngName);
    return result;
}

}  // namespace tolvane
