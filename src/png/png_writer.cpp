#include "png/png_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "png/checksums.h"
#include "png/deflate.h"

namespace tolvane {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr int kFilterCount = 5;

void appendU32(ByteBuffer& out, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    out.append(bytes, 4);
}

// A filtered byte read as a signed value: its distance from zero, which is
// the smaller of v and 256 - v.
inline uint8_t magnitude(uint8_t v) {
    const uint8_t negated = static_cast<uint8_t>(-v);
    return v < negated ? v : negated;
}

// floor((a + b) / 2) without leaving 8 bits.
inline uint8_t averageOf(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a & b) + ((a ^ b) >> 1)); }

inline uint8_t distanceOf(uint8_t x, uint8_t y) { return static_cast<uint8_t>(x > y ? x - y : y - x); }

// paethPredictor without branches and in bytes, so that a vector register
// holds as many as it can: pa = |b - c|, pb = |a - c| and pc = |a + b - 2c|.
// When a and b lie on the same side of c, pc = pa + pb is at least both and
// stands in as 255; otherwise pc = |pa - pb|.
inline uint8_t paethOf(uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t pa = distanceOf(b, c);
    const uint8_t pb = distanceOf(a, c);
    const bool sameSide = (b >= c) == (a >= c);
    const uint8_t pc = sameSide ? uint8_t{255} : distanceOf(pa, pb);
    const uint8_t bOrC = pb <= pc ? b : c;
    return (pa <= pb && pa <= pc) ? a : bOrC;
}

// The predictions of the five filter types from the bytes left (a), above
// (b) and above-left (c).
struct NonePrediction {
    uint8_t operator()(uint8_t, uint8_t, uint8_t) const { return 0; }
};
struct SubPrediction {
    uint8_t operator()(uint8_t a, uint8_t, uint8_t) const { return a; }
};
struct UpPrediction {
    uint8_t operator()(uint8_t, uint8_t b, uint8_t) const { return b; }
};
struct AveragePrediction {
    uint8_t operator()(uint8_t a, uint8_t b, uint8_t) const { return averageOf(a, b); }
};
struct PaethPrediction {
    uint8_t operator()(uint8_t a, uint8_t b, uint8_t c) const { return paethOf(a, b, c); }
};

// Bytes per stretch of a row: 16-bit sums of magnitudes of at most 128
// cannot overflow within one, and a filter that already costs too much to
// win stops at the end of one.
constexpr size_t kCostRun = 256;
constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();

// Filters row[begin, end) into out and gives the sum of the magnitudes; one
// loop without branches, which the compiler turns into vector code. Needs
// begin >= bytesPerPixel.
template <typename Predict>
uint32_t filterStretch(const uint8_t* row, const uint8_t* above, size_t begin, size_t end, size_t bpp, uint8_t* out) {
    const Predict predict;
    uint16_t sum = 0;
    for (size_t k = begin; k < end; ++k) {
        const uint8_t v = static_cast<uint8_t>(row[k] - predict(row[k - bpp], above[k], above[k - bpp]));
        out[k] = v;
        sum = static_cast<uint16_t>(sum + magnitude(v));
    }
    return sum;
}

// Filters the row into out and gives its cost, but stops as soon as the
// cost reaches `bound` (a filter that costs that much cannot win); the
// cost given is then bound or more. The first bytesPerPixel bytes of a row
// have no left neighbour: a and c are 0 there.
template <typename Predict>
uint64_t filterRow(const uint8_t* row, const uint8_t* above, size_t length, size_t bpp, uint8_t* out, uint64_t bound) {
    const Predict predict;
    const size_t lead = bpp < length ? bpp : length;
    uint64_t cost = 0;
    for (size_t k = 0; k < lead; ++k) {
        const uint8_t v = static_cast<uint8_t>(row[k] - predict(0, above[k], 0));
        out[k] = v;
        cost += magnitude(v);
    }
    for (size_t begin = lead; begin < length && cost < bound; begin += kCostRun)
        cost += filterStretch<Predict>(row, above, begin, std::min(length, begin + kCostRun), bpp, out);
    return cost;
}

