// Speed and size of the PNG encoder on pictures of the size books carry,
// beside zlib at levels 1 and 6 compressing the same pixels.
//
//   png_bench [--runs N] [--image photo|scan|diagram] [--ours-only] [--wall]
//
// Every time is the processor time of the running thread, the least of N
// runs (default 5): on a shared machine, other jobs disturb it much less
// than the time on the clock, which --wall measures instead. --ours-only
// leaves zlib out, for counting instructions of our encoder alone.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "platform/byte_buffer.h"
#include "png/deflate.h"
#include "png/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

using tolvane::testing::Image;
using tolvane::testing::kPictureHeight;
using tolvane::testing::kPictureWidth;
constexpr uint32_t kWidth = kPictureWidth;
constexpr uint32_t kHeight = kPictureHeight;

// Only the difference of two readings of the same clock means anything. 2 s and 500000000 ns give
// 2.5.
double secondsOn(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Options {
    int runs = 5;
    // Empty selects every picture.
    std::string image;
    bool oursOnly = false;
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
};

// Runs the work options.runs times and keeps the shortest time. Since the work is repeated, it
// must reset its own output, and that reset is timed too.
template <typename Work>
double bestSeconds(const Options& options, Work work) {
    // Larger than any real time, so the first run replaces it; parse keeps runs at 1 or more.
    double best = 1e30;
    for (int i = 0; i < options.runs; ++i) {
        const double start = secondsOn(options.clock);
        work();
        best = std::min(best, secondsOn(options.clock) - start);
    }
    return best;
}

size_t zlibSize(const Bytes& input, int level, Bytes& out) {
    // On entry to compress2 size is the room in out, on return the bytes written. compressBound
    // gives the worst case, so incompressible pixels fit too. A failure is reported as size 0.
    uLongf size = compressBound(input.size());
    out.resize(size);
    return compress2(out.data(), &size, input.data(), input.size(), level) == Z_OK ? size : 0;
}

void benchmark(const Image& image, const Options& options) {
    const int colourType = image.bytesPerPixel == 3 ? tolvane::kPngTrueColour : tolvane::kPngPalette;
    const uint8_t* palette = image.palette.empty() ? nullptr : image.palette.data();
    tolvane::ContiguousPngRows rows(image.rows.data(), size_t{kWidth} * static_cast<size_t>(image.bytesPerPixel));
    // Shared by all three measurements, so later runs can reuse its scratch rows and tables.
    // helperThread stays false: encoding remains on this thread, whose processor time is the
    // default measure.
    tolvane::PngWorkspace workspace;
    tolvane::ByteBuffer filtered;
    // Filtering appends, hence the clear before each run. What the last run leaves in filtered is
    // the input of the deflate measurement below.
    const double filterSeconds = bestSeconds(options, [&] {
        filtered.clear();
        tolvane::filterPngRows(filtered, rows, kWidth, kHeight, image.bytesPerPixel, workspace);
    });
    tolvane::ByteBuffer stream;
    const double deflateSeconds = bestSeconds(options, [&] {
        stream.clear();
        tolvane::deflateFixed(stream, filtered.data(), filtered.length(), workspace.tables);
    });
    tolvane::ByteBuffer file;
    // Filters again, into workspace.filtered, as deflate asks for rows. This is therefore a
    // measurement of its own and not the sum of the two above. With a palette, 256 entries means
    // that 768 bytes are read from it.
    const double encodeSeconds = bestSeconds(options, [&] {
        file.clear();
        tolvane::encodePng(file, kWidth, kHeight, rows, image.bytesPerPixel, colourType, palette, 256, workspace);
    });
    // The table row stays open here, so that the zlib columns can follow on the same line.
    std::printf("| %s | %.1f | %.1f | %.1f | %zu |", image.name, filterSeconds * 1e3, deflateSeconds * 1e3,
                encodeSeconds * 1e3, file.length());
    if (!options.oursOnly) {
        Bytes out;
        size_t sizes[2];
        double seconds[2];
        // Index 0 is level 1 and index 1 is level 6, in both arrays.
        for (int i = 0; i < 2; ++i)
            seconds[i] = bestSeconds(options, [&] { sizes[i] = zlibSize(image.rows, i == 0 ? 1 : 6, out); });
        // The last two columns are ratios of time, not size: 12 ms for the whole PNG against 24 ms
        // for zlib gives 0.50.
        std::printf(" %.1f | %zu | %.1f | %zu | %.2f | %.2f |", seconds[0] * 1e3, sizes[0], seconds[1] * 1e3, sizes[1],
                    encodeSeconds / seconds[0], encodeSeconds / seconds[1]);
    }
    std::printf("\n");
    // Shows each finished row before the next picture's long measurement starts.
    std::fflush(stdout);
}

// An option that takes a value consumes the next argument; as the last argument it fails its test
// and falls through to false. A count of 0 or one that is not a number becomes 1.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--image" && i + 1 < argc) options.image = argv[++i];
        else if (arg == "--ours-only") options.oursOnly = true;
        else if (arg == "--wall") options.clock = CLOCK_MONOTONIC;
        else return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: png_bench [--runs N] [--image photo|scan|diagram] [--ours-only] [--wall]\n");
        return 2;
    }
    // Holds functions rather than pictures, so only the chosen ones are made.
    const std::pair<const char*, Image (*)()> images[] = {
        {"photo", tolvane::testing::photo}, {"scan", tolvane::testing::scan}, {"diagram", tolvane::testing::diagram}};
    std::printf("%u x %u pixels; %s times in ms, best of %d runs; zlib compresses the unfiltered pixels\n\n", kWidth,
                kHeight, options.clock == CLOCK_MONOTONIC ? "clock" : "processor", options.runs);
    std::printf("| image | filter | deflate | whole PNG | PNG bytes |");
    if (!options.oursOnly) std::printf(" zlib -1 | bytes | zlib -6 | bytes | PNG / zlib -1 | PNG / zlib -6 |");
    std::printf("\n|---|---|---|---|---|%s\n", options.oursOnly ? "" : "---|---|---|---|---|---|");
    // Pictures are made before any timing starts and kept for the descriptions printed below the
    // table.
    std::vector<Image> chosen;
    for (const auto& [name, make] : images)
        if (options.image.empty() || options.image == name) chosen.push_back(make());
    for (const Image& image : chosen) benchmark(image, options);
    std::printf("\n");
    for (const Image& image : chosen) std::printf("%s: %s\n", image.name, image.what);
    return 0;
}
