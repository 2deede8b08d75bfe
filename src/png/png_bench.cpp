// Compression speed and size of the PNG encoder on large images, beside
// zlib at levels 1 and 6 on the same filtered rows.

#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/byte_buffer.h"
#include "png/checksums.h"
#include "png/deflate.h"
#include "png/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;

struct Image {
    std::string name;
    int bytesPerPixel;
    Bytes rows;
};

class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_);
    }

private:
    uint64_t state_;
};

uint8_t clampByte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

Image photo() {
    Image image{"photo 4000x3000 RGB", 3, Bytes(size_t{kWidth} * kHeight * 3)};
    Noise noise(1);
    uint8_t* p = image.rows.data();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            double light = 0.5 + 0.5 * std::sin(x / 310.0 + y / 470.0) * std::cos(y / 830.0);
            double r = 40 + 180 * light + 30 * std::sin(x / 97.0);
            double g = 60 + 140 * light + 20 * std::cos(y / 53.0);
            double b = 90 + 100 * (1 - light);
            *p++ = clampByte(r + static_cast<int>(noise.next() % 9) - 4);
            *p++ = clampByte(g + static_cast<int>(noise.next() % 9) - 4);
            *p++ = clampByte(b + static_cast<int>(noise.next() % 9) - 4);
        }
    return image;
}

// Index 1 is white paper, 0 black ink: lines of glyph-sized cells with
// short vertical and horizontal strokes.
Image scan() {
    Image image{"1-bit scan 4000x3000 indices", 1, Bytes(size_t{kWidth} * kHeight, 1)};
    Noise noise(2);
    auto ink = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        for (uint32_t y = y0; y < y0 + h && y < kHeight; ++y)
            for (uint32_t x = x0; x < x0 + w && x < kWidth; ++x) image.rows[size_t{y} * kWidth + x] = 0;
    };
    for (uint32_t line = 200; line + 40 < kHeight - 200; line += 64)
        for (uint32_t x = 300; x + 24 < kWidth - 300; x += 26) {
            if (noise.next() % 7 == 0) continue;  // space between words
            for (int stroke = 0; stroke < 3; ++stroke) {
                uint32_t sx = x + noise.next() % 18;
                uint32_t sy = line + noise.next() % 30;
                if (noise.next() % 2) ink(sx, line + 4, 3, 28);
                else ink(x + 2, sy, 18, 3);
            }
        }
    return image;
}

Image diagram() {
    Image image{"flat diagram 4000x3000 RGB", 3, Bytes(size_t{kWidth} * kHeight * 3, 255)};
    auto fill = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
        for (uint32_t y = y0; y < y0 + h && y < kHeight; ++y)
            for (uint32_t x = x0; x < x0 + w && x < kWidth; ++x) {
                uint8_t* p = &image.rows[(size_t{y} * kWidth + x) * 3];
                p[0] = r, p[1] = g, p[2] = b;
            }
    };
    Noise noise(3);
    for (int box = 0; box < 60; ++box) {
        uint32_t x = noise.next() % (kWidth - 600), y = noise.next() % (kHeight - 400);
        uint32_t w = 200 + noise.next() % 400, h = 100 + noise.next() % 300;
        uint8_t r = static_cast<uint8_t>(noise.next()), g = static_cast<uint8_t>(noise.next());
        fill(x, y, w, h, 0, 0, 0);
        fill(x + 4, y + 4, w - 8, h - 8, r, g, 200);
        fill(x + w / 2, y + h, 3, 150, 40, 40, 40);  // connector
    }
    return image;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* coder, size_t inputSize, size_t outputSize, double seconds) {
    std::printf("  %-16s %9.1f MB/s  %11zu bytes  %6.2f%%\n", coder, inputSize / seconds / 1e6, outputSize,
                100.0 * outputSize / inputSize);
}

size_t ourStream(const Bytes& filtered) {
    tolvane::ByteBuffer stream(65536);
    stream.appendByte(0x78);
    stream.appendByte(0x9C);
    tolvane::deflateFixed(stream, filtered.data(), filtered.size());
    uint32_t adler = tolvane::adler32(filtered.data(), filtered.size());
    for (int shift = 24; shift >= 0; shift -= 8) stream.appendByte(static_cast<uint8_t>(adler >> shift));
    return stream.failed() ? 0 : stream.length();
}

size_t zlibStream(const Bytes& filtered, int level) {
    uLongf size = compressBound(filtered.size());
    Bytes out(size);
    return compress2(out.data(), &size, filtered.data(), filtered.size(), level) == Z_OK ? size : 0;
}

void benchmark(const Image& image) {
    std::printf("%s (%zu bytes of pixels)\n", image.name.c_str(), image.rows.size());
    auto start = Clock::now();
    tolvane::ByteBuffer filteredBuffer;
    tolvane::filterPngRows(filteredBuffer, image.rows.data(), kWidth, kHeight, image.bytesPerPixel);
    double filterSeconds = secondsSince(start);
    const Bytes filtered(filteredBuffer.data(), filteredBuffer.data() + filteredBuffer.length());
    std::printf("  %-16s %9.1f MB/s\n", "filtering", filtered.size() / filterSeconds / 1e6);

    start = Clock::now();
    size_t size = ourStream(filtered);
    report("deflateFixed", filtered.size(), size, secondsSince(start));
    for (int level : {1, 6}) {
        start = Clock::now();
        size = zlibStream(filtered, level);
        report(level == 1 ? "zlib level 1" : "zlib level 6", filtered.size(), size, secondsSince(start));
    }

    start = Clock::now();
    tolvane::ByteBuffer file(65536);
    int colourType = image.bytesPerPixel == 3 ? tolvane::kPngTrueColour : tolvane::kPngPalette;
    static const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
    tolvane::encodePng(file, kWidth, kHeight, image.rows.data(), image.bytesPerPixel, colourType, palette, 2);
    std::printf("  %-16s %9.1f MB/s  %11zu bytes  (whole PNG file, MB/s of filtered rows)\n", "encodePng",
                filtered.size() / secondsSince(start) / 1e6, file.length());
}

}  // namespace

int main() {
    for (Image (*make)() : {photo, scan, diagram}) benchmark(make());
    return 0;
}
