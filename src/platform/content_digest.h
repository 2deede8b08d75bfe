#pragma once
// A 128-bit digest of bytes (MurmurHash3, x64 variant), by which an update
// run (-u) tells whether a book, a stamp or the answers of the other books
// changed since a book's folder was written. It is fast enough to digest
// every book of a library on every run; it finds changes, it is no defence
// against someone who makes two files alike on purpose.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

struct Digest128 {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const Digest128&) const = default;
};

Digest128 murmur3x64(const uint8_t* bytes, size_t count, uint32_t seed = 0);

// Appends a piece of a text to be digested, followed by its length, so that
// no two sequences of pieces read alike.
void appendDigestPiece(std::string& text, std::string_view piece);

// The digest of bytes as 32 lower-case hexadecimal digits.
std::string contentDigest(const uint8_t* bytes, size_t count);
inline std::string contentDigest(std::string_view text) {
    return contentDigest(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace tolvane
