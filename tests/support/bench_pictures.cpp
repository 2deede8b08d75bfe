/*
 * Computes three test pictures from formulas and a small pseudo-random generator, with no input
 * from outside. Each picture function makes its own generator with a fixed seed, so the pictures
 * do not depend on the order in which they are made. Within a picture the order of the draws
 * matters: one more or one fewer call of next() changes everything drawn after it.
 */
#include "bench_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane::testing {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = kPictureWidth;
constexpr uint32_t kHeight = kPictureHeight;

// A 64-bit xorshift generator. The seed must not be 0, since shifting and xoring 0 gives 0 for
// good.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }
    // Roughly normal, mean 0: the sum of four uniform values.
    double gaussian(double sigma) {
        // Each value divided by 1024 lies in [0, 1), so the sum centres on 2 with a deviation of
        // sqrt(4/12), about 0.577; the factor 1.73 brings that to 1 before sigma scales it. The
        // result stays within about 3.5 sigma.
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += next() % 1024;
        return (sum / 1024 - 2.0) * sigma * 1.73;
    }

private:
    uint64_t state_;
};

// Limits before converting, as a value such as 260 would otherwise wrap to 4.
uint8_t clampByte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

}  // namespace

// A landscape: a sky graded towards the horizon, hills with light and
// shade, a textured field and a few round shapes with soft edges, all with
// sensor noise (shared by the channels, plus a little of each's own).
Image photo() {
    Image image{"photo", "24-bit photo: gradients, texture, sensor noise", 3, Bytes(size_t{kWidth} * kHeight * 3), {}};
    Noise noise(1);
    uint8_t* p = image.rows.data();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const double u = x / double(kWidth), v = y / double(kHeight);
            // Stays between 0.34 and 0.56, so neither division by horizon nor by 1 - horizon below
            // can meet a zero.
            const double horizon = 0.45 + 0.08 * std::sin(u * 7.0) + 0.03 * std::sin(u * 23.0 + 1.0);
            double r, g, b;
            if (v < horizon) {
                const double t = v / horizon;
                r = 70 + 120 * t, g = 120 + 90 * t, b = 210 + 30 * t;
                const double cloud = std::sin(u * 9.0 + std::sin(v * 13.0)) * std::cos(v * 17.0 - u * 3.0);
                if (cloud > 0.6) r += 160 * (cloud - 0.6), g += 150 * (cloud - 0.6), b += 90 * (cloud - 0.6);
            } else {
                const double t = (v - horizon) / (1 - horizon);
                const double shade = 0.7 + 0.3 * std::sin(u * 11.0 + t * 5.0);
                const double texture = 12 * std::sin(x * 0.21 + std::sin(y * 0.05) * 6) * std::sin(y * 0.37);
                r = (60 + 70 * t) * shade + texture, g = (110 + 60 * t) * shade + texture, b = 40 * shade;
            }
            for (int s = 0; s < 3; ++s) {
                const double cx = kWidth * (0.2 + 0.3 * s), cy = kHeight * (0.65 + 0.1 * s), radius = 120.0 + 60 * s;
                const double d = std::hypot(x - cx, y - cy) / radius;
                if (d < 1) {
                    // The rim blends into the background over the outer eighth of the radius: at d
                    // = 0.875 edge reaches 1 and the shape covers fully.
                    const double edge = std::min(1.0, (1 - d) * 8), light = 0.6 + 0.4 * (1 - d);
                    r = r * (1 - edge) + edge * light * (200 - 60 * s);
                    g = g * (1 - edge) + edge * light * (60 + 50 * s);
                    b = b * (1 - edge) + edge * light * (50 + 70 * s);
                }
            }
            // Drawn once per pixel and added to all three channels; the separate statements after
            // it keep the order of the draws fixed.
            const double grain = noise.gaussian(2.5);
            *p++ = clampByte(r + grain + noise.gaussian(1.0));
            *p++ = clampByte(g + grain + noise.gaussian(1.0));
            *p++ = clampByte(b + grain + noise.gaussian(1.0));
        }
    return image;
}

