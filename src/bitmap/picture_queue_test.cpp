/*
 * Runs lists of made-up pictures through extractBitmap with and without a PictureQueue and expects
 * the same outcome from both. show() is the shared harness: it extracts a Showings list in order,
 * waits for the queue, then gathers results, sizes, warnings, console text, files and cache totals
 * into an Outcome. The run without a queue is the reference, so the tests need no stored PNG data.
 * The last test calls extractBitmap itself, because it needs a folder that fails and expects
 * failed() to be true, which show() would report as an error.
 */
#include "bitmap/picture_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap_record.h"
#include "book_builder.h"
#include "captured_console.h"
#include "memory_folder.h"

namespace tolvane {
namespace {

using testing::BitmapSpec;
using testing::Bytes;
using testing::LzwBitWriter;
using testing::RawBitmapBlock;
using testing::RawBitmapRecord;

// Builds the same picture for the same arguments, as the pixels come from a generator started with
// `seed` whose unsigned arithmetic wraps at 32 bits. Two runs of show() can therefore be compared
// byte for byte.
Bytes pictureRecord(uint16_t cx, uint16_t cy, uint16_t bitCount, uint32_t seed, uint16_t planes = 1) {
    BitmapSpec spec;
    spec.cx = cx;
    spec.cy = cy;
    spec.cPlanes = planes;
    spec.cBitCount = bitCount;
    // Four bits in three planes give 1 << 12 = 4096 colours. At 24 bits the count is 0, so the
    // palette stays empty; the modulus by `colours` below is then not evaluated, which matters
    // because it would divide by zero.
    const uint32_t colours = bitCount == 24 ? 0 : 1u << (bitCount * planes);
    for (uint32_t c = 0; c < colours && c < 256; ++c) spec.palette.push_back(c * 0x010203u);
    for (size_t n = 0; n < size_t{cx} * cy; ++n) {
        seed = seed * 1103515245u + 12345u;
        // Runs of a value, so that the pictures compress somewhat.
        uint32_t value = (seed >> 20) % 7 == 0 ? seed >> 8 : static_cast<uint32_t>(n / 5) * 2654435761u;
        // Without the seventh or so of pixels that are random, n / 5 gives five neighbours the
        // same value. Indices are kept below 256, the most entries the palette gets, even when the
        // depth allows 4096.
        spec.pixels.push_back(bitCount == 24 ? value & 0xFFFFFF : value % (colours < 256 ? colours : 256));
    }
    return testing::makeBitmapRecord(spec);
}

// A bitmap data area, and the pictures one book shows in their order.
struct Showings {
    Bytes image;
    std::vector<uint32_t> offsets;

