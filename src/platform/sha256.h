#pragma once
// SHA-256 (FIPS 180-4): the digest by which an update run (-u) tells whether
// a book, or what it takes from other books, changed since its folder was
// written. Fed in pieces; the digest of the same bytes is the same however
// they were split.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void add(const uint8_t* bytes, size_t count);
    void add(std::string_view text) { add(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
    // Ends the digest; the object must not be fed afterwards.
    Digest finish();

    static Digest of(const uint8_t* bytes, size_t count);
    // 64 lower-case hexadecimal digits.
    static std::string hex(const Digest& digest);

private:
    void compress(const uint8_t* block);

    uint32_t state_[8];
    uint8_t block_[64];
    size_t blockUsed_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace tolvane