// A printed page scanned in 256 greys: paper with a faint uneven tone and
// noise, lines of text in glyph-sized strokes with soft edges, a ruled
// table and a margin shadow.
Image scan() {
    Image image{"scan", "8-bit grey scan of a printed page (palette)", 1, Bytes(size_t{kWidth} * kHeight),
                Bytes(256 * 3)};
    // Entry i is the grey (i, i, i), so the palette indices in rows can be computed as brightness
    // values.
    for (size_t i = 0; i < 256; ++i) std::memset(&image.palette[i * 3], static_cast<int>(i), 3);
    // Strokes go into a buffer of their own because the softening below must read neighbours that
    // are not yet softened.
    std::vector<float> ink(size_t{kWidth} * kHeight, 0.0f);
    Noise noise(2);
    auto stroke = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        for (uint32_t y = y0; y < y0 + h && y < kHeight; ++y)
            for (uint32_t x = x0; x < x0 + w && x < kWidth; ++x) ink[size_t{y} * kWidth + x] = 1.0f;
    };
    for (uint32_t line = 120; line + 30 < kHeight - 300; line += 26) {
        // The right margin is ragged: a line whose y is a multiple of 7 may end up to 599 pixels
        // early, the others up to 59.
        const uint32_t end = kWidth - 140 - noise.next() % (line % 7 == 0 ? 600 : 60);
        for (uint32_t x = 140; x + 10 < end; x += 10) {
            if (noise.next() % 6 == 0) continue;  // space between words
            // Three upright or level bars make one glyph; all stay inside its cell of 10 pixels.
            for (int part = 0; part < 3; ++part) {
                if (noise.next() % 2) stroke(x + noise.next() % 7, line + 3, 2, 12);
                else stroke(x + 1, line + 3 + noise.next() % 10, 7, 2);
            }
        }
    }
    for (uint32_t y = kHeight - 280; y <= kHeight - 100; y += 30) stroke(140, y, kWidth - 280, 2);
    // The height 182 takes the upright rules to the lower edge of the last level one: 920 + 182 =
    // 1100 + 2.
    for (uint32_t x = 140; x <= kWidth - 140; x += 330) stroke(x, kHeight - 280, 2, 182);
    uint8_t* p = image.rows.data();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Soften the strokes with their neighbours, as the scanner's optics do.
            const size_t i = size_t{y} * kWidth + x;
            double cover = ink[i];
            // Pixels on the picture's border keep their own value, since a neighbour would lie
            // outside the buffer or in another row.
            if (x > 0 && x + 1 < kWidth && y > 0 && y + 1 < kHeight)
                cover = 0.5 * ink[i] + 0.125 * (ink[i - 1] + ink[i + 1] + ink[i - kWidth] + ink[i + kWidth]);
            const double paper = 236 + 6 * std::sin(x / 400.0) * std::cos(y / 300.0) - (x < 40 ? (40 - x) * 2.0 : 0);
            *p++ = clampByte(paper * (1 - cover) + 25 * cover + noise.gaussian(cover > 0 ? 6.0 : 2.0));
        }
    return image;
}

// A drawing made on a computer: flat boxes with borders, connecting lines
// and labels of small dark blocks on white.
Image diagram() {
    Image image{
        "diagram", "24-bit flat diagram: boxes, lines, labels", 3, Bytes(size_t{kWidth} * kHeight * 3, 255), {}};
    // Clips at the right and bottom, which the connecting lines rely on; the boxes themselves
    // always fit.
    auto fill = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
        for (uint32_t y = y0; y < y0 + h && y < kHeight; ++y)
            for (uint32_t x = x0; x < x0 + w && x < kWidth; ++x) {
                uint8_t* q = &image.rows[(size_t{y} * kWidth + x) * 3];
                q[0] = r, q[1] = g, q[2] = b;
            }
    };
    Noise noise(3);
    for (int box = 0; box < 24; ++box) {
        // At most x = 1299 and w = 299, so a box ends by 1598 of 1600; likewise y + h is at most
        // 1178 of 1200.
        const uint32_t x = 20 + noise.next() % (kWidth - 320), y = 20 + noise.next() % (kHeight - 220);
        const uint32_t w = 120 + noise.next() % 180, h = 60 + noise.next() % 120;
        const uint8_t r = static_cast<uint8_t>(150 + noise.next() % 100),
                      g = static_cast<uint8_t>(150 + noise.next() % 100);
        fill(x + w / 2, y + h, 2, 120, 60, 60, 60);  // line to the next level
        fill(x + w / 2, y + h + 120, 140, 2, 60, 60, 60);
        fill(x, y, w, h, 0, 0, 0);
        // Inset by 2 on each side, which leaves the black rectangle below it visible as the
        // border.
        fill(x + 2, y + 2, w - 4, h - 4, r, g, 230);
        for (uint32_t cx = x + 10; cx + 8 < x + w - 10; cx += 8)  // a label
            if (noise.next() % 5) fill(cx, y + h / 2 - 5, 6, 10, 20, 20, 20);
    }
    return image;
}

}  // namespace tolvane::testing