    // Appends the record and gives the offset where it starts, which is what extractBitmap takes.
    // Putting that offset into `offsets` more than once shows the same picture again without
    // storing it twice.
    uint32_t add(const Bytes& record) {
        uint32_t offset = static_cast<uint32_t>(image.size());
        image.insert(image.end(), record.begin(), record.end());
        return offset;
    }
};

// What one run leaves behind, held by value so that it outlives the folder, console and workspace
// of the run. `results` and `sizes` have one entry per showing, in order.
struct Outcome {
    std::vector<int> results;
    std::vector<std::pair<uint16_t, uint16_t>> sizes;
    uint32_t warnings = 0;
    std::string console;
    std::map<std::string, std::string> files;
    size_t cachedPictures = 0;
    size_t cachedBytes = 0;
    size_t cachedCapacity = 0;  // the memory the kept files take
};

// Extracts the pictures one after another as pages show them, with a queue
// of maxBytes or (0) without one.
Outcome show(const Showings& showings, size_t maxBytes, size_t* peakBytes = nullptr) {
    // The order of these locals matters: they are destroyed in reverse, so the workspace and its
    // queue go before the folder and console. The queue's destructor waits for its pictures, and
    // those are still being written to the folder.
    testing::MemoryFolder folder;
    testing::CapturedConsole console;
    ConversionLog log;
    WorkBudget budget(showings.image.size());
    BitmapWorkspace workspace;
    // With maxBytes 0 the pointer stays empty and the pictures are written by the calling thread,
    // which gives the reference run.
    if (maxBytes) workspace.queue = std::make_unique<PictureQueue>(maxBytes);
    Outcome outcome;
    BitmapContext ctx{ByteReader(showings.image.data(), showings.image.size()),
                      0,
                      LogLevel::verbose,
                      log,
                      console.console,
                      folder,
                      &budget,
                      &workspace};
    for (size_t n = 0; n < showings.offsets.size(); ++n) {
        // The name comes from the place in the list, not from the picture, so a picture shown
        // again gets a file of its own and the file count can be checked against the number of
        // showings.
        std::string name = "page_" + std::to_string(n) + ".png";
        // Set to zero anew for each picture, so that one that cannot be extracted does not record
        // the size of the picture before it.
        uint16_t width = 0, height = 0;
        const unsigned counter = static_cast<unsigned>(n);
        outcome.results.push_back(extractBitmap(ctx, name.c_str(), showings.offsets[n], counter, width, height));
        outcome.sizes.push_back({width, height});
    }
    if (workspace.queue) {
        // Must come before the failure flag, files and cache are read: until the thread has
        // finished, files may be missing, and an encoded picture enters the cache only when it is
        // taken back.
        workspace.queue->takeBack(true, workspace.pngCache);
        EXPECT_FALSE(workspace.queue->failed());
        if (peakBytes) *peakBytes = workspace.queue->peakBytes();
    }
    outcome.warnings = log.stats.warnings;
    outcome.console = console.text();
    outcome.files = folder.files();
    outcome.cachedPictures = workspace.pngCache.pictureCount();
    outcome.cachedBytes = workspace.pngCache.bytesHeld();
    // Works on a copy without duplicates, since a picture shown three times is kept once and its
    // capacity must be added once. Offsets with no cached picture add nothing.
    std::vector<uint32_t> kept = showings.offsets;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    for (uint32_t offset : kept)
        if (const PngCache::Picture* picture = workspace.pngCache.find(offset))
            outcome.cachedCapacity += picture->png.capacity();
    return outcome;
}

// Pictures of every depth, some shown again, one the PNG writer refuses,
// one without a signature and one larger than the smaller queue.
Showings bookOfPictures() {
    // The list has 21 showings: the 12 pictures, four repeats (n = 2, 5, 8 and 11 show records 1,
    // 2, 4 and 5 again) and the five inserted after n = 5.
    Showings s;
    std::vector<uint32_t> records;
    const uint16_t depths[] = {1, 4, 8, 24};
    for (uint32_t n = 0; n < 12; ++n)
        records.push_back(s.add(pictureRecord(static_cast<uint16_t>(20 + 13 * n), static_cast<uint16_t>(10 + 7 * n),
                                              depths[n % 4], n + 1)));
    const uint32_t refused = s.add(pictureRecord(6, 6, 4, 99, 3));  // 4096 colours
    const uint32_t unsigned_ = s.add(Bytes(40, 'x'));
    // 300 x 200 pixels of 3 bytes are 180000 bytes, far above the 40 KB queue but well within the
    // 1 MB one, so both the queued way and the page thread's own way are taken.
    const uint32_t large = s.add(pictureRecord(300, 200, 24, 7));
    for (uint32_t n = 0; n < 12; ++n) {
        s.offsets.push_back(records[n]);
        if (n % 3 == 2) s.offsets.push_back(records[n / 2]);  // shown again
        // The large picture appears twice and records[1] for the third time, so repeats also
        // follow pictures that failed.
        if (n == 5) s.offsets.insert(s.offsets.end(), {refused, unsigned_, large, records[1], large});
    }
    return s;
}

TEST(PictureQueue, WritesWhatThePageThreadWritesWhateverItsSize) {
    Showings showings = bookOfPictures();
    Outcome alone = show(showings, 0);
    ASSERT_EQ(alone.results.size(), showings.offsets.size());
    // 21 showings less two that give no file make 19.
    EXPECT_EQ(alone.files.size(), showings.offsets.size() - 2);  // all but the refused and the unsigned
    // page_16.png is records[4] shown again at n = 8, so this expects the console line for a
    // repeated picture as well.
    EXPECT_NE(alone.console.find("Writing bitmap: page_16.png"), std::string::npos) << alone.console;
    // There are 13 different pictures that can be written. The lower bound keeps the cache
    // comparisons below from passing merely because both caches are empty.
    EXPECT_GT(alone.cachedPictures, 10u);
    for (size_t maxBytes : {size_t{40} << 10, size_t{1} << 20, PictureQueue::kDefaultMaxBytes}) {
        SCOPED_TRACE(maxBytes);
        size_t peak = 0;
        Outcome queued = show(showings, maxBytes, &peak);
        EXPECT_EQ(queued.results, alone.results);
        EXPECT_EQ(queued.sizes, alone.sizes);
        EXPECT_EQ(queued.warnings, alone.warnings);
        EXPECT_EQ(queued.console, alone.console);
        EXPECT_EQ(queued.cachedPictures, alone.cachedPictures);
        EXPECT_EQ(queued.cachedBytes, alone.cachedBytes);
        // Small files are kept in buffers of their size, as the page thread keeps them.
        EXPECT_EQ(queued.cachedCapacity, alone.cachedCapacity);
        EXPECT_TRUE(queued.files == alone.files);
        // A peak above zero shows that the queue did take pictures; if the page thread had written
        // them all itself, the comparisons above would hold without testing the queue.
        EXPECT_GT(peak, 0u);
        EXPECT_LE(peak, maxBytes);
    }
}

// A large picture goes to the queue before its blocks are decoded; the
// page thread decodes them last first while the thread encodes the top
// rows. Damaged blocks must come out as decoding them in order makes them.
TEST(PictureQueue, LargePicturesEncodedWhileDecodedComeOutTheSame) {
    // Makes a diagonal gradient with noise of 0 to 7 added, large enough to fill many blocks. Only
    // the 8-bit pictures get a palette.
    auto spec = [](uint16_t cx, uint16_t cy, uint16_t bitCount) {
        BitmapSpec s;
        s.cx = cx;
        s.cy = cy;
        s.cBitCount = bitCount;
        if (bitCount == 8)
            for (uint32_t c = 0; c < 256; ++c) s.palette.push_back(c * 0x010101u);
        uint32_t seed = 5;
        for (size_t n = 0; n < size_t{cx} * cy; ++n) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t smooth = static_cast<uint32_t>((n % cx) / 3 + n / cx);
            const uint32_t value = smooth + ((seed >> 16) & 7);
            // The product is masked because it can pass 24 bits: 255 * 0x010203 is 16843005, above
            // 0xFFFFFF = 16777215.
            s.pixels.push_back(bitCount == 24 ? (value & 0xFF) * 0x010203u & 0xFFFFFF : value & 0xFF);
        }
        return s;
    };
    LzwBitWriter looping;  // a prefix chain that loops: a console line
    for (uint32_t code : {65u, 261u, 66u, 259u, 67u, 259u, 68u}) looping.put(code, 9);
    struct Case {
        const char* what;
        BitmapSpec spec;
        // Changes the blocks after they are made and before the record is put together. The spec
        // is passed too, because the stored-block case needs the picture's plain rows.
        std::function<void(const BitmapSpec&, RawBitmapRecord&)> damage;
    };
    const Case cases[] = {
        {"24 bits", spec(400, 300, 24), [](const BitmapSpec&, RawBitmapRecord&) {}},
        {"24 bits, over 1 MB: compressed on two threads", spec(640, 600, 24),
         [](const BitmapSpec&, RawBitmapRecord& r) { r.blocks[30].data.clear(); }},
        {"8 bits, a stored block", spec(640, 480, 8),
         [](const BitmapSpec& s, RawBitmapRecord& r) {
             // Takes bytes 98304 to 131072 of the rows, the part that block 3 covers when blocks
             // hold 32768 bytes, and puts them in uncompressed. The picture has 640 x 480 = 307200
             // bytes, so the range lies inside it.
             const Bytes rows = testing::storedPixelRows(s);
             r.blocks[3] = RawBitmapBlock{Bytes(rows.begin() + 3 * 32768, rows.begin() + 4 * 32768), 0};
         }},
        {"blocks cut short and empty", spec(400, 300, 24),
         [](const BitmapSpec&, RawBitmapRecord& r) {
             r.blocks[2].data.resize(r.blocks[2].data.size() / 2);
             // Empties the first block and two neighbours, so that damage is met both at the start
             // of the data and across a block boundary.
             for (size_t k : {size_t{0}, size_t{5}, size_t{6}}) r.blocks[k].data.clear();
         }},
        {"the last blocks missing", spec(400, 300, 24),
         [](const BitmapSpec&, RawBitmapRecord& r) { r.blocks.resize(r.blocks.size() - 2); }},
        {"blocks of 2 KB, decoded in order",
         [&spec] {
             BitmapSpec s = spec(400, 300, 24);
             s.uncompressedBlockSize = 2048;
             return s;
         }(),
         [](const BitmapSpec&, RawBitmapRecord& r) { r.blocks[40].data.clear(); }},
        {"prefix chains that loop", spec(640, 480, 8),
         [&looping](const BitmapSpec&, RawBitmapRecord& r) {
             r.blocks[1].data = looping.bytes();
             r.blocks[7].data = looping.bytes();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawBitmapRecord raw = testing::rawBitmapRecord(c.spec);
        // The damage functions index blocks without a check. This covers indices up to 7; the
        // cases that use blocks 30 and 40 depend on their picture's size and block size, so keep
        // these in step when changing a spec.
        ASSERT_GT(raw.blocks.size(), 8u);
        c.damage(c.spec, raw);
        Showings s;
        const uint32_t small = s.add(pictureRecord(30, 20, 4, 3));
        const uint32_t large = s.add(testing::makeRawBitmapRecord(raw));
        // The second pair shows both pictures again, so that a repeat of a damaged picture is
        // compared too.
        s.offsets = {small, large, small, large};
        Outcome alone = show(s, 0);
        Outcome queued = show(s, PictureQueue::kDefaultMaxBytes);
        EXPECT_EQ(queued.results, alone.results);
        EXPECT_EQ(queued.sizes, alone.sizes);
        EXPECT_EQ(queued.warnings, alone.warnings);
        EXPECT_EQ(queued.console, alone.console);
        EXPECT_TRUE(queued.files == alone.files);
        // Equal outcomes would also come from two runs that both fail, so the reference run must
        // have extracted all four, damaged or not.
        EXPECT_EQ(alone.results, (std::vector<int>{1, 1, 1, 1}));
    }
}

// A file that cannot be written is not told at once: the queue says that a
// picture failed, for the book to be converted again.
TEST(PictureQueue, TellsOfAFileThatCouldNotBeWritten) {
    // Tries two failures on the first file: a limit of 100 on it, then an outright refusal. The
    // second picture can be written in both rounds.
    for (bool refuse : {false, true}) {
        Showings s;
        s.offsets = {s.add(pictureRecord(30, 30, 24, 1)), s.add(pictureRecord(10, 10, 8, 2))};
        testing::MemoryFolder folder;
        if (refuse) folder.refuseFile("p_0.png", 13);
        else folder.limitFile("p_0.png", 100);
        testing::CapturedConsole console;
        ConversionLog log;
        BitmapWorkspace workspace;
        workspace.queue = std::make_unique<PictureQueue>();
        BitmapContext ctx{ByteReader(s.image.data(), s.image.size()),
                          0,
                          LogLevel::quiet,
                          log,
                          console.console,
                          folder,
                          nullptr,
                          &workspace};
        uint16_t width = 0, height = 0;
        // The result is 1 although the file will fail, since the page thread goes on before the
        // outcome is known.
        EXPECT_EQ(extractBitmap(ctx, "p_0.png", s.offsets[0], 0, width, height), 1);
        EXPECT_EQ(extractBitmap(ctx, "p_1.png", s.offsets[1], 1, width, height), 1);
        workspace.queue->takeBack(true, workspace.pngCache);
        // Reliable only after the waiting takeBack above, because the flag is set when the thread
        // gets to the failing picture.
        EXPECT_TRUE(workspace.queue->failed()) << refuse;
        // A file cut short must not stay behind, and no warning is logged here: the repeated
        // conversion is the one that reports.
        EXPECT_FALSE(folder.holds("p_0.png"));
        EXPECT_EQ(log.stats.warnings, 0u);
    }
}

}  // namespace
}  // namespace tolvane
