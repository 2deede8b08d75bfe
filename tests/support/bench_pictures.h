#pragma once
// Pictures of the kinds books carry, generated the same way every time, for
// the benchmarks of the PNG encoder and of the conversion: a photo, a scan
// and a diagram of 1600 x 1200 pixels.

#include <cstdint>
#include <vector>

namespace tolvane::testing {

inline constexpr uint32_t kPictureWidth = 1600;
inline constexpr uint32_t kPictureHeight = 1200;

struct Image {
    const char* name;
    const char* what;
    int bytesPerPixel;          // 3: RGB; 1: palette indices
    std::vector<uint8_t> rows;  // top row first, no padding
    std::vector<uint8_t> palette;
};

// A 24-bit landscape: gradients, texture, soft edges and sensor noise.
Image photo();
// A printed page scanned in 256 greys, as a palette picture.
Image scan();
// A 24-bit drawing: flat boxes, lines and labels on white.
Image diagram();

}  // namespace tolvane::testing