uint64_t filterRowAs(int type, const uint8_t* row, const uint8_t* above, size_t length, size_t bpp, uint8_t* out,
                     uint64_t bound) {
    switch (type) {
        case 0: return filterRow<NonePrediction>(row, above, length, bpp, out, bound);
        case 1: return filterRow<SubPrediction>(row, above, length, bpp, out, bound);
        case 2: return filterRow<UpPrediction>(row, above, length, bpp, out, bound);
        case 3: return filterRow<AveragePrediction>(row, above, length, bpp, out, bound);
        default: return filterRow<PaethPrediction>(row, above, length, bpp, out, bound);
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

// A kept buffer emptied for the next image; one that failed starts over.
ByteBuffer& startAfresh(ByteBuffer& buffer) {
    if (buffer.failed()) buffer.release();
    buffer.clear();
    return buffer;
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

void PngWorkspace::trim(size_t keepBytes) {
    if (filtered.capacity() > keepBytes) filtered.release();
    if (file.capacity() > keepBytes) file.release();
}

namespace {

// Filters the rows of an image as they are asked for, into a buffer with
// room for all of them; as the input of deflate, it filters rows only as
// far as the compressor has got.
class RowFilter : public DeflateInput {
public:
    RowFilter(ByteBuffer& filtered, PngRowSource& rows, uint32_t height, int bytesPerPixel, size_t size,
              PngWorkspace& workspace)
        : filtered_(filtered),
          rows_(rows),
          height_(height),
          bpp_(static_cast<size_t>(bytesPerPixel)),
          size_(size),
          stride_(height ? size / height : 0),
          workspace_(workspace) {}

    // Reserves the room for every row and the scratch rows; false when
    // memory runs out.
    bool start() {
        if (size_ == 0 || !filtered_.reserve(size_)) return false;
        // The row filtered by each type, after its type byte, then the zeros
        // that stand above the first row.
        const size_t scratchSize = (kFilterCount + 1) * stride_;
        if (workspace_.scratchSize < scratchSize) {
            workspace_.scratch.reset(new (std::nothrow) uint8_t[scratchSize]);
            workspace_.scratchSize = workspace_.scratch ? scratchSize : 0;
            if (!workspace_.scratch) return false;
        }
        uint8_t* const scratch = workspace_.scratch.get();
        for (size_t type = 0; type < kFilterCount; ++type) {
            candidates_[type] = scratch + type * stride_;
            candidates_[type][0] = static_cast<uint8_t>(type);
        }
        uint8_t* const zeros = scratch + kFilterCount * stride_;
        std::memset(zeros, 0, stride_);
        above_ = zeros;
        return true;
    }

    // Deflate's helper thread may ask too: one filters at a time, and the
    // count of ready bytes is read without waiting for it.
    size_t makeReady(size_t wanted) override {
        const size_t ready = ready_.load(std::memory_order_acquire);
        if (ready >= wanted || ready >= size_) return ready;
        std::lock_guard<std::mutex> lock(mutex_);
        while (next_ < height_ && filtered_.length() < wanted) filterRow();
        ready_.store(filtered_.length(), std::memory_order_release);
        return filtered_.length();
    }

    bool finish() {
        makeReady(size_);
        return !filtered_.failed();
    }

private:
    void filterRow() {
        const size_t length = stride_ - 1;
        const uint8_t* row = rows_.row(next_++);
        // The first type tried is filtered straight into the output, which
        // has room for every row: when it wins, as it mostly does, the row
        // needs no copying.
        uint8_t* const tail = filtered_.writableTail(stride_);
        uint8_t* targets[kFilterCount];
        std::copy_n(candidates_, kFilterCount, targets);
        tail[0] = static_cast<uint8_t>(previous_);
        targets[previous_] = tail;
        int best = -1;
        uint64_t bestCost = 0;
        for (int i = 0; i < kFilterCount; ++i) {
            const int type = i == 0 ? previous_ : i <= previous_ ? i - 1 : i;
            // A type wins with a lower cost, or with an equal one when its
            // number is lower.
            const uint64_t bound = best < 0 ? kNoBound : type < best ? bestCost + 1 : bestCost;
            if (bound == 0) continue;
            const uint64_t cost = filterRowAs(type, row, above_, length, bpp_, targets[type] + 1, bound);
            if (cost < bound) {
                best = type;
                bestCost = cost;
            }
        }
        if (best != previous_) std::memcpy(tail, candidates_[best], stride_);
        filtered_.commit(stride_);
        // The previous row's choice goes first: neighbouring rows tend to take
        // the same filter, and a low cost found early lets the others stop early.
        previous_ = best;
        above_ = row;
    }

    ByteBuffer& filtered_;
    PngRowSource& rows_;
    const uint32_t height_;
    const size_t bpp_;
    const size_t size_;
    const size_t stride_;
    PngWorkspace& workspace_;
    uint8_t* candidates_[kFilterCount] = {};
    const uint8_t* above_ = nullptr;
    uint32_t next_ = 0;
    int previous_ = 0;
    std::mutex mutex_;
    std::atomic<size_t> ready_{0};
};

}  // namespace

bool filterPngRows(ByteBuffer& filtered, PngRowSource& rows, uint32_t width, uint32_t height, int bytesPerPixel,
                   PngWorkspace& workspace) {
    RowFilter filter(filtered, rows, height, bytesPerPixel, filteredPngSize(width, height, bytesPerPixel), workspace);
    return filter.start() && filter.finish();
}

bool filterPngRows(ByteBuffer& filtered, const uint8_t* rows, uint32_t width, uint32_t height, int bytesPerPixel) {
    const size_t size = filteredPngSize(width, height, bytesPerPixel);
    if (size == 0) return false;
    ContiguousPngRows source(rows, size / height - 1);
    PngWorkspace workspace;
    return filterPngRows(filtered, source, width, height, bytesPerPixel, workspace);
}

void writeChunk(ByteBuffer& out, const char* type, const uint8_t* bytes, uint32_t length) {
    const uint8_t* typeBytes = reinterpret_cast<const uint8_t*>(type);
    appendU32(out, length);
    out.append(typeBytes, 4);
    if (length != 0) out.append(bytes, length);
    appendU32(out, crc32Update(crc32(typeBytes, 4), bytes, length));
}

bool encodePng(ByteBuffer& out, uint32_t width, uint32_t height, PngRowSource& rows, int bytesPerPixel, int colourType,
               const uint8_t* palette, int entryCount, PngWorkspace& workspace) {
    if (!validFormat(bytesPerPixel, colourType, palette, entryCount)) return false;
    ByteBuffer& filtered = startAfresh(workspace.filtered);
    const size_t size = filteredPngSize(width, height, bytesPerPixel);
    // Rows are filtered as deflate reaches them, while they are still in
    // the cache; the source may be making later rows meanwhile.
    RowFilter filter(filtered, rows, height, bytesPerPixel, size, workspace);
    if (!filter.start()) return false;
    out.append(kPngSignature.data(), kPngSignature.size());
    writeHeaderChunk(out, width, height, colourType);
    if (colourType == kPngPalette) writeChunk(out, "PLTE", palette, static_cast<uint32_t>(entryCount) * 3);
    // The zlib stream goes straight into the IDAT chunk, whose length is
    // filled in once it is known.
    const size_t chunk = out.length();
    appendU32(out, 0);
    out.append("IDAT", 4);
    out.appendByte(0x78);  // deflate, 32 KB window
    out.appendByte(0x9C);  // default level, no preset dictionary
    deflateFixed(out, filtered.data(), size, workspace.tables, filter,
                 workspace.helperThread ? &workspace.helperTables : nullptr);
    if (!filter.finish()) return false;
    appendU32(out, adler32(filtered.data(), filtered.length()));
    if (out.failed()) return false;
    const size_t length = out.length() - chunk - 8;
    if (length > kMaxChunkLength) return false;
    for (size_t i = 0; i < 4; ++i) out.data()[chunk + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    appendU32(out, crc32(out.data() + chunk + 4, 4 + length));
    writeChunk(out, "IEND", nullptr, 0);
    return !out.failed();
}

bool encodePng(ByteBuffer& out, uint32_t width, uint32_t height, const uint8_t* rows, int bytesPerPixel, int colourType,
               const uint8_t* palette, int entryCount) {
    if (!rows || !validFormat(bytesPerPixel, colourType, palette, entryCount)) return false;
    ContiguousPngRows source(rows, size_t{width} * static_cast<size_t>(bytesPerPixel));
    PngWorkspace workspace;
    return encodePng(out, width, height, source, bytesPerPixel, colourType, palette, entryCount, workspace);
}

}  // namespace tolvane
