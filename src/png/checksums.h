#pragma once
// The two checksums of a PNG file: CRC-32 guards every chunk, Adler-32 ends
// the zlib stream of the image data.

#include <cstddef>
#include <cstdint>

namespace tolvane {

// CRC-32 as PNG and zlib use it (reflected polynomial 0xEDB88320).
uint32_t crc32(const uint8_t* bytes, size_t count);

// Continues a CRC-32: `crc` is the result over the bytes before these
// (0 for none), so a chunk's type and data can be covered in two calls.
uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count);

// Adler-32 of RFC 1950; the value of no bytes is 1.
uint32_t adler32(const uint8_t* bytes, size_t count);

}  // namespace tolvane
